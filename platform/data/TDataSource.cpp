/*
 * Relays a dataset's notifications to Qt signals for bound controls, dropping them while disabled.
 * It is attached to one dataset at most, detaching in setDataSet and its destructor;
 * dataSetDestroyed only clears the pointer.
 */
#include "data/TDataSource.h"

TDataSource::TDataSource(QObject* parent)
    : QObject(parent)
{
}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->detachDataSource(this);
}

void TDataSource::setDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->detachDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->attachDataSource(this);
    // A change of dataset emits both signals even while disabled.
    emit stateChanged();
    emit dataSetChanged();
}

void TDataSource::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Emitted on enabling and disabling alike, so controls reread or clear.
    emit dataSetChanged();
}

void TDataSource::notifyDataSetChanged()
{
    if (m_enabled)
        emit dataSetChanged();
}

void TDataSource::notifyRecordChanged()
{
    if (m_enabled)
        emit recordChanged();
}

void TDataSource::notifyScrolled()
{
    if (m_enabled)
        emit dataSetScrolled();
}

void TDataSource::notifyStateChanged()
{
    if (m_enabled)
        emit stateChanged();
}

void TDataSource::dataSetDestroyed()
{
    m_dataSet = nullptr;
    emit stateChanged();
    emit dataSetChanged();
}
