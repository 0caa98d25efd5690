// The person-to-person branch of the connection module's broadcast handler: requests
// addressed to the member are put to the member and answered, answers open a viewer or
// report the refusal. The module only announces; the main window asks, plays and opens.
#include "ClientLogging.h"
#include "Config.h"
#include "DataFns.h"
#include "TDM.h"
#include "VelmoraStrings.h"
#include "middleware/AstaClientSocket.h"

#include <QCoreApplication>
#include <QFileInfo>

void TDM::ContactMessage(const QString& S)
{
    const QString addressee = GetField(S, u';', 2);
    if (addressee != Config.EmployeeID)
        return;
    const QString sender = GetField(S, u';', 0);
    const QString verb = GetField(S, u';', 1);
    qCInfo(lcClientDM).noquote() << "contact message" << verb << "from" << sender;

    auto ask = [&](const QString& sound, quint16 view, const QString& question) {
        // The notification sound plays when its file exists; the question is asked either way.
        const QString path = Config.AppFolder + sound;
        if (QFileInfo::exists(path))
            emit soundRequested(path);
        emit contactAsked(sender, view, question);
    };
    // A consent opens a viewer only on a present colleague with a published address: any
    // text can claim any sender, and a viewer on "mms://:port" or on a name that is no
    // EmployeeID helps nobody (its audit note may not even fit).
    auto consent = [&](quint16 view) {
        if (GetPresentEmployeeIP(*this, sender).trimmed().isEmpty()) {
            qCInfo(lcClientDM).noquote() << "consent from" << sender.left(40)
                                         << "who is no present colleague with an address: no viewer";
            return;
        }
        emit viewerRequested(sender, view);
    };

    if (verb == office::Knock) {
        ask(QStringLiteral("knock.wav"), 0,
            sender + Translate(QCoreApplication::translate("TDM", " would like to see you, OK?")));
    } else if (verb == office::Screen) {
        ask(QStringLiteral("screen.wav"), 1,
            sender + Translate(QCoreApplication::translate("TDM", " would like to see your screen, OK?")));
    } else if (verb == office::YesKnock) {
        consent(0);
    } else if (verb == office::NoKnock) {
        emit contactRefused(Translate(QCoreApplication::translate("TDM", "Sorry, ")) + sender
            + Translate(QCoreApplication::translate("TDM", " does not want to be seen right now.")));
    } else if (verb == office::YesScreen) {
        consent(1);
    } else if (verb == office::NoScreen) {
        emit contactRefused(Translate(QCoreApplication::translate("TDM", "Sorry, ")) + sender
            + Translate(
                QCoreApplication::translate("TDM", " does not want you to see the screen right now.")));
    }
}

void TDM::AnswerContact(const QString& sender, quint16 view, bool yes)
{
    // The member may have been logged in anew while the question was open: the answer
    // comes from whoever is logged in now.
    const QLatin1String answer = view == 0 ? (yes ? office::YesKnock : office::NoKnock)
                                           : (yes ? office::YesScreen : office::NoScreen);
    AstaClientSocket1->SendCodedMessage(
        office::ContactMessage, Config.EmployeeID + u';' + answer + u';' + sender);
}
