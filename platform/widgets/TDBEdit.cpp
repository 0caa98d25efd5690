#include "widgets/TDBEdit.h"

#include "widgets/TFieldDataLink.h"

#include "data/TField.h"
#include "db/FieldType.h"

#include <QValidator>

// Refuses an edit that would make the text longer than the field's size in characters (a
// QLineEdit's own maximum length counts UTF-16 units, two for an emoji).
class TDBEdit::SizeLimit : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        return size > 0 && TField::characterCount(input) > size ? Invalid : Acceptable;
    }
    int size = 0;
};

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_link(new TFieldDataLink(this))
    , m_limit(new SizeLimit(this))
{
    setValidator(m_limit);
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
    const TField* field = m_link->field();
    m_limit->size = field && field->DataType() == db::ftString ? field->Size() : 0;
    setText(m_link->text());
    setReadOnly(!field);
}
