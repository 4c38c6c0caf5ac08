// lstrcmpW against the collator it stands for: the user locale's (en_US for
// C and POSIX), case-sensitive, with ties broken by code units. Names of
// printable ASCII take a shorter way than the collator; these tests hold
// that way to the collator's answers.

#include <QCollator>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "platform/wstring.h"

namespace {

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

QCollator referenceCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

int expectedOrder(const std::u16string& a, const std::u16string& b)
{
    static const QCollator collator = referenceCollator();
    const int collated = collator.compare(QString::fromStdU16String(a), QString::fromStdU16String(b));
    return collated != 0 ? sign(collated) : sign(a.compare(b));
}

void expectSameOrder(const std::u16string& a, const std::u16string& b)
{
    EXPECT_EQ(sign(lstrcmpW(a.c_str(), b.c_str())), expectedOrder(a, b))
        << '"' << Utf16ToUtf8(a) << "\" against \"" << Utf16ToUtf8(b) << '"';
}

std::u16string printableAscii()
{
    std::u16string characters;
    for (char16_t c = u' '; c <= u'~'; ++c)
        characters += c;
    return characters;
}

TEST(Collation, EveryPairOfPrintableCharactersOrdersAsTheCollator)
{
    const std::u16string characters = printableAscii();
    for (char16_t a : characters) {
        for (char16_t b : characters)
            expectSameOrder(std::u16string(1, a), std::u16string(1, b));
    }
}

TEST(Collation, NamesOrderAsTheCollator)
{
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"", u""},
        {u"", u"a"},
        {u"a", u"A"},
        {u"A", u"a"},
        {u"ab", u"Aa"},
        {u"Ab", u"aB"},
        {u"aB", u"Ab"},
        {u"a.pk", u"b.txt"},
        {u"b.txt", u"Ca.txt"},
        {u"note 10.txt", u"note 9.txt"},
        {u"note 1.txt", u"note 1.txT"},
        {u"note.txt", u"note 1.txt"},
        {u"a-b", u"ab"},
        {u"a b", u"a_b"},
        {u"a_b", u"a-b"},
        {u"x~", u"x!"},
        {u"Zeta", u"alpha"},
        {u"abc", u"ab"},
        {u"ABC", u"abd"},
        {u"1a", u"a1"},
        {u"(1)", u"[1]"},
        // Texts that are not printable ASCII alone go to the collator.
        {u"a\tb", u"a b"},
        {u"a\u0001b", u"ab"},
        {u"\u00e9t\u00e9", u"ete"},
        {u"e\u0301", u"\u00e9"},
        {u"\uac00.txt", u"a.txt"},
        {u"caf\u00e9", u"cafe"},
        {u"\u007f", u"~"},
    };
    for (const auto& [a, b] : cases) {
        expectSameOrder(a, b);
        expectSameOrder(b, a);
    }
}

// Short random names over every printable character, and long ones that
// differ late, in case or in a letter.
TEST(Collation, RandomNamesOrderAsTheCollator)
{
    const std::u16string characters = printableAscii();
    std::mt19937 random(16);
    std::uniform_int_distribution<std::size_t> pick(0, characters.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 6);
    const auto randomName = [&](std::size_t size) {
        std::u16string name;
        for (std::size_t i = 0; i < size; ++i)
            name += characters[pick(random)];
        return name;
    };
    for (int n = 0; n < 20000; ++n)
        expectSameOrder(randomName(length(random)), randomName(length(random)));
    const std::u16string stem = u"Meeting notes 2024-05-";
    for (int n = 0; n < 2000; ++n)
        expectSameOrder(stem + randomName(length(random)), stem + randomName(length(random)));
}

// Sorting by keys first is only sound where differing keys order two
// names as lstrcmpW does. Names built to be alike for the keys' whole
// length, alike but for case, and one the start of another, beside random
// ones; texts that are not printable ASCII have no key.
TEST(Collation, DifferingKeysOrderNamesAsLstrcmpW)
{
    if (!platform::collationKeyOf(u"a").exists())
        GTEST_SKIP() << "the user's language orders every name through the collator";
    const std::u16string characters = printableAscii();
    std::mt19937 random(17);
    std::uniform_int_distribution<std::size_t> pick(0, characters.size() - 1);
    const std::u16string stems[] = {u"", u"a", u"note 1234", u"Note 1234", u"note 12345678901234", u"Note 12345678901234"};
    std::vector<std::u16string> names;
    for (const std::u16string& stem : stems) {
        for (int n = 0; n < 60; ++n) {
            std::u16string name = stem;
            for (int length = n % 4; length > 0; --length)
                name += characters[pick(random)];
            names.push_back(name);
        }
    }
    int decided = 0;
    for (const std::u16string& a : names) {
        for (const std::u16string& b : names) {
            const platform::CollationKey keyA = platform::collationKeyOf(a);
            const platform::CollationKey keyB = platform::collationKeyOf(b);
            ASSERT_TRUE(keyA.exists() && keyB.exists());
            if (keyA == keyB)
                continue;
            ++decided;
            EXPECT_EQ(keyA < keyB ? -1 : 1, sign(lstrcmpW(a.c_str(), b.c_str())))
                << '"' << Utf16ToUtf8(a) << "\" against \"" << Utf16ToUtf8(b) << '"';
        }
    }
    EXPECT_GT(decided, static_cast<int>(names.size() * names.size()) / 2);
    for (const std::u16string text : {u"\u00e9t\u00e9", u"a\tb", u"note\u007f", u"\uac00.txt"})
        EXPECT_FALSE(platform::collationKeyOf(text).exists()) << Utf16ToUtf8(text);
}

}  // namespace
