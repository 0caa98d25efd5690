#include "widgets/TDBEdit.h"

#include "widgets/TFieldDataLink.h"

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_link(new TFieldDataLink(this))
{
    m_link->OnDataChange = [this] { showField(); };
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { m_link->writeText(text); });
    showField();
}

TDataSource* TDBEdit::DataSource() const
{
    return m_link->DataSource();
}
void TDBEdit::setDataSource(TDataSource* source)
{
    m_link->setDataSource(source);
}
QString TDBEdit::DataField() const
{
    return m_link->FieldName();
}
void TDBEdit::setDataField(const QString& field)
{
    m_link->setFieldName(field);
}

void TDBEdit::showField()
{
    setText(m_link->text());
    setReadOnly(!m_link->field());
}
