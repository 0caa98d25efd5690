#pragma once
// A field of a dataset: the column of the current record, with typed access. Values are
// QVariants of the field's type (QDateTime for ftDate, ftTime and ftDateTime; quint16 for
// ftWord; bool; qint64/int; double; QString; QByteArray for blobs).
#include "db/FieldDef.h"
#include <QDateTime>
#include <QString>
#include <QVariant>

class TDataSet;

class TField {
public:
    TField(TDataSet* dataSet, int index, const db::FieldDef& def);

    QString FieldName() const { return m_def.name; }
    QString DisplayName() const { return m_def.name; }
    db::TFieldType DataType() const { return m_def.type; }
    int Size() const { return m_def.size; }
    bool Required() const { return m_def.required; }
    int Index() const { return m_index; }
    const db::FieldDef& def() const { return m_def; }
    TDataSet* DataSet() const { return m_dataSet; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Reading: the current record's value; null reads as "", 0, 0.0, an invalid
    // QDateTime and false.
    QVariant Value() const;
    bool IsNull() const;
    // The field's own text form: numbers and dates in the locale's formats, years always
    // with four digits so the text reads back to the same value (a date-time without time
    // of day shows the date only; milliseconds show when there are any), Booleans as
    // "True"/"False", null as "".
    QString AsString() const;
    qint64 AsInteger() const; // raises EConvertError for text that is no integer
    double AsFloat() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;

    // Writing needs the dataset in edit or insert state (EDatabaseError otherwise). A text
    // longer than the field's size is refused (EDBISAMEngineError ErrFieldTooLong), never cut.
    void setValue(const QVariant& value);
    // Parsed for the field's type (EConvertError). Dates are read in the locale's short
    // notation (a two-digit year falls within fifty years of today) or the stored one.
    void setAsString(const QString& value);
    void setAsInteger(qint64 value);
    void setAsFloat(double value);
    void setAsDateTime(const QDateTime& value);
    void setAsBoolean(bool value);
    void Clear(); // sets null

    // A value's text as AsString gives it for a field of the given type (grids use it).
    static QString textOf(const QVariant& value, db::TFieldType type);
    // The length of a text as the table's size check counts it: in characters (code
    // points), so a character outside the basic plane (an emoji) counts once, not as its
    // two UTF-16 units.
    static qsizetype characterCount(const QString& text);

private:
    TDataSet* m_dataSet;
    int m_index;
    db::FieldDef m_def;
    bool m_readOnly = false;
};
