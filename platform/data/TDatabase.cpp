#include "data/TDatabase.h"
#include "data/TDataSet.h"
#include "db/Session.h"

TDatabase::TDatabase(db::Session* session, const QString& databaseName)
    : m_session(session ? session : &db::Session::defaultSession())
    , m_name(databaseName)
{
}

TDatabase::~TDatabase()
{
    for (TDataSet* ds : m_dataSets) {
        try {
            ds->Close();
        } catch (...) {
        }
    }
    const QList<TDataSet*> sets = m_dataSets;
    for (TDataSet* ds : sets)
        ds->setDatabase(nullptr);
    // A database that goes away lets go of its session's table files too, so that the
    // next database on the session (the default one, say) connects afresh.
    if (m_connected) {
        try {
            m_session->close();
        } catch (...) {
        }
    }
}

void TDatabase::setDirectory(const QString& folder)
{
    if (folder == m_directory)
        return;
    Close();
    m_directory = folder;
}

void TDatabase::setSession(db::Session* session)
{
    Close();
    m_session = session ? session : &db::Session::defaultSession();
}

void TDatabase::Open()
{
    if (m_connected)
        return;
    m_session->setDatabaseFolder(m_directory);
    m_session->open();
    m_connected = true;
}

void TDatabase::Close()
{
    if (!m_connected)
        return;
    for (TDataSet* ds : m_dataSets)
        ds->Close();
    // Let go of the table files too (a restore may replace them).
    m_session->close();
    m_connected = false;
}

void TDatabase::StartTransaction()
{
    Open();
    m_session->startTransaction();
}

void TDatabase::Commit(bool forceFlush)
{
    m_session->commit(forceFlush);
}

void TDatabase::Rollback()
{
    m_session->rollback();
}

bool TDatabase::InTransaction() const
{
    return m_session->inTransaction();
}

void TDatabase::addDataSet(TDataSet* dataSet)
{
    if (!m_dataSets.contains(dataSet))
        m_dataSets << dataSet;
}

void TDatabase::removeDataSet(TDataSet* dataSet)
{
    m_dataSets.removeAll(dataSet);
}
