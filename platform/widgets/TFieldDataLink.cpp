#include "widgets/TFieldDataLink.h"

#include "data/TDataSource.h"
#include "data/TField.h"
#include "db/EngineErrors.h"
#include "widgets/WidgetsLogging.h"

TFieldDataLink::TFieldDataLink(QObject* parent)
    : QObject(parent)
{
}

void TFieldDataLink::setDataSource(TDataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::dataSetChanged, this, &TFieldDataLink::changed);
        connect(m_source, &TDataSource::recordChanged, this, &TFieldDataLink::changed);
        connect(m_source, &TDataSource::dataSetScrolled, this, &TFieldDataLink::changed);
        connect(m_source, &TDataSource::stateChanged, this, &TFieldDataLink::changed);
    }
    changed();
}

void TFieldDataLink::setFieldName(const QString& name)
{
    m_fieldName = name;
    changed();
}

TDataSet* TFieldDataLink::dataSet() const
{
    TDataSet* ds = m_source && m_source->Enabled() ? m_source->DataSet() : nullptr;
    return ds && ds->Active() ? ds : nullptr;
}

TField* TFieldDataLink::field() const
{
    TDataSet* ds = dataSet();
    return ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
}

QString TFieldDataLink::text() const
{
    TField* f = field();
    if (!f)
        return QString();
    try {
        return f->AsString();
    } catch (const std::exception& e) {
        qCWarning(lcWidgets) << "cannot read field" << m_fieldName << ":" << e.what();
        return QString();
    }
}

bool TFieldDataLink::edit()
{
    TField* f = field();
    if (!f || f->ReadOnly())
        return false;
    TDataSet* ds = f->DataSet();
    if (ds->State() == dsBrowse) {
        if (!ds->CanModify())
            return false;
        // The value the control shows: what the person began to change.
        const QVariant shown = f->Value();
        m_writing = true;
        try {
            // Typing into an empty dataset starts a new record, as editing one does.
            if (ds->IsEmpty())
                ds->Insert();
            else
                ds->Edit();
        } catch (...) {
            // The control shows the record as it is now (another may have become current).
            m_writing = false;
            changed();
            throw;
        }
        m_writing = false;
        // The edit reads the record as stored now. When another session changed this field
        // after the control showed it, the change typed on the old value would overwrite it:
        // the edit is refused, as a post of an overtaken edit is, and the control shows the
        // value as stored now.
        if (ds->State() == dsEdit && field() && field()->Value() != shown) {
            ds->Cancel();
            changed();
            db::raiseEngineError(
                db::ErrRecordChanged, QStringLiteral("Record has been changed by another user"));
        }
    }
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

bool TFieldDataLink::beginWrite()
{
    try {
        return edit();
    } catch (const std::exception&) {
        if (!OnError)
            throw;
        // Reported once the control's own event is done (a box must not open inside it).
        const std::exception_ptr error = std::current_exception();
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    if (OnError)
                        OnError(e);
                }
            },
            Qt::QueuedConnection);
        return false;
    }
}

bool TFieldDataLink::writeText(const QString& text)
{
    if (!beginWrite())
        return false;
    m_writing = true;
    try {
        field()->setAsString(text);
    } catch (const std::exception& e) {
        // Half-typed text (a date, a number) stays in the control until it converts.
        qCDebug(lcWidgets) << "field" << m_fieldName << "does not take" << text << ":" << e.what();
        m_writing = false;
        return false;
    }
    m_writing = false;
    return true;
}

bool TFieldDataLink::writeValue(const QVariant& value)
{
    if (!beginWrite())
        return false;
    m_writing = true;
    try {
        field()->setValue(value);
    } catch (const std::exception& e) {
        qCDebug(lcWidgets) << "field" << m_fieldName << "does not take" << value << ":" << e.what();
        m_writing = false;
        return false;
    }
    m_writing = false;
    return true;
}

void TFieldDataLink::changed()
{
    // The control's own writes change the record too; it already shows that text.
    if (!m_writing && OnDataChange)
        OnDataChange();
}
