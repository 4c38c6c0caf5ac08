#pragma once
// A device context that records what is drawn on it, for tests and the
// driver. It answers GetTextMetricsW from metrics given per font, and
// measures text as if every character had the font's average width.

#include <map>
#include <string>
#include <vector>

#include "platform/gdi.h"

struct RecordedCall {
    enum class Kind { SelectObject, DrawText, Rectangle, FillRect };
    Kind kind = Kind::DrawText;
    HGDIOBJ object = nullptr;  // SelectObject: the object selected
    HFONT font = nullptr;      // DrawText: the font in effect
    std::u16string text;       // DrawText
    RECT rect;                 // DrawText, Rectangle, FillRect
    UINT format = 0;           // DrawText
};

struct RecordingMetrics {
    LONG height = 16;
    LONG externalLeading = 0;
    LONG averageCharWidth = 8;
};

class RecordingDC : public HDC__ {
public:
    RecordingDC();

    void setMetrics(HFONT font, RecordingMetrics metrics);
    void setDefaultMetrics(RecordingMetrics metrics) { defaultMetrics_ = metrics; }
    HFONT currentFont() const { return current_; }
    const std::vector<RecordedCall>& calls() const { return calls_; }
    std::vector<RecordedCall> drawCalls() const;
    void clear() { calls_.clear(); }

    HGDIOBJ selectObject(HGDIOBJ object) override;
    BOOL textMetrics(TEXTMETRICW* metrics) override;
    int drawText(LPCWSTR text, int count, RECT* rect, UINT format) override;
    BOOL textExtent(LPCWSTR text, int count, SIZE* size) override;
    BOOL rectangle(int left, int top, int right, int bottom) override;
    void fillRect(const RECT& rect, HBRUSH brush) override;

private:
    const RecordingMetrics& metricsOf(HFONT font) const;
    int wrappedLineCount(const std::u16string& text, int width, int charWidth) const;

    std::vector<RecordedCall> calls_;
    std::map<HFONT, RecordingMetrics> metrics_;
    RecordingMetrics defaultMetrics_;
    HFONT current_ = nullptr;
};
