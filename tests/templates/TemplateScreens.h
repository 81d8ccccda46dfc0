#pragma once
// The fixture of the template screens' tests: a fresh demo database per test on the backend of
// the test's parameter, a session in Global_Library (ANA, who holds VELTA_ADMIN, unless the
// test logs in as another user), the administrator's connection to look at and arrange the
// rows, and the template list.
//
// Demo content: FINANCEIRO (folders CONTRATOS, RECIBOS) lists ANA; COMERCIAL (PROPOSTAS,
// PEDIDOS) lists ANA and BRUNO. Templates: "Clientes e pedidos", "Pedidos por período" and
// "Pedidos do cliente" in PEDIDOS, "Faturamento por estado" in RECIBOS (reports), "Contrato de
// fornecimento" in CONTRATOS (a document, contrato.odt).
#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "framework/data/DataAware.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"
#include "support/QtPrinters.h"
#include "support/SessionDb.h"
#include "templates/F_ModeloDocumento.h"
#include "templates/F_ModeloDocumentoDetalhe.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace velta::test {

class TemplateScreens : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<SessionDb>(GetParam());
        admin_ = std::make_unique<db::Connection>();
        configureAdminConnection(*admin_, db_->adminUri());
        login(QStringLiteral("ANA"), QStringLiteral("ana"));
    }
    void TearDown() override
    {
        closeList();
        ReleaseSharedSearchDialog();
        delete Global_Library;
        Global_Library = nullptr;
    }

    // A session of `user` and a list of his templates, shown.
    void login(const QString& user, const QString& password)
    {
        closeList();
        delete Global_Library;
        Global_Library = new TGlobal_Library;
        db_->login(*Global_Library->DBXConnection, user, password);
        list_ = new TF_ModeloDocumento;
        F_ModeloDocumento = list_;
        list_->show();
        ASSERT_TRUE(list_->Main_CDS->Active());
    }
    void closeList()
    {
        delete list_;
        list_ = nullptr;
    }
    db::Connection& conn() { return *Global_Library->DBXConnection; }
    TF_ModeloDocumentoDetalhe* detail() const
    {
        return static_cast<TF_ModeloDocumentoDetalhe*>(list_->Main_DataControl->DetailForm());
    }

    // One value read on the administrator's connection (what the database holds now).
    QVariant scalar(const QString& sql, const db::Bindings& bindings = {})
    {
        db::Query q(*admin_, sql);
        for (const auto& [name, value] : bindings)
            q.bind(name, value);
        q.Open();
        return q.next() ? q.value(0) : QVariant();
    }
    void execute(const QString& sql, const db::Bindings& bindings = {})
    {
        admin_->Execute(sql, bindings);
    }
    double folderId(const QString& folder)
    {
        return scalar(QStringLiteral("SELECT ID_GRUPO_DOCUMENTO_PASTA FROM VELTA.GRUPO_DOCUMENTO_PASTA "
                                     "WHERE DESCRICAO = :D"),
                      {{QStringLiteral("D"), folder}})
            .toDouble();
    }
    double templateId(const QString& description)
    {
        return scalar(QStringLiteral("SELECT MIN(ID_MODELO_DOCUMENTO) FROM VELTA.MODELO_DOCUMENTO "
                                     "WHERE DESCRICAO = :D"),
                      {{QStringLiteral("D"), description}})
            .toDouble();
    }
    // A column of one template row as the database holds it.
    QVariant templateValue(double id, const QString& column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM VELTA.MODELO_DOCUMENTO WHERE ID_MODELO_DOCUMENTO = :ID")
                          .arg(column),
                      {{QStringLiteral("ID"), id}});
    }
    // Makes the list's current row the template `id`.
    void select(double id)
    {
        ASSERT_TRUE(list_->Main_CDS->Locate(QStringLiteral("ID_MODELO_DOCUMENTO"), id)) << id;
    }
    // A template of the test's own, written as the administrator writes it.
    double addTemplate(const QString& description, const QString& folder, const QString& tipo,
                       const QByteArray& modelo = {}, const QString& fileName = {})
    {
        const double id = 800 + (++added_);
        execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO (ID_MODELO_DOCUMENTO, "
                               "ID_GRUPO_DOCUMENTO_PASTA, DESCRICAO, TIPO, NOME_ARQUIVO, MODELO) "
                               "VALUES (:ID, :P, :D, :T, :N, :M)"),
                {{QStringLiteral("ID"), id},
                 {QStringLiteral("P"), folderId(folder)},
                 {QStringLiteral("D"), description},
                 {QStringLiteral("T"), tipo},
                 {QStringLiteral("N"), fileName.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                          : QVariant(fileName)},
                 {QStringLiteral("M"), modelo}});
        return id;
    }
    // A query of a template (PESQUISA null when `pesquisa` is negative).
    double addQuery(double templateId, const QString& name, const QString& sql, int pesquisa = 0,
                    double master = 0)
    {
        const double id = templateId * 100 + (++added_);
        execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_QUERY (ID_MODELO_DOCUMENTO_QUERY, "
                               "ID_MODELO_DOCUMENTO, NOME, PESQUISA, COMANDO_SQL, ID_QUERY_MASTER) "
                               "VALUES (:Q, :ID, :N, :P, :S, :M)"),
                {{QStringLiteral("Q"), id},
                 {QStringLiteral("ID"), templateId},
                 {QStringLiteral("N"), name},
                 {QStringLiteral("P"), pesquisa < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(pesquisa)},
                 {QStringLiteral("S"), sql},
                 {QStringLiteral("M"), master > 0 ? QVariant(master) : QVariant(QMetaType::fromType<double>())}});
        return id;
    }
    // Replaces the text of an edit as the user would.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Reads the list again (after the administrator changed rows).
    void reread() { list_->Main_CDS->Refresh(); }

    std::unique_ptr<SessionDb> db_;
    std::unique_ptr<db::Connection> admin_;
    TF_ModeloDocumento* list_ = nullptr;
    int added_ = 0;
};

} // namespace velta::test
