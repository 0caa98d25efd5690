#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {
QPixmap Lens(int side)
{
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0, 128, 0);
    const qreal r = side / 2.0;
    p.setPen(QPen(green, qMax(1.0, side / 12.0)));
    p.setBrush(QColor(220, 240, 220));
    p.drawEllipse(QPointF(r, r), r * 0.85, r * 0.85);
    p.setBrush(green);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(r, r), r * 0.38, r * 0.38);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(r * 0.87, r * 0.87), r * 0.1, r * 0.1);
    return picture;
}
} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int side : { 16, 24, 32, 48, 64 })
        icon.addPixmap(Lens(side));
    return icon;
}
