/*
 * Binds a date editor with a calendar popup to one field through a TFieldDataLink. showField
 * copies the field in, showing the minimum date for a null field; picked writes the user's changes
 * back and ignores those made by showField, which sets m_showing. m_null lets value() report a
 * null field as an invalid QDateTime.
 */
#include "widgets/TDBDateTimePicker.h"

#include "data/TField.h"
#include "widgets/TFieldDataLink.h"

#include <QLocale>

TDBDateTimePicker::TDBDateTimePicker(QWidget* parent)
    : QDateTimeEdit(parent)
    , m_link(new TFieldDataLink(this))
{
    setCalendarPopup(true);
    // A null field shows as an empty picker: the minimum stands for "no value".
    setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    // At its minimum, QDateTimeEdit shows the special value text in place of the date, so a null
    // field appears as one blank.
    setSpecialValueText(QStringLiteral(" "));
    setDateOnly(true);
    m_link->OnDataChange = [this] { showField(); };
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &TDBDateTimePicker::picked);
    showField();
}

TDataSource* TDBDateTimePicker::DataSource() const
{
    return m_link->DataSource();
}
void TDBDateTimePicker::setDataSource(TDataSource* source)
{
    m_link->setDataSource(source);
}
QString TDBDateTimePicker::DataField() const
{
    return m_link->FieldName();
}
void TDBDateTimePicker::setDataField(const QString& field)
{
    m_link->setFieldName(field);
}

void TDBDateTimePicker::setDateOnly(bool dateOnly)
{
    m_dateOnly = dateOnly;
    setDisplayFormat(dateOnly ? QLocale().dateFormat(QLocale::ShortFormat)
                              : QLocale().dateTimeFormat(QLocale::ShortFormat));
}

QDateTime TDBDateTimePicker::value() const
{
    return m_null ? QDateTime() : dateTime();
}

void TDBDateTimePicker::showField()
{
    m_showing = true;
    TField* f = m_link->field();
    m_null = !f || f->IsNull();
    setDateTime(m_null ? minimumDateTime() : f->AsDateTime());
    setEnabled(f != nullptr);
    m_showing = false;
}

void TDBDateTimePicker::picked(const QDateTime& value)
{
    if (m_showing)
        return;
    TField* f = m_link->field();
    // Stepping down to the minimum writes nothing, so the picker never makes a field null.
    if (!f || value == minimumDateTime())
        return;
    QDateTime v = value;
    // Keeps the stored time of day: picking 5 March over 1 March 14:30 writes 5 March 14:30.
    if (m_dateOnly && !f->IsNull())
        v.setTime(f->AsDateTime().time());
    // m_null is cleared only when the link accepts the value.
    if (m_link->writeValue(v))
        m_null = false;
}
