// The log control: its list of lines and the shown text agree after every kind of change,
// however the changes were batched.
#include "widgets/TMemo.h"

#include <gtest/gtest.h>
#include <random>

namespace {

QString shown(TMemo& memo)
{
    memo.Refresh();
    return memo.toPlainText();
}

TEST(TMemo, ShownTextFollowsTheLines)
{
    TMemo memo;
    EXPECT_EQ(memo.Count(), 0);
    memo.Add("a");
    memo.Add("b\r\nc");
    EXPECT_EQ(memo.Lines(), (QStringList { "a", "b c" }));
    EXPECT_EQ(shown(memo), "a\nb c");

    TMemo errors;
    errors.setLines({ "" });
    errors.Add("first");
    EXPECT_EQ(errors.Lines(), (QStringList { "", "first" }));
    EXPECT_EQ(shown(errors), "\nfirst");

    // Random runs of adds and deletes, refreshed at random points.
    std::mt19937 random(7);
    int next = 0;
    for (int step = 0; step < 2000; ++step) {
        const int what = int(random() % 10);
        if (what < 5)
            memo.Add(QString::number(next++));
        else if (what < 8)
            memo.Delete(0);
        else if (what < 9)
            memo.Delete(int(random() % 5));
        else
            ASSERT_EQ(shown(memo), memo.Lines().join('\n')) << "step " << step;
    }
    EXPECT_EQ(shown(memo), memo.Lines().join('\n'));
    memo.Clear();
    EXPECT_EQ(shown(memo), "");
    memo.Add("again");
    EXPECT_EQ(shown(memo), "again");
}

} // namespace
