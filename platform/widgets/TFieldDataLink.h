#pragma once
// The link between one data-aware control and one field of a data source's dataset: it
// finds the field by name, tells the control when the record or the state changed, and
// writes the control's text into the field (putting the dataset into edit state first,
// as typing into a data-aware control does).
#include "data/TDataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TDataSet;
class TField;

class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFieldDataLink(QObject* parent = nullptr);

    TDataSource* DataSource() const { return m_source; }
    void setDataSource(TDataSource* source);
    QString FieldName() const { return m_fieldName; }
    void setFieldName(const QString& name);

    TDataSet* dataSet() const; // the source's dataset when it is open, else nullptr
    TField* field() const; // the bound field, or nullptr
    // The field's text for the control ("" without a field).
    QString text() const;
    // Puts the dataset into edit state when it is browsing; false without a field or
    // when the dataset cannot be modified.
    bool edit();
    // Writes text into the field (after edit()); a text the field cannot take is kept
    // in the control until it can (false is returned).
    bool writeText(const QString& text);
    bool writeValue(const QVariant& value);

    // Called whenever the control should show the field again.
    std::function<void()> OnDataChange;

private:
    void changed();

    QPointer<TDataSource> m_source;
    QString m_fieldName;
    bool m_writing = false;
};
