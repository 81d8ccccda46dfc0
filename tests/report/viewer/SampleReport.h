#pragma once
// A small report for the viewer and preview tests: a page header with "page X of Y" and one
// detail line per row of an in-memory pipeline, about 44 lines to an A4 page.
#include "report/Layout.h"
#include "report/Pipeline.h"
#include "report/Renderer.h"

#include <memory>

namespace velta::test {

inline report::Layout sampleLayout()
{
    using namespace report;
    Layout layout = emptyLayout();
    Band header;
    header.id = 1;
    header.kind = BandKind::PageHeader;
    header.height = 1000;
    header.repeat = true;
    Element pages;
    pages.id = 2;
    pages.kind = ElementKind::System;
    pages.system = SystemValue::PageOfPages;
    pages.text = QStringLiteral("Página %1 de %2");
    pages.rect = {0, 0, 8000, 600};
    header.elements.push_back(pages);
    layout.pageHeader = header;

    Section body;
    body.id = 3;
    body.pipeline = QStringLiteral("ITENS");
    body.detail.id = 4;
    body.detail.kind = BandKind::Detail;
    body.detail.height = 600;
    Element name;
    name.id = 5;
    name.kind = ElementKind::Field;
    name.pipeline = QStringLiteral("ITENS");
    name.field = QStringLiteral("NOME");
    name.rect = {0, 0, 12000, 500};
    body.detail.elements.push_back(name);
    layout.body = body;
    return layout;
}

// The pipeline, its set and a run over them; `rows` detail lines.
struct SampleReport {
    explicit SampleReport(int rows)
        : items(QStringLiteral("ITENS"), {QStringLiteral("NOME")})
    {
        for (int i = 1; i <= rows; ++i)
            items.addRow({QStringLiteral("Linha %1").arg(i)});
        set.add(&items);
        run = std::make_unique<report::ReportRun>(sampleLayout(), set);
    }
    report::MemoryPipeline items;
    report::PipelineSet set;
    std::unique_ptr<report::ReportRun> run;
};

} // namespace velta::test
