#pragma once
// TMainForm: the client's MDI main window. It owns the settings object Config for the
// whole run, carries the status line StatusLine (panel 0: menu hints and the log-in text;
// panel 1: the capture windows' frame progress), the main menu and the commands behind it,
// and the steps that follow every connect to the server (AfterConnect).
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QMenuBar;
class QStatusBar;
class TDM;
class TMediaPlayer;
class TTipOfTheDayDlg;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: creates and loads Config, hooks the help file and shows the tip of the
    // day when ShowTips is set.
    explicit TMainForm(QWidget* parent = nullptr);
    // FormDestroy: frees Config.
    ~TMainForm() override;

    // Status panels 0 and 1.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;

    // Components that are not widgets.
    TMediaPlayer* MediaPlayer1 = nullptr;
    TTipOfTheDayDlg* TipOfTheDayDlg1 = nullptr;
    QList<QIcon> ImageListMenu;

    // Works with the connection module dm from now on: its connects run AfterConnect, its
    // settings broadcasts ApplyCaptureSettings, its consents OpenViewer, its sounds play on
    // MediaPlayer1, and its questions and messages are shown (ConnectionPrompts).
    void ConnectDataModule(TDM& dm);

    // Steps that follow every successful connect: log-in, published address, punch-in.
    void AfterConnect();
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
    QPointer<TDM> m_dm;
    QLabel* m_panels[2] = { nullptr, nullptr };
    QList<QPair<QAction*, int>> m_actionImages;
};

extern TMainForm* MainForm;
