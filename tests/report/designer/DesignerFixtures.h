#pragma once
// Orders and their items in memory, and a master/detail layout built through the designer's
// model the way a user builds it: bands inserted, fields dragged from the data tree, texts
// placed and edited.
#include "report/Pipeline.h"
#include "report/designer/DesignerModel.h"

#include <QPoint>

#include <algorithm>

namespace velta::test {

struct OrdersData {
    OrdersData()
        : orders(QStringLiteral("PEDIDOS"), {QStringLiteral("ID"), QStringLiteral("CLIENTE")}),
          items(QStringLiteral("ITENS"),
                {QStringLiteral("PEDIDO"), QStringLiteral("PRODUTO"), QStringLiteral("VALOR")}),
          hidden(QStringLiteral("_Reports"), {QStringLiteral("DESCRICAO"), QStringLiteral("MODELO")})
    {
        orders.addRow({1, QStringLiteral("Padaria Central")});
        orders.addRow({2, QStringLiteral("Mercado Boa Vista")});
        items.addRow({1, QStringLiteral("Farinha 5 kg"), 32.5});
        items.addRow({1, QStringLiteral("Fermento"), 4.75});
        items.addRow({2, QStringLiteral("Arroz 5 kg"), 27.9});
        items.addRow({2, QStringLiteral("Feijão 1 kg"), 8.49});
        items.addRow({2, QStringLiteral("Óleo 900 ml"), 7.99});
        set.add(&orders);
        set.add(&items);
        set.add(&hidden);
    }
    report::MemoryPipeline orders, items, hidden;
    report::PipelineSet set;
};

// Builds "Pedidos" on `m` (over OrdersData): a title, a page header with the page number,
// the orders with their items under them (linked PEDIDO = ID) and a total per order.
inline void buildOrdersReport(report::DesignerModel& m)
{
    using namespace report;
    m.newLayout();
    m.clearSelection();
    m.setProperty(QStringLiteral("reportName"), QStringLiteral("Pedidos"));

    const ItemId title = m.insertBand(BandKind::Title);
    m.placeElement(title, ElementKind::Text, {0, 0});
    m.setProperty(QStringLiteral("text"), QStringLiteral("Pedidos do dia"));
    m.setProperty(QStringLiteral("fontSize"), 16);
    m.setProperty(QStringLiteral("bold"), true);
    m.setProperty(QStringLiteral("width"), 10000);
    m.setProperty(QStringLiteral("height"), 900);

    const ItemId header = m.bandIds()[1];
    m.placeElement(header, ElementKind::System, {13000, 0});
    m.setProperty(QStringLiteral("align"), int(HAlign::Right));
    m.setProperty(QStringLiteral("width"), 6000);

    const ItemId master = m.layout().body->detail.id;
    m.placeField(master, QStringLiteral("PEDIDOS"), QStringLiteral("ID"), {0, 0});
    m.setProperty(QStringLiteral("width"), 1500);
    m.placeField(master, QStringLiteral("PEDIDOS"), QStringLiteral("CLIENTE"), {2000, 0});
    m.setProperty(QStringLiteral("bold"), true);
    m.setProperty(QStringLiteral("width"), 9000);

    const ItemId detail = m.insertDetail(master);
    m.placeField(detail, QStringLiteral("ITENS"), QStringLiteral("PRODUTO"), {1000, 0});
    m.placeField(detail, QStringLiteral("ITENS"), QStringLiteral("VALOR"), {14000, 0});
    m.setProperty(QStringLiteral("format"), QStringLiteral("#,##0.00"));
    m.setProperty(QStringLiteral("align"), int(HAlign::Right));
    m.setProperty(QStringLiteral("width"), 5000);
    m.selectBand(detail);
    m.setProperty(QStringLiteral("masterField"), QStringLiteral("ID"));
    m.setProperty(QStringLiteral("detailField"), QStringLiteral("PEDIDO"));

    // A footer per order: a group with no field around the item rows, without its header.
    m.deleteBand(m.insertGroup(detail));
    const auto bands = m.bandIds();
    const ItemId groupFooter = *(std::find(bands.begin(), bands.end(), detail) + 1);
    m.placeElement(groupFooter, ElementKind::Total, {14000, 0});
    m.setProperty(QStringLiteral("pipeline"), QStringLiteral("ITENS"));
    m.setProperty(QStringLiteral("field"), QStringLiteral("VALOR"));
    m.setProperty(QStringLiteral("reset"), int(TotalReset::Group));
    m.setProperty(QStringLiteral("format"), QStringLiteral("#,##0.00"));
    m.setProperty(QStringLiteral("align"), int(HAlign::Right));
    m.setProperty(QStringLiteral("width"), 5000);
    m.setProperty(QStringLiteral("bold"), true);
}

} // namespace velta::test
