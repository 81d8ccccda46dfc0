#pragma once
// The demo templates: report templates (their layouts are the .vrl files of reports/) and
// document templates, each with its queries and parameters, as rows to write.
#include "db/Connection.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace velta::demo {

struct DemoQuery {
    const char* name;
    const char* sql;
    int pesquisa;
    const char* master; // name of the master query, or nullptr
};
struct DemoParam {
    const char* name;
    const char* tipo;
    const char* label;
    const char* defaultValue;
    int order;
    int width;
    int internal;
    const char* lookupQuery; // name of the lookup query, or nullptr
};
struct DemoTemplate {
    const char* description;
    const char* folder;
    std::vector<DemoQuery> queries;
    std::vector<DemoParam> params;
    const char* tipo = "R";
    const char* layout = nullptr;   // kind "R": the layout's file name in reports/
    QByteArray document = {};       // kind "D": the stored document
    const char* fileName = nullptr; // kind "D": NOME_ARQUIVO
};

// The demo templates, report templates first, in the order they are written.
const std::vector<DemoTemplate>& demoTemplates();

// Registers the library's resources (its report layouts and ERP scripts); needed once before
// they are read.
void registerResources();

// The resource path of a layout file of reports/.
QString layoutResource(const char* fileName);

// Writes one template with its queries and parameters (keys from the sequences) into the
// folder of its description.
void seedTemplate(db::Connection& conn, const DemoTemplate& t);

} // namespace velta::demo
