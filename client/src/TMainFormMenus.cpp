// The main window's menu: every item with its caption, shortcut, hint and icon, and the
// command behind it.
#include "Config.h"
#include "Guarded.h"
#include "TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

namespace {
// The icons of ImageListMenu, by image index.
QList<QIcon> MenuImages()
{
    // The icons come from the application's style at the time createActions runs; a later style
    // change does not refresh them.
    QStyle* s = QApplication::style();
    // Each position is an image index stored in m_actionImages, so the order must stay as it is.
    // Index 7 is deliberately an empty icon. setMenuImages also gives an empty icon to any index
    // at or past the list's size, so a shorter list silently drops icons.
    return {
        s->standardIcon(QStyle::SP_DialogResetButton), // 0 change password
        s->standardIcon(QStyle::SP_ComputerIcon), // 1 connect to person
        s->standardIcon(QStyle::SP_DialogCloseButton), // 2 exit
        s->standardIcon(QStyle::SP_FileDialogDetailedView), // 3 options
        s->standardIcon(QStyle::SP_DialogHelpButton), // 4 help
        s->standardIcon(QStyle::SP_DriveNetIcon), // 5 web
        s->standardIcon(QStyle::SP_DirHomeIcon), // 6 mail
        QIcon(), // 7
        s->standardIcon(QStyle::SP_FileDialogContentsView), // 8 log
        s->standardIcon(QStyle::SP_MediaPlay), // 9 video capture
        s->standardIcon(QStyle::SP_DesktopIcon), // 10 screen capture
        s->standardIcon(QStyle::SP_TitleBarNormalButton), // 11 tile
        s->standardIcon(QStyle::SP_TitleBarShadeButton), // 12 cascade
        s->standardIcon(QStyle::SP_TitleBarMinButton), // 13 arrange
    };
}
} // namespace

// ImageListMenu is filled before any action, because setMenuImages at the end of this method
// indexes it. This method must run after m_mdi exists, since the Ctrl+F4 action connects to it,
// and before createMenus, which places these actions.
void TMainForm::createActions()
{
    ImageListMenu = MenuImages();
    // QT_TRANSLATE_NOOP only marks caption and hint for extraction. The real lookup happens here
    // through QCoreApplication::translate in the "TMainForm" context, then Translate. The string
    // passed in must therefore be the untranslated source text.
    auto make = [this](QAction*& action, const char* name, const char* caption, const char* hint, int image,
                    const QKeySequence& shortcut, void (TMainForm::*command)()) {
        action = new QAction(Translate(QCoreApplication::translate("TMainForm", caption)), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setStatusTip(Translate(QCoreApplication::translate("TMainForm", hint)));
        action->setShortcut(shortcut);
        // An image of -1 leaves the action out of m_actionImages. setMenuImages then never touches
        // its icon, which is the case for CheckforNewVersion1 and HelpAboutItem.
        if (image >= 0)
            m_actionImages.append({ action, image });
        // Each command runs inside RunGuarded. The member-function pointer is captured by value,
        // so one lambda shape serves every item.
        connect(
            action, &QAction::triggered, this, [this, command] { RunGuarded([&] { (this->*command)(); }); });
    };
    // An empty key sequence means the item has no shortcut.
    const QKeySequence none;
    make(ChangePassword1, "ChangePassword1", QT_TRANSLATE_NOOP("TMainForm", "C&hange Password"),
        QT_TRANSLATE_NOOP("TMainForm", "Change your password"), 0, none, &TMainForm::ChangePassword1Click);
    // Alt+C, Alt+X and Alt+O are window shortcuts that work even while the menu is closed.
    make(ConnecttoPerson1, "ConnecttoPerson1", QT_TRANSLATE_NOOP("TMainForm", "&Connect to Person"),
        QT_TRANSLATE_NOOP("TMainForm", "Connect to a person"), 1, QKeySequence(Qt::ALT | Qt::Key_C),
        &TMainForm::ConnecttoPerson1Click);
    make(FileExitItem, "FileExitItem", QT_TRANSLATE_NOOP("TMainForm", "E&xit"),
        QT_TRANSLATE_NOOP("TMainForm", "Exit this application"), 2, QKeySequence(Qt::ALT | Qt::Key_X),
        &TMainForm::FileExit);
    make(Options1, "Options1", QT_TRANSLATE_NOOP("TMainForm", "&Options"),
        QT_TRANSLATE_NOOP("TMainForm", "Show configuration options"), 3, QKeySequence(Qt::ALT | Qt::Key_O),
        &TMainForm::Options1Click);
    make(Log1, "Log1", QT_TRANSLATE_NOOP("TMainForm", "&Log"),
        QT_TRANSLATE_NOOP("TMainForm", "Bring up log window"), 8, none, &TMainForm::Log1Click);
    make(VideoCapture1, "VideoCapture1", QT_TRANSLATE_NOOP("TMainForm", "&Video Capture"),
        QT_TRANSLATE_NOOP("TMainForm", "Bring up video capture window"), 9, none,
        &TMainForm::VideoCapture1Click);
    make(ScreenCapture1, "ScreenCapture1", QT_TRANSLATE_NOOP("TMainForm", "&Screen Capture"),
        QT_TRANSLATE_NOOP("TMainForm", "Bring up screen capture window"), 10, none,
        &TMainForm::ScreenCapture1Click);
    make(WindowTileItem, "WindowTileItem", QT_TRANSLATE_NOOP("TMainForm", "&Tile"),
        QT_TRANSLATE_NOOP("TMainForm", "Tile all windows"), 11, none, &TMainForm::WindowTile);
    make(WindowCascadeItem, "WindowCascadeItem", QT_TRANSLATE_NOOP("TMainForm", "&Cascade"),
        QT_TRANSLATE_NOOP("TMainForm", "Cascade all windows"), 12, none, &TMainForm::WindowCascade);
    make(WindowArrangeItem, "WindowArrangeItem", QT_TRANSLATE_NOOP("TMainForm", "&Arrange All"),
        QT_TRANSLATE_NOOP("TMainForm", "Arrange minimized windows"), 13, none, &TMainForm::WindowArrange);
    // All the help items share image 4, and the two web items share image 5.
    make(HelpContentsItem, "HelpContentsItem", QT_TRANSLATE_NOOP("TMainForm", "&Contents"),
        QT_TRANSLATE_NOOP("TMainForm", "Display the help contents screen"), 4, none,
        &TMainForm::HelpContents);
    make(HelpSearchItem, "HelpSearchItem", QT_TRANSLATE_NOOP("TMainForm", "&Search for Help On..."),
        QT_TRANSLATE_NOOP("TMainForm", "Search help file for a topic"), 4, none, &TMainForm::HelpSearch);
    make(HelpHowToUseItem, "HelpHowToUseItem", QT_TRANSLATE_NOOP("TMainForm", "&How to Use Help"),
        QT_TRANSLATE_NOOP("TMainForm", "Help on using the help system"), 4, none, &TMainForm::HelpHowToUse);
    make(Commonquestions1, "Commonquestions1", QT_TRANSLATE_NOOP("TMainForm", "Common &questions"),
        QT_TRANSLATE_NOOP("TMainForm", "Read common questions asked about this software"), 4, none,
        &TMainForm::Commonquestions1Click);
    make(Kestrovaontheweb1, "Kestrovaontheweb1", QT_TRANSLATE_NOOP("TMainForm", "Kestrova on the &Web"),
        QT_TRANSLATE_NOOP("TMainForm", "Bring up Kestrova web page"), 5, none,
        &TMainForm::Kestrovaontheweb1Click);
    make(Velmorawebpage1, "Velmorawebpage1", QT_TRANSLATE_NOOP("TMainForm", "Vel&mora Web Page"),
        QT_TRANSLATE_NOOP("TMainForm", "Bring up Velmora web page"), 5, none,
        &TMainForm::Velmorawebpage1Click);
    make(EMailFeedback1, "EMailFeedback1", QT_TRANSLATE_NOOP("TMainForm", "E-Mail &Feedback"),
        QT_TRANSLATE_NOOP("TMainForm", "E-mail in feedback on this software"), 6, none,
        &TMainForm::EMailFeedback1Click);
    make(OtherVelmoraSoftware1, "OtherVelmoraSoftware1",
        QT_TRANSLATE_NOOP("TMainForm", "Other Velmora &Software"),
        QT_TRANSLATE_NOOP("TMainForm", "View information on other Velmora software"), 4, none,
        &TMainForm::OtherVelmoraSoftware1Click);
    make(CheckforNewVersion1, "CheckforNewVersion1", QT_TRANSLATE_NOOP("TMainForm", "Check for &New Version"),
        QT_TRANSLATE_NOOP("TMainForm", "Check if a newer version is available for download"), -1, none,
        &TMainForm::CheckforNewVersion1Click);
    make(HelpAboutItem, "HelpAboutItem", QT_TRANSLATE_NOOP("TMainForm", "&About..."),
        QT_TRANSLATE_NOOP("TMainForm", "Show program information"), -1, none, &TMainForm::HelpAbout);
    // This runs after every make call, so each action registered with an image gets its icon at
    // once. Login switches the icons off and back on around the dialog.
    setMenuImages(true);

    // Ctrl+F4 closes the active MDI child, the convention of MDI frames. The child's own
    // close command answers the platform's close keys (Ctrl+W); where those hold Ctrl+F4
    // already, a second binding would make the key ambiguous.
    const QKeySequence closeChild(Qt::CTRL | Qt::Key_F4);
    // Where the platform's Close bindings already contain Ctrl+F4, no extra action is made, and
    // the child's own close command keeps the key.
    if (!QKeySequence::keyBindings(QKeySequence::Close).contains(closeChild)) {
        auto* close = new QAction(this);
        close->setObjectName(QStringLiteral("CloseActiveChild"));
        close->setShortcut(closeChild);
        addAction(close);
        // closeActiveSubWindow does nothing when no child is active.
        connect(close, &QAction::triggered, m_mdi, &QMdiArea::closeActiveSubWindow);
    }
    // The other MDI keys: Ctrl+F10 maximises the active child; Alt+- opens its window menu
    // (restore, move, size, minimise, maximise, close), all of it then by the keyboard.
    auto childKey = [this](const char* name, const QKeySequence& key, void (QMdiSubWindow::*command)()) {
        // These actions are added to the main window, not to a menu, so their keys work without
        // any visible item.
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, command] {
            // With no active child, for example before the capture windows exist, the key is
            // ignored.
            if (QMdiSubWindow* child = m_mdi->activeSubWindow())
                (child->*command)();
        });
    };
    childKey("MaximizeActiveChild", QKeySequence(Qt::CTRL | Qt::Key_F10), &QMdiSubWindow::showMaximized);
    childKey("ActiveChildWindowMenu", QKeySequence(Qt::ALT | Qt::Key_Minus), &QMdiSubWindow::showSystemMenu);
}

void TMainForm::createMenus()
{
    // createMenus assumes createActions has already run: every pointer added below must be set.
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    setMenuBar(MainMenu);
    // Each top-level menu gets the given object name, and its menu-bar entry gets the same name
    // plus "Item", so "FileMenu" gives "FileMenuItem".
    auto menu = [this](QMenu*& m, const char* name, const char* caption) {
        m = MainMenu->addMenu(Translate(QCoreApplication::translate("TMainForm", caption)));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
        // A closed menu leaves status panel 0 empty.
        connect(m, &QMenu::aboutToHide, this, [this] { ShowHint(QString()); });
    };
    // Separators get object names (N1 to N5) only, so they can be found by name; they carry no
    // command.
    auto separator
        = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(QString::fromLatin1(name)); };

    // Menus appear on the bar in the order they are added here, and items in the order of their
    // addAction calls.
    menu(FileMenu, "FileMenu", QT_TRANSLATE_NOOP("TMainForm", "&File"));
    FileMenu->addAction(ChangePassword1);
    FileMenu->addAction(ConnecttoPerson1);
    separator(FileMenu, "N4");
    FileMenu->addAction(FileExitItem);

    menu(View1, "View1", QT_TRANSLATE_NOOP("TMainForm", "&View"));
    View1->addAction(Options1);

    menu(WindowMenu, "WindowMenu", QT_TRANSLATE_NOOP("TMainForm", "&Window"));
    WindowMenu->addAction(Log1);
    WindowMenu->addAction(VideoCapture1);
    WindowMenu->addAction(ScreenCapture1);
    separator(WindowMenu, "N1");
    WindowMenu->addAction(WindowTileItem);
    WindowMenu->addAction(WindowCascadeItem);
    WindowMenu->addAction(WindowArrangeItem);

    menu(HelpMenu, "HelpMenu", QT_TRANSLATE_NOOP("TMainForm", "&Help"));
    HelpMenu->addAction(HelpContentsItem);
    HelpMenu->addAction(HelpSearchItem);
    HelpMenu->addAction(HelpHowToUseItem);
    HelpMenu->addAction(Commonquestions1);
    separator(HelpMenu, "N2");
    HelpMenu->addAction(Kestrovaontheweb1);
    HelpMenu->addAction(Velmorawebpage1);
    HelpMenu->addAction(EMailFeedback1);
    separator(HelpMenu, "N5");
    HelpMenu->addAction(OtherVelmoraSoftware1);
    HelpMenu->addAction(CheckforNewVersion1);
    separator(HelpMenu, "N3");
    HelpMenu->addAction(HelpAboutItem);
}

void TMainForm::setTopMenusEnabled(bool enabled)
{
    // This disables only the menu-bar entries of the four menus; the actions inside and their
    // shortcuts keep their own enabled state.
    for (QMenu* m : { FileMenu, View1, WindowMenu, HelpMenu })
        m->menuAction()->setEnabled(enabled);
}

void TMainForm::setMenuImages(bool on)
{
    // With on true, image 12 gives the cascade icon and image 7 gives an empty icon. With on
    // false, every registered action gets an empty icon.
    for (const auto& [action, image] : m_actionImages)
        action->setIcon(on && image < ImageListMenu.size() ? ImageListMenu.at(image) : QIcon());
}
