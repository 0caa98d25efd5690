#pragma once
// A read-only multi-line log control with a list of lines: Add, Delete, Count and
// BeginUpdate/EndUpdate. An empty memo has no lines; a memo may also hold one empty line
// (setLines({""})), so that the first line added stands on the second line.
#include <QPlainTextEdit>
#include <QStringList>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    int Count() const { return m_count; }
    QString Strings(int index) const;
    QStringList Lines() const;
    void setLines(const QStringList& lines);
    void Add(const QString& line);
    // Deletes the line at index (nothing for an index out of range).
    void Delete(int index);
    void Clear();
    // Repaints once, at the last EndUpdate, for changes made in between.
    void BeginUpdate();
    void EndUpdate();

private:
    int m_count = 0;
    int m_updateDepth = 0;
};
