/*
 * Maps a Windows-style shell open onto the Linux desktop: shellExecute sorts the target into
 * Notepad calls, URLs, existing files and programs on PATH, and each route builds an OpenRequest
 * for execute. execute hands that request to the process-wide hook when one is set, and otherwise
 * opens the URL through QDesktopServices or starts a detached process.
 */
#include "shell/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include "shell/ShellLogging.h"

namespace shell {

namespace {
OpenHook& hook()
{
    // One hook for the whole process, created on first use and shared by setOpenHook and execute.
    static OpenHook h;
    return h;
}

bool isNotepad(const QString& file)
{
    return file.compare(QLatin1String("notepad"), Qt::CaseInsensitive) == 0
        || file.compare(QLatin1String("notepad.exe"), Qt::CaseInsensitive) == 0;
}

// A URL scheme of two letters or more ("mailto:", "https:"); a one-letter one would be
// a Windows drive.
bool hasScheme(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    // For "C:/data.txt" the parsed scheme is "c", one letter, so the text is treated as a path.
    return url.isValid() && url.scheme().size() > 1 && text.startsWith(url.scheme() + QLatin1Char(':'));
}

// Splits the parameter text. A text that names an existing file is one argument, so
// that a path with blanks reaches the program whole (as Notepad takes its command line).
QStringList splitParams(const QString& params)
{
    const QString trimmed = params.trimmed();
    if (trimmed.isEmpty())
        return {};
    // "my notes.txt", if it exists, stays one argument; "-n my notes.txt" does not exist and is
    // split on blanks, with quotes honored.
    if (QFileInfo::exists(trimmed))
        return { trimmed };
    return QProcess::splitCommand(trimmed);
}

bool startProgram(const QString& program, const QStringList& arguments)
{
    OpenRequest r;
    r.kind = OpenRequest::Program;
    r.program = program;
    r.arguments = arguments;
    return execute(r);
}

bool openLocalFile(const QString& path)
{
    OpenRequest r;
    r.url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return execute(r);
}
} // namespace

void setOpenHook(OpenHook h)
{
    hook() = std::move(h);
}

bool execute(const OpenRequest& request)
{
    // A set hook alone decides the result; nothing is opened or started then.
    if (hook())
        return hook()(request);
    if (request.kind == OpenRequest::Url) {
        qCDebug(lcShell) << "opening" << request.url;
        return QDesktopServices::openUrl(request.url);
    }
    qCDebug(lcShell) << "starting" << request.program << request.arguments;
    // The child is not waited for; false means it could not be started.
    return QProcess::startDetached(request.program, request.arguments);
}

bool openUrl(const QString& url)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return false;
    OpenRequest r;
    // Text without a scheme, such as "example.org" or "/tmp/a.txt", goes through fromUserInput,
    // which turns it into a web or file URL.
    r.url = hasScheme(text) ? QUrl(text, QUrl::TolerantMode) : QUrl::fromUserInput(text);
    if (!r.url.isValid() || r.url.isEmpty()) {
        qCWarning(lcShell) << "not a URL:" << url;
        return false;
    }
    return execute(r);
}

QStringList textEditorCommand()
{
    // VISUAL wins over EDITOR; a value that splits to nothing is skipped.
    for (const char* var : { "VISUAL", "EDITOR" }) {
        const QString value = qEnvironmentVariable(var).trimmed();
        if (!value.isEmpty()) {
            const QStringList command = QProcess::splitCommand(value);
            if (!command.isEmpty())
                return command;
        }
    }
    static const char* const editors[] = { "gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "xed",
        "pluma", "featherpad", "leafpad", "geany" };
    for (const char* name : editors) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty())
            return { path };
    }
    return {};
}

bool shellExecute(const QString& file, const QString& params)
{
    const QString target = file.trimmed();
    if (target.isEmpty())
        return false;

    if (isNotepad(target)) {
        const QStringList arguments = splitParams(params);
        QStringList command = textEditorCommand();
        if (command.isEmpty()) {
            // No editor of its own: the desktop's handler for text opens an existing file.
            if (arguments.size() == 1 && QFileInfo(arguments.first()).isFile())
                return openLocalFile(arguments.first());
            qCWarning(lcShell) << "no text editor found";
            return false;
        }
        const QString program = command.takeFirst();
        // The editor's own arguments come first, e.g. EDITOR="kate -n" with params "a.txt" runs
        // kate with -n and a.txt.
        return startProgram(program, command + arguments);
    }

    if (hasScheme(target))
        return openUrl(target);

    const QFileInfo info(target);
    if (info.exists()) {
        // An existing executable file runs with the parameters; a directory or document goes to
        // the desktop's handler, and the parameters are dropped.
        if (info.isFile() && info.isExecutable())
            return startProgram(info.absoluteFilePath(), splitParams(params));
        return openLocalFile(target);
    }

    QString name = target;
    // "calc.exe" is looked up on PATH as "calc", whatever the case of ".exe".
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        qCWarning(lcShell) << "nothing to open for" << file;
        return false;
    }
    return startProgram(program, splitParams(params));
}

} // namespace shell
