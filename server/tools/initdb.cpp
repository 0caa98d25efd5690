// kestrova-initdb FOLDER: creates the office database (the tables Employees and Audit,
// protected by their table password) in FOLDER where its tables are missing. Existing
// tables are left alone, so running it again changes nothing.
#include "OfficeSchema.h"
#include "db/Session.h"
#include "errors/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kestrova-initdb FOLDER\n");
        return 2;
    }
    const QString folder = QDir(args.at(1)).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "kestrova-initdb: cannot create folder %s\n", qPrintable(folder));
        return 1;
    }
    try {
        db::Session session;
        session.setDatabaseFolder(folder);
        session.addPassword(OfficeSchema::TablePassword);
        session.open();
        const QStringList created = OfficeSchema::createMissingTables(session);
        for (const QString& table : created)
            std::printf("kestrova-initdb: created %s\n", qPrintable(session.tableFileName(table)));
        if (created.isEmpty())
            std::printf("kestrova-initdb: the office tables exist in %s\n", qPrintable(folder));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-initdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
