#pragma once
// A database: a folder of tables reached through a session. Connecting sets the session's
// database folder; disconnecting closes every dataset of the database.
#include <QList>
#include <QString>

class TDataSet;
namespace db {
class Session;
}

class TDatabase {
public:
    // Works in the given session, or in the engine's default session when none.
    explicit TDatabase(db::Session* session = nullptr, const QString& databaseName = QString());
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    QString DatabaseName() const { return m_name; }
    void setDatabaseName(const QString& name) { m_name = name; }
    QString Directory() const { return m_directory; }
    void setDirectory(const QString& folder); // disconnects first when connected
    db::Session& Session() const { return *m_session; }
    void setSession(db::Session* session); // disconnects first when connected

    void Open(); // EDBISAMEngineError ErrFolderNotFound when the folder does not exist
    void Close(); // closes the datasets first
    bool Connected() const { return m_connected; }
    void setConnected(bool connected) { connected ? Open() : Close(); }

    void StartTransaction(); // ErrTransactionActive when one is active
    void Commit(bool forceFlush = true); // ErrNoTransaction when none
    void Rollback();
    bool InTransaction() const;

    // Datasets register themselves.
    void addDataSet(TDataSet* dataSet);
    void removeDataSet(TDataSet* dataSet);
    QList<TDataSet*> DataSets() const { return m_dataSets; }

private:
    db::Session* m_session;
    QString m_name;
    QString m_directory;
    bool m_connected = false;
    QList<TDataSet*> m_dataSets;
};
