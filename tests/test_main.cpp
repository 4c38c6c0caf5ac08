// The tests' main: the Qt application every platform service expects, on the
// offscreen platform unless another one is set.

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

// The temporary folder, the home folder and the XDG folders, all new and
// below `folder`: nothing a test starts reads or writes the user's own.
void useFreshUserFolders(const std::string& folder)
{
    setenv("TMPDIR", folder.c_str(), 1);
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "/home"},
        {"XDG_CONFIG_HOME", "/home/.config"},
        {"XDG_STATE_HOME", "/home/.local/state"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    for (const auto& [variable, below] : folders) {
        const std::filesystem::path path = folder + below;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(variable, path.c_str(), 1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Each test process gets a temporary folder of its own, so programs
    // started by tests running side by side never meet as one instance.
    const TempFolder folder("pagelark-test");
    useFreshUserFolders(folder.path().string());
    QApplication application(argc, argv);
    platform::testing::setRecordOpenedPaths(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
