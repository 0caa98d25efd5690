/*
 * Fills the combo box from every row of the list source's dataset: each item shows the list fields
 * joined by " - " and carries the key field's text as its data. The current item is the one whose
 * data equals the bound field's text, and it is picked again on each change notice from the field
 * link. The list is rebuilt when the list source's dataset or state changes and when the key or
 * list fields change. Choosing an item writes its key through the link.
 */
#include "widgets/TDBLookupComboBox.h"

#include "data/TDataSource.h"
#include "widgets/TFieldDataLink.h"
#include "widgets/WidgetsLogging.h"

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_link(new TFieldDataLink(this))
{
    m_link->OnDataChange = [this] { showField(); };
    // activated comes only from the user's choice, so the setCurrentIndex calls in showField never
    // write back into the field, and index -1 writes nothing.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_link->writeText(itemData(index).toString());
    });
}

TDataSource* TDBLookupComboBox::DataSource() const
{
    return m_link->DataSource();
}
void TDBLookupComboBox::setDataSource(TDataSource* source)
{
    m_link->setDataSource(source);
}
QString TDBLookupComboBox::DataField() const
{
    return m_link->FieldName();
}
void TDBLookupComboBox::setDataField(const QString& field)
{
    m_link->setFieldName(field);
}

void TDBLookupComboBox::setListSource(TDataSource* source)
{
    if (m_listSource)
        disconnect(m_listSource, nullptr, this, nullptr);
    m_listSource = source;
    if (m_listSource) {
        connect(m_listSource, &TDataSource::dataSetChanged, this, &TDBLookupComboBox::fillList);
        connect(m_listSource, &TDataSource::stateChanged, this, &TDBLookupComboBox::fillList);
    }
    fillList();
}

void TDBLookupComboBox::setKeyField(const QString& field)
{
    m_keyField = field;
    fillList();
}

void TDBLookupComboBox::setListField(const QString& fields)
{
    m_listField = fields;
    fillList();
}

QString TDBLookupComboBox::KeyValue() const
{
    return m_link->text();
}

void TDBLookupComboBox::fillList()
{
    m_showing = true;
    clear();
    TDataSet* ds = m_listSource ? m_listSource->DataSet() : nullptr;
    if (ds && ds->Active() && !m_keyField.isEmpty()) {
        try {
            TField* key = ds->FieldByName(m_keyField);
            QList<TField*> shown;
            // Names are split on ';' and trimmed, so "Name; City" shows "Ann - Oslo" for a row
            // holding Ann and Oslo; with no list field the key itself is shown.
            for (const QString& name : m_listField.split(u';', Qt::SkipEmptyParts))
                shown << ds->FieldByName(name.trimmed());
            if (shown.isEmpty())
                shown << key;
            // Loads every remaining row in batches of 1024 before the list is built.
            while (ds->fetchMoreRows(1024) > 0) { }
            for (int row = 0; row < ds->loadedRowCount(); ++row) {
                QStringList parts;
                for (TField* f : shown)
                    parts << TField::textOf(ds->rowValue(row, f->Index()), f->DataType());
                addItem(parts.join(QStringLiteral(" - ")),
                    TField::textOf(ds->rowValue(row, key->Index()), key->DataType()));
            }
        } catch (const std::exception& e) {
            qCWarning(lcWidgets) << "cannot fill the look-up list:" << e.what();
        }
    }
    m_showing = false;
    showField();
}

void TDBLookupComboBox::showField()
{
    m_showing = true;
    // findData gives -1 for a key that is not in the list, which shows no item; the box is enabled
    // only while the link finds its field.
    setCurrentIndex(findData(m_link->text()));
    setEnabled(m_link->field() != nullptr);
    m_showing = false;
}
