#pragma once
// TMainForm: the client's MDI main window. It owns the member's settings for the whole
// run, carries the status line StatusLine (panel 0: menu hints and the log-in text;
// panel 1: the capture windows' frame progress), the main menu and the commands behind it,
// and the member's own windows. It observes the session (ClientSession), which runs the
// steps after every connect, and shows what the session and its connection module ask.
#include "OwnWindows.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QMenuBar;
class QStatusBar;
class ClientSession;
class FrameTextPacer;
class TConfig;
class TDM;
class TMediaPlayer;
class TTipOfTheDayDlg;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: creates and loads the settings, hooks the help file and shows the tip of
    // the day when ShowTips is set.
    explicit TMainForm(QWidget* parent = nullptr);
    // FormDestroy: frees the settings.
    ~TMainForm() override;

    // The member's settings, for the main window's life.
    TConfig& config() const { return *m_config; }
    // The log window and the capture windows, once they exist.
    const OwnWindows& ownWindows() const { return m_windows; }

    // Status panels 0 and 1.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // Panel 1 with a capture window's frame text, after the caption of that window, so the
    // member reads whose count it is. Paced: at most four changes a second, ending on the
    // latest text.
    void setFrameProgress(const QString& source, const QString& text);

    // Components that are not widgets.
    TMediaPlayer* MediaPlayer1 = nullptr;
    TTipOfTheDayDlg* TipOfTheDayDlg1 = nullptr;
    QList<QIcon> ImageListMenu;

    // Works with session from now on: it runs the log-in and asks for the member's own
    // windows after every connect; its module's settings broadcasts run
    // ApplyCaptureSettings, its consents OpenViewer, its sounds play on MediaPlayer1, and
    // its questions and messages are shown (ConnectionPrompts). Either of the two may go
    // first.
    void observe(ClientSession& session);

    // Runs the log-in dialog; true when it closed with OK.
    bool Login();
    // Opens a viewer on the colleague's view (0 camera, 1 desktop) and audits it.
    void OpenViewer(const QString& EmployeeID, quint16 View);
    // Gives the running capture components the current capture settings.
    void ApplyCaptureSettings();

    // Menu commands.
    void ChangePassword1Click();
    void ConnecttoPerson1Click();
    void Options1Click();
    void Log1Click();
    void VideoCapture1Click();
    void ScreenCapture1Click();
    void FileExit();
    void WindowTile();
    void WindowCascade();
    void WindowArrange();
    void HelpContents();
    void HelpSearch();
    void HelpHowToUse();
    void Commonquestions1Click();
    void Kestrovaontheweb1Click();
    void Velmorawebpage1Click();
    void EMailFeedback1Click();
    void OtherVelmoraSoftware1Click();
    // Downloads the published version file and offers the installer of a newer version.
    void CheckforNewVersion1Click();
    void HelpAbout();

    // The application's hint handler: panel 0 shows the highlighted item's hint.
    void ShowHint(const QString& hint);

    // The web and mail addresses the help menu opens.
    static const QString ProductPageURL;
    static const QString MakerSiteURL;
    static const QString MakerHomeURL;
    static const QString SupportMailAddress;

protected:
    bool event(QEvent* e) override;

private:
    void FormCreate();
    void FormDestroy();
    void createActions();
    void createMenus();
    void createStatusLine();
    void ShowTipOfTheDay();
    // The connection module of the session observed, or null.
    TDM* dataModule() const;
    // The log window and the capture windows after a log-in.
    void OpenOwnWindows();
    // Every top-level menu on or off (the log-in disables them).
    void setTopMenusEnabled(bool enabled);
    // The menu's icons on or off.
    void setMenuImages(bool on);
    QString helpFile() const;

    // Components; each has its name as objectName.
    QStatusBar* StatusLine = nullptr;
    QMenuBar* MainMenu = nullptr;

    QMenu* FileMenu = nullptr;
    QAction* ChangePassword1 = nullptr;
    QAction* ConnecttoPerson1 = nullptr;
    QAction* FileExitItem = nullptr;
    QMenu* View1 = nullptr;
    QAction* Options1 = nullptr;
    QMenu* WindowMenu = nullptr;
    QAction* Log1 = nullptr;
    QAction* VideoCapture1 = nullptr;
    QAction* ScreenCapture1 = nullptr;
    QAction* WindowTileItem = nullptr;
    QAction* WindowCascadeItem = nullptr;
    QAction* WindowArrangeItem = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* HelpContentsItem = nullptr;
    QAction* HelpSearchItem = nullptr;
    QAction* HelpHowToUseItem = nullptr;
    QAction* Commonquestions1 = nullptr;
    QAction* Kestrovaontheweb1 = nullptr;
    QAction* Velmorawebpage1 = nullptr;
    QAction* EMailFeedback1 = nullptr;
    QAction* OtherVelmoraSoftware1 = nullptr;
    QAction* CheckforNewVersion1 = nullptr;
    QAction* HelpAboutItem = nullptr;

    QMdiArea* m_mdi;
    std::unique_ptr<TConfig> m_config;
    OwnWindows m_windows;
    QPointer<ClientSession> m_session;
    QLabel* m_panels[2] = { nullptr, nullptr };
    QLabel* m_frameSource = nullptr;
    FrameTextPacer* m_frameText = nullptr;
    QList<QPair<QAction*, int>> m_actionImages;
};
