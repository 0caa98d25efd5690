// The about box as the server builds it: the product's name in larger letters.
#include "FindChild.h"
#include "TAboutBox.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(AboutBoxServer, ShowsTheProductNameInLargeLetters)
{
    TAboutBox box(Program::Server);
    EXPECT_EQ(child<QLabel>(box, "ProductName")->font().pixelSize(), 48);
    EXPECT_EQ(child<QLabel>(box, "ProductName")->text(), "Rodava");
    EXPECT_GT(child<QLabel>(box, "Version")->y(), child<QLabel>(box, "ProductName")->y() + 48);
}
