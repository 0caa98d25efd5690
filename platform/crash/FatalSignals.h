#pragma once
// Fatal signals (SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL): the handler writes a crash
// report with async-signal-safe calls only, then lets the signal end the process as it
// would have.
#include <QString>

namespace crash {

// Prepares everything the handler needs (folder, names, time offset) and installs it.
void installFatalSignalHandlers(const QString& folder, const QString& program, const QString& version);

} // namespace crash
