/*
 * Installs handlers for five fatal signals that write a crash report using only preallocated
 * memory and direct system calls. The install step copies the folder, program name, version and
 * UTC offset into fixed globals, warms up backtrace and sets an alternate stack. The handler
 * builds the file name and the report head in fixed Buffers, writes the head and the raw backtrace
 * to a new file, and prints a note to stderr. It then raises the signal again so the default
 * action ends the process.
 */
#include "crash/FatalSignals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace crash {

namespace {
// Everything the handler uses is prepared beforehand: it may not allocate or lock.
char g_folder[1024];
// Filled by copy, which truncates to fit and always terminates the string.
char g_program[128];
char g_version[64];
long g_utcOffset = 0; // local time minus UTC, in seconds, when installed
// Serves as the alternate stack that the handler runs on.
char g_altStack[64 * 1024];

// A fixed buffer that texts and numbers are appended to.
struct Buffer {
    char data[2048];
    size_t used = 0;
    void add(const char* s)
    {
        // Text beyond 2047 characters is dropped, and the buffer is always left NUL-terminated.
        while (*s && used + 1 < sizeof data)
            data[used++] = *s++;
        data[used] = '\0';
    }
    void addNumber(long value, int width = 0)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long v = negative ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
        // Digits are collected least significant first and then emitted in reverse. With width 2,
        // the value 7 becomes "07".
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 23);
        while (n < width && n < 23)
            digits[n++] = '0';
        if (negative)
            add("-");
        while (n > 0) {
            const char c[2] = { digits[--n], '\0' };
            add(c);
        }
    }
};

void writeAll(int fd, const char* s, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        // An error or a zero-byte write ends the loop silently; the handler has no other way to
        // report it.
        if (w <= 0)
            return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    }
    return "signal";
}

const char* signalText(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "Access violation (segmentation fault)";
    case SIGABRT:
        return "Program aborted";
    case SIGFPE:
        return "Arithmetic error (floating point exception)";
    case SIGBUS:
        return "Bus error";
    case SIGILL:
        return "Illegal instruction";
    }
    return "Fatal signal";
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil(long days, long& y, long& m, long& d)
{
    // Months are counted from March internally (mp 0 is March), so January and February add one to
    // the year. For example, days 0 gives y 1970, m 1, d 1.
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

void onSignal(int sig, siginfo_t*, void*)
{
    // The offset captured at install time is used, so the time shown follows the offset in force
    // then.
    const long now = static_cast<long>(::time(nullptr)) + g_utcOffset;
    long days = now / 86400, secs = now % 86400;
    // Division truncates toward zero, so a negative time needs correcting. For now = -1, days
    // becomes -1 and secs 86399, which is 23:59:59 on the previous day.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long y, mo, d;
    civil(days, y, mo, d);
    const long h = secs / 3600, mi = secs / 60 % 60, s = secs % 60;

    Buffer path;
    path.add(g_folder);
    path.add("crash-");
    path.add(g_program);
    path.add("-");
    path.addNumber(y, 4);
    path.addNumber(mo, 2);
    path.addNumber(d, 2);
    path.add("-");
    path.addNumber(h, 2);
    path.addNumber(mi, 2);
    path.addNumber(s, 2);
    const size_t stem = path.used;
    int fd = -1;
    // O_EXCL keeps an existing report intact. After 19 taken names, fd stays -1 and only the
    // stderr note is written.
    for (int n = 1; n < 20 && fd < 0; ++n) {
        path.used = stem;
        if (n > 1) {
            path.add("-");
            path.addNumber(n);
        }
        path.add(".txt");
        fd = ::open(path.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }

    Buffer head;
    head.add("Program: ");
    head.add(g_program);
    head.add("\nVersion: ");
    head.add(g_version[0] ? g_version : "unknown");
    head.add("\nTime: ");
    head.addNumber(y, 4);
    head.add("-");
    head.addNumber(mo, 2);
    head.add("-");
    head.addNumber(d, 2);
    head.add(" ");
    head.addNumber(h, 2);
    head.add(":");
    head.addNumber(mi, 2);
    head.add(":");
    head.addNumber(s, 2);
    head.add("\nWhere: fatal signal\nException class: ");
    head.add(signalName(sig));
    head.add("\nMessage: ");
    head.add(signalText(sig));
    head.add(" (signal ");
    head.addNumber(sig);
    head.add(")\n\nStack trace:\n");

    void* frames[64];
    // backtrace fills a stack array. backtrace_symbols_fd writes straight to the descriptor, so no
    // memory is allocated.
    const int count = ::backtrace(frames, 64);
    if (fd >= 0) {
        writeAll(fd, head.data, head.used);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // The stderr note names the report path only when a file was opened.
    Buffer note;
    note.add(g_program);
    note.add(": ");
    note.add(signalText(sig));
    if (fd >= 0) {
        note.add("; report written to ");
        note.add(path.data);
    }
    note.add("\n");
    writeAll(STDERR_FILENO, note.data, note.used);

    // The handler was reset on entry (SA_RESETHAND): the signal now ends the process
    // with its default action once this handler returns.
    ::raise(sig);
}

void copy(char* to, size_t size, const QByteArray& from)
{
    // Copies at most size - 1 bytes and always terminates, so long names are cut rather than
    // overflowing.
    const size_t n = std::min(size - 1, static_cast<size_t>(from.size()));
    std::memcpy(to, from.constData(), n);
    to[n] = '\0';
}
} // namespace

void installFatalSignalHandlers(const QString& folder, const QString& program, const QString& version)
{
    // The handler cannot create folders, so the folder must exist beforehand.
    QDir().mkpath(folder);
    QString f = folder;
    // The handler appends the file name directly, so the folder must end in a slash.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    copy(g_folder, sizeof g_folder, QFile::encodeName(f));
    copy(g_program, sizeof g_program, QFile::encodeName(program));
    copy(g_version, sizeof g_version, version.toUtf8());
    g_utcOffset = QDateTime::currentDateTime().offsetFromUtc();

    // The first call of backtrace() loads the unwinder; do it now, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    // A stack of its own, so a stack overflow can still be reported.
    stack_t alt {};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof g_altStack;
    ::sigaltstack(&alt, nullptr);

    struct sigaction sa { };
    sa.sa_sigaction = onSignal;
    // SA_ONSTACK runs the handler on g_altStack, and SA_RESETHAND makes the re-raised signal take
    // its default action.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    // An empty mask blocks no other signals while the handler runs.
    sigemptyset(&sa.sa_mask);
    for (int sig : { SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL })
        ::sigaction(sig, &sa, nullptr);
}

} // namespace crash
