#pragma once
// The fixture of the queries and parameters editor's tests: the template screens' fixture
// (a demo database per backend, ANA's session, the template list) with a report template of
// the test's own, its parameter rows, and the editor over it; and the gestures of a user in the
// editor's grids (typing in a cell, ticking a check box, choosing in a drop-down).
#include "TemplateScreens.h"

#include "framework/data/DBGrid.h"
#include "framework/data/DBSqlEditor.h"
#include "templates/F_ModeloDocumentoDetalheSQL.h"

#include <QComboBox>
#include <QTabWidget>

namespace velta::test {

class QueryEditorTest : public TemplateScreens {
protected:
    void SetUp() override
    {
        TemplateScreens::SetUp();
        if (HasFatalFailure())
            return;
        template_ = addTemplate(QStringLiteral("Consultas de teste"), QStringLiteral("PEDIDOS"),
                                QStringLiteral("R"));
        reread();
    }
    void TearDown() override
    {
        editor_.reset();
        TemplateScreens::TearDown();
    }

    // A parameter row of a template, written as the administrator writes it.
    double addParameter(double templateId, const QString& name, const QString& tipo,
                        const QString& initial = {}, int ordem = 0, int interno = 0,
                        double lookupQuery = 0)
    {
        const double id = templateId * 100 + (++added_);
        execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO "
                               "(ID_MODELO_DOCUMENTO_PARAMETRO, ID_MODELO_DOCUMENTO, NOME, TIPO, "
                               "VALOR_DEFAULT, LABEL, ORDEM, TAMANHO, PARAMETRO_INTERNO, "
                               "PESQUISA_DESCRICAO, ID_MODELO_DOCUMENTO_QUERY) "
                               "VALUES (:P, :ID, :N, :T, :V, :N, :O, 50, :I, :S, :Q)"),
                {{QStringLiteral("P"), id},
                 {QStringLiteral("ID"), templateId},
                 {QStringLiteral("N"), name},
                 {QStringLiteral("T"), tipo},
                 {QStringLiteral("V"), initial.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                         : QVariant(initial)},
                 {QStringLiteral("O"), ordem},
                 {QStringLiteral("I"), interno},
                 {QStringLiteral("S"), lookupQuery > 0 ? 1 : 0},
                 {QStringLiteral("Q"), lookupQuery > 0 ? QVariant(lookupQuery)
                                                       : QVariant(QMetaType::fromType<double>())}});
        return id;
    }

    // The editor over the test's template, shown as the detail screen shows it.
    TF_ModeloDocumentoDetalheSQL& open(double templateId = 0)
    {
        select(templateId > 0 ? templateId : template_);
        editor_ = std::make_unique<TF_ModeloDocumentoDetalheSQL>(nullptr, list_);
        editor_->show();
        QApplication::setActiveWindow(editor_.get());
        return *editor_;
    }

    // How many rows a statement on the administrator's connection counts.
    int count(const QString& sql, const db::Bindings& bindings = {})
    {
        return scalar(sql, bindings).toInt();
    }

    // ---- a user's gestures in a grid of the editor -----------------------------------------
    static QModelIndex cell(data::DBGrid* grid, const QString& field)
    {
        data::DataSetModel* m = grid->gridModel();
        return m->index(m->currentRow(), grid->columnOf(field));
    }
    static void goTo(data::DBGrid* grid, const QString& field)
    {
        grid->setFocus();
        grid->setCurrentIndex(cell(grid, field));
    }
    // Types `text` into the current row's cell of `field` and presses Enter.
    static void type(data::DBGrid* grid, const QString& field, const QString& text)
    {
        goTo(grid, field);
        QTest::keyClick(grid, text.at(0).toLatin1());
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid) << "no cell editor opened in " << field.toStdString();
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Ticks or clears the current row's check box of `field` with the space bar.
    static void toggle(data::DBGrid* grid, const QString& field)
    {
        goTo(grid, field);
        QTest::keyClick(grid, Qt::Key_Space);
    }
    // Opens the drop-down of the current row's cell of `field` (F2), walks it with the arrow
    // keys from its top to `choice`, then presses Enter.
    static void choose(data::DBGrid* grid, const QString& field, const QString& choice)
    {
        goTo(grid, field);
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget* focused = QApplication::focusWidget();
        auto* combo = qobject_cast<QComboBox*>(focused);
        if (!combo && focused)
            combo = qobject_cast<QComboBox*>(focused->parentWidget());
        ASSERT_NE(combo, nullptr) << "no drop-down opened in " << field.toStdString();
        for (int i = 0; i < combo->count(); ++i)
            QTest::keyClick(combo, Qt::Key_Up);
        for (int i = 0; i < combo->count() && combo->currentText() != choice; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), choice);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // Replaces the SQL text as the user would: select everything and type over it.
    static void typeSql(data::DBSqlEditor* memo, const QString& sql)
    {
        memo->setFocus();
        memo->selectAll();
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClicks(memo, sql);
    }

    double template_ = 0;
    std::unique_ptr<TF_ModeloDocumentoDetalheSQL> editor_;
};

} // namespace velta::test
