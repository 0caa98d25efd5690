// Test main of the window-less code (the server core, the platform layers without
// widgets): a QCoreApplication, so these tests prove that no widget is needed.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
