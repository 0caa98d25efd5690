#pragma once
// The client's data functions: SQL on the server's tables Employees and Audit, sent
// through the datasets of the connection module DM, and the contact rules.
//
// Values go into the statements as SQL string literals (QuotedStr) and date-times as
// DateTimeToSQLText inside such a literal. Only GetLoggedInNames and GetEmployeeIDs catch
// the exceptions of their SQL; every other function passes them to its caller.
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The text as an SQL string literal: in single quotes, inner single quotes doubled.
QString QuotedStr(const QString& s);

void AuditLog(const QString& EmployeeID, const QString& IPAddress, const QString& Note);
// The names of the present employees other than the member, Type 7 excluded, by Name.
void GetLoggedInNames(QStringList& List);
// Every EmployeeID, in EmployeeID order.
void GetEmployeeIDs(QStringList& List);
bool ChangeEmployeePassword(
    const QString& EmployeeID, const QString& OldPassword, const QString& NewPassword);
// True when a row with LoginID exists; PasswordOK, Level and EmployeeType as the row says.
bool CheckLogin(
    const QString& LoginID, const QString& Password, char& Level, quint16& EmployeeType, bool& PasswordOK);
QString GetEmployeeIP(const QString& EmployeeID);
// The published address of EmployeeID while that colleague is present (punched in and not
// out); empty otherwise.
QString GetPresentEmployeeIP(const QString& EmployeeID);
QString GetEmployeeIDByName(const QString& Name);
int GetEmployeeType(const QString& EmployeeID);
void PunchIn();
void PunchOut();

// The contact rules for the colleague EmployeeID of type EmployeeType and the view (0
// camera, 1 desktop). Sends the request when the colleague must consent (Msg "wait");
// Msg is the refusal when a rule refuses; true exactly when Msg is empty (open at once).
bool RequestContact(const QString& EmployeeID, quint16 EmployeeType, quint16 View, QString& Msg);
