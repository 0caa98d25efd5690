#pragma once
// A wait cursor for the duration of a scope (restored on every path): the SQL-wait cursor
// unless another shape is given. Without a widget application there is no cursor to set.
#include <QApplication>

class SqlWaitCursor {
public:
    explicit SqlWaitCursor(Qt::CursorShape shape = Qt::BusyCursor)
        : m_set(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_set)
            QApplication::setOverrideCursor(shape);
    }
    ~SqlWaitCursor()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }
    SqlWaitCursor(const SqlWaitCursor&) = delete;
    SqlWaitCursor& operator=(const SqlWaitCursor&) = delete;

private:
    bool m_set;
};
