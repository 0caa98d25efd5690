#include "TMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {
// Each line of the log is one block: line breaks inside a line would shift later lines.
QString oneLine(const QString& line)
{
    QString text = TMemo::Clip(line);
    if (text.contains(u'\r')) // most lines have no CR: no search for "\r\n" then
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    return text;
}
} // namespace

QString TMemo::Clip(const QString& line)
{
    return logline::clip(line);
}

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(RefreshInterval);
    connect(&m_refresh, &QTimer::timeout, this, &TMemo::RefreshIfShown);
}

void TMemo::setLines(const QStringList& lines)
{
    m_lines.clear();
    for (const QString& line : lines)
        m_lines.append(oneLine(line));
    m_rewrite = true;
    Refresh();
}

void TMemo::Add(const QString& line)
{
    m_lines.append(oneLine(line));
    ++m_added;
    if (MaxLines > 0 && m_lines.size() > MaxLines) {
        BeginUpdate();
        while (m_lines.size() > MaxLines)
            Delete(0);
        EndUpdate();
    }
    scheduleRefresh();
}

void TMemo::Delete(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    if (index == 0 && !m_rewrite) {
        // The first line is a shown one while any shown line is left, else an added one.
        const bool shown = m_lines.size() > m_added;
        m_lines.removeFirst();
        if (shown)
            ++m_deletedFront;
        else
            --m_added;
    } else {
        m_lines.removeAt(index);
        m_rewrite = true;
    }
    scheduleRefresh();
}

void TMemo::Clear()
{
    m_lines.clear();
    m_rewrite = true;
    Refresh();
}

void TMemo::BeginUpdate()
{
    ++m_updateDepth;
}

void TMemo::EndUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        scheduleRefresh();
}

void TMemo::scheduleRefresh()
{
    if (m_updateDepth == 0 && !m_refresh.isActive())
        m_refresh.start();
}

void TMemo::RefreshIfShown()
{
    if (isVisible() && !(window()->windowState() & Qt::WindowMinimized))
        Refresh();
}

void TMemo::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    if (pending())
        RefreshIfShown();
}

void TMemo::Refresh()
{
    m_refresh.stop();
    QScrollBar* bar = verticalScrollBar();
    const bool followEnd = bar->value() >= bar->maximum();
    // Many changes (a busy log trimmed to its last lines): laying out the lines that stay
    // costs less than inserting and deleting every change.
    if (m_rewrite || m_shownCount - m_deletedFront <= 0 || m_added + m_deletedFront > m_lines.size()) {
        setPlainText(m_lines.join(u'\n'));
    } else {
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        if (m_deletedFront > 0) {
            cursor.movePosition(QTextCursor::Start);
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, m_deletedFront);
            cursor.removeSelectedText();
        }
        if (m_added > 0) {
            const QStringList added = m_lines.mid(m_lines.size() - m_added);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral("\n") + added.join(u'\n'));
        }
        cursor.endEditBlock();
    }
    m_shownCount = int(m_lines.size());
    m_deletedFront = 0;
    m_added = 0;
    m_rewrite = false;
    if (followEnd)
        bar->setValue(bar->maximum());
}
