/*
 * Sets up a temporary data folder, points both folders of a server TConfig at it, and opens the
 * session `check` on it, which creates the office tables unless told not to. The row helpers
 * insert through check. column() reads the first column of a select back as text, and count()
 * builds a COUNT(*) select on top of it. The members are destroyed in reverse order, so check
 * closes before the temporary folder is removed.
 */
#pragma once
// A throw-away data folder with the office tables, the settings that point at it, and a
// session of the test's own for setting up rows and checking them.
#include "Config.h"
#include "OfficeSchema.h"
#include "TestSupport.h"
#include "db/Session.h"
#include "db/Statement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class OfficeFolder {
public:
    // With withTables false, the session still opens on the folder, but the folder holds no
    // tables.
    explicit OfficeFolder(bool withTables = true)
    {
        // The same temporary folder serves as both the program folder and the settings folder.
        // path() gives it a trailing slash.
        config.AppFolder = path();
        config.ServerSettingsFolder = path();
        check = openSession();
        if (withTables)
            OfficeSchema::createMissingTables(*check);
    }

    // Because path() ends in '/', file() only appends the name: a dir of /tmp/abc gives /tmp/abc/x
    // for "x".
    QString path() const { return dir.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return path() + name; }

    // A session of its own on the folder, knowing the table password.
    std::unique_ptr<db::Session> openSession() const
    {
        auto session = std::make_unique<db::Session>();
        session->setDatabaseFolder(dir.path());
        // The password is added before open() so the session can use tables made with it.
        session->addPassword(OfficeSchema::TablePassword);
        session->open();
        return session;
    }

    // Type is always 1 and Name is "Name of " plus the id. A null level is stored as SQL NULL
    // rather than as empty text.
    void addEmployee(const QString& id, const QString& level = QStringLiteral("0"),
        const QString& password = QStringLiteral("pw"))
    {
        check->execute(
            QStringLiteral(
                "INSERT INTO Employees (EmployeeID, Name, Type, Password, Level) VALUES (?, ?, 1, ?, ?)"),
            { id, QStringLiteral("Name of ") + id, password, level.isNull() ? QVariant() : QVariant(level) });
    }
    // The IP address is fixed, and the time stamp is the current time.
    void addAudit(const QString& id, const QString& note = QStringLiteral("in"))
    {
        check->execute(
            QStringLiteral(
                "INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES (?, '10.0.0.1', ?, ?)"),
            { id, QDateTime::currentDateTime(), note });
    }
    // The first column of every row of a select, as text.
    QStringList column(const QString& sql, const QVariantList& params = {})
    {
        auto statement = check->prepare(sql);
        statement->bindAll(params);
        QStringList values;
        // A null value becomes "<null>", so a caller can tell a null from empty text.
        while (statement->step())
            values << (statement->isNull(0) ? QStringLiteral("<null>") : statement->textValue(0));
        return values;
    }
    int count(const QString& table, const QString& where = QString(), const QVariantList& params = {})
    {
        // An empty where adds no clause. For example, count("Audit", "EmployeeID = ?", {"E1"})
        // runs "SELECT COUNT(*) FROM Audit WHERE EmployeeID = ?".
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table
            + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        return column(sql, params).value(0).toInt();
    }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        // The fatal assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(testsupport::writeFile(file(name), bytes)) << name.toStdString();
    }
    QByteArray readFile(const QString& name) const { return testsupport::readFile(file(name)); }

    QTemporaryDir dir;
    TConfig config { Program::Server };
    std::unique_ptr<db::Session> check;
};
