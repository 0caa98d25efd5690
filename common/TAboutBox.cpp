/*
 * Builds the about dialog by hand at fixed pixel positions: a picture at the left, a column of
 * labels at x 192, a sunken rule and an OK button. The product name's letter height follows the
 * Program given, and the version, build and link lines are placed below it. The version and build
 * texts are refilled each time the box becomes active. A left click on the link label, caught by
 * the dialog's own event filter, opens the home page.
 */
#include "TAboutBox.h"

#include "Config.h"
#include "FormatSettings.h"
#include "VelmoraShell.h"
#include "VistaFuncs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

const QString TAboutBox::HomePage = QStringLiteral("https://www.velmora.com/");
const QString TAboutBox::HomePageQuery = QStringLiteral("?zqexe");

namespace {
// The letters' height of the product's name, in pixels.
int productNameHeight(Program program)
{
    // Server 48 pixels, client 21.
    return program == Program::Server ? 48 : 21;
}

QFont tahoma(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QLabel* label(
    QWidget* parent, const char* name, const QString& text, const QFont& font, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(font);
    l->setGeometry(geometry);
    return l;
}
} // namespace

TAboutBox::TAboutBox(Program program, QWidget* parent)
    : QDialog(parent)
{
    const int nameHeight = productNameHeight(program);
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(Translate(QCoreApplication::translate("TAboutBox", "About Kestrova")));
    // With setFixedSize below, this keeps the box from being resized.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setProperty("HelpContext", 200);
    setFixedSize(446, 244);
    QFont formFont(QStringLiteral("Tahoma"), 9);
    formFont.setBold(true);
    setFont(formFont);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(0, 0, 177, 161);
    ProgramIcon->setScaledContents(true);
    // Loaded from the Qt resources and scaled to fill the label's 177 by 161 pixels.
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/kestrova/About.jpg"), "JPEG"));

    // The lines beside the picture; below the product's name they move with its height.
    const int x = 192;
    // Integer arithmetic: the server gets 40 + 288 / 5 = 97 and the client 40 + 126 / 5 = 65, so
    // the version line sits at y 105 or 73.
    const int below = 40 + nameHeight * 6 / 5;
    QFont maker(QStringLiteral("Tahoma"), 9);
    maker.setBold(true);
    Label2 = label(this, "Label2", QStringLiteral("Velmora\u00AE"), maker, QRect(x, 16, 240, 18));
    ProductName = label(this, "ProductName", QStringLiteral("Rodava"), tahoma(nameHeight, true),
        QRect(x, 36, 240, nameHeight * 6 / 5 + 2));
    QFont plain(QStringLiteral("Tahoma"), 9);
    Version = label(this, "Version", QStringLiteral("Version 1.00"), plain, QRect(x, below + 8, 240, 18));
    lblBuild = label(this, "lblBuild", QStringLiteral("Build 1.000"), plain, QRect(x, below + 28, 240, 18));
    QFont link = plain;
    link.setUnderline(true);
    Label1 = label(this, "Label1", QStringLiteral("www.velmora.com"), link, QRect(x, below + 56, 240, 18));
    QPalette navy = Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label1->setPalette(navy);
    Label1->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal, so the release reaches the dialog through eventFilter.
    Label1->installEventFilter(this);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 190, 430, 4);

    OKButton = new QPushButton(Translate(QCoreApplication::translate("TAboutBox", "OK")), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setFont(plain);
    OKButton->setGeometry(185, 204, 75, 27);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Runs after every child exists, so SetVistaFonts is applied to the finished box.
    FormCreate();
}

void TAboutBox::FormCreate()
{
    SetVistaFonts(this);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Brings the box to the front and gives it focus. The activation change then reaches
    // changeEvent, which fills the version lines.
    raise();
    activateWindow();
}

void TAboutBox::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // ActivationChange arrives on both gaining and losing activation; isActiveWindow keeps only
    // the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TAboutBox::FormActivate()
{
    QString number = QString::number(1.0, 'f', 2);
    // Gives "1.00" with the process-wide separator, e.g. "1,00" when that separator is a comma.
    number.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    Version->setText(Translate(QCoreApplication::translate("TAboutBox", "Version ")) + number);
    lblBuild->setText(Translate(QCoreApplication::translate("TAboutBox", "Build ")) + ProgramVersion);
}

void TAboutBox::Label1Click()
{
    OpenURL(HomePage + HomePageQuery, false);
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the box as its OK button does; the window's close box cancels it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        accept();
        return;
    }
    // Other keys, and Esc with any modifier, get QDialog's own handling.
    QDialog::keyPressEvent(event);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label1Click();
        // Returning true consumes the release, so the label does nothing further with it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
