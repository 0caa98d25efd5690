#pragma once
// A data-aware edit box: shows a field of the data source's current record; typing puts
// the dataset into edit state and writes the text into the field. A text field's size is
// the box's limit, counted in characters as the table counts them, so the box never shows
// more than the field takes.
#include <QLineEdit>

class TDataSource;
class TFieldDataLink;

class TDBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField)
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QString DataField() const;
    void setDataField(const QString& field);

private:
    class SizeLimit;
    void showField();
    TFieldDataLink* m_link;
    SizeLimit* m_limit;
};
