#pragma once
// Runs the whole benchmark: starts Xvfb (1280x800) and the stamper on it, then measures
//   stream_*   our desktop component serving the screen at FrameRate 15 on loopback, one
//              player component receiving it;
//   ref_*      a plain gst-launch-1.0 sender of the same kind and a plain GStreamer player;
//   viewers5_* our sender with five player components;
// and prints "name: value unit" lines, and "name_ratio: value" for ours against the
// reference. Sender and receivers are processes of their own, so each one's CPU is its own.
// STREAM_BENCH_SECONDS sets the measuring time of each run (default 20).
#include <QString>
#include <QStringList>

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

    Figures measure(const QString& senderProgram, const QStringList& senderArgs, const QString& receiverRole,
        int viewers, quint16 port);
    void print(const QString& prefix, const Figures& f);

    QString m_display;
    double m_seconds = 20;
    double m_warmup = 3;
};
