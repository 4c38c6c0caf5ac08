// The tests' main: the Qt application every platform service expects, on the
// offscreen platform unless another one is set.

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/testing.h"

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Each test process gets a temporary folder of its own, so programs
    // started by tests running side by side never meet as one instance.
    std::string folder = (std::filesystem::temp_directory_path() / "pagelark-test-XXXXXX").string();
    if (mkdtemp(folder.data()) != nullptr)
        setenv("TMPDIR", folder.c_str(), 1);
    QApplication application(argc, argv);
    platform::testing::setRecordOpenedPaths(true);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
