/*
 * Runs the streaming benchmark end to end on a private Xvfb screen with a stamper process drawing
 * on it. For each pass it starts a sender, then a receiver process of this binary. It reads the
 * receiver's "MEASURING" and "RESULT" lines and samples the sender's CPU from /proc between them.
 * Passes are repeated in a rotating order, and each figure is reduced to its median over the
 * successful repeats. It then times viewers joining an idle sender and prints every figure as
 * "name: value unit" lines, plus ratios of ours against the reference.
 */
#include "BenchRunner.h"

#include "XvfbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

// Asks the system for an unused loopback port by listening on port 0. The server closes when it
// goes out of scope, which leaves the port free for the sender to bind.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// CPU seconds a process has used so far (user + system), from /proc.
double processCpu(qint64 pid)
{
    // Reads the process's stat line from /proc. Gives 0 when the process has already gone or the
    // line is too short.
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    // Splits after the last ')' because the command name in parentheses may itself contain spaces
    // or ')'. The +2 skips ") ", so fields[0] is the state field, and fields[11] and fields[12]
    // are the user and system clock ticks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // Converts ticks to seconds, e.g. 250 + 50 ticks at 100 ticks per second gives 3.0 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Asks the process to end, waits up to 5 s, and only then kills it and waits up to 2 s more.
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
    // Leaves out the space when the unit is empty, so "viewers5_inactive" prints as
    // "viewers5_inactive: 2.00".
    std::printf("%s: %.2f%s%s\n", qPrintable(name), value, *unit ? " " : "", unit);
}

void ratio(const QString& name, double ours, double reference)
{
    // Prints nothing when the reference is 0, which is what an all-failed pass yields through
    // medianOf.
    if (reference > 0)
        std::printf("%s_ratio: %.3f\n", qPrintable(name), ours / reference);
}

// Runs this same binary in its "sender" role on the given port; the first two arguments are
// unused.
QStringList ourSender(const QString&, const QString&, quint16 port)
{
    return { QStringLiteral("sender"), QString::number(port) };
}

QStringList ourSender320(const QString&, const QString&, quint16 port)
{
    // The extra "320" gives the sender role a width of 320.
    return { QStringLiteral("sender"), QString::number(port), QStringLiteral("320") };
}

// The plain sender: the screen, optionally scaled, in H.264 and Matroska over TCP.
QStringList plainSender(const QString& display, quint16 port, const QString& scale)
{
    // %1 is the display and %2 an optional scaling fragment placed before videoconvert (empty for
    // full size). %3 is the port, filled by the second arg call.
    const QString text = QStringLiteral(
        "ximagesrc display-name=%1 use-damage=false ! video/x-raw,framerate=15/1 ! %2videoconvert ! "
        "video/x-raw,format=I420 ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=30 ! "
        "matroskamux streamable=true ! tcpserversink host=127.0.0.1 port=%3 "
        "sync-method=latest-keyframe sync=false")
                             .arg(display, scale)
                             .arg(port);
    // "-q" keeps gst-launch-1.0 quiet; splitCommand turns the pipeline text into separate
    // arguments.
    return QStringList { QStringLiteral("-q") } + QProcess::splitCommand(text);
}

QStringList refSender(const QString&, const QString& display, quint16 port)
{
    return plainSender(display, port, QString());
}

QStringList refSender320(const QString&, const QString& display, quint16 port)
{
    return plainSender(display, port, QStringLiteral("videoscale ! video/x-raw,width=320,height=200 ! "));
}

// Takes the vector by value so sorting leaves the caller's data alone. For an even count it picks
// the upper middle, e.g. {1,2,3,4} gives 3; an empty vector gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int BenchRunner::run()
{
    // Each environment variable overrides its default only when it parses as a number above zero.
    bool ok = false;
    const double seconds = qEnvironmentVariable("STREAM_BENCH_SECONDS").toDouble(&ok);
    if (ok && seconds > 0)
        m_seconds = seconds;
    const int repeats = qEnvironmentVariable("STREAM_BENCH_REPEATS").toInt(&ok);
    if (ok && repeats > 0)
        m_repeats = repeats;

    XvfbServer xvfb;
    QString error;
    if (!xvfb.start(1280, 800, &error)) {
        std::fprintf(stderr, "stream_bench: %s\n", qPrintable(error));
        return 1;
    }
    m_display = xvfb.display();
    // Every sender, receiver and viewer role is this same executable, started with a role name as
    // its first argument.
    const QString self = QCoreApplication::applicationFilePath();

    QProcess stamper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // The stamper uses xcb so that it draws on the Xvfb screen the senders capture; the measured
    // processes later run offscreen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    stamper.setProcessEnvironment(env);
    stamper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    stamper.start(self, { QStringLiteral("stamper") });
    if (!stamper.waitForStarted(5000)) {
        std::fprintf(stderr, "stream_bench: the stamper did not start\n");
        return 1;
    }
    // Gives the stamper time to come up on the screen before the first capture.
    QThread::msleep(1500);

    const QString gst = QStringLiteral("gst-launch-1.0");
    const QString receiver = QStringLiteral("receiver");
    std::vector<Pass> passes {
        { QStringLiteral("stream"), self, ourSender, receiver, 1, {} },
        { QStringLiteral("ref"), gst, refSender, QStringLiteral("refreceiver"), 1, {} },
        { QStringLiteral("stream320"), self, ourSender320, receiver, 1, {} },
        { QStringLiteral("ref320"), gst, refSender320, QStringLiteral("refreceiver"), 1, {} },
        { QStringLiteral("viewers5"), self, ourSender, receiver, 5, {} },
    };
    bool allOk = true;
    for (int r = 0; r < m_repeats; ++r) {
        for (size_t k = 0; k < passes.size(); ++k) {
            // Rotates the starting pass each repeat: with five passes, repeat 0 starts with
            // "stream", repeat 1 with "ref", repeat 2 with "stream320".
            Pass& pass = passes[(k + size_t(r)) % passes.size()];
            // Each pass gets a fresh port, so a sender still lingering from the previous pass
            // cannot be reached by the new receiver.
            const quint16 port = freePort();
            std::fprintf(
                stderr, "stream_bench: repeat %d/%d: %s\n", r + 1, m_repeats, qPrintable(pass.prefix));
            const Figures f = measure(pass.senderProgram, pass.senderArgs(self, m_display, port),
                pass.receiverRole, pass.viewers, port);
            // A failed pass is left out of its medians but still makes the exit code 1.
            allOk = allOk && f.ok;
            if (f.ok)
                pass.repeats.push_back(f);
        }
    }
    // Runs while the stamper and Xvfb are still up, since the joining viewers need a changing
    // screen.
    const std::vector<double> joins = firstFrames(10);

    stopProcess(stamper);
    xvfb.stop();

    std::map<QString, Figures> figures;
    for (const Pass& pass : passes)
        figures[pass.prefix] = medianOf(pass.repeats);
    // Pairs our figures with the reference at full size (empty suffix) and at 320, printing both
    // and then their ratios.
    for (const QString& size : { QString(), QStringLiteral("320") }) {
        const QString ours = QStringLiteral("stream") + size;
        const Figures& o = figures[ours];
        const Figures& ref = figures[QStringLiteral("ref") + size];
        print(ours, o);
        print(QStringLiteral("ref") + size, ref);
        ratio(ours + QStringLiteral("_fps"), o.fps, ref.fps);
        ratio(ours + QStringLiteral("_latency_median"), o.median, ref.median);
        ratio(ours + QStringLiteral("_latency_p95"), o.p95, ref.p95);
        ratio(ours + QStringLiteral("_sender_cpu"), o.senderCpu, ref.senderCpu);
        ratio(ours + QStringLiteral("_receiver_cpu"), o.receiverCpu, ref.receiverCpu);
        ratio(ours + QStringLiteral("_bitrate"), o.kbps, ref.kbps);
    }
    const Figures& five = figures[QStringLiteral("viewers5")];
    // The receiver's "fps" value is printed as the minimum for the five-viewer pass, alongside the
    // average.
    line(QStringLiteral("viewers5_fps_min"), five.fps, "fps");
    line(QStringLiteral("viewers5_fps_avg"), five.fpsAverage, "fps");
    line(QStringLiteral("viewers5_latency_median"), five.median, "ms");
    line(QStringLiteral("viewers5_latency_p95"), five.p95, "ms");
    line(QStringLiteral("viewers5_sender_cpu"), five.senderCpu, "%");
    line(QStringLiteral("viewers5_receiver_cpu"), five.receiverCpu, "%");
    line(QStringLiteral("viewers5_inactive"), five.inactive, "");
    if (!joins.empty()) {
        line(QStringLiteral("stream_first_frame_median"), median(joins), "ms");
        line(QStringLiteral("stream_first_frame_max"), *std::max_element(joins.begin(), joins.end()), "ms");
    }
    line(QStringLiteral("stream_repeats"), m_repeats, "");
    // Succeeds only if every pass produced a result and at least one joining viewer got a picture.
    return allOk && !joins.empty() ? 0 : 1;
}

std::vector<double> BenchRunner::firstFrames(int joins)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // The sender must still know the Xvfb display to capture it, while its own windows go
    // offscreen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kestrova.video.info=false"));
    const quint16 port = freePort();
    QProcess sender;
    sender.setProcessEnvironment(env);
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.setStandardOutputFile(QProcess::nullDevice());
    // Uses the 320-wide sender; if it never starts, no joins are tried and the empty list makes
    // run() fail.
    sender.start(QCoreApplication::applicationFilePath(), ourSender320(QString(), m_display, port));
    std::vector<double> times;
    if (!sender.waitForStarted(5000))
        return times;
    for (int i = 0; i < joins; ++i) {
        QThread::msleep(2000); // nobody watches meanwhile
        QProcess viewer;
        viewer.setProcessEnvironment(env);
        viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        viewer.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("firstframe"), QString::number(port) });
        // Each join may take up to 30 s; a viewer that prints no "FIRSTFRAME" line is reported and
        // not counted.
        viewer.waitForFinished(30000);
        const QString text = QString::fromUtf8(viewer.readAllStandardOutput()).trimmed();
        if (text.startsWith(QLatin1String("FIRSTFRAME ")))
            times.push_back(text.mid(11).toDouble());
        else
            std::fprintf(stderr, "stream_bench: a joining viewer got no picture\n");
        stopProcess(viewer);
    }
    stopProcess(sender);
    return times;
}

BenchRunner::Figures BenchRunner::medianOf(const std::vector<Figures>& repeats)
{
    Figures f;
    if (repeats.empty())
        return f;
    // Takes the median of one field across the repeats through a pointer to member, so each
    // figure's median is picked separately and may come from a different repeat.
    const auto pick = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& r : repeats)
            values.push_back(r.*field);
        return median(values);
    };
    // The result counts as ok as soon as one repeat succeeded.
    f.ok = true;
    f.fps = pick(&Figures::fps);
    f.fpsAverage = pick(&Figures::fpsAverage);
    f.median = pick(&Figures::median);
    f.p95 = pick(&Figures::p95);
    f.receiverCpu = pick(&Figures::receiverCpu);
    f.senderCpu = pick(&Figures::senderCpu);
    f.kbps = pick(&Figures::kbps);
    f.stampsRead = pick(&Figures::stampsRead);
    // Inactive events are summed over all repeats rather than taken as a median.
    for (const Figures& r : repeats)
        f.inactive += r.inactive;
    return f;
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
    // The sender's output is discarded; only the receiver's lines are read.
    sender.setStandardOutputFile(QProcess::nullDevice());
    sender.start(senderProgram, senderArgs);
    if (!sender.waitForStarted(5000)) {
        std::fprintf(stderr, "stream_bench: %s did not start\n", qPrintable(senderProgram));
        return f;
    }
    // Gives the sender time to start listening before the receiver connects.
    QThread::msleep(1500);

    QProcess receiver;
    receiver.setProcessEnvironment(env);
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args { receiverRole, QString::number(port), QString::number(m_warmup),
        QString::number(m_seconds) };
    // Only our receiver role takes a viewer count; the reference receiver gets port, warm-up and
    // seconds alone.
    if (receiverRole == QLatin1String("receiver"))
        args << QString::number(viewers);
    receiver.start(QCoreApplication::applicationFilePath(), args);
    double senderCpuStart = 0;
    QElapsedTimer window;
    QString result;
    // Allows 30 s beyond warm-up plus measuring, e.g. 3 + 10 s gives 43000 ms.
    const int limitMs = int((m_warmup + m_seconds) * 1000) + 30000;
    QElapsedTimer timer;
    timer.start();
    while (result.isEmpty() && timer.elapsed() < limitMs && receiver.state() != QProcess::NotRunning) {
        // Waiting at most 500 ms at a time lets the loop recheck the time limit and whether the
        // receiver has exited.
        if (!receiver.canReadLine() && !receiver.waitForReadyRead(500))
            continue;
        while (receiver.canReadLine()) {
            const QString text = QString::fromUtf8(receiver.readLine()).trimmed();
            if (text == QLatin1String("MEASURING")) {
                // "MEASURING" marks the end of warm-up: the sender's CPU so far becomes the
                // baseline and the window timer starts.
                senderCpuStart = processCpu(sender.processId());
                window.start();
            } else if (text.startsWith(QLatin1String("RESULT ")))
                result = text;
        }
    }
    // Read before stopping the sender, while its /proc entry still exists.
    const double senderCpuEnd = processCpu(sender.processId());
    // Falls back to the configured seconds when "MEASURING" never arrived.
    const double windowSeconds = window.isValid() ? double(window.elapsed()) / 1000.0 : m_seconds;
    stopProcess(receiver);
    stopProcess(sender);
    if (result.isEmpty()) {
        std::fprintf(stderr, "stream_bench: %s gave no result\n", qPrintable(receiverRole));
        return f;
    }
    double stamped = 0;
    double unreadable = 0;
    // mid(7) drops "RESULT ", leaving space-separated key=value pairs; unknown keys are ignored.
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
    // CPU seconds over the window as a percentage, e.g. 1.5 s used in a 10 s window gives 15.
    f.senderCpu = (senderCpuEnd - senderCpuStart) / windowSeconds * 100.0;
    // The share of stamps that were readable, e.g. 140 stamped and 10 unreadable gives 93.33; 0
    // when neither was reported.
    f.stampsRead = stamped + unreadable > 0 ? stamped * 100.0 / (stamped + unreadable) : 0;
    f.ok = true;
    return f;
}

void BenchRunner::print(const QString& prefix, const Figures& f)
{
    // Prints seven figures per pass; fpsAverage and inactive are printed only for the five-viewer
    // pass, in run().
    line(prefix + QStringLiteral("_fps"), f.fps, "fps");
    line(prefix + QStringLiteral("_latency_median"), f.median, "ms");
    line(prefix + QStringLiteral("_latency_p95"), f.p95, "ms");
    line(prefix + QStringLiteral("_sender_cpu"), f.senderCpu, "%");
    line(prefix + QStringLiteral("_receiver_cpu"), f.receiverCpu, "%");
    line(prefix + QStringLiteral("_bitrate"), f.kbps, "kbit/s");
    line(prefix + QStringLiteral("_stamps_read"), f.stampsRead, "%");
}
