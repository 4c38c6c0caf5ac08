// GetTextExtentPoint32W on a context that paints: widths follow the
// characters of the font selected, heights the font's own.

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/painter_dc.h"
#include "platform/platform.h"

namespace {

// Measures strings through a context that paints into a small image in memory, and compares the
// results with one another and with the context's own font metrics, so that no expected pixel
// count depends on the fonts installed.
class TextExtentTest : public ::testing::Test {
protected:
    SIZE extent(const std::u16string& text)
    {
        SIZE size;
        EXPECT_TRUE(GetTextExtentPoint32W(&dc, text.c_str(), static_cast<int>(text.size()), &size));
        return size;
    }

    // Members are built in this order and destroyed in reverse: the painter needs the image, and
    // the context the painter, for as long as they live.
    QImage image{200, 50, QImage::Format_RGB32};
    QPainter painter{&image};
    PainterDC dc{&painter};
};

TEST_F(TextExtentTest, WidthsGrowWithTheTextAndHeightsAreTheFontsLineHeight)
{
    TEXTMETRICW metrics;
    GetTextMetricsW(&dc, &metrics);
    EXPECT_EQ(extent(u"").cx, 0);
    EXPECT_GT(extent(u"1.").cx, 0);
    EXPECT_GT(extent(u"10.").cx, extent(u"1.").cx);
    EXPECT_EQ(extent(u"10.").cy, metrics.tmHeight);
}

TEST_F(TextExtentTest, ABiggerFontMeasuresWider)
{
    const int small = extent(u"10.").cx;
    LOGFONTW big;
    big.lfHeight = -40;
    HFONT font = CreateFontIndirectW(&big);
    SelectObject(&dc, font);
    EXPECT_GT(extent(u"10.").cx, small);
    // The font leaves the context before it is deleted, so the context never holds a deleted one.
    SelectObject(&dc, nullptr);
    DeleteObject(font);
}

TEST_F(TextExtentTest, NothingIsMeasuredWithoutAContext)
{
    SIZE size;
    EXPECT_FALSE(GetTextExtentPoint32W(nullptr, u"x", 1, &size));
    EXPECT_FALSE(GetTextExtentPoint32W(&dc, u"x", -1, &size));
}

}  // namespace
