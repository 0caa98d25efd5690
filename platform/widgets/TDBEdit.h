#pragma once
// A data-aware edit box: shows a field of the data source's current record; typing puts
// the dataset into edit state and writes the text into the field.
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
    void showField();
    TFieldDataLink* m_link;
};
