/*
 * Shares the layout text and the data builder used by the report benchmarks. kLayout describes the
 * report in the line format, and makeData fills the two memory pipelines the layout names, CLIENTE
 * and ITEM, joined by ITEM.ID_CLIENTE. Everything sits in an anonymous namespace, so each
 * benchmark that includes it gets its own copy.
 */
#pragma once
// The 20,000-line report of the report benchmarks: 200 masters x 100 details, a group header
// and a sum per master, a grand total, page X of Y.
#include "report/LayoutFormat.h"
#include "report/Pipeline.h"

#include <memory>

namespace {

using namespace velta::report;

// A page header with page X of Y, a section over CLIENTE grouped by ID with a group sum of
// ITEM.VALOR reset per group, a nested ITEM detail section, a grand total in the summary, and the
// print date in the footer.
const char* const kLayout = R"(VeltaReport 1
report name="Bench" locale=pt_BR
page paper=a4 orientation=portrait margins=15,10,15,10
link detail="ITEM" master="CLIENTE" masterField="ID" detailField="ID_CLIENTE"
pageHeader id=1 height=8
  text id=2 rect=0,0,90,5 text="Pedidos por cliente" bold=yes
  system id=3 rect=90,0,90,5 value=pageOfPages align=right
  line id=4 rect=0,6,180,0
end
section id=5 pipeline="CLIENTE"
  group id=6 field="ID"
    header id=7 height=8
      field id=8 rect=0,1,20,5 pipeline="CLIENTE" field="ID" align=right
      field id=9 rect=25,1,120,5 pipeline="CLIENTE" field="NOME" bold=yes
    end
    footer id=10 height=7
      text id=11 rect=100,1,40,5 text="Total do cliente" align=right
      total id=12 rect=140,1,40,5 func=sum pipeline="ITEM" field="VALOR" reset=group format="#,##0.00" align=right bold=yes
    end
  end
  detail id=13 height=0
  end
  section id=14 pipeline="ITEM"
    detail id=15 height=5
      field id=16 rect=10,0,20,5 pipeline="ITEM" field="NUMERO" align=right
      field id=17 rect=35,0,80,5 pipeline="ITEM" field="DESCRICAO"
      field id=18 rect=140,0,40,5 pipeline="ITEM" field="VALOR" format="#,##0.00" align=right
    end
  end
end
summary id=19 height=10
  text id=20 rect=80,2,60,6 text="Total geral" align=right bold=yes
  total id=21 rect=140,2,40,6 func=sum pipeline="ITEM" field="VALOR" format="#,##0.00" align=right bold=yes
end
pageFooter id=22 height=6
  system id=23 rect=0,0,180,5 value=printDate size=8
end
)";

struct Data {
    PipelineSet pipes;
};

// For 200 masters and 100 details, this makes 200 CLIENTE rows and 20,000 ITEM rows. The detail
// number n runs 0 to 19999 across all masters, with VALOR = (n*37 % 100000)/100; for example, n=3
// gives 1.11 and n=2703 gives 0.11.
std::unique_ptr<Data> makeData(int masters, int details)
{
    auto d = std::make_unique<Data>();
    auto c = std::make_unique<MemoryPipeline>(QStringLiteral("CLIENTE"),
                                              QStringList{QStringLiteral("ID"), QStringLiteral("NOME")});
    auto i = std::make_unique<MemoryPipeline>(
        QStringLiteral("ITEM"), QStringList{QStringLiteral("ID_CLIENTE"), QStringLiteral("NUMERO"),
                                            QStringLiteral("DESCRICAO"), QStringLiteral("VALOR")});
    int n = 0;
    for (int m = 1; m <= masters; ++m) {
        c->addRow({m, QStringLiteral("Cliente número %1").arg(m)});
        for (int k = 0; k < details; ++k, ++n)
            i->addRow({m, n, QStringLiteral("Produto %1").arg(n % 997), (n * 37 % 100000) / 100.0});
    }
    // The set takes ownership of both pipelines, and the Data object keeps them alive for the
    // benchmark.
    d->pipes.add(std::move(c));
    d->pipes.add(std::move(i));
    return d;
}

} // namespace
