/*
 * set stores only the latest source and text and marks them pending, then flushes at once unless
 * the interval is running. flush sends what is pending and restarts the single-shot timer, and
 * that timer's timeout calls flush again.
 */
#include "FrameTextPacer.h"

FrameTextPacer::FrameTextPacer(Show show, int intervalMs, QObject* parent)
    : QObject(parent)
    , m_show(std::move(show))
{
    m_interval.setSingleShot(true);
    m_interval.setInterval(intervalMs);
    connect(&m_interval, &QTimer::timeout, this, &FrameTextPacer::flush);
}

void FrameTextPacer::set(const QString& source, const QString& text)
{
    m_source = source;
    m_text = text;
    m_pending = true;
    if (!m_interval.isActive())
        flush();
}

void FrameTextPacer::flush()
{
    // Nothing came during the interval: the next text goes out at once.
    if (!m_pending)
        return;
    m_pending = false;
    // The timer is started before show, so a set made from inside show waits for the interval.
    m_interval.start();
    m_show(m_source, m_text);
}
