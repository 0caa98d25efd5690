/*
 * Binds an editable combo box to one field through a TFieldDataLink: a data change redraws the
 * field's text, and an edited or chosen text is written back. m_showing marks the redraw so the
 * text it sets is not echoed into the field.
 */
#include "widgets/TDBComboBox.h"

#include "widgets/TFieldDataLink.h"

#include <QLineEdit>

TDBComboBox::TDBComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_link(new TFieldDataLink(this))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_link->OnDataChange = [this] { showField(); };
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // A text equal to the field's is not written again.
        if (!m_showing && text != m_link->text())
            m_link->writeText(text);
    });
    showField();
}

TDataSource* TDBComboBox::DataSource() const
{
    return m_link->DataSource();
}
void TDBComboBox::setDataSource(TDataSource* source)
{
    m_link->setDataSource(source);
}
QString TDBComboBox::DataField() const
{
    return m_link->FieldName();
}
void TDBComboBox::setDataField(const QString& field)
{
    m_link->setFieldName(field);
}

void TDBComboBox::showField()
{
    m_showing = true;
    setEditText(m_link->text());
    setEnabled(m_link->field() != nullptr);
    m_showing = false;
}
