#include "Stamp.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace stamp {

qint64 nowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void paint(QPainter& painter, quint32 value)
{
    for (int i = 0; i < bits; ++i) {
        const bool one = value & (1u << (bits - 1 - i));
        painter.fillRect(i * cell, 0, cell, cell, one ? Qt::white : Qt::black);
        painter.fillRect(i * cell, cell, cell, cell, one ? Qt::black : Qt::white);
    }
}

bool read(const QImage& image, quint32* value)
{
    const double scale = double(image.width()) / screenWidth;
    const double size = cell * scale;
    if (size < 4 || image.width() < width * scale || image.height() < height * scale)
        return false;
    quint32 result = 0;
    for (int i = 0; i < bits; ++i) {
        const int x = int((i + 0.5) * size);
        const int top = qGray(image.pixel(x, int(size / 2)));
        const int bottom = qGray(image.pixel(x, int(size * 1.5)));
        if (std::abs(top - bottom) < 96)
            return false;
        result = (result << 1) | (top > bottom ? 1u : 0u);
    }
    *value = result;
    return true;
}

qint64 age(quint32 value)
{
    const qint64 diff = (nowMs() - qint64(value)) & 0xFFFFFF;
    return diff < 60000 ? diff : -1;
}

double percentile(QVector<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const int low = int(std::floor(rank));
    const int high = std::min(int(values.size()) - 1, low + 1);
    return values[low] + (values[high] - values[low]) * (rank - low);
}

} // namespace stamp
