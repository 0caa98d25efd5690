// The import wizard's analysis: delimiter guess, date-order and time-format tests of single
// values, the inference over a file, the locale preset and the date format for the import.
#include "ImportAnalysis.h"
#include "ImportAnalysisText.h"
#include "VelmoraFile.h"

#include <gtest/gtest.h>

using namespace ImportAnalysis;

namespace {

QString dateList(const QStringList& orders)
{
    QString list;
    for (const QString& o : orders)
        list += o + QLatin1Char(',');
    return list;
}

QString timeList(const QStringList& formats)
{
    QString list;
    for (const QString& f : formats)
        list += QLatin1Char('"') + f + QStringLiteral("\",");
    return list;
}

const QStringList AllDates = { "MDY", "YMD", "DMY", "DYM", "MYD", "YDM" };
const QStringList AllTimes = { "h:m:s.zzz ampm", "h:m:s ampm", "h:m ampm", "h:m:s.zzz", "h:m:s", "h:m" };

} // namespace

TEST(ImportAnalysis, FullListsInOrderOfPreference)
{
    EXPECT_EQ(allDateOrders(), dateList(AllDates));
    EXPECT_EQ(allTimeFormats(), timeList(AllTimes));
    EXPECT_FALSE(HasOneCandidate(allTimeFormats()));
    EXPECT_TRUE(HasOneCandidate(timeList({ "h:m" })));
    EXPECT_TRUE(HasOneCandidate(QStringLiteral("DMY,")));
}

TEST(ImportAnalysis, GuessDelimiter)
{
    const struct {
        QStringList lines;
        int choice;
    } cases[] = {
        { { "a,b,c", "d\te", "f,g" }, dcTab }, // one Tab wins over any number of commas
        { { "a;b,c d" }, dcSemicolon },
        { { "a,b c" }, dcComma },
        { { "a b" }, dcSpace },
        { { "abc", "def" }, dcOther },
        { {}, dcOther },
        // Text inside quotes does not count, also when it spans lines or doubles a quote.
        { { "\"E1\",\"a;b\",\"x\ty\"" }, dcComma },
        { { "\"it\"\"s; fine\",b" }, dcComma },
        { { "\"one", "two; three\",x" }, dcComma },
        { { "\"a b\"", "\"c,d\"" }, dcOther },
        { { "\"a\";b,c" }, dcSemicolon },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GuessDelimiter(c.lines), c.choice) << c.lines.join('|').toStdString();
        ImportAnalysis::TextRecords records;
        records.load(c.lines.join("\r\n").toUtf8());
        EXPECT_EQ(records.guessDelimiter(), c.choice) << c.lines.join('|').toStdString();
    }
}

TEST(ImportAnalysis, DelimiterOfChoice)
{
    QChar d;
    EXPECT_TRUE(DelimiterOf(dcTab, QString(), d));
    EXPECT_EQ(d, QChar('\t'));
    EXPECT_TRUE(DelimiterOf(dcSpace, QString(), d));
    EXPECT_EQ(d, QChar(' '));
    // Other without a text, and no choice, leave the delimiter as it was.
    EXPECT_FALSE(DelimiterOf(dcOther, QString(), d));
    EXPECT_EQ(d, QChar(' '));
    EXPECT_FALSE(DelimiterOf(-1, QStringLiteral("|"), d));
    EXPECT_EQ(d, QChar(' '));
    EXPECT_TRUE(DelimiterOf(dcOther, QStringLiteral("|#"), d));
    EXPECT_EQ(d, QChar('|'));
}

TEST(ImportAnalysis, TakeDigits)
{
    int pos = 2;
    QString out = QStringLiteral("x");
    TakeDigits(QStringLiteral("a123b"), pos, out);
    EXPECT_EQ(out, QStringLiteral("x123"));
    EXPECT_EQ(pos, 5);
    TakeDigits(QStringLiteral("a123b"), pos, out); // at a non-digit
    EXPECT_EQ(pos, 5);
    pos = 6;
    TakeDigits(QStringLiteral("a123b"), pos, out); // past the end
    EXPECT_EQ(out, QStringLiteral("x123"));
    EXPECT_EQ(pos, 6);
}

TEST(ImportAnalysis, DateValueStrikesImpossibleOrders)
{
    const struct {
        const char* value;
        QStringList left;
    } cases[] = {
        { "12/05/2003", { "MDY", "DMY" } },
        { "25/12/2003", { "DMY" } },
        { "2003-12-25", { "YMD" } },
        { "31/12/99", { "DMY" } },
        { "32/1/5", { "YMD", "YDM" } },
        { "13/13/13", {} },
        { "12/05/03", AllDates },
        { "1.2.3", AllDates },
        { "10:30:45", { "MDY" } }, // any separator passes
        { "  25/12/2003 ", { "DMY" } }, // trimmed
        { "0/0/0", AllDates }, // zero is accepted anywhere
        // Not a date: mixed separators, a missing group, five digits, two long groups.
        { "25/12-2003", AllDates },
        { "25/12/", AllDates },
        { "25/12", AllDates },
        { "12345/1/1", AllDates },
        { "2003/2003/1", AllDates },
        { "2003/1/2003", AllDates },
        { "", AllDates },
        { "Smith", AllDates },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrikeDateOrders(QLatin1String(c.value), allDateOrders()), dateList(c.left)) << c.value;
    // Striking what is gone already changes nothing.
    EXPECT_EQ(StrikeDateOrders(QStringLiteral("25/12/2003"), QStringLiteral("DMY,")), QStringLiteral("DMY,"));
}

TEST(ImportAnalysis, TimeValueStrikesImpossibleFormats)
{
    const struct {
        const char* value;
        QStringList left;
    } cases[] = {
        { "10:30", { "h:m" } },
        { "10:30:15", { "h:m:s" } },
        { "10:30:15.123", { "h:m:s.zzz" } },
        { "10:30 AM", { "h:m ampm" } },
        { "10:30:15.123 PM", { "h:m:s.zzz ampm" } },
        { "10:30:15 pm", { "h:m:s ampm" } },
        // The P stands as the separator after the minutes.
        { "10:30PM", { "h:m:s ampm", "h:m ampm", "h:m:s", "h:m" } },
        { "10:30 15", { "h:m ampm" } },
        { "10:30:", { "h:m ampm", "h:m" } },
        { "12/05/03", { "h:m:s" } },
        { "12/05/2003", AllTimes },
        { "123:30", AllTimes },
        { "10:300", AllTimes },
        { "10:30:15.1234", AllTimes },
        { "10:30 AMX", AllTimes },
        { "10", AllTimes },
        { "", AllTimes },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrikeTimeFormats(QLatin1String(c.value), allTimeFormats()), timeList(c.left)) << c.value;
}

TEST(ImportAnalysis, InferenceOverAFile)
{
    const struct {
        QStringList lines;
        QChar delimiter;
        QString order;
        QString time;
        int fields; // fields examined before the search ended
    } cases[] = {
        // Done after the second field of the third line.
        { { "Name,Date,Time", "Smith,12/05/2003,10:30", "Jones,25/12/2003,14:05", "X,1/1/2000,1:2:3" }, ',',
            "DMY", "h:m", 8 },
        // DMY is still a candidate; the preferred MDY wins.
        { { "12/05/2003 10:30 PM" }, ',', "MDY", "h:m ampm", 1 },
        // No date or time anywhere: the first candidates.
        { { "a,b", "c,d" }, ',', "MDY", "h:m:s.zzz ampm", 4 },
        { {}, ',', "MDY", "h:m:s.zzz ampm", 0 },
        // An empty first line gives no fields for any line.
        { { "", "25/12/2003,10:30" }, ',', "MDY", "h:m:s.zzz ampm", 0 },
        // Lines are split with the delimiter in force: a Tab file read at ',' is one field.
        { { "2003-12-25\t10:30:15" }, ';', "YMD", "h:m:s.zzz ampm", 1 },
        // A time with seconds passes the date test too and strikes the last orders.
        { { "2003-12-25\t10:30:15" }, '\t', "", "h:m:s", 2 },
        // Every order struck: no winner.
        { { "13/13/13" }, ',', "", "h:m:s", 1 },
        // Both lists emptied: nothing can change any more, the rest is not examined.
        { { "13/13/13", "10.5.3.4", "1/2/3", "4:5" }, ',', "", "", 2 },
    };
    for (const auto& c : cases) {
        const Inference r = InferDateTimeFormats(c.lines, c.delimiter);
        const std::string label = c.lines.join('|').toStdString();
        EXPECT_EQ(r.dateOrder, c.order) << label;
        EXPECT_EQ(r.timeFormat, c.time) << label;
        EXPECT_EQ(r.fieldsExamined, c.fields) << label;
    }
}

TEST(ImportAnalysis, DateOrderFromLocaleFormat)
{
    EXPECT_EQ(DateOrderFromShortDateFormat(QStringLiteral("M/d/yyyy"), '/'), QStringLiteral("MDY"));
    EXPECT_EQ(DateOrderFromShortDateFormat(QStringLiteral("dd/mm/yyyy"), '/'), QStringLiteral("DMY"));
    EXPECT_EQ(DateOrderFromShortDateFormat(QStringLiteral("dd/MM/yyyy"), '/'), QStringLiteral("DMMY"));
    EXPECT_EQ(DateOrderFromShortDateFormat(QStringLiteral("yy.mm.dd"), '.'), QStringLiteral("YMD"));
}

TEST(ImportAnalysis, DateOrderValidity)
{
    for (const char* valid : { "DMY", "ymd", "mYd" })
        EXPECT_TRUE(IsValidDateOrder(QLatin1String(valid))) << valid;
    for (const char* invalid : { "", "DM", "DMMY", "DDY", "XYZ", "DMY " })
        EXPECT_FALSE(IsValidDateOrder(QLatin1String(invalid))) << invalid;
}

TEST(ImportAnalysis, DateFormatForTheImport)
{
    EXPECT_EQ(MakeDateFormat(QStringLiteral("mdy"), true, true, '/'), QStringLiteral("mm/dd/yyyy"));
    EXPECT_EQ(MakeDateFormat(QStringLiteral("dmy"), false, true, '.'), QStringLiteral("d.m.yyyy"));
    EXPECT_EQ(MakeDateFormat(QStringLiteral("ymd"), false, false, '-'), QStringLiteral("y-m-d"));
    EXPECT_EQ(MakeDateFormat(QStringLiteral("ymd"), true, false, '/'), QStringLiteral("y/mm/dd"));
}

TEST(ImportAnalysis, TemporaryFileName)
{
    EXPECT_EQ(MakeTempFileName(1), GetTempFolder() + QStringLiteral("_TC1.TMP"));
    EXPECT_EQ(MakeTempFileName(26), GetTempFolder() + QStringLiteral("_TC1A.TMP"));
}
