#pragma once
// The demo templates init-db --demo writes: report templates (DemoErp.cpp) and document
// templates (DemoDocuments.cpp), each with its queries and parameters.
#include "db/Connection.h"

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace velta {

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
    QByteArray modelo;  // the report layout, or the stored document
    std::vector<DemoQuery> queries;
    std::vector<DemoParam> params;
    const char* tipo = "R";
    const char* fileName = nullptr; // NOME_ARQUIVO of a document template
};

// Writes one template with its queries and parameters (keys from the sequences).
void seedDemoTemplate(db::Connection& conn, const DemoTemplate& t);

// The demo document templates (a customer contract), written after the ERP rows.
void seedDemoDocuments(db::Connection& admin);
// Their descriptions, in the order they are created.
QStringList demoDocumentTemplates();

// A minimal OpenDocument text file: one paragraph per line of text. The same bytes for the
// same text (entries stored, fixed time stamps), so it needs no office to be made.
QByteArray makeOdtDocument(const QStringList& paragraphs, const QString& title = {});

} // namespace velta
