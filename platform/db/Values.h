#pragma once
// How field values are stored: dates as "yyyy-MM-dd", times as "hh:mm:ss[.zzz]", date-times
// as "yyyy-MM-dd hh:mm:ss[.zzz]" (text that sorts and compares as the values do, and that
// SQL literals such as '2024-05-01 08:30:00' match), Booleans as 0/1, ftWord as 0..65535.
#include "db/FieldType.h"
#include <QDateTime>
#include <QVariant>

namespace db {

// The storage form of a value for a field of the given type (ftUnknown: by the value's own
// type). Raises ErrInvalidValue when it cannot be converted.
QVariant toStorage(const QVariant& value, TFieldType type);
// A stored value read back as the field type's QVariant (QDateTime for ftDate, ftTime and
// ftDateTime; quint16 for ftWord; bool for ftBoolean; ...).
QVariant fromStorage(const QVariant& stored, TFieldType type);
// Parses the stored date-time text forms (and the ISO form with 'T'); invalid when not one.
QDateTime parseStoredDateTime(const QString& text);
// A stored date, time or date-time as the stored date and time themselves: a QDateTime in
// UTC (no local-time conversion, so a value the local zone skips stays what it is); null
// for a value that is none of the stored forms, as fromStorage gives it.
QVariant wallClockFromStorage(const QVariant& stored);
QVariant wallClockFromStorage(QByteArrayView utf8);
QString dateTimeToStorage(const QDateTime& value, TFieldType type);

} // namespace db
