/*
 * A QObject owned by owner that keeps a list of properties and a separator. setSeparator keeps a
 * value only if it holds a character above space, falling back to a comma otherwise.
 */
#include "TLanguage.h"

TLanguage::TLanguage(QObject* owner)
    : QObject(owner)
{
}

TLanguage::~TLanguage() = default;

void TLanguage::setProperties(const QStringList& value)
{
    m_properties = value;
}

void TLanguage::setSeparator(const QString& value)
{
    for (const QChar c : value) {
        if (c.unicode() > 32) {
            m_separator = value;
            return;
        }
    }
    m_separator = QStringLiteral(",");
}
