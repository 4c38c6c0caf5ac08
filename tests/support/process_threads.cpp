/*
 * Lists /proc/self/task, where Linux keeps one folder per live thread, named by its id.
 */
#include "tests/support/process_threads.h"

#include <filesystem>

std::set<std::string> threadsNow()
{
    std::set<std::string> threads;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(entry.path().filename().string());
    return threads;
}
