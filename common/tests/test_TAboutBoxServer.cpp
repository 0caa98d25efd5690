// The about box as the server builds it: the product's name in larger letters.
#include "TAboutBox.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(AboutBoxServer, ShowsTheProductNameInLargeLetters)
{
    TAboutBox box(Program::Server);
    EXPECT_EQ(box.ProductName->font().pixelSize(), 48);
    EXPECT_EQ(box.ProductName->text(), "Rodava");
    EXPECT_GT(box.Version->y(), box.ProductName->y() + 48);
}
