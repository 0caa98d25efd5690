#pragma once
// A data source: binds controls to a dataset and tells them what changed. Controls connect
// to its signals; a disabled data source (or a dataset between DisableControls and
// EnableControls) tells nothing.
#include "data/TDataSet.h"
#include <QObject>

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return m_dataSet; }
    void setDataSet(TDataSet* dataSet);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    TDataSetState State() const { return m_dataSet ? m_dataSet->State() : dsInactive; }

    // Called by the dataset.
    void notifyDataSetChanged();
    void notifyRecordChanged();
    void notifyScrolled();
    void notifyStateChanged();
    void dataSetDestroyed();

signals:
    // Rows, fields or order changed as a whole (open, close, refresh, insert, delete, index).
    void dataSetChanged();
    // The current record's values changed (field edits, post, cancel).
    void recordChanged();
    // Another record became current.
    void dataSetScrolled();
    // The dataset's state changed (inactive, browse, edit, insert).
    void stateChanged();

private:
    TDataSet* m_dataSet = nullptr;
    bool m_enabled = true;
};
