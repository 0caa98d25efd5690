#pragma once
// A data-aware date picker with a drop-down calendar. A null field shows an empty picker;
// picking a date writes it into the field (the time of day is kept in date-only mode).
#include <QDateTimeEdit>

class TDataSource;
class TFieldDataLink;

class TDBDateTimePicker : public QDateTimeEdit {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField)
public:
    explicit TDBDateTimePicker(QWidget* parent = nullptr);

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QString DataField() const;
    void setDataField(const QString& field);
    // Date only (short date format) or date and time.
    bool DateOnly() const { return m_dateOnly; }
    void setDateOnly(bool dateOnly);

    // The shown value; invalid while the field is null.
    QDateTime value() const;

private:
    void showField();
    void picked(const QDateTime& value);
    TFieldDataLink* m_link;
    bool m_dateOnly = true;
    bool m_showing = false;
    bool m_null = true;
};
