// Our sender: the desktop component as the screen capture window holds it, serving the
// whole screen at FrameRate 15 on loopback, at the captured width or at WIDTH.
#include "Roles.h"

#include "video/TVideoGrabber.h"

#include <QApplication>
#include <QTextStream>

int runSender(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    TVideoGrabber grabber;
    grabber.setObjectName("vgDesktop");
    grabber.resize(356, 292);
    grabber.setVideoSource(vs_ScreenRecording);
    grabber.setFrameRate(15);
    grabber.setNetworkStreaming(ns_ASFDirectNetworkStreaming);
    grabber.setASFNetworkPort(QString::fromLatin1(argv[2]).toInt());
    if (argc > 3)
        grabber.setASFVideoWidth(QString::fromLatin1(argv[3]).toInt());
    QObject::connect(
        &grabber, &TVideoGrabber::OnLog, [](int, const QString& severity, const QString& message) {
            QTextStream(stderr) << "sender: [" << severity << "] " << message << Qt::endl;
        });
    grabber.show();
    grabber.StartPreview();
    return app.exec();
}
