#pragma once
// ConnectionPrompts: the member's side of the connection module. It shows what the module
// announces (a failed connect, a colleague's request, a refusal, a failed punch-out, a
// settings file that could not be written) in message boxes and passes the member's
// answers back to the module. The main window makes one when it is given the module.
#include <QObject>
#include <QPointer>

class TDM;

class ConnectionPrompts : public QObject {
    Q_OBJECT
public:
    explicit ConnectionPrompts(TDM& dm, QObject* parent = nullptr);

    // Asks whether to try again, then whether to try a different address, then for the
    // address (pre-filled with the stored one); No to the first leaves the client unconnected.
    void ConnectFailed(const QString& text);
    // Puts the colleague's request to the member and sends the answer.
    void ContactAsked(const QString& sender, quint16 view, const QString& question);
    // Shows text (a refusal, a failed punch-out).
    void ShowText(const QString& text);

private:
    QPointer<TDM> m_dm;
};
