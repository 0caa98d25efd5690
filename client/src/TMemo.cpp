/*
 * Keeps a plain text edit as a list of lines and counts them in m_lines, so an empty first line
 * still counts as a line.
 */
#include "TMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TMemo::AddLine(const QString& line)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Example: AddLine("") on an empty memo inserts no block and sets m_lines to 1. AddLine("a")
    // then sees m_lines > 0 and adds a block, so Lines gives "" and "a".
    if (m_lines > 0 || !document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    m_lines = document()->blockCount();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TMemo::Clear()
{
    clear();
    m_lines = 0;
}

QStringList TMemo::Lines() const
{
    QStringList lines;
    if (m_lines == 0 && document()->isEmpty())
        return lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines.append(block.text());
    return lines;
}
