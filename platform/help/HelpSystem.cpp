/*
 * Maps a help file and context number to an HTML page in the help folder beside it, and opens that
 * page. All settings live in one function-static State shared by the static HelpSystem methods.
 * The show methods resolve a path with topicPath, which reads context.map, then pass it to open,
 * which shows a message box on either failure. An application-wide event filter turns F1 into
 * showContext.
 */
#include "help/HelpSystem.h"

#include "ui/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QWidget>

#include "help/HelpLogging.h"

namespace {
struct State {
    QString file;
    HelpSystem::ViewerHook hook;
};

State& state()
{
    static State s;
    return s;
}

// Installed on qApp, so it sees each key event at every receiver; F1 without modifiers is handled
// at the focus widget and consumed by returning true.
class F1Filter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        QWidget* w = qobject_cast<QWidget*>(watched);
        // A receiver other than the focus widget is handled only when no widget has focus; the
        // search then starts from that receiver.
        if (!w || w != QApplication::focusWidget()) {
            if (w && QApplication::focusWidget())
                return false; // the focus widget gets its own key event
        }
        // Walks up to the nearest widget with a positive HelpContext; a widget without the
        // property reads as 0.
        for (; w; w = w->parentWidget()) {
            const int context = w->property("HelpContext").toInt();
            if (context > 0) {
                HelpSystem::showContext(context);
                return true;
            }
        }
        return false;
    }
};

// The first line whose number before '=' equals the context wins; blank and '#' lines are skipped,
// and context 0 never opens the map.
QString mappedTopic(const QString& folder, int context)
{
    QFile map(folder + QStringLiteral("context.map"));
    if (context == 0 || !map.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    while (!map.atEnd()) {
        const QString line = QString::fromUtf8(map.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        bool ok = false;
        if (eq > 0 && line.left(eq).trimmed().toInt(&ok) == context && ok)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}
} // namespace

void HelpSystem::setHelpFile(const QString& file)
{
    state().file = file;
}

QString HelpSystem::helpFile()
{
    return state().file;
}

void HelpSystem::setViewerHook(ViewerHook hook)
{
    state().hook = std::move(hook);
}

QString HelpSystem::helpFolder(const QString& file)
{
    const QFileInfo info(file);
    // For dir/Rodava.chm this gives dir/help/Rodava/ with a trailing slash, which callers append
    // page names to.
    return QDir::cleanPath(info.absolutePath() + QStringLiteral("/help/") + info.completeBaseName())
        + QLatin1Char('/');
}

QString HelpSystem::topicPath(const QString& file, int context)
{
    const QString folder = helpFolder(file);
    // index.html marks the help folder as present; without it, the empty path makes open report a
    // missing help file.
    if (!QFileInfo::exists(folder + QStringLiteral("index.html")))
        return QString();
    const QString topic = mappedTopic(folder, context);
    if (!topic.isEmpty() && QFileInfo::exists(folder + topic))
        return folder + topic;
    if (context != 0)
        qCInfo(lcHelp) << "no topic for help context" << context << "in" << file;
    return folder + QStringLiteral("index.html");
}

bool HelpSystem::showContext(int context)
{
    return showFile(helpFile(), context);
}

bool HelpSystem::showFile(const QString& file, int context)
{
    return open(file, topicPath(file, context));
}

bool HelpSystem::showSearch(const QString& file)
{
    // Context 0 yields index.html and so confirms the folder exists; search.html replaces it only
    // where that file is present.
    QString path = topicPath(file, 0);
    if (!path.isEmpty() && QFileInfo::exists(helpFolder(file) + QStringLiteral("search.html")))
        path = helpFolder(file) + QStringLiteral("search.html");
    return open(file, path);
}

bool HelpSystem::open(const QString& file, const QString& path)
{
    if (path.isEmpty()) {
        const QString name = file.isEmpty() ? QStringLiteral("(none)") : QFileInfo(file).fileName();
        ui::messageBox(QStringLiteral("The help file %1 cannot be found.\nIts pages belong in %2.")
                           .arg(name, QDir::toNativeSeparators(helpFolder(file))),
            QStringLiteral("Help"), ui::Icon::Error, ui::btOK);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // An installed hook decides instead of the desktop; either way, false brings the second
    // message box.
    const bool opened = state().hook ? state().hook(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ui::messageBox(QStringLiteral("No program could be started to show the help page %1.")
                           .arg(QDir::toNativeSeparators(path)),
            QStringLiteral("Help"), ui::Icon::Error, ui::btOK);
    return opened;
}

void HelpSystem::installF1Handler()
{
    // At most one filter is installed; with no QApplication nothing happens, and qApp owns the
    // filter.
    static F1Filter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new F1Filter(qApp);
    qApp->installEventFilter(filter);
}
