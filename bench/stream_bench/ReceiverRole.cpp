// Our receiver: COUNT player components on one sender, as viewer windows hold them. Each
// frame that reaches a component on the GUI thread is read for its time stamp.
#include "Roles.h"
#include "Stamp.h"

#include "video/TVideoGrabber.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int runReceiver(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 6)
        return 2;
    const quint16 port = quint16(QString::fromLatin1(argv[2]).toUInt());
    const int warmupMs = int(QString::fromLatin1(argv[3]).toDouble() * 1000);
    const double seconds = QString::fromLatin1(argv[4]).toDouble();
    const int count = QString::fromLatin1(argv[5]).toInt();

    bool measuring = false;
    QVector<double> latencies;
    std::vector<int> frames(size_t(count), 0);
    int stamped = 0;
    int unreadable = 0;
    int inactive = 0;
    qint64 bytes = 0;
    std::vector<std::unique_ptr<TVideoGrabber>> players;
    for (int i = 0; i < count; ++i) {
        auto player = std::make_unique<TVideoGrabber>();
        TVideoGrabber* p = player.get();
        p->resize(361, 289);
        p->setVideoSource(vs_VideoFileOrURL);
        p->setVideoSource_FileOrURL(QStringLiteral("mms://127.0.0.1:%1").arg(port));
        QObject::connect(p, &TVideoGrabber::OnFrameProgress, [&, p, i](quint32, qint64, qint32) {
            if (!measuring)
                return;
            ++frames[size_t(i)];
            quint32 value = 0;
            if (stamp::read(p->CurrentFrame(), &value) && stamp::age(value) >= 0) {
                latencies.append(double(stamp::age(value)));
                ++stamped;
            } else {
                ++unreadable;
            }
        });
        QObject::connect(p, &TVideoGrabber::OnInactive, [&inactive, p] {
            ++inactive;
            p->StartPreview();
        });
        QObject::connect(p, &TVideoGrabber::OnLog, [](int, const QString& severity, const QString& message) {
            std::fprintf(stderr, "receiver: [%s] %s\n", qPrintable(severity), qPrintable(message));
        });
        p->show();
        p->StartPreview();
        players.push_back(std::move(player));
    }

    // The stream's bit rate, as one more viewer sees it on the wire.
    QTcpSocket counter;
    QObject::connect(&counter, &QTcpSocket::readyRead, [&] {
        const qint64 n = counter.readAll().size();
        if (measuring)
            bytes += n;
    });
    counter.connectToHost(QHostAddress::LocalHost, port);

    double cpuStart = 0;
    QElapsedTimer window;
    QTimer::singleShot(warmupMs, Qt::PreciseTimer, [&] {
        measuring = true;
        cpuStart = processCpuSeconds();
        window.start();
        std::printf("MEASURING\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(warmupMs + int(seconds * 1000), Qt::PreciseTimer, [&] {
        measuring = false;
        const double measured = double(window.elapsed()) / 1000.0;
        const double cpu = (processCpuSeconds() - cpuStart) / measured * 100.0;
        int minFrames = frames.empty() ? 0 : frames[0];
        int total = 0;
        for (int f : frames) {
            minFrames = std::min(minFrames, f);
            total += f;
        }
        std::printf(
            "RESULT fps=%.2f fpsavg=%.2f median=%.1f p95=%.1f cpu=%.1f kbps=%.1f stamped=%d unreadable=%d "
            "inactive=%d\n",
            minFrames / measured, total / measured / std::max(1, count), stamp::percentile(latencies, 0.5),
            stamp::percentile(latencies, 0.95), cpu, double(bytes) * 8.0 / 1000.0 / measured, stamped,
            unreadable, inactive);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
