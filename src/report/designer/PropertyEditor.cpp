/*
 * Builds a scrolling form with one editor widget for each property that DesignerModel::properties
 * reports for the current target, and sends the user's edits back through
 * DesignerModel::setProperty. A change of selection or layout only schedules a rebuild, which then
 * runs on a later pass of the event loop. Each rebuild makes a fresh body widget with its own
 * heading and form, and hands it to the scroll area in place of the old one. When the model
 * refuses a value, the message goes out through failed, and another rebuild brings back the value
 * the model kept.
 */
#include "report/designer/PropertyEditor.h"

#include "report/designer/DesignerModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velta::report {

PropertyEditor::PropertyEditor(DesignerModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model)
{
    setObjectName(QStringLiteral("PropertyEditor"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(240);
    connect(&model_, &DesignerModel::selectionChanged, this, &PropertyEditor::scheduleRebuild);
    connect(&model_, &DesignerModel::layoutChanged, this, &PropertyEditor::scheduleRebuild);
    // The first form is built at once rather than deferred, so editorFor finds the widgets as soon
    // as the constructor returns.
    rebuild();
}

QWidget* PropertyEditor::editorFor(const QString& property) const
{
    // Finds the widget by the object name given at build time. It is null before the first build
    // and for any property the current target does not list.
    return body_ ? body_->findChild<QWidget*>(QStringLiteral("P_") + property) : nullptr;
}

// Rebuilt after the signal that asked for it has returned: the editor that sent a change may
// be the one being replaced.
void PropertyEditor::scheduleRebuild()
{
    // Several signals that arrive before the timer fires lead to a single rebuild.
    if (pending_)
        return;
    pending_ = true;
    // The context object is this, so the lambda does not run if the editor is destroyed before the
    // timer fires.
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        rebuild();
    });
}

void PropertyEditor::commit(const QString& name, const QVariant& value)
{
    try {
        model_.setProperty(name, value);
    } catch (const ReportError& e) {
        // ReportDesigner connects this signal to its error box.
        emit failed(e.text());
        scheduleRebuild();  // show the value that stayed
    }
}

void PropertyEditor::rebuild()
{
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    heading_ = new QLabel(body);
    heading_->setObjectName(QStringLiteral("L_Propriedades"));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    outer->addWidget(heading_);
    form_ = new QFormLayout;
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    outer->addLayout(form_);
    outer->addStretch();

    const QString target = model_.propertyTarget();
    if (target == QLatin1String("element")) {
        // The "element" target comes with a non-empty selection, so constFirst has an element. The
        // element's own name is used only when exactly one element is selected.
        const Element* e = model_.layout().findElement(model_.selection().constFirst());
        heading_->setText(model_.selection().size() > 1
                              ? tr("%1 elementos selecionados").arg(model_.selection().size())
                              : e->name);
    } else if (target == QLatin1String("band")) {
        heading_->setText(model_.bandCaption(model_.selectedBand()));
    } else {
        heading_->setText(tr("Página"));
    }

    for (const PropertyInfo& p : model_.properties()) {
        QWidget* editor = nullptr;
        const QString name = p.name;
        switch (p.type) {
        case PropertyType::Text: {
            auto* edit = new QLineEdit(p.value.toString(), body);
            // editingFinished also fires when focus leaves an untouched field. Comparing against
            // the value captured at build time skips a needless setProperty.
            connect(edit, &QLineEdit::editingFinished, this, [this, edit, name, old = p.value] {
                if (edit->text() != old.toString())
                    commit(name, edit->text());
            });
            editor = edit;
            break;
        }
        case PropertyType::Color: {
            const QColor c = p.value.value<QColor>();
            // An invalid colour is shown as empty text, and the placeholder marks it as none.
            auto* edit = new QLineEdit(c.isValid() ? c.name() : QString(), body);
            edit->setPlaceholderText(tr("nenhuma"));
            connect(edit, &QLineEdit::editingFinished, this, [this, edit, name, c] {
                // The comparison uses the same empty-or-name form that was displayed, so leaving
                // an empty field untouched commits nothing.
                const QString was = c.isValid() ? c.name() : QString();
                if (edit->text() != was)
                    commit(name, edit->text());
            });
            editor = edit;
            break;
        }
        case PropertyType::Mm:
        case PropertyType::Number: {
            auto* spin = new QDoubleSpinBox(body);
            const bool mm = p.type == PropertyType::Mm;
            spin->setDecimals(2);
            // For Mm the spin box works in millimetres, so 10000 mm is 1,000,000 in 1/100 mm.
            spin->setRange(0, mm ? 10000 : 500);
            spin->setSuffix(mm ? tr(" mm") : QString());
            // An Mm value is an int in 1/100 mm. For example, 2550 is shown as 25.50 mm.
            spin->setValue(mm ? p.value.toInt() / 100.0 : p.value.toDouble());
            spin->setKeyboardTracking(false);
            connect(spin, &QDoubleSpinBox::editingFinished, this, [this, spin, name, mm, old = p.value] {
                // The value is converted back with rounding. For example, 25.5 mm times 100 may
                // give 2549.9999, and lround turns it into 2550 rather than 2549. The int type
                // then matches the old value in the comparison below.
                const QVariant v = mm ? QVariant(int(std::lround(spin->value() * 100)))
                                      : QVariant(spin->value());
                if (v != old)
                    commit(name, v);
            });
            editor = spin;
            break;
        }
        case PropertyType::Bool: {
            auto* box = new QCheckBox(body);
            box->setChecked(p.value.toBool());
            // setChecked ran before this connect, so building the form does not commit. Only later
            // toggles commit.
            connect(box, &QCheckBox::toggled, this, [this, name](bool on) { commit(name, on); });
            editor = box;
            break;
        }
        case PropertyType::Choice: {
            auto* combo = new QComboBox(body);
            combo->addItems(p.choices);
            combo->setCurrentIndex(p.value.toInt());
            // activated fires only on a user choice, not on the setCurrentIndex above. The index
            // goes to the model as the Choice value.
            connect(combo, &QComboBox::activated, this, [this, name](int i) { commit(name, i); });
            editor = combo;
            break;
        }
        case PropertyType::Pipeline:
        case PropertyType::Field: {
            auto* combo = new QComboBox(body);
            combo->setEditable(true);
            // The leading empty item lets the user clear the property (empty means none).
            QStringList items{QString()};
            if (p.type == PropertyType::Pipeline)
                for (const auto& entry : model_.dataTree())
                    items << entry.pipeline;
            else
                items << p.choices;
            combo->addItems(items);
            combo->setCurrentText(p.value.toString());
            // activated covers picking an item from the list. The line edit's editingFinished
            // below covers typed text and commits only when the text differs from the value at
            // build time.
            connect(combo, &QComboBox::activated, this,
                    [this, combo, name](int) { commit(name, combo->currentText()); });
            connect(combo->lineEdit(), &QLineEdit::editingFinished, this,
                    [this, combo, name, old = p.value.toString()] {
                        if (combo->currentText() != old)
                            commit(name, combo->currentText());
                    });
            editor = combo;
            break;
        }
        }
        editor->setObjectName(QStringLiteral("P_") + name);
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(6);
        }
        editor->setMinimumWidth(70);
        // The Ignored horizontal policy lets the panel shrink below the editors' size hints, down
        // to 70 px. For combos, a six-character minimum content length keeps long names from
        // widening the panel.
        editor->setSizePolicy(QSizePolicy::Ignored, editor->sizePolicy().verticalPolicy());
        form_->addRow(p.label, editor);
    }

    setWidget(body);  // deletes the former body
    // body_ is updated only after the swap, so editorFor searches the new form.
    body_ = body;
}

} // namespace velta::report
