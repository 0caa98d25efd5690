// A viewer joining: one player component of the stream, timed from the start command to
// its first picture on the GUI thread.
#include "Roles.h"

#include "video/TVideoGrabber.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int runFirstFrame(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    TVideoGrabber player;
    player.resize(361, 289);
    player.setVideoSource(vs_VideoFileOrURL);
    player.setVideoSource_FileOrURL(QStringLiteral("mms://127.0.0.1:%1").arg(argv[2]));
    QElapsedTimer clock;
    QObject::connect(&player, &TVideoGrabber::OnFrameProgress, [&](quint32, qint64, qint32) {
        std::printf("FIRSTFRAME %.1f\n", double(clock.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
        app.quit();
    });
    QObject::connect(&player, &TVideoGrabber::OnInactive, [&] {
        std::fprintf(stderr, "firstframe: the player went inactive\n");
        app.exit(1);
    });
    QTimer::singleShot(20000, &app, [&] { app.exit(1); });
    player.show();
    clock.start();
    player.StartPreview();
    return app.exec();
}
