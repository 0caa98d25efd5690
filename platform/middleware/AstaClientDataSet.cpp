/*
 * Runs selects and other statements through the client socket's Request and shows the last
 * result's rows through a cursor. Open builds a TAstaField for each field definition, or reuses
 * the fields kept at Close when the new definitions share storage with the previous ones. Close
 * gives the rows back to the reader for reuse and keeps the fields aside. The cursor is m_row plus
 * a bof flag, and m_row equal to the row count means Eof.
 */
#include "middleware/AstaClientDataSet.h"

#include "errors/Exceptions.h"
#include "middleware/AstaClientSocket.h"
#include "middleware/AstaWireReader.h"

using K = TAstaMessageKind;

TAstaClientDataSet::TAstaClientDataSet(QObject* parent)
    : QObject(parent)
{
}

QString TAstaClientDataSet::errorPrefix() const
{
    // An unnamed dataset gets no prefix.
    return objectName().isEmpty() ? QString() : objectName() + QStringLiteral(": ");
}

TAstaClientSocket& TAstaClientDataSet::socket() const
{
    if (!AstaClientSocket)
        throw EDatabaseError(errorPrefix() + QStringLiteral("No client socket assigned"));
    return *AstaClientSocket;
}

void TAstaClientDataSet::Open()
{
    // An open dataset is not re-queried; Close must come first.
    if (m_active)
        return;
    TAstaMessage request;
    request.Kind = K::Select;
    request.DataBase = DataBase;
    request.SQL = SQL;
    request.Params = Params;
    TAstaMessage reply = socket().Request(std::move(request));
    if (reply.Kind != K::ResultSet)
        throw ESocketError(QStringLiteral("The server answered a select with a %1.")
                               .arg(TAstaMessage::kindName(reply.Kind)));
    m_result = std::move(reply.Result);
    // The fields of the last result serve again when the definitions are the same.
    if (!m_result.Fields.isSharedWith(m_typedFields)
        || m_keptFields.size() != size_t(m_result.Fields.size())) {
        // Reached when isSharedWith finds different storage (equal but separate lists still
        // rebuild) or the kept count differs, as on the first Open.
        m_typedFields = m_result.Fields;
        m_keptFields.clear();
        m_keptFields.reserve(size_t(m_typedFields.size()));
        for (qsizetype i = 0; i < m_typedFields.size(); ++i) {
            const TAstaFieldDef& def = m_typedFields.at(i);
            // Field i records this dataset and index i, with its type mapped from the type name.
            m_keptFields.emplace_back(
                this, int(i), def.Name, asta::fieldTypeFromName(def.TypeName), def.Size);
        }
    }
    // After the swap m_fields holds the fields and m_keptFields is empty until Close refills it.
    m_fields.clear();
    m_fields.swap(m_keptFields);
    m_row = 0;
    m_bof = true;
    m_active = true;
}

void TAstaClientDataSet::ExecSQL()
{
    TAstaMessage request;
    request.Kind = K::ExecSQL;
    request.DataBase = DataBase;
    request.SQL = SQL;
    request.Params = Params;
    const TAstaMessage reply = socket().Request(std::move(request));
    if (reply.Kind != K::ExecReply)
        throw ESocketError(QStringLiteral("The server answered a statement with a %1.")
                               .arg(TAstaMessage::kindName(reply.Kind)));
    // Flag false means the statement failed; an empty server text gets a generic message.
    if (!reply.Flag)
        throw EDatabaseError(
            reply.Text.isEmpty() ? QStringLiteral("The statement was not executed.") : reply.Text);
}

void TAstaClientDataSet::Close()
{
    m_active = false;
    // Kept so the next Open of the same definitions can reuse them.
    m_keptFields = std::move(m_fields);
    m_fields.clear();
    // Rows go to the reader for reuse before the result is reset.
    TAstaWireReader::recycleRows(std::move(m_result.Rows));
    // Released, not cleared: clearing a list shared with the reader's field definitions
    // would allocate an empty one of the same capacity.
    m_result = TAstaResultSet();
    m_row = 0;
    m_bof = true;
}

void TAstaClientDataSet::First()
{
    m_row = 0;
    m_bof = true;
}

void TAstaClientDataSet::Next()
{
    // m_row stops at the row count, which is the Eof position.
    if (m_row < m_result.Rows.size())
        ++m_row;
    m_bof = false;
}

void TAstaClientDataSet::Prior()
{
    // On the first row Prior only sets bof and stays there.
    if (m_row > 0)
        --m_row;
    else
        m_bof = true;
}

void TAstaClientDataSet::Last()
{
    // Example: 5 rows give m_row 4 and RecNo 5. With no rows, m_row 0 equals the size, so Eof and
    // Bof are both true.
    m_row = m_result.Rows.isEmpty() ? 0 : m_result.Rows.size() - 1;
    m_bof = m_result.Rows.isEmpty();
}

TAstaField& TAstaClientDataSet::Fields(int index)
{
    // The negative check comes first, so the size_t cast is taken only for non-negative values.
    if (index < 0 || size_t(index) >= m_fields.size())
        throw EDatabaseError(errorPrefix() + QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_fields[size_t(index)];
}

TAstaField* TAstaClientDataSet::FindField(const QString& name)
{
    for (TAstaField& f : m_fields) {
        // With duplicate names the first match wins.
        if (f.FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

TAstaField& TAstaClientDataSet::FieldByName(const QString& name)
{
    if (TAstaField* f = FindField(name))
        return *f;
    throw EDatabaseError(errorPrefix() + QStringLiteral("Field '%1' not found").arg(name));
}

QVariant TAstaClientDataSet::currentValue(int fieldIndex) const
{
    // Closed or past the last row gives an invalid QVariant, as does an index outside the row.
    if (!m_active || m_row >= m_result.Rows.size())
        return {};
    const auto& row = m_result.Rows[m_row];
    return fieldIndex >= 0 && fieldIndex < row.size() ? row[fieldIndex] : QVariant();
}
