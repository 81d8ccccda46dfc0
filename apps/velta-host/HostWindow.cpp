/*
 * Builds the host's main window and turns its widgets into calls on the loaded module. The
 * connection fields and the company code are packed into a NAME=VALUE text for DBSync. The company
 * button and the Return key pass the code to SetEmpresa. Each Documentos action calls one screen
 * function with the state of the modal check box. Every call is first written, with the time, to
 * the call list. The released_ flag, set by releaseModule, turns every later call into a no-op,
 * and the constructor ends with syncConnection, so DBSync comes first and nothing follows LibExit.
 */
#include "HostWindow.h"

#include "ModuleLibrary.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>

HostWindow::HostWindow(ModuleLibrary& module, const HostSettings& settings, QWidget* parent)
    : QMainWindow(parent), module_(module), rolePassword_(settings.rolePassword)
{
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(tr("Velta Host — ERP de demonstração"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* connection = new QGroupBox(tr("Conexão"), central);
    auto* form = new QFormLayout(connection);
    database_ = new QLineEdit(settings.database, connection);
    database_->setObjectName(QStringLiteral("edtDatabase"));
    database_->setPlaceholderText(tr("arquivo SQLite ou postgresql://servidor[:porta]/banco"));
    user_ = new QLineEdit(settings.user, connection);
    user_->setObjectName(QStringLiteral("edtUser"));
    password_ = new QLineEdit(settings.password, connection);
    password_->setObjectName(QStringLiteral("edtPassword"));
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Banco de dados:"), database_);
    form->addRow(tr("Usuário:"), user_);
    form->addRow(tr("Senha:"), password_);
    auto* syncButton = new QPushButton(tr("Enviar parâmetros (DBSync)"), connection);
    syncButton->setObjectName(QStringLiteral("btnDBSync"));
    form->addRow(QString(), syncButton);
    layout->addWidget(connection);

    auto* companyBox = new QGroupBox(tr("Empresa"), central);
    auto* companyRow = new QHBoxLayout(companyBox);
    company_ = new QLineEdit(settings.company, companyBox);
    company_->setObjectName(QStringLiteral("edtCompany"));
    company_->setValidator(new QIntValidator(0, 999999999, company_));
    auto* companyButton = new QPushButton(tr("Definir empresa (SetEmpresa)"), companyBox);
    companyButton->setObjectName(QStringLiteral("btnSetEmpresa"));
    companyRow->addWidget(new QLabel(tr("Código:"), companyBox));
    companyRow->addWidget(company_, 1);
    companyRow->addWidget(companyButton);
    layout->addWidget(companyBox);

    layout->addWidget(new QLabel(tr("Chamadas feitas ao módulo:"), central));
    calls_ = new QListWidget(central);
    calls_->setObjectName(QStringLiteral("lstCalls"));
    layout->addWidget(calls_, 1);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(tr("&Arquivo"));
    QAction* quit = file->addAction(tr("&Sair"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* documents = menuBar()->addMenu(tr("&Documentos"));
    QToolBar* toolbar = addToolBar(tr("Documentos"));
    toolbar->setObjectName(QStringLiteral("tbDocuments"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each row pairs one of the module's screen functions with its caption and object name, and
    // the loop makes one action per row, shared by the menu and the toolbar.
    const struct {
        VeltaScreenFn function;
        QString caption;
        QString name;
    } screens[] = {
        {module_.Ex_F_ModeloDocumento, tr("Modelos de Documento"), "actModeloDocumento"},
        {module_.Ex_F_ImprimeDocumento, tr("Impressão de Documentos"), "actImprimeDocumento"},
        {module_.Ex_F_GrupoDocumento, tr("Grupos de Documento"), "actGrupoDocumento"},
    };
    for (const auto& screen : screens) {
        QAction* action = documents->addAction(screen.caption);
        action->setObjectName(screen.name);
        connect(action, &QAction::triggered, this,
                [this, f = screen.function, c = screen.caption] { openScreen(f, c); });
        toolbar->addAction(action);
    }
    documents->addSeparator();
    // Checked by default; its state is read on each open, so toggling it affects only the screens
    // opened after the change.
    modal_ = documents->addAction(tr("Abrir em modo &modal"));
    modal_->setObjectName(QStringLiteral("actModal"));
    modal_->setCheckable(true);
    modal_->setChecked(true);
    toolbar->addSeparator();
    toolbar->addAction(modal_);

    connect(syncButton, &QPushButton::clicked, this, &HostWindow::syncConnection);
    connect(companyButton, &QPushButton::clicked, this, &HostWindow::applyCompany);
    connect(company_, &QLineEdit::returnPressed, this, &HostWindow::applyCompany);

    statusBar()->showMessage(tr("Módulo: %1").arg(module_.path()));
    resize(880, 520);
    // Runs last, once every field exists, so the module's first call is DBSync with the settings
    // passed in.
    syncConnection();
}

// With database demo.sqlite, user DEMO, password demo and company 1, this gives four lines: SERVER
// NAME=demo.sqlite, USER NAME=DEMO, PASSWORD=demo and DEFAULT COMPANY=1, each ending in a newline.
QString HostWindow::hostParams() const
{
    // One NAME=VALUE per line; a line break inside a field would start a new entry.
    const auto clean = [](QString v) { return v.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')); };
    QString params = QStringLiteral("SERVER NAME=%1\nUSER NAME=%2\nPASSWORD=%3\nDEFAULT COMPANY=%4\n")
                         .arg(clean(database_->text()), clean(user_->text()), clean(password_->text()),
                              clean(company_->text()));
    // The line is left out when the role password is empty, which leaves the module to use its own
    // default.
    if (!rolePassword_.isEmpty())
        params += QStringLiteral("ROLE PASSWORD=%1\n").arg(clean(rolePassword_));
    return params;
}

void HostWindow::syncConnection()
{
    if (released_)
        return;
    // The UTF-8 bytes are held in params until DBSync returns, because the module gets a pointer
    // into them.
    const QByteArray params = hostParams().toUtf8();
    // The log shows the raw field text with the password masked, not the cleaned text that is
    // sent.
    log(QStringLiteral("DBSync(0, 0, SERVER NAME=%1; USER NAME=%2; PASSWORD=***; "
                       "DEFAULT COMPANY=%3)")
            .arg(database_->text(), user_->text(), company_->text()));
    module_.DBSync(0, 0, params.constData());
}

void HostWindow::applyCompany()
{
    if (released_)
        return;
    // Text "42" gives 42.0; empty text gives 0.
    const double code = company_->text().toDouble();
    log(QStringLiteral("SetEmpresa(%1)").arg(code));
    module_.SetEmpresa(code);
}

void HostWindow::openScreen(VeltaScreenFn function, const QString& caption)
{
    if (released_)
        return;
    const bool modal = modal_->isChecked();
    // The entry is logged before the screen function is called, so it is in the list before the
    // module takes over.
    log(QStringLiteral("%1 (%2)").arg(caption, modal ? tr("modal") : tr("não modal")));
    function(0, modal);
}

void HostWindow::releaseModule()
{
    if (released_)
        return;
    // The flag is set before LibExit, so a second releaseModule call returns early, as does any
    // slot fired afterwards.
    released_ = true;
    log(QStringLiteral("LibExit()"));
    module_.LibExit();
}

void HostWindow::log(const QString& line)
{
    // Each entry reads like "14:03:07  SetEmpresa(1)", with two spaces after the time.
    calls_->addItem(QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + line);
    calls_->scrollToBottom();
}
