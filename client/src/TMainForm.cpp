/*
 * Builds the client's MDI main window and the commands that need no connection. The constructor
 * makes the MDI area first, then the media player and tip dialog, the status line, the actions,
 * the menus, and last the settings in FormCreate. The settings exist only between FormCreate and
 * FormDestroy, and helpFile() reads their AppFolder, so help commands depend on that window. Frame
 * progress reaches status panel 1 through a pacer, and menu hints reach panel 0 through event().
 * The help commands switch the shared HelpSystem file and set it back to helpFile() afterwards, so
 * later context help opens the client's own file.
 */
#include "TMainForm.h"

#include "Config.h"
#include "FeedbackPrompt.h"
#include "FrameTextPacer.h"
#include "Guarded.h"
#include "MdiChild.h"
#include "ProgramIcon.h"
#include "ShowOutcome.h"
#include "TMediaPlayer.h"
#include "TTipOfTheDayDlg.h"
#include "TfrmLog.h"
#include "VelmoraShell.h"
#include "VistaFuncs.h"
#include "help/HelpSystem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>

// Kestrovaontheweb1Click opens ProductPageURL and Velmorawebpage1Click opens MakerSiteURL.
// OtherVelmoraSoftware1Click tries MakerHomeURL before falling back to a help topic.
// EMailFeedback1Click builds a mailto link from SupportMailAddress.
const QString TMainForm::ProductPageURL = QStringLiteral("http://www.velmora.com/derizo.html?exe");
const QString TMainForm::MakerSiteURL = QStringLiteral("http://www.velmora.com/?zqexe");
const QString TMainForm::MakerHomeURL = QStringLiteral("http://www.velmora.com/");
const QString TMainForm::SupportMailAddress = QStringLiteral("support@velmora.com");

namespace {
// The tips of the day; line 0 is never shown.
QStringList ClientTips()
{
    // The list goes whole to setTips in the constructor, so inserting or removing an entry shifts
    // the position of every later entry.
    return {
        QStringLiteral("True"),
        QStringLiteral("The server software uses port 9000. Ensure your firewall is not blocking port 9000."),
        QStringLiteral("The default password for the Administrator account is \"tulip\"."),
        QStringLiteral(
            "You should write down your Administrator password and store it in a secure location, such "
            "as the company safe."),
        QStringLiteral("Employee data is entered in the Data Manager of the server software."),
        QStringLiteral("The main screen is used to connect to other employees."),
        QStringLiteral("To change your password select File | Change Password from the main menu."),
        QStringLiteral("To connect to another employee choose File | Connect To Person from the main menu."),
        QStringLiteral("To change configuration options choose View | Options from the Kestrova main menu."),
        QStringLiteral(
            "To hide the log panels on the left of each screen, unset the Show Log Panels option."),
        QStringLiteral(
            "To test whether your own camera and desktop captures are working, set the Show Video and "
            "Desktop Captures option."),
        QStringLiteral(
            "Set the FrameRate option to 0 to use the default frame rate of your video capture device."),
        QStringLiteral("To allow others to hear you via your microphone set the Render Audio option."),
        QStringLiteral("To mute the audio speakers set the Mute Audio option."),
        QStringLiteral(
            "If you will use Kestrova only on your network you should set the Use Local IP Addresses "
            "server option."),
        QStringLiteral(
            "In order to see both a person's video and desktop, a different port number must be used "
            "for the Camera and the Desktop."),
        QStringLiteral(
            "To save CPU and network resources you can send the live stream to a Windows Media Server "
            "(or Windows 2003 server)."),
        QStringLiteral("The server Data Manager screen allows viewing and editing of all Kestrova data."),
    };
}
} // namespace

// m_mdi is made in the initialiser list because createActions connects Ctrl+F4 to it and the
// constructor body sets it as the central widget. createActions must come before createMenus,
// which adds the actions it made.
TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
    , m_mdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setWindowIcon(ProgramIcon());
    setProperty("HelpContext", 600);
    setCentralWidget(m_mdi);
    // Windows larger than the frame, or pushed past its edges, stay reachable.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A closed child leaves the others as they lie: the topmost of them becomes the active
    // one, so the log window stays under the pictures.
    m_mdi->setActivationOrder(QMdiArea::StackingOrder);
    // Resizing comes before centring, because the move uses the new rect(). With 720x515 and an
    // available area of 1920x1040, the rect centre is (359,257) and the screen centre is
    // (960,520), so the window moves to (601,263). Without a primary screen the window keeps its
    // default position.
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    resize(720, 515);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    MediaPlayer1 = new TMediaPlayer(this);
    TipOfTheDayDlg1 = new TTipOfTheDayDlg(this);
    TipOfTheDayDlg1->setObjectName(QStringLiteral("TipOfTheDayDlg1"));
    // TipOfTheDayDlg1 gets its tips here, before FormCreate may show it through ShowTipOfTheDay.
    TipOfTheDayDlg1->setTips(ClientTips());
    createStatusLine();
    createActions();
    createMenus();
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

QString TMainForm::helpFile() const
{
    return m_config->AppFolder + QStringLiteral("Rodava.chm");
}

void TMainForm::FormCreate()
{
    SetVistaFonts(this);
    // The settings must exist before helpFile() is called on the next lines, because it reads
    // AppFolder from them. A failed load is only reported; start-up continues.
    m_config = std::make_unique<TConfig>(Program::Client);
    ShowOutcome(m_config->LoadFiles());
    HelpSystem::setHelpFile(helpFile());
    if (m_config->ShowTips)
        ShowTipOfTheDay();
}

void TMainForm::FormDestroy()
{
    // After this, config() and helpFile() have no settings to read, so nothing may call them
    // during or after destruction.
    m_config.reset();
}

void TMainForm::ShowTipOfTheDay()
{
    // The dialog always opens with ShowOnStart ticked. Whatever the member leaves it at becomes
    // ShowTips, and the tip position is carried through StartingTip. Both are then written to the
    // per-user file, and a failed write is shown.
    TipOfTheDayDlg1->ShowOnStart = true;
    TipOfTheDayDlg1->StartingTip = m_config->StartingTip;
    TipOfTheDayDlg1->Execute();
    m_config->ShowTips = TipOfTheDayDlg1->ShowOnStart;
    m_config->StartingTip = TipOfTheDayDlg1->StartingTip;
    ShowOutcome(m_config->WriteLocalFile());
}

void TMainForm::createStatusLine()
{
    StatusLine = new QStatusBar(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(StatusLine);
        m_panels[i]->setObjectName(QStringLiteral("StatusLinePanel%1").arg(i));
    }
    // Panel 0 keeps 200 pixels for hints and the log-in text. The caption label follows it, and
    // panel 1 gets stretch 1, so it takes the rest of the line.
    m_panels[0]->setFixedWidth(200);
    m_frameSource = new QLabel(StatusLine);
    m_frameSource->setObjectName(QStringLiteral("StatusLineFrameSource"));
    StatusLine->addWidget(m_panels[0]);
    StatusLine->addWidget(m_frameSource);
    StatusLine->addWidget(m_panels[1], 1);
    setStatusBar(StatusLine);
    // At most four changes a second: the frame counter stays readable and the status line
    // is not laid out and drawn again for every frame of the pictures.
    m_frameText = new FrameTextPacer(
        [this](const QString& source, const QString& text) {
            // Source "Camera" gives the caption "Camera:". Each label is set only when its text
            // differs, so an unchanged text causes no new layout.
            const QString caption = source + QStringLiteral(":");
            if (m_frameSource->text() != caption)
                m_frameSource->setText(caption);
            if (m_panels[1]->text() != text)
                setPanelText(1, text);
        },
        250, this);
}

void TMainForm::setPanelText(int panel, const QString& text)
{
    // Panel numbers outside 0..1 are ignored here; panelText returns a null string for them.
    if (panel >= 0 && panel < 2)
        m_panels[panel]->setText(text);
}

void TMainForm::setFrameProgress(const QString& source, const QString& text)
{
    // The text goes through the pacer, not straight to panel 1, so rapid frame counts collapse
    // into the latest one.
    m_frameText->set(source, text);
}

QString TMainForm::panelText(int panel) const
{
    return panel >= 0 && panel < 2 ? m_panels[panel]->text() : QString();
}

void TMainForm::ShowHint(const QString& hint)
{
    setPanelText(0, hint);
}

bool TMainForm::event(QEvent* e)
{
    // Menu hints go to status panel 0, never over the whole status line.
    if (e->type() == QEvent::StatusTip) {
        // Returning true keeps QMainWindow from handling the tip event itself.
        ShowHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TMainForm::FileExit()
{
    close();
}

void TMainForm::WindowTile()
{
    m_mdi->tileSubWindows();
}

void TMainForm::WindowCascade()
{
    // The log window's text lies under the pictures.
    CascadeMdiChildren(m_mdi, m_windows.log);
}

void TMainForm::WindowArrange()
{
    // The minimised child windows in a row along the bottom edge of the MDI area.
    int x = 0;
    // Only minimised children are placed, left to right along the bottom, and x never wraps. For a
    // viewport 400 high and two minimised 160x30 children, they land at (0,370) and (160,370).
    // Children beyond the right edge stay reachable through the scroll bars.
    const int bottom = m_mdi->viewport()->height();
    for (QMdiSubWindow* w : m_mdi->subWindowList()) {
        if (!w->isMinimized())
            continue;
        w->move(x, bottom - w->height());
        x += w->width();
    }
}

void TMainForm::HelpContents()
{
    HelpSystem::showFile(helpFile(), 0);
}

void TMainForm::HelpSearch()
{
    HelpSystem::showSearch(helpFile());
}

void TMainForm::HelpHowToUse()
{
    // There is no separate help on help here: the help file opens on its contents.
    HelpSystem::showFile(HelpSystem::helpFile(), 0);
}

void TMainForm::Commonquestions1Click()
{
    // showContext takes no file name, so the client's file is set again first.
    HelpSystem::setHelpFile(helpFile());
    HelpSystem::showContext(2400);
}

void TMainForm::Kestrovaontheweb1Click()
{
    OpenURL(ProductPageURL, true);
}

void TMainForm::Velmorawebpage1Click()
{
    OpenURL(MakerSiteURL, true);
}

void TMainForm::EMailFeedback1Click()
{
    // The mail client opens only when the member answers the feedback prompt with a yes.
    if (AskSearchedBeforeFeedback(this))
        LaunchFile(
            QStringLiteral("mailto:") + SupportMailAddress + QStringLiteral("?subject=Kestrova Feedback"));
}

void TMainForm::OtherVelmoraSoftware1Click()
{
    // When the page cannot be opened, a topic of the other help file is shown instead. The
    // client's file is then restored, so later help commands open it again.
    if (OpenURL(MakerHomeURL, true))
        return;
    HelpSystem::setHelpFile(m_config->AppFolder + QStringLiteral("Velmora.chm"));
    HelpSystem::showContext(10020);
    HelpSystem::setHelpFile(helpFile());
}
