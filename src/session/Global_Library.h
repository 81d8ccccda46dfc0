#pragma once
// The session object: the module's one database connection and its session set-up, and the
// shared grid styles.
#include "db/Connection.h"
#include "db/ParamList.h"
#include "session/GridStyles.h"

#include <QObject>

namespace velta {

class TGlobal_Library : public QObject {
    Q_OBJECT
public:
    // Both connections stay closed; the statement trace is switched on.
    explicit TGlobal_Library(QObject* owner = nullptr);
    ~TGlobal_Library() override; // closes both connections

    // The main and only connection every statement of the module runs on. Opens on demand;
    // each connect runs the session set-up (role, national-language settings, company).
    db::Connection* DBXConnection = nullptr;
    // Configured like DBXConnection and kept closed; should it be opened it copies
    // DBXConnection's parameters and runs the same set-up on itself.
    db::Connection* SQLconectionThreads = nullptr;

    // The grid style sheet "Default" that list and detail screens apply to their grids.
    const GridStyleSheet& Default() const { return defaultGridStyleSheet(); }
    const GridStyleSheet& Default2() const { return default2GridStyleSheet(); }
    // A single style of the repository, "cxStyle" + n (2..13).
    const GridStyle& cxStyle(int n) const { return gridStyle(n); }

    bool SQLMonitorActive() const;

    // The session set-up of one connection, in order: enable the role VELTA_USER with its
    // password, set the national-language settings, set the company from "DEFAULT COMPANY".
    static void RunSessionSetup(db::Connection& conn);
    // "DEFAULT COMPANY" of the parameters as a number; 0 when missing, empty or not a number.
    static double DefaultCompany(const db::ParamList& params);

private:
    void DBXConnectionAfterConnect(db::Connection& conn);
    void SQLconectionThreadsBeforeConnect(db::Connection& conn);
    void SQLconectionThreadsAfterConnect(db::Connection& conn);
};

// Created at library load by the host code, released by LibExit.
extern TGlobal_Library* Global_Library;

// The password of the role VELTA_USER: the "ROLE PASSWORD" entry of the parameters, or the
// default the build configuration supplies.
QString RolePassword(const db::ParamList& params);

} // namespace velta
