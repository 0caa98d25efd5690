#pragma once
#include <QMap>
// Small helpers the tests share: waiting on a condition, a free port, whole-file reads
// and writes.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <functional>

namespace testsupport {

// Every file under a folder with a hash of its content: equal maps mean nothing there was
// created, removed or changed.
QMap<QString, QByteArray> fileHashes(const QString& folder);

// Runs the event loop until condition holds or timeoutMs passes; true when it held.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000);

// A TCP port that nothing listens on right now (the kernel's choice).
quint16 freePort(const QHostAddress& on = QHostAddress::LocalHost);

// Writes bytes as the whole file, making its folder first; false when it cannot.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& bytes = QByteArray());

// The whole file, or "<missing>" when it cannot be read: a missing file never compares
// equal to an expected content, not even an empty one.
QByteArray readFile(const QString& path);
// The same as UTF-8 text.
QString readText(const QString& path);

inline constexpr char missingFile[] = "<missing>";

} // namespace testsupport
