#pragma once
// The designer's property editor: one editor per property of the selection (see
// DesignerModel::properties), each written back through DesignerModel::setProperty when the
// user finishes with it. Rebuilt whenever the selection or the layout changes.
#include <QScrollArea>

class QFormLayout;
class QLabel;

namespace velta::report {

class DesignerModel;

class PropertyEditor : public QScrollArea {
    Q_OBJECT
public:
    explicit PropertyEditor(DesignerModel& model, QWidget* parent = nullptr);

    // The editor widget of a property (named "P_" + the property's name); null when not shown.
    QWidget* editorFor(const QString& property) const;

signals:
    void failed(const QString& message);

private:
    void scheduleRebuild();
    void rebuild();
    void commit(const QString& name, const QVariant& value);

    DesignerModel& model_;
    QWidget* body_ = nullptr;
    QLabel* heading_ = nullptr;
    QFormLayout* form_ = nullptr;
    bool pending_ = false;
};

} // namespace velta::report
