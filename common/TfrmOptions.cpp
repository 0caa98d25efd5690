// The part of the options dialog that both programs share: the form and its controls,
// the enabling rules, help, showing and closing.
#include "TfrmOptions.h"

#include "Config.h"
#include "TLanguage.h"
#include "TRadioGroup.h"
#include "VistaFuncs.h"
#include "help/HelpSystem.h"
#include "ui/MessageBox.h"
#include "widgets/ButtonMnemonics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Sets the object name and hands back the same pointer, so a widget can be created, named and
// assigned in one expression; the names match the member names and the paths that
// languageProperties lists.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The text is looked up with Qt's translate under the "TfrmOptions" context and then passed
// through Translate; the status tip reuses the finished tool tip, so the lookup runs once.
void setHint(QWidget* widget, const char* hint)
{
    widget->setToolTip(Translate(QCoreApplication::translate("TfrmOptions", hint)));
    widget->setStatusTip(widget->toolTip());
}

// QT_TRANSLATE_NOOP at the call sites only marks a text for extraction and yields it unchanged;
// the actual lookup happens here, in the same two steps as setHint.
QString translated(const char* text)
{
    return Translate(QCoreApplication::translate("TfrmOptions", text));
}

// An editable drop-down list that never adds what the user types to its items.
QComboBox* dropDown(QWidget* parent, const char* name)
{
    auto* combo = named(new QComboBox(parent), name);
    combo->setEditable(true);
    // Typed text never becomes an item, so ComboEntryValid compares it with the device list as
    // loaded; if the combo inserted entries, any text the member typed would find itself and pass.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// The first control of page that the Tab key would reach, or null.
QWidget* firstControl(QWidget* page)
{
    // Follows the focus chain from the page and stops when it wraps back to the page or leaves its
    // descendants. Hidden, disabled and non-tabbing widgets such as labels and group boxes are
    // skipped.
    for (QWidget* w = page->nextInFocusChain(); w && w != page && page->isAncestorOf(w);
         w = w->nextInFocusChain())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    return nullptr;
}

// The translatable properties the form's language component lists.
QStringList languageProperties()
{
    // Each component path gets the form's prefix, e.g. "tabGen.Caption" becomes
    // "frmOptions.tabGen.Caption".
    QStringList lines { QStringLiteral("frmOptions.Caption") };
    for (const char* path : { "tabGen.Caption", "tabAudioVideo.Caption", "tabNetwork.Caption",
             "chkShowTipsAtStartUp.Caption", "chkShowTipsAtStartUp.Hint", "chkShowLogPanels.Caption",
             "chkShowLogPanels.Hint", "chkShowCaptures.Caption", "chkShowCaptures.Hint", "gbVideo.Caption",
             "rdgPreferredVideoSize.Caption", "rdgPreferredVideoSize.Items",
             "chkStretchPreferredVideoSize.Caption", "gbAudio.Caption", "chkRenderAudioDevice.Caption",
             "chkMuteAudio.Caption", "chkUseLocalIPs.Caption", "chkUseLocalIPs.Hint", "lblIPAddress.Caption",
             "edtIPAddr.Hint", "lblCameraPort.Caption", "edtCameraPort.Hint", "lblDesktopPort.Caption",
             "edtDesktopPort.Hint", "rdgNetworkStreaming.Caption", "rdgNetworkStreaming.Items",
             "grbASFStreamingToWMServer.Caption", "btnOK.Caption", "btnOK.Hint", "btnCancel.Caption",
             "btnCancel.Hint", "btnHelp.Caption" })
        lines.append(QStringLiteral("frmOptions.") + QString::fromLatin1(path));
    return lines;
}
} // namespace

// createControls must come first, because FormCreate hides, loads and restyles the controls that
// createControls makes.
TfrmOptions::TfrmOptions(TConfig& config, TOptionsLinks links, QWidget* parent)
    : QDialog(parent)
    , m_config(config)
    , m_links(std::move(links))
{
    createControls();
    FormCreate();
}

TfrmOptions::~TfrmOptions() = default;

void TfrmOptions::createControls()
{
    // This name is also the prefix of every line that languageProperties builds.
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Configuration")));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The HelpContext numbers live on the widgets as dynamic properties. btnHelpClick does not
    // read them and always opens topic 700.
    setProperty("HelpContext", 700);
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    resize(466, 389);

    // The three pages are created without a parent; addTab later makes them children of
    // PageControl1.
    PageControl1 = named(new QTabWidget(this), "PageControl1");

    // General
    tabGen = named(new QWidget, "tabGen");
    tabGen->setProperty("HelpContext", 800);
    auto* programOptions = named(
        new QGroupBox(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Program Options")), tabGen), "GroupBox1");
    chkShowTipsAtStartUp = named(
        new QCheckBox(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Show &tips at start up")), programOptions),
        "chkShowTipsAtStartUp");
    setHint(chkShowTipsAtStartUp, QT_TRANSLATE_NOOP("TfrmOptions", "Show helpful tips on program start"));
    chkShowLogPanels = named(
        new QCheckBox(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Show &log panels")), programOptions),
        "chkShowLogPanels");
    setHint(chkShowLogPanels, QT_TRANSLATE_NOOP("TfrmOptions", "Show log panels to the left of each screen"));
    chkShowCaptures = named(
        new QCheckBox(
            translated(QT_TRANSLATE_NOOP("TfrmOptions", "Show &video and desktop captures")), programOptions),
        "chkShowCaptures");
    setHint(chkShowCaptures, QT_TRANSLATE_NOOP("TfrmOptions", "Show your video and desktop captures"));
    auto* general = new QVBoxLayout(programOptions);
    general->addWidget(chkShowTipsAtStartUp);
    general->addWidget(chkShowLogPanels);
    general->addWidget(chkShowCaptures);
    general->addStretch();
    (new QVBoxLayout(tabGen))->addWidget(programOptions);

    // Audio Video
    tabAudioVideo = named(new QWidget, "tabAudioVideo");
    tabAudioVideo->setProperty("HelpContext", 900);
    gbVideo
        = named(new QGroupBox(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Video Options")), tabAudioVideo),
            "gbVideo");
    edtFrameRate = named(new QLineEdit(QStringLiteral("0"), gbVideo), "edtFrameRate");
    cboVideoDevices = dropDown(gbVideo, "cboVideoDevices");
    cboVideoSizes = dropDown(gbVideo, "cboVideoSizes");
    cboVideoSubtypes = dropDown(gbVideo, "cboVideoSubtypes");
    auto* lblVideoSize = named(
        new QLabel(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Video si&ze:")), gbVideo), "lblVideoSize");
    auto* lblVideoSubtype
        = named(new QLabel(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Video s&ubtype:")), gbVideo),
            "lblVideoSubtype");
    rdgPreferredVideoSize = named(
        new TRadioGroup(
            translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Preferred Video Sizes (examples)")), gbVideo),
        "rdgPreferredVideoSize");
    // Item 0 is the only translated item. It is the one that rdgPreferredVideoSizeClick tests for,
    // and it leaves the size to cboVideoSizes.
    rdgPreferredVideoSize->setItems({ translated(QT_TRANSLATE_NOOP("TfrmOptions", "device sizes")),
        QStringLiteral("88x60"), QStringLiteral("88x72"), QStringLiteral("180x120"),
        QStringLiteral("180x144"), QStringLiteral("320x240"), QStringLiteral("352x288"),
        QStringLiteral("360x240"), QStringLiteral("360x288"), QStringLiteral("640x480"),
        QStringLiteral("720x480"), QStringLiteral("720x576"), QStringLiteral("768x576") });
    // With 13 items in 2 columns there are 7 rows: "device sizes" through 352x288 fill the first
    // column, and 360x240 through 768x576 fill the second.
    rdgPreferredVideoSize->setColumns(2);
    // setItems leaves nothing checked, so this checks "device sizes". On the client,
    // LoadClientOptions then replaces it with the stored choice.
    rdgPreferredVideoSize->setItemIndex(0);
    chkStretchPreferredVideoSize
        = named(new QCheckBox(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Stretch")), gbVideo),
            "chkStretchPreferredVideoSize");
    // These keep their own font when the form's font changes.
    for (QWidget* w :
        std::initializer_list<QWidget*> { lblVideoSize, lblVideoSubtype, cboVideoSizes, cboVideoSubtypes })
        w->setFont(QFont(QStringLiteral("Tahoma"), 9));
    auto* videoFields = new QFormLayout;
    videoFields->addRow(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Frame rate:")), edtFrameRate);
    videoFields->addRow(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Video &device:")), cboVideoDevices);
    // QFormLayout sets a buddy only for the labels it makes from a string. These two labels are
    // built by hand so that they can carry a name and their own font, so their mnemonics need the
    // buddy set here.
    lblVideoSize->setBuddy(cboVideoSizes);
    lblVideoSubtype->setBuddy(cboVideoSubtypes);
    videoFields->addRow(lblVideoSize, cboVideoSizes);
    videoFields->addRow(lblVideoSubtype, cboVideoSubtypes);
    auto* video = new QHBoxLayout(gbVideo);
    // The fields take the spare width; the preferred-size group keeps only what its columns need.
    video->addLayout(videoFields, 1);
    auto* preferred = new QVBoxLayout;
    preferred->addWidget(rdgPreferredVideoSize);
    preferred->addWidget(chkStretchPreferredVideoSize);
    video->addLayout(preferred);

    gbAudio
        = named(new QGroupBox(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Audio Options")), tabAudioVideo),
            "gbAudio");
    chkRenderAudioDevice
        = named(new QCheckBox(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Render audio")), gbAudio),
            "chkRenderAudioDevice");
    chkMuteAudio = named(
        new QCheckBox(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Mute audio")), gbAudio), "chkMuteAudio");
    cboAudioDevices = dropDown(gbAudio, "cboAudioDevices");
    cboAudioInputs = dropDown(gbAudio, "cboAudioInputs");
    auto* audio = new QFormLayout(gbAudio);
    auto* audioChecks = new QHBoxLayout;
    audioChecks->addWidget(chkRenderAudioDevice);
    audioChecks->addWidget(chkMuteAudio);
    audioChecks->addStretch();
    audio->addRow(audioChecks);
    audio->addRow(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Audio capture de&vice:")), cboAudioDevices);
    audio->addRow(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Audio &input device:")), cboAudioInputs);
    auto* audioVideo = new QVBoxLayout(tabAudioVideo);
    audioVideo->addWidget(gbVideo);
    audioVideo->addWidget(gbAudio);

    // Network
    tabNetwork = named(new QWidget, "tabNetwork");
    tabNetwork->setProperty("HelpContext", 1000);
    auto* networkOptions
        = named(new QGroupBox(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Network Options")), tabNetwork),
            "GroupBox2");
    chkUseLocalIPs
        = named(new QCheckBox(
                    translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Use Local IP Addresses")), networkOptions),
            "chkUseLocalIPs");
    setHint(chkUseLocalIPs,
        QT_TRANSLATE_NOOP("TfrmOptions", "Use local network IP addresses instead of Internet addresses"));
    lblIPAddress
        = named(new QLabel(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&IP Address:")), networkOptions),
            "lblIPAddress");
    edtIPAddr = named(new QLineEdit(networkOptions), "edtIPAddr");
    setHint(edtIPAddr, QT_TRANSLATE_NOOP("TfrmOptions", "IP address of the database server"));
    lblCameraPort
        = named(new QLabel(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Ca&mera port:")), networkOptions),
            "lblCameraPort");
    edtCameraPort = named(new QLineEdit(QStringLiteral("0"), networkOptions), "edtCameraPort");
    setHint(edtCameraPort, QT_TRANSLATE_NOOP("TfrmOptions", "Port the database server connects to"));
    lblDesktopPort
        = named(new QLabel(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Desktop port:")), networkOptions),
            "lblDesktopPort");
    edtDesktopPort = named(new QLineEdit(QStringLiteral("0"), networkOptions), "edtDesktopPort");
    setHint(edtDesktopPort, QT_TRANSLATE_NOOP("TfrmOptions", "Port the database server connects to"));
    rdgNetworkStreaming = named(
        new TRadioGroup(translated(QT_TRANSLATE_NOOP("TfrmOptions", "Network &streaming: ")), networkOptions),
        "rdgNetworkStreaming");
    // The indexes are 0 disabled, 1 direct, 2 publishing point. Only index 2 enables
    // edtPublishingPoint.
    rdgNetworkStreaming->setItems({ translated(QT_TRANSLATE_NOOP("TfrmOptions", "disabled")),
        translated(QT_TRANSLATE_NOOP("TfrmOptions", "direct network streaming")),
        translated(QT_TRANSLATE_NOOP("TfrmOptions", "stream to a WM publishing point")) });
    rdgNetworkStreaming->setItemIndex(0);
    grbASFStreamingToWMServer
        = named(new QGroupBox(translated(QT_TRANSLATE_NOOP(
                                  "TfrmOptions", "ASF streaming to Window Media Server publishing point: ")),
                    networkOptions),
            "grbASFStreamingToWMServer");
    edtPublishingPoint = named(new QLineEdit(grbASFStreamingToWMServer), "edtPublishingPoint");
    auto* publishing = new QFormLayout(grbASFStreamingToWMServer);
    publishing->addRow(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&publishing URL:")), edtPublishingPoint);
    auto* network = new QGridLayout(networkOptions);
    // The check box, the streaming group and the publishing group span both columns; the three
    // label and field pairs fill rows 1 to 3.
    network->addWidget(chkUseLocalIPs, 0, 0, 1, 2);
    network->addWidget(lblIPAddress, 1, 0);
    network->addWidget(edtIPAddr, 1, 1);
    network->addWidget(lblCameraPort, 2, 0);
    network->addWidget(edtCameraPort, 2, 1);
    network->addWidget(lblDesktopPort, 3, 0);
    network->addWidget(edtDesktopPort, 3, 1);
    network->addWidget(rdgNetworkStreaming, 4, 0, 1, 2);
    network->addWidget(grbASFStreamingToWMServer, 5, 0, 1, 2);
    // The empty row under the controls takes the spare height, which keeps them at the top of the
    // page.
    network->setRowStretch(6, 1);
    lblIPAddress->setBuddy(edtIPAddr);
    lblCameraPort->setBuddy(edtCameraPort);
    lblDesktopPort->setBuddy(edtDesktopPort);
    (new QVBoxLayout(tabNetwork))->addWidget(networkOptions);

    PageControl1->addTab(tabGen, translated(QT_TRANSLATE_NOOP("TfrmOptions", "&General")));
    PageControl1->addTab(tabAudioVideo, translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Audio Video")));
    PageControl1->addTab(tabNetwork, translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Network")));
    // The dialog opens on the Network page for both programs; this is the only page that the
    // server leaves visible.
    PageControl1->setCurrentWidget(tabNetwork);

    // The bottom panel with the buttons.
    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setProperty("HelpContext", 70);
    btnOK = named(new QPushButton(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&OK")), Panel1), "btnOK");
    setHint(btnOK, QT_TRANSLATE_NOOP("TfrmOptions", "Save changes"));
    // As the default button, OK is pressed by Enter in any control of the dialog.
    btnOK->setDefault(true);
    btnCancel = named(
        new QPushButton(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Cancel")), Panel1), "btnCancel");
    setHint(btnCancel, QT_TRANSLATE_NOOP("TfrmOptions", "Close without saving changes"));
    btnHelp
        = named(new QPushButton(translated(QT_TRANSLATE_NOOP("TfrmOptions", "&Help")), Panel1), "btnHelp");
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    for (QPushButton* b : { btnOK, btnCancel, btnHelp }) {
        b->setFont(QFont(QStringLiteral("Tahoma"), 9));
        buttons->addWidget(b);
    }
    btnOK->setProperty("HelpContext", 111);
    btnCancel->setProperty("HelpContext", 111);
    auto* form = new QVBoxLayout(this);
    form->addWidget(PageControl1, 1);
    form->addWidget(Panel1);

    Language1 = new TLanguage(this);
    Language1->setObjectName(QStringLiteral("Language1"));
    Language1->setProperties(languageProperties());

    // OK accepts only when ConfirmServerOptions or ConfirmClientOptions let the entries pass.
    // Cancel rejects straight away, and both routes end in done, where FormClose runs.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    // These run only after a click by the member. Code that sets an index must call the handler
    // itself, as LoadClientOptions does with rdgPreferredVideoSizeClick.
    rdgPreferredVideoSize->OnClick = [this] { rdgPreferredVideoSizeClick(); };
    rdgNetworkStreaming->OnClick = [this] { rdgNetworkStreamingClick(); };
    // A check box's mnemonic changes it before the next key is read (Enter on OK).
    CheckAtOnceOnMnemonic(this);
}

// Runs once, from the constructor. LoadFromConfig is public, so the controls can be refilled later
// from changed settings.
void TfrmOptions::FormCreate()
{
    SetVistaFonts(this);
    HideOtherProgramsControls();
    LoadFromConfig();
}

void TfrmOptions::HideOtherProgramsControls()
{
    // setTabVisible hides only the tab, and the page keeps its index. The server is left with the
    // Network page minus the IP row; the client keeps only the IP row on that page.
    if (m_config.program() == Program::Server) {
        PageControl1->setTabVisible(PageControl1->indexOf(tabGen), false);
        PageControl1->setTabVisible(PageControl1->indexOf(tabAudioVideo), false);
        lblIPAddress->hide();
        edtIPAddr->hide();
        return;
    }
    for (QWidget* w : std::initializer_list<QWidget*> { chkUseLocalIPs, lblCameraPort, edtCameraPort,
             lblDesktopPort, edtDesktopPort, rdgNetworkStreaming, grbASFStreamingToWMServer })
        w->hide();
}

void TfrmOptions::LoadFromConfig()
{
    if (m_config.program() == Program::Server)
        LoadServerOptions();
    else
        LoadClientOptions();
}

void TfrmOptions::btnOKClick()
{
    if (m_config.program() == Program::Server)
        ConfirmServerOptions();
    else
        ConfirmClientOptions();
}

void TfrmOptions::FormClose()
{
    // The dialog's position section of the per-user settings file belongs to the client,
    // which shares that file with the server: the server leaves it alone.
    if (m_config.program() == Program::Client)
        SaveClientPosition();
}

void TfrmOptions::WidenForItems(QComboBox* combo)
{
    // The longest item and a gap of two letters, so that a device's name reads whole and
    // clear of the drop-down arrow, in the combo's own font.
    const QFontMetrics metrics = combo->fontMetrics();
    int text = 0;
    for (int i = 0; i < combo->count(); ++i)
        text = qMax(text, metrics.horizontalAdvance(combo->itemText(i)));
    text += 2 * metrics.horizontalAdvance(QLatin1Char('M'));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    // sizeFromContents adds what the style draws around the text of an editable combo, such as the
    // frame and the arrow button. For example, a longest item of 150 pixels and an 'M' of 9 give
    // 168 before the style's parts are added. Only the minimum width is set, so the layout may
    // still make the combo wider.
    const QSize size = combo->style()->sizeFromContents(
        QStyle::CT_ComboBox, &option, QSize(text, metrics.height()), combo);
    combo->setMinimumWidth(size.width());
}

void TfrmOptions::FillComboFromList(QComboBox* combo, const QString& list, int index)
{
    // Both the typed text and the items are removed, so an entry from an earlier load cannot
    // outlive a list that no longer holds it.
    combo->clearEditText();
    combo->clear();
    // One item per line; a line break at the end ends the last line and adds none.
    QString text = list;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (!list.isEmpty()) {
        // For example, "a\r\nb\r\n" loses its last '\n', splits into "a\r" and "b\r", and after
        // the '\r' is dropped gives the items "a" and "b".
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& line : lines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        combo->addItems(lines);
    }
    if (combo->count() > 0) {
        // A stored index beyond the list, e.g. 5 with three devices, leaves no item selected and
        // an empty text. ConfirmClientOptions then refuses the empty entry, so the member must
        // pick an item before OK passes.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        if (combo->currentIndex() < 0)
            combo->clearEditText();
    }
}

bool TfrmOptions::ComboEntryValid(QComboBox* combo) const
{
    // findText with MatchFixedString matches the whole text without regard to case and returns the
    // first such item, e.g. "usb camera" finds "USB Camera".
    return combo->findText(combo->currentText(), Qt::MatchFixedString) >= 0;
}

// Nothing here closes the dialog or stores anything; the callers return right after, so the member
// can correct the entry. The selected text is marked, but the focus is not moved here.
void TfrmOptions::Refuse(const QString& message, QWidget* page, QLineEdit* edit)
{
    ui::showMessage(message);
    PageControl1->setCurrentWidget(page);
    if (edit)
        edit->selectAll();
}

void TfrmOptions::rdgPreferredVideoSizeClick()
{
    // Any preferred size other than "device sizes" disables the size combo, and so does no checked
    // item (-1).
    cboVideoSizes->setEnabled(rdgPreferredVideoSize->ItemIndex() == 0);
}

void TfrmOptions::rdgNetworkStreamingClick()
{
    // Disabled (0), direct streaming (1) and no checked item (-1) all disable the URL edit.
    edtPublishingPoint->setEnabled(rdgNetworkStreaming->ItemIndex() == 2);
}

void TfrmOptions::btnHelpClick()
{
    // The file name is appended to AppFolder with no separator inserted. Topic 700 is the form's
    // own HelpContext, whatever page is on view.
    HelpSystem::showFile(m_config.AppFolder + QStringLiteral("Rodava.chm"), 700);
}

void TfrmOptions::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog opens with the focus on the first control of the page on view, shown as
    // the keyboard's focus is (an edit's text selected, a frame round a check box).
    setAttribute(Qt::WA_KeyboardFocusChange);
    // On the Network page the server's first control is chkUseLocalIPs. The client's is edtIPAddr,
    // because its check box is hidden and labels take no tab focus.
    if (QWidget* first = firstControl(PageControl1->currentWidget()))
        first->setFocus(Qt::TabFocusReason);
    // Once the window is activated, changeEvent passes that on to FormActivate.
    raise();
    activateWindow();
}

void TfrmOptions::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // ActivationChange arrives both when the window gains activation and when it loses it;
    // isActiveWindow keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmOptions::FormActivate()
{
    // The dialog opens on the Network page, so this takes effect only when the window is activated
    // again while General is on view. On the server that page's tab is hidden.
    if (PageControl1->currentWidget() == tabGen && tabGen->isEnabled() && tabGen->isVisible())
        tabGen->setFocus();
}

void TfrmOptions::done(int result)
{
    // accept, reject, Escape and the window's close button all pass through done, so FormClose
    // runs on every close, and it runs before the base class hides the dialog.
    FormClose();
    QDialog::done(result);
}
