#pragma once
// The call stack of the calling thread, one frame a line, with demangled names.
#include <QString>

namespace crash {

QString stackTrace(int skipFrames = 1);

} // namespace crash
