#include "VideoLogTexts.h"

#include "FormatSettings.h"
#include "video/TVideoGrabber.h"

namespace {
// "%.2d": at least two digits, zero-padded (a minus sign comes first).
QString twoDigits(qint64 value)
{
    if (value < 0)
        return QStringLiteral("-") + QStringLiteral("%1").arg(-value, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

QString FormatFloat00(double value)
{
    QString text = QString::number(value, 'f', 2);
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text;
}

QStringList PreviewStartedLines(const TVideoGrabber& grabber)
{
    return {
        QString(),
        QStringLiteral("video size: %1x%2").arg(grabber.VideoWidth()).arg(grabber.VideoHeight()),
        QStringLiteral("display size: %1x%2").arg(grabber.DisplayWidth()).arg(grabber.DisplayHeight()),
        QStringLiteral("current frame rate: ") + FormatFloat00(grabber.CurrentFrameRate())
            + QStringLiteral(" fps."),
        QString(),
    };
}

QString FrameProgressText(const TVideoGrabber& grabber, quint32 FrameNumber, qint32 FrameId)
{
    return QStringLiteral("frame: ") + QString::number(FrameNumber) + QStringLiteral(" dropped:")
        + QString::number(grabber.FrameInfo(FrameId, 1)) + QStringLiteral(" time:")
        + twoDigits(grabber.FrameInfo(FrameId, 2)) + QLatin1Char(':')
        + twoDigits(grabber.FrameInfo(FrameId, 3)) + QLatin1Char(':')
        + twoDigits(grabber.FrameInfo(FrameId, 4)) + QLatin1Char(' ')
        + twoDigits(grabber.FrameInfo(FrameId, 5));
}

QStringList DeviceArrivalOrRemovalLines(bool IsDeviceArrival, bool IsVideoDevice, const QString& DeviceName)
{
    return {
        QString::fromLatin1(IsVideoDevice ? "video device " : "audio device ")
            + QString::fromLatin1(IsDeviceArrival ? "arrival:" : "removal:"),
        DeviceName,
    };
}
