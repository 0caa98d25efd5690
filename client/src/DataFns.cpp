/*
 * Builds SQL text for the Employees and Audit tables and runs it on the module's datasets, nearly
 * always query1. Selects go through OpenQry1 and the reader closes the dataset when done;
 * statements without rows go through ExecOn. Because query1 is shared by every helper, each run
 * starts by closing it, and readers close it again before returning or rethrowing. PunchIn and
 * PunchOut update the member's row, or insert it when missing, and then add an Audit row.
 * RequestContact touches no table and only sends a coded message on the socket.
 */
#include "DataFns.h"

#include "Config.h"
#include "TDM.h"
#include "VelmoraTime.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

namespace {

// Returns the current time already quoted, so callers paste it into statements as it is.
QString Now()
{
    return QuotedStr(DateTimeToSQLText(QDateTime::currentDateTime()));
}

TAstaClientDataSet& Qry1(TDM& dm)
{
    return dm.query1();
}

// Runs a select on Qry1; the caller reads the rows and closes.
void OpenQry1(TDM& dm, const QString& sql)
{
    // Closing first drops any result still open on the shared dataset before the new statement is
    // set.
    TAstaClientDataSet& q = Qry1(dm);
    q.Close();
    q.SQL = sql;
    q.Open();
}

void ExecOn(TAstaClientDataSet& q, const QString& sql)
{
    q.Close();
    q.SQL = sql;
    q.ExecSQL();
}

// The first row's field as text, empty without a row; the dataset is closed afterwards.
QString FirstValue(TDM& dm, const QString& sql, const QString& field, bool* found = nullptr)
{
    TAstaClientDataSet& q = Qry1(dm);
    OpenQry1(dm, sql);
    QString value;
    // Eof right after Open means the select returned no row.
    const bool any = !q.Eof();
    if (any)
        value = q.FieldByName(field).AsString();
    q.Close();
    // found is optional. Without it a missing row and an empty value both give "", as in
    // GetEmployeeIP.
    if (found)
        *found = any;
    return value;
}

// Fills List from Qry1's column; an error ends the filling and its message is returned.
QString FillList(TDM& dm, QStringList& List, const QString& sql, const QString& field)
{
    // The list is cleared first, so after an error it holds exactly the rows read before the
    // failure.
    List.clear();
    TAstaClientDataSet& q = Qry1(dm);
    try {
        OpenQry1(dm, sql);
        for (q.First(); !q.Eof(); q.Next())
            List.append(q.FieldByName(field).AsString());
        q.Close();
    } catch (const Exception& e) {
        q.Close();
        return e.message();
    } catch (const std::exception& e) {
        q.Close();
        return QString::fromLocal8Bit(e.what());
    }
    return QString();
}

// The stored password equals the entry without its surrounding blanks and control characters.
bool PasswordMatches(const QString& stored, const QString& entry)
{
    // Only the entry is trimmed, of characters with code 32 or less at both ends. For example, "
    // abc\t" becomes "abc" and matches a stored "abc", but a stored " abc" never matches.
    qsizetype from = 0;
    qsizetype to = entry.size();
    while (from < to && entry.at(from).unicode() <= 32)
        ++from;
    while (to > from && entry.at(to - 1).unicode() <= 32)
        --to;
    return stored == entry.mid(from, to - from);
}

bool EmployeeExists(TDM& dm, const QString& EmployeeID)
{
    // Only the found flag is used here; the value read is discarded.
    bool exists = false;
    FirstValue(dm,
        QStringLiteral("SELECT EmployeeID from Employees Where (EmployeeID = ") + QuotedStr(EmployeeID)
            + QStringLiteral(")"),
        QStringLiteral("EmployeeID"), &exists);
    return exists;
}

} // namespace

QString QuotedStr(const QString& s)
{
    // For example, O'Brien becomes 'O''Brien'.
    QString inner = s;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

void AuditLog(TDM& dm, const QString& EmployeeID, const QString& IPAddress, const QString& Note)
{
    // Runs on query1, so any select still open there is closed by this insert.
    ExecOn(Qry1(dm),
        QStringLiteral("INSERT INTO Audit (EmployeeID,IPAddress,TimeStamp,Note) VALUES (")
            + QuotedStr(EmployeeID) + u',' + QuotedStr(IPAddress) + u',' + Now() + u',' + QuotedStr(Note)
            + u')');
}

QString GetLoggedInNames(TDM& dm, QStringList& List)
{
    // Excludes the member's own ID and Type 7, and requires LastIn set and LastOut null.
    return FillList(dm, List,
        QStringLiteral("SELECT Name FROM Employees WHERE EmployeeID<>") + QuotedStr(dm.Config.EmployeeID)
            + QStringLiteral(" AND LastIn IS NOT Null AND LastOut IS NULL AND Type<>7 ORDER BY Name"),
        QStringLiteral("Name"));
}

QString GetEmployeeIDs(TDM& dm, QStringList& List)
{
    // Name is selected but only EmployeeID is read into the list.
    return FillList(dm, List, QStringLiteral("SELECT EmployeeID,Name FROM Employees ORDER BY EmployeeID"),
        QStringLiteral("EmployeeID"));
}

bool ChangeEmployeePassword(
    TDM& dm, const QString& EmployeeID, const QString& OldPassword, const QString& NewPassword)
{
    bool found = false;
    const QString stored = FirstValue(dm,
        QStringLiteral("SELECT Password FROM Employees WHERE EmployeeID=") + QuotedStr(EmployeeID),
        QStringLiteral("Password"), &found);
    // An unknown ID or a wrong old password returns false before anything is written.
    if (!found || !PasswordMatches(stored, OldPassword))
        return false;
    // The UPDATE runs on query2, and the new password is stored exactly as given, untrimmed.
    ExecOn(dm.query2(),
        QStringLiteral("UPDATE Employees SET Password = ") + QuotedStr(NewPassword)
            + QStringLiteral(" WHERE EmployeeID=") + QuotedStr(EmployeeID));
    return true;
}

bool CheckLogin(TDM& dm, const QString& LoginID, const QString& Password, char& Level, quint16& EmployeeType,
    bool& PasswordOK)
{
    // Reset first, so a wrong password gives true with PasswordOK false, and Level and
    // EmployeeType are left unchanged.
    PasswordOK = false;
    TAstaClientDataSet& q = Qry1(dm);
    OpenQry1(dm,
        QStringLiteral("SELECT EmployeeID,Type,Password,Level FROM Employees WHERE EmployeeID=")
            + QuotedStr(LoginID));
    // An unknown login returns false and writes no output except PasswordOK.
    if (q.Eof()) {
        q.Close();
        return false;
    }
    // A field error closes query1 before it is rethrown, so the dataset is not left open.
    try {
        if (PasswordMatches(q.FieldByName(QStringLiteral("Password")).AsString(), Password)) {
            const QString level = q.FieldByName(QStringLiteral("Level")).AsString();
            const qint64 type = q.FieldByName(QStringLiteral("Type")).AsInteger();
            PasswordOK = true;
            // Level takes the field's first character as Latin-1, for example "A" gives 'A', and
            // an empty field gives 0.
            Level = level.isEmpty() ? char(0) : level.at(0).toLatin1();
            // The type is cut to 16 bits, so 65537 would become 1.
            EmployeeType = quint16(type);
        }
    } catch (...) {
        q.Close();
        throw;
    }
    q.Close();
    return true;
}

QString GetEmployeeIP(TDM& dm, const QString& EmployeeID)
{
    return FirstValue(dm,
        QStringLiteral("SELECT IPAddress FROM Employees WHERE EmployeeID=") + QuotedStr(EmployeeID),
        QStringLiteral("IPAddress"));
}

QString GetPresentEmployeeIP(TDM& dm, const QString& EmployeeID)
{
    return FirstValue(dm,
        QStringLiteral("SELECT IPAddress FROM Employees WHERE EmployeeID=") + QuotedStr(EmployeeID)
            + QStringLiteral(" AND LastIn IS NOT Null AND LastOut IS NULL"),
        QStringLiteral("IPAddress"));
}

QString GetEmployeeIDByName(TDM& dm, const QString& Name)
{
    // Several rows can share a Name; without ORDER BY, which one comes first is up to the server.
    return FirstValue(dm, QStringLiteral("SELECT EmployeeID FROM Employees WHERE Name=") + QuotedStr(Name),
        QStringLiteral("EmployeeID"));
}

int GetEmployeeType(TDM& dm, const QString& EmployeeID)
{
    TAstaClientDataSet& q = Qry1(dm);
    // A missing row returns 0, which cannot be told apart from a stored Type 0.
    OpenQry1(dm, QStringLiteral("SELECT Type FROM Employees WHERE EmployeeID=") + QuotedStr(EmployeeID));
    int type = 0;
    try {
        if (!q.Eof())
            type = int(q.FieldByName(QStringLiteral("Type")).AsInteger());
    } catch (...) {
        q.Close();
        throw;
    }
    q.Close();
    return type;
}

void PunchIn(TDM& dm)
{
    const QString id = dm.Config.EmployeeID;
    // With no configured ID, nothing is written, not even an Audit row.
    if (id.isEmpty())
        return;
    // The address stored here is what colleagues later read through GetEmployeeIP and
    // GetPresentEmployeeIP.
    const QString address = dm.MyIPAddress;
    // An update clears LastOut. A new row gets only LastIn, EmployeeID and IPAddress.
    if (EmployeeExists(dm, id)) {
        ExecOn(Qry1(dm),
            QStringLiteral("UPDATE Employees SET LastIn=") + Now()
                + QStringLiteral(", LastOut=NULL,IPAddress=") + QuotedStr(address)
                + QStringLiteral(" Where (EmployeeID = ") + QuotedStr(id) + u')');
    } else {
        ExecOn(Qry1(dm),
            QStringLiteral("INSERT INTO Employees (LastIn,EmployeeID,IPAddress) VALUES (") + Now() + u','
                + QuotedStr(id) + u',' + QuotedStr(address) + u')');
    }
    AuditLog(dm, id, address, QStringLiteral("Punched in"));
}

void PunchOut(TDM& dm)
{
    // Runs only while the socket is active; otherwise it returns silently and writes no Audit row.
    if (!dm.socket().Active() || dm.Config.EmployeeID.isEmpty())
        return;
    const QString id = dm.Config.EmployeeID;
    if (EmployeeExists(dm, id)) {
        ExecOn(Qry1(dm),
            QStringLiteral("UPDATE Employees SET LastOut=") + Now() + QStringLiteral(" Where (EmployeeID = ")
                + QuotedStr(id) + u')');
    } else {
        // A new row gets only LastOut and EmployeeID.
        ExecOn(Qry1(dm),
            QStringLiteral("INSERT INTO Employees (LastOut,EmployeeID) VALUES (") + Now() + u','
                + QuotedStr(id) + u')');
    }
    AuditLog(dm, id, dm.MyIPAddress, QStringLiteral("Punched out"));
}

bool RequestContact(TDM& dm, const QString& EmployeeID, quint16 EmployeeType, quint16 View, QString& Msg)
{
    Msg.clear();
    const TConfig& config = dm.Config;
    // The order of the branches matters. Type 7 is refused before the send branches, which would
    // otherwise match it because 7 > 2. For example, a Type 6 colleague and a member of type 1
    // gives a refusal; a member of type 4 with View 1 falls through to the Screen request.
    if (EmployeeType == 6 && config.EmployeeType < 3) {
        Msg = Translate(
            QCoreApplication::translate("DataFns", "Only office holders can contact this employee."));
    } else if (EmployeeType == 7) {
        Msg = Translate(QCoreApplication::translate("DataFns", "No one can contact this employee."));
    } else if (EmployeeType > 2 && View == 1) {
        dm.socket().SendCodedMessage(
            office::ContactMessage, config.EmployeeID + u';' + office::Screen + u';' + EmployeeID);
        Msg = QStringLiteral("wait");
    } else if (EmployeeType > 4 && View == 0) {
        dm.socket().SendCodedMessage(
            office::ContactMessage, config.EmployeeID + u';' + office::Knock + u';' + EmployeeID);
        Msg = QStringLiteral("wait");
    }
    // Cases that match no branch open at once. For example, Type 3 with View 0 returns true with
    // Msg empty, while Type 5 with View 0 sends Knock and returns false.
    return Msg.isEmpty();
}
