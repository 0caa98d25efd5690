/*
 * Splits a file's bytes into records in one pass that looks for line breaks outside double quotes,
 * and keeps each record's start and end offsets in two parallel vectors. The text is decoded
 * later, one record at a time, by at; toStringList decodes every record. load must run before at,
 * and clear releases both the bytes and the vectors' memory.
 */
#include "ImportAnalysisText.h"

#include "ImportAnalysis.h"

#include <cstring>

namespace ImportAnalysis {

void TextRecords::load(QByteArray bytes, const Progress& progress)
{
    clear();
    m_bytes = std::move(bytes);
    // The encoding is settled once for the whole file: a single invalid UTF-8 sequence anywhere
    // makes every record Latin-1.
    m_latin1 = !QByteArrayView(m_bytes).isValidUtf8();
    const char* data = m_bytes.constData();
    const qint64 size = m_bytes.size();
    qint64 i = 0;
    // The byte-order mark is skipped only when the text is read as UTF-8.
    if (!m_latin1 && size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        i = 3;
    // About 65 bytes a record in a typical file.
    m_starts.reserve(size_t(size / 48 + 1));
    m_ends.reserve(size_t(size / 48 + 1));
    // Progress is reported each time i passes a multiple of 4,194,304 bytes, and once more at the
    // end.
    constexpr qint64 step = 1 << 22;
    qint64 nextReport = step;
    qint64 start = i;
    bool inQuotes = false;
    while (i < size) {
        const char c = data[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if ((c == '\r' || c == '\n') && !inQuotes) {
            m_starts.push_back(start);
            m_ends.push_back(i);
            // For CR LF, this increment and the one below both run, so the next record starts
            // after the LF.
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
        if (i >= nextReport) {
            nextReport += step;
            if (progress)
                progress(i, size);
        }
    }
    // Text after the last break becomes a final record; when the file ends with a break, start
    // equals size and no empty record is added.
    if (start < size) {
        m_starts.push_back(start);
        m_ends.push_back(size);
    }
    m_starts.shrink_to_fit();
    m_ends.shrink_to_fit();
    if (progress)
        progress(size, size);
}

void TextRecords::clear()
{
    m_bytes = QByteArray();
    m_latin1 = false;
    // Swapping with an empty vector releases the capacity, which clear() on the vector would keep.
    std::vector<qint64>().swap(m_starts);
    std::vector<qint64>().swap(m_ends);
}

QString TextRecords::at(qsizetype index) const
{
    // index is not checked and must lie in [0, size()).
    const char* p = m_bytes.constData() + m_starts[size_t(index)];
    const qsizetype n = qsizetype(m_ends[size_t(index)] - m_starts[size_t(index)]);
    return m_latin1 ? QString::fromLatin1(p, n) : QString::fromUtf8(p, n);
}

QStringList TextRecords::toStringList() const
{
    QStringList lines;
    lines.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        lines << at(i);
    return lines;
}

int TextRecords::guessDelimiter() const
{
    // The delimiters are ASCII, the same bytes in UTF-8 and Latin-1; line breaks between
    // records do not count, and no delimiter is one.
    return GuessDelimiterOf(QByteArrayView(m_bytes));
}

} // namespace ImportAnalysis
