#pragma once
// Help requests: a help file and a context number open the matching topic with the
// desktop's viewer. A help file "<folder>/Rodava.chm" (or .hlp) is the folder
// "<folder>/help/Rodava/" of small HTML files: index.html (the contents), search.html
// (the keyword index, where present), one file per topic, and context.map, whose lines
// "context=topic.html" map the context numbers. Context 0 and contexts the map does not
// list open the contents. A missing help folder gives a message box.
#include <QString>
#include <QUrl>
#include <functional>

class HelpSystem {
public:
    // The application's help file, used by showContext and by F1.
    static void setHelpFile(const QString& file);
    static QString helpFile();

    static bool showContext(int context);
    static bool showFile(const QString& file, int context);
    static bool showSearch(const QString& file);

    // The topic file for a context of a help file; empty when the help folder is missing.
    static QString topicPath(const QString& file, int context);
    static QString helpFolder(const QString& file);

    // Routes F1 to the help: the context of the focused widget or of the nearest parent
    // that has a "HelpContext" property above 0.
    static void installF1Handler();

    // Replaces the desktop's viewer (nullptr restores it); returns whether it opened.
    using ViewerHook = std::function<bool(const QUrl&)>;
    static void setViewerHook(ViewerHook hook);

private:
    static bool open(const QString& file, const QString& path);
};
