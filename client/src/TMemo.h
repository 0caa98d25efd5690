#pragma once
// TMemo: a multi-line text box that is a list of lines. Adding a line appends exactly one
// line, an empty one included (a plain text edit would swallow an empty first line), so
// the log panels hold the lines in the order and number they were written.
#include <QPlainTextEdit>
#include <QStringList>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // Appends one line at the end and keeps the end in view.
    void AddLine(const QString& line);
    // Removes every line.
    void Clear();
    // The lines, in order; empty when nothing was added since the last Clear.
    QStringList Lines() const;
    int LineCount() const { return m_lines; }

private:
    int m_lines = 0;
};
