// The table of settings keys against the files that list keys: the README's
// list and the demo's settings file each hold exactly the table's keys.

#include <iniparser.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wstring.h"
#include "settings/settings.h"

namespace {

// A path that cannot be opened gives an empty text, not an error: inserting the buffer of an
// unopened stream adds no characters.
std::string contentOf(const std::string& path)
{
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

// The first block of INI text in the README's section on the settings file.
std::string readmeSettingsList()
{
    const std::string readme = contentOf(PAGELARK_SOURCE_DIR "/README.md");
    const std::size_t section = readme.find("\n## The settings file\n");
    const std::size_t start = readme.find("```ini\n", section);
    const std::size_t end = readme.find("\n```\n", start);
    // One check after the three searches is enough: a search that starts at npos gives npos, so a
    // heading that is not found carries through to both later positions.
    if (section == std::string::npos || start == std::string::npos || end == std::string::npos)
        return {};
    // Seven is the length of the opening fence with its newline. The end found is the newline
    // before the closing fence, so it is put back: with start 0 and end 16, nine characters are
    // taken from position 7.
    return readme.substr(start + 7, end - start - 7) + "\n";
}

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Names are folded to lower case to compare equal to what keysIn reads from the dictionary. Names
// that differ only in case fall together here.
std::set<std::string> tableKeys()
{
    std::set<std::string> keys;
    for (const SettingsKey& key : settingsKeys())
        keys.insert(lowerCase(Utf16ToUtf8(key.name)));
    return keys;
}

// Every key the loaded dictionary holds, as stored: "section:key".
std::set<std::string> keysIn(const dictionary* entries)
{
    std::set<std::string> keys;
    for (int section = 0; section < iniparser_getnsec(entries); ++section) {
        const char* name = iniparser_getsecname(entries, section);
        std::vector<const char*> names(static_cast<std::size_t>(iniparser_getsecnkeys(entries, name)));
        // The vector must have room for as many pointers as the section has keys; a section
        // without keys is skipped. The set copies the names, so it does not depend on the
        // dictionary afterwards.
        if (!names.empty() && iniparser_getseckeys(entries, name, names.data()))
            keys.insert(names.begin(), names.end());
    }
    return keys;
}

// The keys of one set that the other lacks, for a short report.
std::vector<std::string> keysOnlyIn(const std::set<std::string>& some, const std::set<std::string>& others)
{
    std::vector<std::string> only;
    // Both ranges must be sorted, which std::set ensures. From {a, b, c} and {b, d} this keeps a
    // and c.
    std::set_difference(some.begin(), some.end(), others.begin(), others.end(), std::back_inserter(only));
    return only;
}

void expectSameKeys(const std::set<std::string>& listed, const std::set<std::string>& table)
{
    EXPECT_EQ(keysOnlyIn(listed, table), std::vector<std::string>()) << "listed, but not in the table";
    EXPECT_EQ(keysOnlyIn(table, listed), std::vector<std::string>()) << "in the table, but not listed";
}

// Each load overwrites the same list.ini, so a test that loads two records relies on the first
// keeping what it read.
class SettingsList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    bool load(Settings& settings, const std::string& text)
    {
        const std::string path = folder.filePath(QStringLiteral("list.ini")).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return settings.load(Utf8ToUtf16(path).c_str());
    }

    QTemporaryDir folder;
};

TEST_F(SettingsList, TableNamesEachKeyOnce)
{
    // The set drops repeats, so a name given twice, even in another case, makes it smaller than
    // the table.
    EXPECT_EQ(tableKeys().size(), settingsKeys().size());
}

TEST_F(SettingsList, ReadmeListsExactlyTheTablesKeys)
{
    Settings listed;
    ASSERT_TRUE(load(listed, readmeSettingsList()));

    expectSameKeys(keysIn(listed.dictionary), tableKeys());
}

TEST_F(SettingsList, DemoSetsEveryKeyAsTheReadmeShowsIt)
{
    Settings listed;
    Settings demo;
    ASSERT_TRUE(load(listed, readmeSettingsList()));
    ASSERT_TRUE(load(demo, contentOf(PAGELARK_SOURCE_DIR "/demo/Pagelark.ini")));

    expectSameKeys(keysIn(demo.dictionary), tableKeys());
    for (const SettingsKey& key : settingsKeys()) {
        SCOPED_TRACE(Utf16ToUtf8(key.name));
        // Both pointers are checked before the comparison, since building a string from a null
        // pointer is undefined.
        ASSERT_NE(demo.getString(key.name), nullptr);
        ASSERT_NE(listed.getString(key.name), nullptr);
        EXPECT_EQ(std::u16string(demo.getString(key.name)), std::u16string(listed.getString(key.name)));
    }
}

}  // namespace
