/*
 * Makes a folder with mkdtemp(), which puts a unique ending in place of the X's, and removes it on
 * destruction without throwing, unless it is to be kept.
 */
#include "tests/support/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw fs::filesystem_error("cannot make a temporary folder", pattern, std::error_code(errno, std::generic_category()));
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    if (!kept_)
        fs::remove_all(path_, ignored);
}
