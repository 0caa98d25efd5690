#pragma once
// Opening things with the desktop: URLs and mail links with the default handler,
// documents with the application registered for their type, programs by name, and
// "notepad" as the user's text editor. Every open goes through one step that tests
// can replace with a hook, so they see what would be opened without opening anything.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace shell {

struct OpenRequest {
    enum Kind { Url, Program };
    Kind kind = Url;
    QUrl url; // Url: what QDesktopServices::openUrl would open
    QString program; // Program: the executable QProcess::startDetached would start
    QStringList arguments;
};

// The hook returns whether the request was carried out; nullptr restores the desktop.
using OpenHook = std::function<bool(const OpenRequest&)>;
void setOpenHook(OpenHook hook);

// Carries out one request: through the hook when one is installed, otherwise with
// QDesktopServices::openUrl or QProcess::startDetached.
bool execute(const OpenRequest& request);

// Opens a URL text ("https://...", "mailto:..."); a text without a scheme is taken as
// a web address or a local file. False when the text is no URL or nothing opened it.
bool openUrl(const QString& url);

// Opens file with its default action: a URL or "mailto:" link, a document or folder,
// a program (by path or by name on PATH, ".exe" dropped), or "notepad" (the user's
// text editor). params are the program's parameter text; a document ignores them.
bool shellExecute(const QString& file, const QString& params = QString());

// The user's text editor: $VISUAL, then $EDITOR, then a desktop editor found on PATH;
// the empty list when there is none.
QStringList textEditorCommand();

} // namespace shell
