#pragma once
// The report designer window: menus and tool bar, the toolbox of elements, the data tree of the
// visible pipelines, the bands drawn on the design canvas, and the property editor. All editing
// is done by its DesignerModel; the widgets only show it and pass the user's gestures on.
//
// The caller sets it up like this:
//
//     ReportDesigner designer(owner);
//     designer.setWindowTitle(tr("Gerador de Relatórios"));
//     designer.setAllowSaveToFile(true);
//     designer.setCloseHandler([](ReportDesigner& d, ReportDesigner::CloseAction& action) {...});
//     designer.model().setPipelines(&pipelines);
//     designer.model().setStore(&store, name);
//     designer.model().loadFromStore();          // or setLayout(...)
//     designer.showMaximizedModal();             // centred, maximised, modal; returns on close
//
// Before it closes the close handler is asked (CloseAction::None keeps it open): the caller
// asks there whether to save, and saves with model().saveToStore().
#include "report/PageModel.h"
#include "report/designer/DesignerModel.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QTreeWidget;

namespace velta::report {

class DesignCanvas;
class PropertyEditor;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    enum class CloseAction { Hide, None };
    using CloseHandler = std::function<void(ReportDesigner& sender, CloseAction& action)>;

    explicit ReportDesigner(QWidget* owner = nullptr);
    ~ReportDesigner() override;

    DesignerModel& model() { return model_; }
    DesignCanvas* canvas() const { return canvas_; }

    // "Salvar em arquivo..." and "Abrir arquivo..." are offered only when allowed.
    void setAllowSaveToFile(bool allow);
    bool allowSaveToFile() const { return allowSaveToFile_; }
    void setCloseHandler(CloseHandler handler) { closeHandler_ = std::move(handler); }
    // Puts the window in the middle of the screen it is on (of the owner's, if any).
    void centreOnScreen();
    // Centred, maximised and modal; returns when the designer closes.
    int showMaximizedModal();

    // The designer's actions by object name ("A_Salvar", "A_Desfazer", ...).
    QAction* action(const QString& objectName) const;

    // Opens the preview of the current layout over the model's pipelines.
    void preview();
    // The document of the last preview (null before one).
    std::shared_ptr<const Document> previewDocument() const { return previewDoc_; }

    // ---- how the designer asks the user (replaced by tests and by the module) -----------------
    // File names for opening and saving; an empty result means cancelled. The defaults are the
    // toolkit's file dialogs.
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>
        askOpenFile, askSaveFile;
    // Shows an error; the default is the toolkit's message box.
    std::function<void(QWidget* parent, const QString& text)> showError;
    // Runs the preview window (already showing its pages); the default runs it modally.
    std::function<void(QDialog& preview)> runPreview;

public slots:
    void reject() override;

private:
    void buildActions();
    void buildMenus();
    void buildPanels();
    void refreshDataTree();
    void refreshState();
    void saveLayout();
    void saveLayoutToFile();
    void openLayoutFile();
    template <typename F> void guarded(F&& f);

    DesignerModel model_;
    DesignCanvas* canvas_ = nullptr;
    PropertyEditor* properties_ = nullptr;
    QListWidget* toolbox_ = nullptr;
    QTreeWidget* dataTree_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QLabel* status_ = nullptr;
    bool allowSaveToFile_ = false;
    CloseHandler closeHandler_;
    std::shared_ptr<const Document> previewDoc_;
};

} // namespace velta::report
