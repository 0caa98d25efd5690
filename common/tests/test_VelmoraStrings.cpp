/*
 * Table-driven tests for the text routines, the number parsers and SQL date text. The checks that
 * depend on separators run under a SeparatorScope, so the process-wide decimal, date and time
 * separators are fixed for the test. CallCase and expectCalls label each call, so a failing check
 * names the call that produced it.
 */
#include "ExtractFloat.h"
#include "FormatSettings.h"
#include "RightStr.h"
#include "ScopedFormatSettings.h"
#include "VelmoraMath.h"
#include "VelmoraStrings.h"
#include "VelmoraTime.h"
#include "errors/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Sets the process-wide separators for one test and puts them back afterwards.
class SeparatorScope : public testsupport::ScopedFormatSettings {
public:
    // The base class sets the decimal separator. The date and time separators are set afterwards
    // on the same settings.
    SeparatorScope(QChar decimal, QChar date = u'/', QChar time = u':')
        : ScopedFormatSettings(decimal)
    {
        FormatSettings().DateSeparator = date;
        FormatSettings().TimeSeparator = time;
    }
};

// GetField counts fields from 0. A quoted field may hold the delimiter, and a doubled quote inside
// it yields one quote. A quote in the middle of a field stays literal, and so does an unclosed
// quote. Blanks around an unquoted field are trimmed. An index past the end gives an empty string,
// and index -1 gives the first field.
TEST(TextRoutines, GetField)
{
    struct Case {
        const char* text;
        char delimiter;
        int index;
        const char* field;
    } cases[] = {
        { "a,b,c", ',', 1, "b" },
        { "\"a,b\",c", ',', 0, "a,b" },
        { "\"a,b\",c", ',', 1, "c" },
        { "\"say \"\"hi\"\"\",x", ',', 0, "say \"hi\"" },
        { "x,\"\",y", ',', 1, "" },
        { "x,\"\",y", ',', 2, "y" },
        { "ab\"c,d\"e,f", ',', 0, "ab\"c,d\"e" },
        { "ab\"c,d\"e,f", ',', 1, "f" },
        { "a,\"b,c", ',', 1, "\"b,c" },
        { "a,\"b,c", ',', 2, "" },
        { "a,b", ',', 5, "" },
        { "a,b", ',', -1, "a" },
        { " \"a\" ,b", ',', 0, "\"a\"" },
        { "  padded  ,b", ',', 0, "padded" },
        { "a,", ',', 1, "" },
        { "\"", ',', 0, "" },
        { "", ',', 0, "" },
        { "alice;Knock;bob", ';', 0, "alice" },
        { "alice;Knock;bob", ';', 1, "Knock" },
        { "alice;Knock;bob", ';', 2, "bob" },
        { "alice;Knock;bob", ';', 3, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetField(c.text, QChar(c.delimiter), c.index), c.field) << c.text << " #" << c.index;
}

// A trailing delimiter adds an empty field, so "a,b," has 3 fields and "," has 2. The empty string
// has none.
TEST(TextRoutines, CountFieldsAgreesWithGetField)
{
    struct Case {
        const char* text;
        int count;
    } cases[] = {
        { "", 0 },
        { "a", 1 },
        { "a,b,c", 3 },
        { "\"a,b\",c", 2 },
        { "\"say \"\"hi\"\"\",x", 2 },
        { "a,b,", 3 },
        { ",", 2 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountFields(c.text, u','), c.count) << c.text;
        if (c.count > 0) {
            // Indexes start at 0, so index count is one past the last field.
            EXPECT_EQ(GetField(c.text, u',', c.count), "") << c.text; // nothing beyond the last
        }
    }
}

// Each case names the call it makes, so that a failure says which one went wrong.
template <typename T> struct CallCase {
    const char* call;
    T got, expected;
};

template <typename T> void expectCalls(std::initializer_list<CallCase<T>> cases)
{
    for (const CallCase<T>& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.got, c.expected);
    }
}

// Only CRLF and LF become a blank. A lone CR stays as it is.
TEST(TextRoutines, FlattenLinesJoinsLinesWithBlanks)
{
    expectCalls<QString>({
        { "FlattenLines(a CRLF b LF c)", FlattenLines("a\r\nb\nc"), "a b c" },
        { "FlattenLines(a CR b)", FlattenLines("a\rb"), "a\rb" },
    });
}

// IsBlank treats every character up to 31 as a blank. IsAllDigits is false for the empty string
// and for a sign or a space.
TEST(TextRoutines, DigitsAndBlanks)
{
    expectCalls<bool>({
        { "IsDigitChar('7')", IsDigitChar(u'7'), true },
        { "IsDigitChar('x')", IsDigitChar(u'x'), false },
        { "IsAllDigits(8805)", IsAllDigits("8805"), true },
        { "IsAllDigits('')", IsAllDigits(""), false },
        { "IsAllDigits(-1)", IsAllDigits("-1"), false },
        { "IsAllDigits(88 05)", IsAllDigits("88 05"), false },
        { "IsBlank('')", IsBlank(""), true },
        { "IsBlank(controls)", IsBlank(QString(" \t\r\n") + QChar(0) + QChar(31)), true },
        { "IsBlank(' x ')", IsBlank(" x "), false },
    });
}

// Positions are 1-based, and 0 means not found. In "Hello hello", "lo" starts at 4. Searching from
// 5 finds the next one at 10. A start below 1 acts as 1, the match is case-sensitive, and an empty
// needle gives 0.
TEST(TextRoutines, PosFrom)
{
    expectCalls<int>({
        { "PosFrom(lo, from 1)", PosFrom("lo", "Hello hello", 1), 4 },
        { "PosFrom(lo, from 5)", PosFrom("lo", "Hello hello", 5), 10 },
        { "PosFrom(lo, from -3)", PosFrom("lo", "Hello hello", -3), 4 },
        { "PosFrom(LO, other case)", PosFrom("LO", "Hello hello", 1), 0 },
        { "PosFrom('', Hello)", PosFrom("", "Hello", 1), 0 },
        { "PosFrom(o, past the end)", PosFrom("o", "Hello", 6), 0 },
    });
}

// ReplaceFirstText ignores case and starts at the given position. From 2 it passes the "Hello" at
// 1 and replaces the second one. RemoveFirst is case-sensitive. NextWord skips leading blanks,
// returns the rest of a word it starts inside, and treats 0 like 1. RightStr clamps its count
// between 0 and the length.
TEST(TextRoutines, ReplacementsAndWords)
{
    expectCalls<QString>({
        { "ReplaceFirstText(HELLO from 2)", ReplaceFirstText("Hello hello", "HELLO", "Bye", 2), "Hello Bye" },
        { "ReplaceFirstText(hello from 1)", ReplaceFirstText("Hello hello", "hello", "Bye", 1), "Bye hello" },
        { "ReplaceFirstText(not found)", ReplaceFirstText("abc", "x", "y", 1), "abc" },
        { "ReplaceFirstText(empty pattern)", ReplaceFirstText("abc", "", "y", 1), "abc" },
        // Only a to z ignore case: accented letters must match exactly.
        { "ReplaceFirstText(accented)",
            ReplaceFirstText(QString::fromLatin1("caf\xe9"), QString::fromLatin1("CAF\xc9"), "x", 1),
            QString::fromLatin1("caf\xe9") },
        { "RemoveFirst(-)", RemoveFirst("a-b-c", "-"), "ab-c" },
        { "RemoveFirst(other case)", RemoveFirst("abc", "B"), "abc" },
        { "RemoveFirst('')", RemoveFirst("abc", ""), "abc" },
        { "NextWord(blanks ahead)", NextWord("  one two", 1), "one" },
        { "NextWord(at 4)", NextWord("one two", 4), "two" },
        { "NextWord(inside a word)", NextWord("one two", 2), "ne" },
        { "NextWord(blanks only)", NextWord("one   ", 4), "" },
        { "NextWord(past the end)", NextWord("one", 9), "" },
        { "NextWord(at 0)", NextWord("one", 0), "one" },
        { "RightStr(more than there is)", RightStr("ab", 5), "ab" },
        { "RightStr(2)", RightStr("abc", 2), "bc" },
        { "RightStr(0)", RightStr("abc", 0), "" },
        { "RightStr(-1)", RightStr("abc", -1), "" },
    });
}

// A leading blank is accepted but a leading tab and a trailing blank are not. A lone "." and a
// missing mantissa ("e5") pass, while an exponent marker without digits fails.
TEST(TextRoutines, IsNumber)
{
    for (const char* yes : { "25", " 25", "-3.5", "+2", "2.5e3", "2.5E-3", ".5", "5.", ".", "e5" })
        EXPECT_TRUE(IsNumber(yes)) << yes;
    for (const char* no : { "", "   ", "-", "+", "25 ", "1,5", "1e", "1e+", "abc", "1.2.3", "\t25" })
        EXPECT_FALSE(IsNumber(no)) << no;
}

// ExtractFloat reads the first run that looks like a number, using the current decimal separator.
// "1.2.3" stops at the second dot and gives 1.2. "5-3" stops at the minus and gives 5, and "x.5"
// gives 0.5.
TEST(TextRoutines, ExtractFloatUsesTheLocaleSeparator)
{
    {
        SeparatorScope dot(u'.');
        struct Case {
            const char* text;
            double value;
        } cases[] = {
            { "12.5 fps", 12.5 },
            { "speed -3.25", -3.25 },
            { "1.2.3", 1.2 },
            { "5-3", 5 },
            { "abc", 0 },
            { "", 0 },
            { ".", 0 },
            { "-.", 0 },
            { "  7  ", 7 },
            { "x.5", 0.5 },
        };
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(ExtractFloat(c.text), c.value) << c.text;
        // A minus with nothing after it throws, while "-." and "." give 0.
        EXPECT_THROW(ExtractFloat("x-"), EConvertError);
        EXPECT_THROW(ExtractFloat("-"), EConvertError);
    }
    SeparatorScope comma(u',');
    EXPECT_DOUBLE_EQ(ExtractFloat("1,5"), 1.5);
    // With a comma separator, the dot ends the number, so "1.5" reads as 1.
    EXPECT_DOUBLE_EQ(ExtractFloat("1.5"), 1);
    EXPECT_DOUBLE_EQ(ExtractFloat("12,5"), 12.5);
}

TEST(TextRoutines, StrToFloatDotIgnoresTheLocale)
{
    // A comma is the decimal separator and a dot the date and time separator here. This proves
    // that StrToFloatDot reads "1.000" as one, not as a thousand.
    SeparatorScope comma(u',', u'.', u'.');
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        { "1.000", 1 },
        { "1.25", 1.25 },
        { "  -2.5e2  ", -250 },
        { "+3", 3 },
        { ".5", 0.5 },
        { "7.", 7 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatDot(c.text), c.value) << c.text;
    // Text that is not entirely one number throws, and so does a value out of range such as
    // "1e999".
    for (const char* bad : { "", "  ", "abc", "1,25", "1.2.3", "1e", "+", "1 2", "1e999" })
        EXPECT_THROW(StrToFloatDot(bad), EConvertError) << bad;
    EXPECT_EQ(FormatSettings().DecimalSeparator, u','); // untouched, also after the failures
}

TEST(TextRoutines, DateTimeToSQLTextIgnoresTheLocale)
{
    SeparatorScope odd(u',', u'.', u'.');
    // The 750 milliseconds must not appear in the text. Year 987 checks that the year is padded to
    // four digits.
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9, 750));
    EXPECT_EQ(DateTimeToSQLText(t), "2024-03-05 14:07:09");
    EXPECT_EQ(DateTimeToSQLText(QDateTime(QDate(987, 12, 31), QTime(0, 0, 0))), "0987-12-31 00:00:00");
    EXPECT_EQ(FormatSettings().DateSeparator, u'.');
    EXPECT_EQ(FormatSettings().TimeSeparator, u'.');
}

} // namespace
