// The recording device context: keeps every call, answers metrics given per
// font, and measures text as if every character had the font's average width.
//
// A null font stands for the context's own font, the one it holds before
// anything is selected: selecting null selects that font back, so a caller
// that restores what SelectObject returned is back where it began.

#include "platform/testing/recording_dc.h"

#include <algorithm>
#include <iterator>

#include "platform/wstring.h"

RecordingDC::RecordingDC() = default;

void RecordingDC::setMetrics(HFONT font, RecordingMetrics metrics)
{
    metrics_[font] = metrics;
}

std::vector<RecordedCall> RecordingDC::drawCalls() const
{
    std::vector<RecordedCall> draws;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(draws),
                 [](const RecordedCall& call) { return call.kind == RecordedCall::Kind::DrawText; });
    return draws;
}

HGDIOBJ RecordingDC::selectObject(HGDIOBJ object)
{
    RecordedCall call;
    call.kind = RecordedCall::Kind::SelectObject;
    call.object = object;
    calls_.push_back(call);
    if (object != nullptr && dynamic_cast<HFONT>(object) == nullptr)
        return nullptr;
    HFONT previous = current_;
    current_ = static_cast<HFONT>(object);
    return previous;
}

BOOL RecordingDC::textMetrics(TEXTMETRICW* metrics)
{
    const RecordingMetrics& font = metricsOf(current_);
    *metrics = {};
    metrics->tmHeight = font.height;
    metrics->tmAscent = font.height;
    metrics->tmExternalLeading = font.externalLeading;
    metrics->tmAveCharWidth = font.averageCharWidth;
    metrics->tmMaxCharWidth = font.averageCharWidth;
    return TRUE;
}

int RecordingDC::drawText(LPCWSTR text, int count, RECT* rect, UINT format)
{
    RecordedCall call;
    call.kind = RecordedCall::Kind::DrawText;
    call.font = current_;
    call.text.assign(text, count < 0 ? wcslen(text) : static_cast<std::size_t>(count));
    call.rect = *rect;
    call.format = format;
    calls_.push_back(call);
    const RecordingMetrics& font = metricsOf(current_);
    if (!(format & DT_WORDBREAK))
        return font.height;
    const int wrapped = font.height * wrappedLineCount(call.text, rect->right - rect->left, font.averageCharWidth);
    return std::min(wrapped, std::max<int>(0, rect->bottom - rect->top));  // the height of what fits
}

// Measuring draws nothing, so it is not recorded.
BOOL RecordingDC::textExtent(LPCWSTR, int count, SIZE* size)
{
    const RecordingMetrics& font = metricsOf(current_);
    size->cx = font.averageCharWidth * count;
    size->cy = font.height;
    return TRUE;
}

BOOL RecordingDC::rectangle(int left, int top, int right, int bottom)
{
    RecordedCall call;
    call.kind = RecordedCall::Kind::Rectangle;
    call.rect = {left, top, right, bottom};
    calls_.push_back(call);
    return TRUE;
}

void RecordingDC::fillRect(const RECT& rect, HBRUSH brush)
{
    RecordedCall call;
    call.kind = RecordedCall::Kind::FillRect;
    call.object = brush;
    call.rect = rect;
    calls_.push_back(call);
}

const RecordingMetrics& RecordingDC::metricsOf(HFONT font) const
{
    const auto found = metrics_.find(font);
    return found != metrics_.end() ? found->second : defaultMetrics_;
}

// Breaks between words as DrawTextW does: a word that does not fit on the
// line goes to the next one, a word wider than the line has one of its own,
// and a line feed always starts a new line.
int RecordingDC::wrappedLineCount(const std::u16string& text, int width, int charWidth) const
{
    int lines = 1;
    int lineWidth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'\n') {
            ++lines;
            lineWidth = 0;
            ++i;
            continue;
        }
        std::size_t spaces = 0;
        while (i + spaces < text.size() && text[i + spaces] == u' ')
            ++spaces;
        std::size_t letters = 0;
        while (i + spaces + letters < text.size() && text[i + spaces + letters] != u' ' &&
               text[i + spaces + letters] != u'\n')
            ++letters;
        i += spaces + letters;
        if (letters == 0)
            continue;
        const int wordEnd = lineWidth + static_cast<int>(spaces + letters) * charWidth;
        if (lineWidth > 0 && wordEnd > width) {
            ++lines;
            lineWidth = static_cast<int>(letters) * charWidth;
        } else {
            lineWidth = wordEnd;
        }
    }
    return lines;
}
