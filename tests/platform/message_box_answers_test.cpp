// Queued answers for message boxes: in order, and, when an answer names a
// caption, only for a box with that caption.

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/testing.h"

using namespace platform::testing;

TEST(QueuedAnswers, AnAnswerNamingACaptionWaitsForItsBox)
{
    setAnswerUnqueuedBoxes(true);
    clearShownMessageBoxes();
    queueAnswer(IDCANCEL, u"확인");
    queueAnswer(IDNO);
    // "Error" skips the answer for "확인" and takes the one for any box.
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"Error", MB_YESNO), IDNO);
    // No answer for "Other": its first button.
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"Other", MB_OKCANCEL), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"정말 삭제하시겠습니까?", u"확인", MB_OKCANCEL), IDCANCEL);
    const auto& shown = shownMessageBoxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].queued);
    EXPECT_FALSE(shown[1].queued);
    EXPECT_TRUE(shown[2].queued);
    setAnswerUnqueuedBoxes(false);
}

TEST(QueuedAnswers, AnswersWithoutACaptionGoToTheNextBoxesInOrder)
{
    setAnswerUnqueuedBoxes(true);
    queueAnswer(IDNO);
    queueAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"a", u"A", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"b", u"B", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"c", u"C", MB_YESNOCANCEL), IDYES);
    setAnswerUnqueuedBoxes(false);
}
