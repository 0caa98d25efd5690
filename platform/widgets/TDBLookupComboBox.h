#pragma once
// A data-aware look-up combo box: the field holds a key; the drop-down list shows the rows
// of a list data source (its list fields, ';'-joined names) and choosing a row writes that
// row's key field into the field.
#include <QComboBox>

class TDataSource;
class TFieldDataLink;

class TDBLookupComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField)
public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QString DataField() const;
    void setDataField(const QString& field);

    TDataSource* ListSource() const { return m_listSource; }
    void setListSource(TDataSource* source);
    QString KeyField() const { return m_keyField; }
    void setKeyField(const QString& field);
    QString ListField() const { return m_listField; }
    void setListField(const QString& fields);

    // The key of the shown row (the field's value).
    QString KeyValue() const;

private:
    void fillList();
    void showField();
    TFieldDataLink* m_link;
    TDataSource* m_listSource = nullptr;
    QString m_keyField;
    QString m_listField;
    bool m_showing = false;
};
