#include "BenchRunner.h"

#include "XvfbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace {

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// CPU seconds a process has used so far (user + system), from /proc.
double processCpu(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

void line(const QString& name, double value, const char* unit)
{
    std::printf("%s: %.2f%s%s\n", qPrintable(name), value, *unit ? " " : "", unit);
}

void ratio(const QString& name, double ours, double reference)
{
    if (reference > 0)
        std::printf("%s_ratio: %.3f\n", qPrintable(name), ours / reference);
}

} // namespace

int BenchRunner::run()
{
    bool ok = false;
    const double seconds = qEnvironmentVariable("STREAM_BENCH_SECONDS").toDouble(&ok);
    if (ok && seconds > 0)
        m_seconds = seconds;

    XvfbServer xvfb;
    QString error;
    if (!xvfb.start(1280, 800, &error)) {
        std::fprintf(stderr, "stream_bench: %s\n", qPrintable(error));
        return 1;
    }
    m_display = xvfb.display();
    const QString self = QCoreApplication::applicationFilePath();

    QProcess stamper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    stamper.setProcessEnvironment(env);
    stamper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    stamper.start(self, { QStringLiteral("stamper") });
    if (!stamper.waitForStarted(5000)) {
        std::fprintf(stderr, "stream_bench: the stamper did not start\n");
        return 1;
    }
    QThread::msleep(1500);

    quint16 port = freePort();
    const Figures ours = measure(
        self, { QStringLiteral("sender"), QString::number(port) }, QStringLiteral("receiver"), 1, port);
    port = freePort();
    const QString reference = QStringLiteral(
        "ximagesrc display-name=%1 use-damage=false ! video/x-raw,framerate=15/1 ! videoconvert ! "
        "video/x-raw,format=I420 ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=30 ! "
        "matroskamux streamable=true ! tcpserversink host=127.0.0.1 port=%2 "
        "sync-method=latest-keyframe sync=false")
                                  .arg(m_display)
                                  .arg(port);
    const Figures ref = measure(QStringLiteral("gst-launch-1.0"),
        QStringList { QStringLiteral("-q") } + QProcess::splitCommand(reference),
        QStringLiteral("refreceiver"), 1, port);
    port = freePort();
    const Figures five = measure(
        self, { QStringLiteral("sender"), QString::number(port) }, QStringLiteral("receiver"), 5, port);

    stopProcess(stamper);
    xvfb.stop();

    print(QStringLiteral("stream"), ours);
    print(QStringLiteral("ref"), ref);
    ratio(QStringLiteral("stream_fps"), ours.fps, ref.fps);
    ratio(QStringLiteral("stream_latency_median"), ours.median, ref.median);
    ratio(QStringLiteral("stream_latency_p95"), ours.p95, ref.p95);
    ratio(QStringLiteral("stream_sender_cpu"), ours.senderCpu, ref.senderCpu);
    ratio(QStringLiteral("stream_receiver_cpu"), ours.receiverCpu, ref.receiverCpu);
    ratio(QStringLiteral("stream_bitrate"), ours.kbps, ref.kbps);
    line(QStringLiteral("viewers5_fps_min"), five.fps, "fps");
    line(QStringLiteral("viewers5_fps_avg"), five.fpsAverage, "fps");
    line(QStringLiteral("viewers5_latency_median"), five.median, "ms");
    line(QStringLiteral("viewers5_latency_p95"), five.p95, "ms");
    line(QStringLiteral("viewers5_sender_cpu"), five.senderCpu, "%");
    line(QStringLiteral("viewers5_receiver_cpu"), five.receiverCpu, "%");
    line(QStringLiteral("viewers5_inactive"), five.inactive, "");
    return ours.ok && ref.ok && five.ok ? 0 : 1;
}

BenchRunner::Figures BenchRunner::measure(const QString& senderProgram, const QStringList& senderArgs,
    const QString& receiverRole, int viewers, quint16 port)
{
    Figures f;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kestrova.video.info=false"));

    QProcess sender;
    sender.setProcessEnvironment(env);
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.setStandardOutputFile(QProcess::nullDevice());
    sender.start(senderProgram, senderArgs);
    if (!sender.waitForStarted(5000)) {
        std::fprintf(stderr, "stream_bench: %s did not start\n", qPrintable(senderProgram));
        return f;
    }
    QThread::msleep(1500);

    QProcess receiver;
    receiver.setProcessEnvironment(env);
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args { receiverRole, QString::number(port), QString::number(m_warmup),
        QString::number(m_seconds) };
    if (receiverRole == QLatin1String("receiver"))
        args << QString::number(viewers);
    receiver.start(QCoreApplication::applicationFilePath(), args);
    double senderCpuStart = 0;
    QElapsedTimer window;
    QString result;
    const int limitMs = int((m_warmup + m_seconds) * 1000) + 30000;
    QElapsedTimer timer;
    timer.start();
    while (result.isEmpty() && timer.elapsed() < limitMs && receiver.state() != QProcess::NotRunning) {
        if (!receiver.canReadLine() && !receiver.waitForReadyRead(500))
            continue;
        while (receiver.canReadLine()) {
            const QString text = QString::fromUtf8(receiver.readLine()).trimmed();
            if (text == QLatin1String("MEASURING")) {
                senderCpuStart = processCpu(sender.processId());
                window.start();
            } else if (text.startsWith(QLatin1String("RESULT ")))
                result = text;
        }
    }
    const double senderCpuEnd = processCpu(sender.processId());
    const double windowSeconds = window.isValid() ? double(window.elapsed()) / 1000.0 : m_seconds;
    stopProcess(receiver);
    stopProcess(sender);
    if (result.isEmpty()) {
        std::fprintf(stderr, "stream_bench: %s gave no result\n", qPrintable(receiverRole));
        return f;
    }
    double stamped = 0;
    double unreadable = 0;
    for (const QString& pair : result.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const double value = pair.section(QLatin1Char('='), 1).toDouble();
        if (key == QLatin1String("fps"))
            f.fps = value;
        else if (key == QLatin1String("fpsavg"))
            f.fpsAverage = value;
        else if (key == QLatin1String("median"))
            f.median = value;
        else if (key == QLatin1String("p95"))
            f.p95 = value;
        else if (key == QLatin1String("cpu"))
            f.receiverCpu = value;
        else if (key == QLatin1String("kbps"))
            f.kbps = value;
        else if (key == QLatin1String("stamped"))
            stamped = value;
        else if (key == QLatin1String("unreadable"))
            unreadable = value;
        else if (key == QLatin1String("inactive"))
            f.inactive = int(value);
    }
    f.senderCpu = (senderCpuEnd - senderCpuStart) / windowSeconds * 100.0;
    f.stampsRead = stamped + unreadable > 0 ? stamped * 100.0 / (stamped + unreadable) : 0;
    f.ok = true;
    return f;
}

void BenchRunner::print(const QString& prefix, const Figures& f)
{
    line(prefix + QStringLiteral("_fps"), f.fps, "fps");
    line(prefix + QStringLiteral("_latency_median"), f.median, "ms");
    line(prefix + QStringLiteral("_latency_p95"), f.p95, "ms");
    line(prefix + QStringLiteral("_sender_cpu"), f.senderCpu, "%");
    line(prefix + QStringLiteral("_receiver_cpu"), f.receiverCpu, "%");
    line(prefix + QStringLiteral("_bitrate"), f.kbps, "kbit/s");
    line(prefix + QStringLiteral("_stamps_read"), f.stampsRead, "%");
}
