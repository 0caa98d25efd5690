// stream_bench: see BenchRunner.h for what it measures, Roles.h for its processes.
#include "BenchRunner.h"
#include "Roles.h"

#include <QApplication>
#include <cstring>

int main(int argc, char** argv)
{
    const char* role = argc > 1 ? argv[1] : "";
    if (std::strcmp(role, "stamper") == 0)
        return runStamper(argc, argv);
    if (std::strcmp(role, "sender") == 0)
        return runSender(argc, argv);
    if (std::strcmp(role, "receiver") == 0)
        return runReceiver(argc, argv);
    if (std::strcmp(role, "firstframe") == 0)
        return runFirstFrame(argc, argv);
    if (std::strcmp(role, "refreceiver") == 0)
        return runRefReceiver(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    return BenchRunner().run();
}
