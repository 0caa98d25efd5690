#pragma once
// The link between one data-aware control and one field of a data source's dataset: it
// finds the field by name, tells the control when the record or the state changed, and
// writes the control's text into the field (putting the dataset into edit state first,
// as typing into a data-aware control does).
#include "data/TDataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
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
    // when the dataset cannot be modified. The edit reads the record as stored now: when
    // the field's stored value is no longer the one the control showed, the edit is
    // cancelled, the control shows the stored value and error 8708 is raised.
    bool edit();
    // Writes text into the field (after edit()); a text the field cannot take is kept
    // in the control until it can (false is returned). When the edit cannot begin, the
    // error goes to OnError (after the control's event) and false is returned; without
    // OnError it is thrown.
    bool writeText(const QString& text);
    bool writeValue(const QVariant& value);

    // Called whenever the control should show the field again.
    std::function<void()> OnDataChange;
    // Called, inside the handler of the exception, when typing cannot begin the record's
    // edit (another session changed the field, the record is gone).
    std::function<void(const std::exception&)> OnError;

private:
    void changed();
    bool beginWrite();

    QPointer<TDataSource> m_source;
    QString m_fieldName;
    bool m_writing = false;
};
