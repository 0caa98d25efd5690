/*
 * Turns the connection module's signals into message boxes and an input box, and hands the
 * member's answers back to the module through m_dm. m_dm is a guarded pointer. It is checked after
 * the dialogs and before each use, because the module can be destroyed while a box is open.
 * Handlers that ask questions are wrapped in RunGuarded, so an exception from a dialog or from the
 * module ends at the application's handler instead of passing into Qt's signal dispatch.
 */
#include "ConnectionPrompts.h"

#include "Config.h"
#include "Guarded.h"
#include "ShowOutcome.h"
#include "TDM.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>

ConnectionPrompts::ConnectionPrompts(TDM& dm, QObject* parent)
    : QObject(parent)
    , m_dm(&dm)
{
    // Direct connections: the answer is sent while the module handles the request.
    connect(&dm, &TDM::connectFailed, this,
        [this](const QString& text) { RunGuarded([&] { ConnectFailed(text); }); });
    // The lambda's reference capture is enough, because the signal's arguments live until
    // RunGuarded returns.
    connect(
        &dm, &TDM::contactAsked, this, [this](const QString& sender, quint16 view, const QString& question) {
            RunGuarded([&] { ContactAsked(sender, view, question); });
        });
    // Refusals and punch-out failures only show their text, and they go to ShowText without
    // RunGuarded.
    connect(&dm, &TDM::contactRefused, this, &ConnectionPrompts::ShowText);
    connect(&dm, &TDM::punchOutFailed, this, &ConnectionPrompts::ShowText);
    connect(&dm, &TDM::settingsNotWritten, this, [](const Outcome& outcome) { ShowOutcome(outcome); });
}

void ConnectionPrompts::ConnectFailed(const QString& text)
{
    // Any result other than Yes, including closing the box, returns without reconnecting.
    if (ui::messageDlg(text, ui::Icon::Error, ui::btYes | ui::btNo) != ui::mrYes)
        return;
    const int again = ui::messageDlg(Translate(QCoreApplication::translate("ConnectionPrompts",
                                         "Would you like to try a different IP Address?")),
        ui::Icon::Error, ui::btYes | ui::btNo);
    // The module may have gone while the questions were open.
    if (!m_dm)
        return;
    // No to the second question reconnects with the stored address through the parameterless
    // Reconnect.
    if (again != ui::mrYes) {
        m_dm->Reconnect();
        return;
    }
    // The box is pre-filled with Config.IPAddr, so accepting it unchanged retries the same
    // address.
    const QString address = ui::inputBox(
        Translate(QCoreApplication::translate("ConnectionPrompts", "Enter New IP Address")),
        Translate(QCoreApplication::translate("ConnectionPrompts", "Enter the IP address for the server")),
        m_dm->Config.IPAddr);
    if (!m_dm)
        return;
    // A cancelled input keeps the address: never a null one, which would mean "unchanged".
    m_dm->Reconnect(address.isNull() ? QStringLiteral("") : address);
}

void ConnectionPrompts::ContactAsked(const QString& sender, quint16 view, const QString& question)
{
    const int answer = ui::messageDlg(question, ui::Icon::Question, ui::btYes | ui::btNo);
    // If the module is gone, the answer is dropped and nothing is sent to the colleague.
    if (m_dm)
        m_dm->AnswerContact(sender, view, answer == ui::mrYes);
}

void ConnectionPrompts::ShowText(const QString& text)
{
    ui::showMessage(text);
}
