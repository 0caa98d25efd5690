#include "TDataModule1.h"

#include "FormatSettings.h"
#include "OfficeSchema.h"
#include "VelmoraFile.h"
#include "errors/Exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>

#include "ServerLogging.h"

namespace {

// The local time as the days since 30 December 1899, the time of day as the fraction.
double nowAsDays()
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(now.date());
    return double(days) + double(now.time().msecsSinceStartOfDay()) / 86400000.0;
}

} // namespace

TDataModule1::TDataModule1(const QString& programFolder, QObject* parent)
    : QObject(parent)
    , m_programFolder(programFolder)
{
    setObjectName(QStringLiteral("DataModule1"));
    // An empty name: the session names itself, uniquely.
    DBISAMSession1 = std::make_unique<db::Session>();
    // The session runs the clients' SQL: it reaches only the rows of the folder's tables.
    DBISAMSession1->setUntrusted(true);
    DBISAMSession1->setLockRetryCount(LockRetryCount);
    DBISAMSession1->setLockWaitTime(LockWaitTime);
    AstaDB = std::make_unique<TDatabase>(DBISAMSession1.get(), QStringLiteral("AstaDataBase"));
    Query = std::make_unique<TQuery>(AstaDB.get());
    Query->setRequestLive(true);
    ColumnTable = std::make_unique<TTable>(AstaDB.get());
    try {
        DataModuleCreate();
    } catch (const std::exception& e) {
        qCWarning(lcServerDb).noquote() << "session data module:" << exceptionMessage(e);
    }
}

TDataModule1::~TDataModule1()
{
    // A transaction still running is undone: its client has gone.
    try {
        if (AstaDB->InTransaction())
            AstaDB->Rollback();
    } catch (...) {
    }
    // The datasets go before their database, the database before its session.
    ColumnTable.reset();
    Query.reset();
    AstaDB.reset();
}

void TDataModule1::DataModuleCreate()
{
    AstaDB->setDatabaseName(QStringLiteral("AstaDataBase") + FloatToStr(nowAsDays()));
    DBISAMSession1->setPrivateDir(GetTempFolder());
    DBISAMSession1->addPassword(OfficeSchema::TablePassword);
    QString folder = m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    AstaDB->setDirectory(folder);
}
