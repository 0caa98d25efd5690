// The person-to-person branch of the connection module's broadcast handler: requests
// addressed to the member are put to the member and answered, answers open a viewer or
// report the refusal.
#include "Config.h"
#include "DataFns.h"
#include "TDM.h"
#include "TMainForm.h"
#include "TMediaPlayer.h"
#include "VelmoraStrings.h"
#include "middleware/AstaClientSocket.h"
#include "ui/MessageBox.h"

#include <QFileInfo>

namespace {

// Plays the notification sound when its file exists; the question is asked either way.
void PlaySound(const QString& fileName)
{
    const QString path = Config->AppFolder + fileName;
    if (!MainForm || !QFileInfo::exists(path))
        return;
    TMediaPlayer* player = MainForm->MediaPlayer1;
    player->FileName = path;
    player->Open();
    player->Play();
}

// A consent opens a viewer only on a present colleague with a published address: any text
// can claim any sender, and a viewer on "mms://:port" or on a name that is no EmployeeID
// helps nobody (its audit note may not even fit).
void OpenViewerOnConsent(const QString& sender, quint16 view)
{
    if (!MainForm)
        return;
    if (GetPresentEmployeeIP(sender).trimmed().isEmpty()) {
        qCInfo(lcClientDM).noquote() << "consent from" << sender.left(40)
                                     << "who is no present colleague with an address: no viewer";
        return;
    }
    MainForm->OpenViewer(sender, view);
}

} // namespace

void TDM::ContactMessage(const QString& S)
{
    const QString addressee = GetField(S, u';', 2);
    if (addressee != Config->EmployeeID)
        return;
    const QString sender = GetField(S, u';', 0);
    const QString verb = GetField(S, u';', 1);
    qCInfo(lcClientDM).noquote() << "contact message" << verb << "from" << sender;

    auto ask = [&](const QString& sound, const QString& question, const QString& yes, const QString& no) {
        PlaySound(sound);
        const int answer = ui::messageDlg(question, ui::Icon::Question, ui::btYes | ui::btNo);
        // The member may have been logged in anew while the question was open: the answer
        // comes from whoever is logged in now.
        AstaClientSocket1->SendCodedMessage(
            ContactMessageID, Config->EmployeeID + u';' + (answer == ui::mrYes ? yes : no) + u';' + sender);
    };

    if (verb == QStringLiteral("Knock")) {
        ask(QStringLiteral("knock.wav"), sender + Translate(QStringLiteral(" would like to see you, OK?")),
            QStringLiteral("YesKnock"), QStringLiteral("NoKnock"));
    } else if (verb == QStringLiteral("Screen")) {
        ask(QStringLiteral("screen.wav"),
            sender + Translate(QStringLiteral(" would like to see your screen, OK?")),
            QStringLiteral("YesScreen"), QStringLiteral("NoScreen"));
    } else if (verb == QStringLiteral("YesKnock")) {
        OpenViewerOnConsent(sender, 0);
    } else if (verb == QStringLiteral("NoKnock")) {
        ui::showMessage(Translate(QStringLiteral("Sorry, ")) + sender
            + Translate(QStringLiteral(" does not want to be seen right now.")));
    } else if (verb == QStringLiteral("YesScreen")) {
        OpenViewerOnConsent(sender, 1);
    } else if (verb == QStringLiteral("NoScreen")) {
        ui::showMessage(Translate(QStringLiteral("Sorry, ")) + sender
            + Translate(QStringLiteral(" does not want you to see the screen right now.")));
    }
}
