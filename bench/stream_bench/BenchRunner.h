#pragma once
// Runs the whole benchmark: starts Xvfb (1280x800) and the stamper on it, then measures
//   stream_*     our desktop component serving the screen at FrameRate 15 on loopback, one
//                player component receiving it;
//   ref_*        a plain gst-launch-1.0 sender of the same kind and a plain GStreamer player;
//   stream320_*  our sender at the width the client sends (320), one player component;
//   ref320_*     the plain sender scaling to 320 wide, the plain player;
//   viewers5_*   our sender with five player components;
// in passes that take turns (the order rotating from one repeat to the next, so that a
// change in the machine's load reaches all alike), each repeated (3 times by default), and
// prints "name: value unit" lines with the median over the repeats, and "name_ratio: value"
// for ours against the reference. Sender and receivers are processes of their own, so
// each one's CPU is its own.
//   stream_first_frame_*  a viewer joining a sender at 320 wide that has served nobody for
//                2 s: the time from its start command to its first picture (median and
//                highest of 10 joins).
// STREAM_BENCH_SECONDS sets the measuring time of each pass (default 10, after 3 s of
// warming up), STREAM_BENCH_REPEATS the repeats; the default run takes about 5 minutes.
#include <QString>
#include <QStringList>
#include <vector>

class BenchRunner {
public:
    int run();

private:
    struct Figures {
        bool ok = false;
        double fps = 0;
        double fpsAverage = 0;
        double median = 0;
        double p95 = 0;
        double receiverCpu = 0;
        double senderCpu = 0;
        double kbps = 0;
        double stampsRead = 0; // percent of frames whose stamp was readable
        int inactive = 0;
    };
    // One kind of pass: who sends (a function of the port) and who receives.
    struct Pass {
        QString prefix;
        QString senderProgram;
        QStringList (*senderArgs)(const QString& self, const QString& display, quint16 port);
        QString receiverRole;
        int viewers = 1;
        std::vector<Figures> repeats;
    };

    Figures measure(const QString& senderProgram, const QStringList& senderArgs, const QString& receiverRole,
        int viewers, quint16 port);
    // The times to the first picture of viewers joining an idle sender, in ms.
    std::vector<double> firstFrames(int joins);
    static Figures medianOf(const std::vector<Figures>& repeats);
    void print(const QString& prefix, const Figures& f);

    QString m_display;
    double m_seconds = 10;
    double m_warmup = 3;
    int m_repeats = 3;
};
