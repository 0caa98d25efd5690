#include "TMemo.h"

#include <QTextBlock>
#include <QTextCursor>

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

QString TMemo::Strings(int index) const
{
    if (index < 0 || index >= m_count)
        return QString();
    return document()->findBlockByNumber(index).text();
}

QStringList TMemo::Lines() const
{
    QStringList lines;
    for (int i = 0; i < m_count; ++i)
        lines.append(Strings(i));
    return lines;
}

void TMemo::setLines(const QStringList& lines)
{
    setPlainText(lines.join(u'\n'));
    m_count = int(lines.size());
}

void TMemo::Add(const QString& line)
{
    // Multi-line text would shift every later index: each line of the log is one block.
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (m_count > 0)
        cursor.insertBlock();
    cursor.insertText(text);
    ++m_count;
    if (m_updateDepth == 0) {
        // Follow the newest line, as a memo that has lines added does.
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
    }
}

void TMemo::Delete(int index)
{
    if (index < 0 || index >= m_count)
        return;
    QTextBlock block = document()->findBlockByNumber(index);
    QTextCursor cursor(block);
    if (m_count == 1) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
    } else if (block.next().isValid()) {
        // The block and the separator after it.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        // The last block: the separator before it and the block.
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    --m_count;
}

void TMemo::Clear()
{
    clear();
    m_count = 0;
}

void TMemo::BeginUpdate()
{
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TMemo::EndUpdate()
{
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        setUpdatesEnabled(true);
}
