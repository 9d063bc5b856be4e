#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

// Widget tests run on the offscreen platform (set by CTest), so no display
// is needed.
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
