#pragma once
// Reading delimited text for Session::importTable (internal): splitting lines into fields
// and converting the texts of dates, times and numbers with the import's formats.
#include "db/TextImportOptions.h"
#include <QByteArray>
#include <deque>
#include <string>
#include <vector>

namespace db {

class TextImportReader {
public:
    TextImportReader(const char* data, qint64 size, char delimiter);
    // The next record's fields (a quoted field may span lines); false at the end.
    bool next(std::vector<std::string_view>& fields, std::vector<bool>& quoted);
    qint64 line() const { return m_line; } // line number where the last record started
    bool hasBuffer() const { return true; }
    qint64 offset() const { return m_p - m_begin; } // bytes read so far

private:
    const char* m_begin;
    const char* m_p;
    const char* m_end;
    char m_delimiter;
    qint64 m_line = 0;
    qint64 m_nextLine = 1;
    std::deque<std::string> m_unquoted; // quoted fields with doubled quotes (stable addresses)
};

// Parses dates and times by the import's formats into the engine's storage text.
class TextImportFormats {
public:
    explicit TextImportFormats(const TextImportOptions& options);
    // Each appends the storage text to out; false when the text is no valid value.
    bool date(std::string_view text, std::string& out) const;
    bool time(std::string_view text, std::string& out) const;
    bool dateTime(std::string_view text, std::string& out) const;
    bool number(std::string_view text, double& out) const;

private:
    bool parseDate(std::string_view text, int& y, int& m, int& d) const;
    bool parseTime(std::string_view text, int& h, int& mi, int& s, int& ms) const;

    int m_order[3] = { 0, 1, 2 }; // positions of year(0), month(1), day(2) in the text
    char m_decimal = '.';
};

} // namespace db
