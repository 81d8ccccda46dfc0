#pragma once
// The data-control binding: ties the insert, edit, delete, save and save-and-insert commands
// to one client dataset, opens the record detail screen for insert and edit (one instance,
// reused), confirms and runs deletions inside a transaction (a row the database refuses to
// delete stays, and the refusal is shown), and asks whether to save unsaved changes when the
// detail screen closes.
#include "framework/CF_Global_Form7.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <typeinfo>

namespace velta::db {
class ClientDataSet;
class Connection;
}

namespace velta {

class TvlDataControl : public QObject {
    Q_OBJECT
public:
    // The screen class opened for insert and edit.
    struct FormClass {
        const std::type_info* type = nullptr;
        std::function<TCF_Global_Form7*(QWidget* parent)> create;
        template <class T>
        static FormClass of()
        {
            return {&typeid(T), [](QWidget* parent) { return new T(parent); }};
        }
        explicit operator bool() const { return type != nullptr; }
    };

    // `owner` is the screen the binding is placed on.
    explicit TvlDataControl(QWidget* owner);
    ~TvlDataControl() override;

    db::ClientDataSet* MainTable() const { return mainTable_; }
    void setMainTable(db::ClientDataSet* table) { mainTable_ = table; }

    // Setting a button records it, saves its current click handler and binds this binding's
    // wrapper in its place; setting the same button again does nothing. The name forms
    // refer to a button of the detail screen, bound when that screen is created (after the
    // screen has bound its own handlers).
    void setButtonInsert(CommandButton* b) { bind(Insert, b); }
    void setButtonEdit(CommandButton* b) { bind(Edit, b); }
    void setButtonDelete(CommandButton* b) { bind(Delete, b); }
    void setButtonPost(CommandButton* b) { bind(Post, b); }
    void setButtonPostInsert(CommandButton* b) { bind(PostInsert, b); }
    void setButtonPost(const QString& detailButton) { defer(Post, detailButton); }
    void setButtonPostInsert(const QString& detailButton) { defer(PostInsert, detailButton); }
    CommandButton* ButtonInsert() const { return buttons_[Insert].button; }
    CommandButton* ButtonEdit() const { return buttons_[Edit].button; }
    CommandButton* ButtonDelete() const { return buttons_[Delete].button; }
    CommandButton* ButtonPost() const { return buttons_[Post].button; }
    CommandButton* ButtonPostInsert() const { return buttons_[PostInsert].button; }

    // The control focused when the detail screen is shown again and after each new row;
    // none once that control is destroyed. The name form refers to a detail-screen control.
    QWidget* FirstTabField() const { return firstTabField_; }
    void setFirstTabField(QWidget* w) { firstTabField_ = w; }
    void setFirstTabField(const QString& detailControl) { firstTabFieldName_ = detailControl; }

    const FormClass& DetailFormClass() const { return formClass_; }
    void setDetailFormClass(const FormClass& cls);
    template <class T>
    void setDetailFormClass() { setDetailFormClass(FormClass::of<T>()); }

    // The detail screen, once created.
    TCF_Global_Form7* DetailForm() const { return detail_; }

    // The connection deletions run on: the main table's query's, else the session's.
    db::Connection* connection() const;

    void EnsureOpen();
    void InsertRecord(bool ShowScreen);
    void EditRecord();
    void DeleteRecord();
    void PostRecord();
    void ShowDetail();
    void FocusFirstField();
    void DetailFormClose(QObject* Sender, CloseAction& Action);

private:
    enum Command { Insert, Edit, Delete, Post, PostInsert, CommandCount };
    struct Binding {
        QPointer<CommandButton> button;
        ClickHandler saved;
        QString deferredName;
    };
    void bind(Command c, CommandButton* b);
    void defer(Command c, const QString& name) { buttons_[c].deferredName = name; }
    void wrap(Command c, QObject* Sender);
    void hookClose();
    bool editing() const;

    QWidget* owner_;
    QPointer<db::ClientDataSet> mainTable_;
    Binding buttons_[CommandCount];
    QPointer<QWidget> firstTabField_;
    QString firstTabFieldName_;
    FormClass formClass_;
    QPointer<TCF_Global_Form7> detail_;
    CloseHandler savedClose_;
};

} // namespace velta
