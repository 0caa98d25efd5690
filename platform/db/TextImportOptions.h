#pragma once
// How Session::importTable reads a delimited text file.
//
// dateFormat: tokens d/dd (day), m/mm (month), y/yy/yyyy (year) with the file's date
// delimiter between them, e.g. "mm/dd/yyyy", "d.m.yyyy", "y-m-d"; one- or two-digit days
// and months are both accepted, a two-digit year lies in 1950..2049.
// timeFormat: "hh:mm:ss.zzz ampm" style: hours, minutes, optional seconds and
// milliseconds; "ampm" accepts an optional am/pm suffix. A date-time value is the date,
// blanks, then the time (the time may be left out).
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {

struct TextImportOptions {
    QChar delimiter = ',';
    bool firstLineHasNames = false; // the first line names the columns (matched to fields by name)
    QStringList fields; // the fields the columns fill, in order; empty: every field in table order
    QString dateFormat = "yyyy-mm-dd";
    QString timeFormat = "hh:mm:ss.zzz";
    QChar decimalSeparator = '.';
    // Told now and then how many bytes of the file are read (done) of how many (total),
    // at the start and at the end too. May be empty.
    std::function<void(qint64 done, qint64 total)> progress;
};

} // namespace db
