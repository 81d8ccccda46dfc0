#pragma once
// The host's window: connection fields, the company, and a menu that opens the module's
// three screens. It talks to the module only through its six exported functions.
#include "veltadocs.h"

#include <QMainWindow>

class ModuleLibrary;
class QAction;
class QLineEdit;
class QListWidget;

struct HostSettings {
    QString database;
    QString user;
    QString password;
    QString company;
    QString rolePassword; // empty: the module's default
};

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(ModuleLibrary& module, const HostSettings& settings, QWidget* parent = nullptr);

    // Hands the fields to the module (DBSync). The first call happens at construction, before
    // anything else reaches the module.
    void syncConnection();
    // Makes the company field the module's current company (SetEmpresa).
    void applyCompany();
    // The last call: LibExit. Later calls do nothing.
    void releaseModule();

private:
    QString hostParams() const;
    void openScreen(VeltaScreenFn function, const QString& caption);
    void log(const QString& line);

    ModuleLibrary& module_;
    QLineEdit* database_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* company_;
    QString rolePassword_;
    QAction* modal_;
    QListWidget* calls_;
    bool released_ = false;
};
