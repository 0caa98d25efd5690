/*
 * Captures up to 64 return addresses with backtrace, then formats one numbered line per frame from
 * backtrace_symbols, demangling C++ names where it can.
 */
#include "crash/StackTrace.h"

#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>

namespace crash {

namespace {
// "binary(mangled+0x12) [0x...]" with the mangled name made readable.
QString demangleLine(const char* line)
{
    QString text = QString::fromLocal8Bit(line);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype plus = text.indexOf(QLatin1Char('+'), open);
    // A line with no parenthesis, no plus after it, or an empty name between the two stays as
    // printed.
    if (open < 0 || plus < 0 || plus == open + 1)
        return text;
    const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    // A failed demangle (status not 0, as for a C name) leaves the name unchanged; free accepts
    // the null result.
    if (status == 0 && name)
        text.replace(open + 1, plus - open - 1, QString::fromLocal8Bit(name));
    std::free(name);
    return text;
}
} // namespace

QString stackTrace(int skipFrames)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    QString out;
    // Numbering starts again at 0 after the skipped frames: with skipFrames 1, frame 1 prints as
    // "# 0", which leaves out stackTrace itself.
    for (int i = skipFrames; i < count; ++i) {
        out += QStringLiteral("  #%1 ").arg(i - skipFrames, 2);
        // When backtrace_symbols fails, each frame shows only its raw hexadecimal address.
        out += symbols ? demangleLine(symbols[i]) : QStringLiteral("0x%1").arg(quintptr(frames[i]), 0, 16);
        out += QLatin1Char('\n');
    }
    std::free(symbols);
    return out;
}

} // namespace crash
