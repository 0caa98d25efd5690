/*
 * Checks exceptionMessage and exceptionClassName across our exception classes, a derived one, the
 * engine error, an embedded NUL, an empty message and two standard library exceptions.
 */
#include "errors/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

struct Case {
    const char* name;
    // Built inside the test, so the unique_ptr keeps the dynamic type that the dynamic_cast in
    // both functions looks at.
    std::function<std::unique_ptr<std::exception>()> make;
    QString message;
    std::string className;
};

class ExceptionText : public testing::TestWithParam<Case> { };

TEST_P(ExceptionText, GivesMessageAndClassName)
{
    const Case& c = GetParam();
    const auto e = c.make();
    EXPECT_EQ(exceptionMessage(*e), c.message);
    EXPECT_EQ(std::string(exceptionClassName(*e)), c.className);
}

// Non-ASCII text: the standard-exception case only matches if what() is read as UTF-8.
const QString umlauts = QStringLiteral("Ung\u00fcltiger Wert \u00bb3,5\u00ab");
const QString withNul = QStringLiteral("before") + QChar(0) + QStringLiteral("after");

// Standard exceptions expect whatever typeid gives, since its name() text is
// implementation-defined; each case's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, ExceptionText,
    testing::Values(
        Case { "Own", [] { return std::make_unique<EConvertError>(umlauts); }, umlauts, "EConvertError" },
        Case { "OwnDerived", [] { return std::make_unique<EFOpenError>(QStringLiteral("x.ini")); },
            QStringLiteral("x.ini"), "EFOpenError" },
        Case { "Engine", [] { return std::make_unique<EDBISAMEngineError>(11013, QStringLiteral("locked")); },
            QStringLiteral("locked"), "EDBISAMEngineError" },
        // what() stops at the NUL; the own message keeps all of it.
        Case { "OwnWithNul", [] { return std::make_unique<EDatabaseError>(withNul); }, withNul,
            "EDatabaseError" },
        Case { "EmptyOwn", [] { return std::make_unique<Exception>(QString()); }, QString(), "Exception" },
        Case { "StandardUtf8",
            [] { return std::make_unique<std::runtime_error>(umlauts.toUtf8().toStdString()); }, umlauts,
            typeid(std::runtime_error).name() },
        Case { "StandardLibrary", [] { return std::make_unique<std::bad_alloc>(); },
            QString::fromUtf8(std::bad_alloc().what()), typeid(std::bad_alloc).name() }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
