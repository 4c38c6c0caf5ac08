// The label pool: every label reads back as it was added, whether it is
// held one byte a character or two, however long, and wherever it lies
// among the blocks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/label_pool.h"

namespace {

using platform::LabelPool;

std::u16string repeated(char16_t c, std::size_t count)
{
    return std::u16string(count, c);
}

// The lengths around where the length's header grows a byte (64, 8192),
// and beyond a block (65536 bytes).
std::vector<std::u16string> labelsOfEveryKind()
{
    return {
        u"",
        u"note 5.txt",
        u"caf\u00e9 \u00ff",                 // Latin-1 beyond ASCII: one byte a character still
        u"\uba54\ubaa8.txt",                 // Hangul
        u"mix\u00e9 \uba54",                 // Latin-1 and Hangul: two bytes
        u"\u0100",                           // the first character past Latin-1
        u"\U0001F600 face",                  // a surrogate pair
        repeated(u'a', 63),
        repeated(u'a', 64),
        repeated(u'\uac00', 64),
        repeated(u'b', 8191),
        repeated(u'b', 8192),
        repeated(u'c', 70000),
        repeated(u'\uac01', 40000),          // 80,000 bytes
        u"after the long ones",
    };
}

TEST(LabelPool, EveryKindOfLabelReadsBackAsAdded)
{
    LabelPool pool;
    const std::vector<std::u16string> texts = labelsOfEveryKind();
    std::vector<LabelPool::Label> labels;
    for (const std::u16string& text : texts)
        labels.push_back(pool.add(text));
    std::u16string widened;
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(pool.text(labels[i], widened), texts[i]) << "label " << i << " of " << texts[i].size() << " characters";
}

// A two-byte label is shown where it lies, so reading another into the
// same buffer leaves its view as it was.
TEST(LabelPool, AWideLabelsViewOutlivesTheNextRead)
{
    LabelPool pool;
    const LabelPool::Label wide = pool.add(u"\uba54\ubaa8");
    const LabelPool::Label narrow = pool.add(u"plain");
    std::u16string widened;
    const std::u16string_view wideText = pool.text(wide, widened);
    EXPECT_EQ(pool.text(narrow, widened), u"plain");
    EXPECT_EQ(wideText, u"\uba54\ubaa8");
}

// Many labels fill block after block; each stays where it was put, odd
// and even places alike.
TEST(LabelPool, LabelsAcrossManyBlocksKeepTheirPlaces)
{
    LabelPool pool;
    std::vector<std::u16string> texts;
    std::vector<LabelPool::Label> labels;
    for (int n = 0; n < 30000; ++n) {
        texts.push_back((n % 3 == 0 ? u"\uba54 " : u"note ") + std::u16string(static_cast<std::size_t>(n % 7), u'x'));
        labels.push_back(pool.add(texts.back()));
    }
    std::u16string widened;
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(pool.text(labels[i], widened), texts[i]) << "label " << i;
}

TEST(LabelPool, ClearedPoolTakesNewLabels)
{
    LabelPool pool;
    pool.add(repeated(u'z', 70000));
    pool.clear();
    const LabelPool::Label label = pool.add(u"fresh");
    std::u16string widened;
    EXPECT_EQ(pool.text(label, widened), u"fresh");
}

}  // namespace
