// Test entry point: one QApplication for the whole run, made in a GoogleTest environment so
// that test discovery (which runs the binary with --gtest_list_tests) needs no display.
//
// A modal window opened outside the module's seams (a QDialog::exec() or a static
// QMessageBox call that no ScriptedDialogs / ScriptedModal answers) would wait for a user
// forever. The modal guard turns that into a failure: a modal window still open after a few
// seconds fails the running test, naming the window and its text, and is closed so the test
// goes on. ctest's per-test TIMEOUT is the last resort behind it.
#include "host/Startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int kGuardTickMs = 250;
constexpr int kModalGraceMs = 5000;

class ModalGuard : public QObject {
public:
    ModalGuard()
    {
        timer_.setInterval(kGuardTickMs);
        connect(&timer_, &QTimer::timeout, this, &ModalGuard::tick);
        timer_.start();
    }

private:
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal != seen_) {
            seen_ = modal;
            openMs_ = 0;
            return;
        }
        openMs_ += kGuardTickMs;
        if (openMs_ < kModalGraceMs)
            return;
        QString what = QString::fromLatin1(modal->metaObject()->className());
        if (!modal->objectName().isEmpty())
            what += QLatin1Char(' ') + modal->objectName();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            what += QStringLiteral(" \"%1\"").arg(box->text());
        ADD_FAILURE() << "a modal window opened outside the dialog and modal seams: "
                      << what.toStdString();
        seen_ = nullptr;
        openMs_ = 0;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer timer_;
    QPointer<QWidget> seen_;
    int openMs_ = 0;
};

class QtEnvironment : public ::testing::Environment {
public:
    QtEnvironment(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        velta::host::EnsureRuntimeDir();
        app_ = new QApplication(argc_, argv_);
        // Pictures show Qt's own dialogs as users see them, in Portuguese.
        if (!qEnvironmentVariableIsEmpty("VELTA_SCREENSHOT_DIR"))
            velta::host::InstallQtTranslations();
        guard_ = new ModalGuard;
    }
    void TearDown() override
    {
        delete guard_;
        guard_ = nullptr;
        delete app_;
        app_ = nullptr;
    }

private:
    int& argc_;
    char** argv_;
    QApplication* app_ = nullptr;
    ModalGuard* guard_ = nullptr;
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
