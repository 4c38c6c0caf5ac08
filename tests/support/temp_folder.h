#pragma once
// A fresh folder of the test's own under the temporary folder, removed with
// everything below it when the helper goes.

#include <filesystem>
#include <string>

class TempFolder {
public:
    // Makes "<temporary folder>/<prefix>-XXXXXX"; throws when it cannot.
    explicit TempFolder(const std::string& prefix = "pagelark");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a name below the folder.
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }
    // Leaves the folder in place at the end, to be looked at.
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};
