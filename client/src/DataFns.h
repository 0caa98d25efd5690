#pragma once
// The client's data functions: SQL on the server's tables Employees and Audit, sent
// through the datasets of the connection module dm, and the contact rules. The logged-in
// member is the one of dm's settings. Nothing here shows anything.
//
// Values go into the statements as SQL string literals (QuotedStr) and date-times as
// DateTimeToSQLText inside such a literal. Only GetLoggedInNames and GetEmployeeIDs catch
// the exceptions of their SQL (they return the message for the caller to show); every
// other function passes them to its caller.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TDM;

// The text as an SQL string literal: in single quotes, inner single quotes doubled.
QString QuotedStr(const QString& s);

void AuditLog(TDM& dm, const QString& EmployeeID, const QString& IPAddress, const QString& Note);
// The names of the present employees other than the member, Type 7 excluded, by Name.
// On an error List ends where it failed and the error's message is returned; empty
// when all went well.
QString GetLoggedInNames(TDM& dm, QStringList& List);
// Every EmployeeID, in EmployeeID order; errors as GetLoggedInNames.
QString GetEmployeeIDs(TDM& dm, QStringList& List);
bool ChangeEmployeePassword(
    TDM& dm, const QString& EmployeeID, const QString& OldPassword, const QString& NewPassword);
// True when a row with LoginID exists; PasswordOK, Level and EmployeeType as the row says.
bool CheckLogin(TDM& dm, const QString& LoginID, const QString& Password, char& Level, quint16& EmployeeType,
    bool& PasswordOK);
QString GetEmployeeIP(TDM& dm, const QString& EmployeeID);
// The published address of EmployeeID while that colleague is present (punched in and not
// out); empty otherwise.
QString GetPresentEmployeeIP(TDM& dm, const QString& EmployeeID);
QString GetEmployeeIDByName(TDM& dm, const QString& Name);
int GetEmployeeType(TDM& dm, const QString& EmployeeID);
void PunchIn(TDM& dm);
void PunchOut(TDM& dm);

// The contact rules for the colleague EmployeeID of type EmployeeType and the view (0
// camera, 1 desktop). Sends the request when the colleague must consent (Msg "wait");
// Msg is the refusal when a rule refuses; true exactly when Msg is empty (open at once).
bool RequestContact(TDM& dm, const QString& EmployeeID, quint16 EmployeeType, quint16 View, QString& Msg);
