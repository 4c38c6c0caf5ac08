// The user locale's collation: QCollator, with the C and POSIX locales
// collating as en_US.
//
// File names are mostly printable ASCII, and sorting a folder of them
// collates a great many pairs. In English every printable ASCII character
// has a weight of its own, a capital letter the weight of its small one,
// and no two characters join into one: such texts order by their
// characters' weights, then by the first difference of case (small letters
// first). That order is read from the collator itself, once, and used for
// texts of printable ASCII alone; every other text, and every other
// language (whose rules may join letters, as Danish does "aa"), goes to the
// collator.

#include "platform/collation.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace platform {

namespace {

constexpr char16_t kFirstPrintable = u' ';
constexpr char16_t kLastPrintable = u'~';

QCollator makeUserCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

// One collator per thread: a QCollator is not to be shared between threads,
// and the note index sorts on worker threads.
const QCollator& userCollator()
{
    thread_local const QCollator collator = makeUserCollator();
    return collator;
}

bool isCapital(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

char16_t smallOf(char16_t c)
{
    return isCapital(c) ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

int collatorCompare(std::u16string_view a, std::u16string_view b)
{
    return userCollator().compare(QStringView(a.data(), static_cast<qsizetype>(a.size())),
                                  QStringView(b.data(), static_cast<qsizetype>(b.size())));
}

// The primary weights of the printable ASCII characters, as ranks.
class AsciiCollation {
public:
    // None when the user's language is not English, or when its collator
    // does not order single characters as this order assumes.
    static std::optional<AsciiCollation> read()
    {
        if (userCollator().locale().language() != QLocale::English)
            return std::nullopt;
        std::u16string characters;
        for (char16_t c = kFirstPrintable; c <= kLastPrintable; ++c) {
            if (!isCapital(c))
                characters += c;
        }
        std::sort(characters.begin(), characters.end(), [](char16_t a, char16_t b) {
            return collatorCompare({&a, 1}, {&b, 1}) < 0;
        });
        AsciiCollation order;
        for (std::size_t rank = 0; rank < characters.size(); ++rank) {
            const char16_t c = characters[rank];
            if (rank > 0 && collatorCompare({&characters[rank - 1], 1}, {&c, 1}) >= 0)
                return std::nullopt;
            order.ranks_[c - kFirstPrintable] = static_cast<std::uint8_t>(rank);
        }
        for (char16_t capital = u'A'; capital <= u'Z'; ++capital) {
            const char16_t small = smallOf(capital);
            if (!order.isCaseOnly(small, capital))
                return std::nullopt;
            order.ranks_[capital - kFirstPrintable] = order.ranks_[small - kFirstPrintable];
        }
        return order;
    }

    // Whether every character is printable ASCII: four at a time, each
    // 16-bit lane below 0x80, at least 0x20 and not 0x7F.
    static bool applies(std::u16string_view text)
    {
        constexpr std::uint64_t lanes = 0x0001000100010001;
        std::size_t i = 0;
        for (; i + 4 <= text.size(); i += 4) {
            std::uint64_t four = 0;
            std::memcpy(&four, text.data() + i, sizeof four);
            const bool below80 = (four & (0xFF80 * lanes)) == 0;
            const bool from20 = ((four + 0x60 * lanes) & (0x80 * lanes)) == 0x80 * lanes;
            const bool not7F = ((four + lanes) & (0x80 * lanes)) == 0;
            if (!(below80 && from20 && not7F))
                return false;
        }
        for (; i < text.size(); ++i) {
            if (text[i] < kFirstPrintable || text[i] > kLastPrintable)
                return false;
        }
        return true;
    }

    // The ranks of the first characters, one more than each rank so that
    // a text that ends comes before any character, seven bits apiece
    // behind a set top bit: nine characters in `high`, nine in `low`.
    CollationKey keyOf(std::u16string_view text) const
    {
        constexpr std::size_t kPerWord = 9;
        constexpr int kBits = 7;
        CollationKey key{std::uint64_t{1} << 63, 0};
        for (std::size_t i = 0; i < 2 * kPerWord; ++i) {
            const std::uint64_t weight = i < text.size() ? rankOf(text[i]) + 1u : 0u;
            std::uint64_t& word = i < kPerWord ? key.high : key.low;
            word |= weight << (kBits * (kPerWord - 1 - i % kPerWord));
        }
        return key;
    }

    int compare(std::u16string_view a, std::u16string_view b) const
    {
        const std::size_t common = std::min(a.size(), b.size());
        const auto firstDifference = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
        int caseOrder = 0;
        for (auto i = static_cast<std::size_t>(firstDifference.first - a.begin()); i < common; ++i) {
            if (a[i] == b[i])
                continue;
            const std::uint8_t rankA = rankOf(a[i]);
            const std::uint8_t rankB = rankOf(b[i]);
            if (rankA != rankB)
                return rankA < rankB ? -1 : 1;
            if (caseOrder == 0)
                caseOrder = isCapital(a[i]) ? 1 : -1;
        }
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return caseOrder;
    }

private:
    std::uint8_t rankOf(char16_t c) const { return ranks_[c - kFirstPrintable]; }

    // The capital differs from the small letter by case alone: it follows
    // it, and a difference of letters after them outweighs theirs.
    static bool isCaseOnly(char16_t small, char16_t capital)
    {
        const char16_t smallFirst[] = {small, u'z'};
        const char16_t capitalFirst[] = {capital, u'a'};
        const char16_t alone[] = {small};
        const char16_t capitalAlone[] = {capital};
        return collatorCompare({alone, 1}, {capitalAlone, 1}) < 0 &&
               collatorCompare({smallFirst, 2}, {capitalFirst, 2}) > 0;
    }

    std::array<std::uint8_t, kLastPrintable - kFirstPrintable + 1> ranks_{};
};

const std::optional<AsciiCollation>& asciiCollation()
{
    static const std::optional<AsciiCollation> order = AsciiCollation::read();
    return order;
}

}  // namespace

int collate(std::u16string_view a, std::u16string_view b)
{
    const std::optional<AsciiCollation>& ascii = asciiCollation();
    if (ascii && AsciiCollation::applies(a) && AsciiCollation::applies(b))
        return ascii->compare(a, b);
    return collatorCompare(a, b);
}

CollationKey collationKeyOf(std::u16string_view text)
{
    const std::optional<AsciiCollation>& ascii = asciiCollation();
    return ascii && AsciiCollation::applies(text) ? ascii->keyOf(text) : CollationKey{};
}

}  // namespace platform
