#include "TfrmSplash.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace {
// The product picture: a camera lens drawn in the product's green.
QPixmap ProductPicture()
{
    QPixmap picture(193, 177);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0, 128, 0);
    p.setPen(QPen(green, 6));
    p.setBrush(QColor(220, 240, 220));
    p.drawEllipse(QPointF(96, 88), 70, 70);
    p.setBrush(green);
    p.drawEllipse(QPointF(96, 88), 30, 30);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(84, 76), 8, 8);
    return picture;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int pixelSize, bool bold, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    if (bold) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
        label->setPalette(palette);
    }
    label->move(at);
    label->adjustSize();
    return label;
}
} // namespace

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Loading Kestrova"));
    setProperty("HelpContext", 50);
    setFixedSize(409, 212);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false); // closing the splash never ends the program
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(5);
    panel->setGeometry(rect());

    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(8, 8, 193, 177);
    image->setScaledContents(true);
    image->setPixmap(ProductPicture());

    QLabel* maker = Label(panel, "Label3", QStringLiteral("Velmora\u00ae"), 21, true, QPoint(224, 16));
    maker->setFixedSize(169, 33);
    Label(panel, "Label1", QStringLiteral("Rodava"), 35, true, QPoint(225, 48));
    Label(panel, "Label2", QStringLiteral("Office presence and live view for your whole team"), 12, false,
        QPoint(24, 183));

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
