#pragma once
// What the viewer tests share: settings loaded from a real file in a fresh
// folder, the filled font registry, a parent window with a real viewer in
// it, and a recording device context that knows the registry's fonts.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/recording_dc.h"
#include "settings/settings.h"
#include "viewer/font_style.h"
#include "viewer/memo_viewer.h"

// The settings every viewer test starts from: distinct font sizes, so each
// style can be told by its font, the indentation keys, and a glide that
// slows down by `decrease` pixels per tick.
std::string viewerSettings(int decrease = 5);

// Loads settings from a file written into `folder`.
bool loadSettings(Settings& settings, const QTemporaryDir& folder, const std::string& text);

// The registry, filled once per process from viewerSettings().
FontRegistry& filledRegistry();

// The registry member a font belongs to ("h1" to "h5", "normal"), "own" for
// the context's own font, "other" for anything else.
std::string fontName(HFONT font);

// Metrics of the recording context: the context's own font is 10 + 2 high;
// body text 16 + 1; the headings 30, 24, 22, 20 and 18, without leading.
// Every character is 8 pixels wide.
constexpr LONG kOwnFontHeight = 10;
constexpr LONG kOwnFontLeading = 2;
constexpr LONG kNormalHeight = 16;
constexpr LONG kNormalLeading = 1;
constexpr LONG kHeadingHeights[5] = {30, 24, 22, 20, 18};
constexpr LONG kCharWidth = 8;
void setRegistryMetrics(RecordingDC& dc);

// The viewer's indentation keys as viewerSettings() gives them.
constexpr int kIndent = 20;
constexpr int kBulletGap = 12;
constexpr int kNumberGap = 18;

// Lines joined by CR LF, as the edit control and the text streams give them.
std::u16string joinLines(const std::vector<std::u16string>& lines);

class ViewerTest : public ::testing::Test {
protected:
    // The viewer's rectangle in its parent: text wraps at 220 - 20 pixels;
    // the view is 300 high.
    static constexpr int kLeft = 0;
    static constexpr int kTop = 0;
    static constexpr int kRight = 220;
    static constexpr int kBottom = 300;
    static constexpr int kViewHeight = kBottom - kTop;

    void SetUp() override;
    void TearDown() override;

    // A layout pass on a fresh recording context; returns its calls.
    std::vector<RecordedCall> layOut(const std::u16string& note);
    std::vector<RecordedCall> paintOnRecorder();

    SCROLLINFO scrollInfo() const;
    void setScrollPosition(int position);

    QTemporaryDir folder;
    Settings settings;
    HWND parent = nullptr;
    MemoViewer viewer;
};
