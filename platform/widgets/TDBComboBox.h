#pragma once
// A data-aware combo box: an editable list of values offered for a field; choosing or
// typing a value writes it into the field.
#include <QComboBox>

class TDataSource;
class TFieldDataLink;

class TDBComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField)
public:
    explicit TDBComboBox(QWidget* parent = nullptr);

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QString DataField() const;
    void setDataField(const QString& field);

private:
    void showField();
    TFieldDataLink* m_link;
    bool m_showing = false;
};
