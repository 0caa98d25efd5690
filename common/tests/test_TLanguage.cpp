// The passive language component: its list of properties and the separator's rule.
#include "TLanguage.h"

#include <gtest/gtest.h>

namespace {

// The component is created on the heap with the form as its parent, so the form deletes it when
// the test ends.
TEST(TLanguage, StartsEmptyAndCopiesTheListItIsGiven)
{
    QObject form;
    auto* language = new TLanguage(&form);
    EXPECT_TRUE(language->LanguageFile.isEmpty());
    EXPECT_TRUE(language->Properties().isEmpty());
    EXPECT_TRUE(language->Separator().isEmpty());
    EXPECT_FALSE(language->OnTranslate);
    EXPECT_FALSE(language->OnBeforeTranslation);

    QStringList lines { "frmTables.Caption", "frmTables.RadioGroup1.Items" };
    language->setProperties(lines);
    // Changing the caller's list after setProperties leaves the stored list as it was, so the
    // component keeps its own copy.
    lines.append("frmTables.btnOK.Caption");
    EXPECT_EQ(language->Properties(), QStringList({ "frmTables.Caption", "frmTables.RadioGroup1.Items" }));
}

// A separator made only of whitespace of any kind is stored as ","; one with any other character,
// even with spaces around it, is kept whole.
TEST(TLanguage, ABlankSeparatorBecomesAComma)
{
    const struct {
        QString written;
        QString stored;
    } cases[] = {
        { "", "," },
        { " ", "," },
        { "\t\r\n", "," },
        { " ; ", " ; " },
        { "|", "|" },
    };
    for (const auto& c : cases) {
        TLanguage language;
        language.setSeparator(c.written);
        EXPECT_EQ(language.Separator(), c.stored) << c.written.toStdString();
    }
}

} // namespace
