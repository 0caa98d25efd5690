#pragma once
// TAstaClientDataSet: runs SQL on the server through a TAstaClientSocket. Open sends the
// select in SQL and keeps the rows it returns (read with First/Next/Eof and FieldByName);
// ExecSQL sends any other statement with Params. An error reply of the server raises
// EDatabaseError with the server's text; a socket failure raises ESocketError.
#include "middleware/AstaField.h"
#include "middleware/AstaParamList.h"
#include "middleware/AstaResultSet.h"

#include <QObject>
#include <QPointer>
#include <vector>

class TAstaClientSocket;

class TAstaClientDataSet : public QObject {
public:
    explicit TAstaClientDataSet(QObject* parent = nullptr);

    QPointer<TAstaClientSocket> AstaClientSocket;
    QString SQL;
    TAstaParamList Params;
    QString DataBase; // passed to the server's handlers as DataBaseStr

    // Runs the select; nothing when the dataset is open already.
    void Open();
    void ExecSQL();
    void Close();
    bool Active() const { return m_active; }

    bool Eof() const { return !m_active || m_row >= m_result.Rows.size(); }
    bool Bof() const { return !m_active || m_bof; }
    void First();
    void Next();
    void Prior();
    void Last();
    int RecordCount() const { return m_active ? int(m_result.Rows.size()) : 0; }
    int RecNo() const { return m_active && !m_result.Rows.isEmpty() ? int(m_row) + 1 : 0; }

    int FieldCount() const { return int(m_fields.size()); }
    TAstaField& Fields(int index);
    // The field of that name, letter case ignored; EDatabaseError when there is none.
    TAstaField& FieldByName(const QString& name);
    TAstaField* FindField(const QString& name);
    const TAstaResultSet& ResultSet() const { return m_result; }

    QVariant currentValue(int fieldIndex) const;

private:
    TAstaClientSocket& socket() const;
    QString errorPrefix() const;

    TAstaResultSet m_result;
    std::vector<TAstaField> m_fields;
    // The field definitions of the last result and, while the dataset is closed, its
    // fields: the next result of the same statement shares its definitions with it (the
    // reader keeps them), and its fields are the same.
    QList<TAstaFieldDef> m_typedFields;
    std::vector<TAstaField> m_keptFields;
    qsizetype m_row = 0;
    bool m_bof = true;
    bool m_active = false;
};
