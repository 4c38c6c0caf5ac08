// The tests' main: the Qt application every platform service expects, on the
// offscreen platform unless another one is set.

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "tests/support/temp_folder.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Each test process gets a temporary folder of its own, so programs
    // started by tests running side by side never meet as one instance.
    const TempFolder folder("pagelark-test");
    setenv("TMPDIR", folder.path().c_str(), 1);
    QApplication application(argc, argv);
    platform::testing::setRecordOpenedPaths(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
