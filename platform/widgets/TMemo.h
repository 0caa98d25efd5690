#pragma once
// TMemo: the programs' read-only log control, a list of lines: Add, Delete, Count, Lines
// and BeginUpdate/EndUpdate. Each Add is exactly one line (line breaks inside it become
// blanks, a very long one is cut, see Clip), so a log holds its lines in the order and
// number they were written. An empty memo has no lines; a memo may also hold one empty
// line (setLines({""})), so that the first line added stands on the second line. With
// MaxLines set, the oldest lines go beyond that many: a log that runs for days.
//
// The list of lines is kept apart from the shown text: a busy log gains lines far faster
// than anyone reads them, so changes reach the shown text (and its layout and painting)
// together, at most every RefreshInterval milliseconds, and only while the memo can be
// seen (not on a hidden tab, not in a minimised window).
#include "text/LogLine.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    static constexpr int RefreshInterval = 100;
    // A line longer than this is cut there, ending in "...": a log shows what happened, and
    // a 60 MB statement from a client must not stay in memory as a log line.
    static constexpr int MaxLineLength = logline::MaxLength;
    // line as the log keeps it: at most MaxLineLength characters and the ellipsis. Cut a
    // client's text with it before joining it into a line, so no full copy is made.
    static QString Clip(const QString& line);

    // Most lines the memo keeps (0: no limit): beyond it, the oldest lines go.
    int MaxLines = 0;

    int Count() const { return int(m_lines.size()); }
    QString Strings(int index) const { return m_lines.value(index); }
    const QStringList& Lines() const { return m_lines; }
    void setLines(const QStringList& lines);
    void Add(const QString& line);
    // Deletes the line at index (nothing for an index out of range).
    void Delete(int index);
    void Clear();
    // Changes between them reach the shown text at the last EndUpdate at the earliest.
    void BeginUpdate();
    void EndUpdate();
    // Brings the shown text up to date now.
    void Refresh();
    // The same, when the memo can be seen now; otherwise the changes wait.
    void RefreshIfShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    bool pending() const { return m_rewrite || m_added > 0 || m_deletedFront > 0; }

    QStringList m_lines;
    // What the shown text lacks: lines deleted at its front, lines added at its end. Any
    // other change rewrites the whole text.
    int m_shownCount = 0;
    int m_deletedFront = 0;
    int m_added = 0;
    bool m_rewrite = false;
    int m_updateDepth = 0;
    QTimer m_refresh;
};
