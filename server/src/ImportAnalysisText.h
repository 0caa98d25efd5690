#pragma once
// The records of a text file chosen for import, kept as the file's bytes with the place of
// each record, so that a large file costs little more than its own size: a record is
// decoded to text only when it is asked for.
//
// A record ends at a line break (CR LF, a lone CR or a lone LF) that stands outside double
// quotes, so a quoted field may hold line breaks ("two<CR><LF>lines" is one field of one
// record). Quotes are counted as the field routines count them: every quote opens or closes
// quoting, and a doubled quote does both. A line break at the very end of the file adds no
// empty record; empty lines elsewhere are empty records.
//
// The file is read as UTF-8 (a byte-order mark skipped), or as Latin-1 when it is no valid
// UTF-8.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace ImportAnalysis {

class TextRecords {
public:
    // Told now and then how many bytes are done of how many.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Takes the file's bytes and finds its records.
    void load(QByteArray bytes, const Progress& progress = {});
    void clear();

    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    // The record's text without its line break.
    QString at(qsizetype index) const;
    QStringList toStringList() const;

    // The delimiter choice the whole text suggests (as GuessDelimiter does for lines).
    int guessDelimiter() const;

private:
    QByteArray m_bytes;
    bool m_latin1 = false;
    std::vector<qint64> m_starts;
    std::vector<qint64> m_ends;
};

} // namespace ImportAnalysis
