// The renderer on one note of 16384 characters of mixed markup: the layout
// pass, and the repaint pass that follows a 10-pixel scroll step in the
// middle of the note and at its end, each on a painter device context over
// an image; the same scroll step through the platform, with the viewer
// window painting its uncovered strip; and as a reference, a QTextDocument
// laid out with the same text and width.

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gdi_objects.h"
#include "platform/painter_dc.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "settings/settings.h"
#include "viewer/font_style.h"
#include "viewer/memo_viewer.h"

namespace {

constexpr int kViewerWidth = 220;
constexpr int kViewerHeight = 300;
constexpr int kTextWidth = kViewerWidth - 20;
constexpr int kStep = 10;

const char kSettings[] = "[Font]\n"
                         "h1.size = -28\nh2.size = -24\nh3.size = -20\nh4.size = -18\nh5.size = -16\n"
                         "normal.size = -14\n"
                         "h1.weight = 700\nh2.weight = 700\nh3.weight = 700\nh4.weight = 600\nh5.weight = 600\n"
                         "indent.head = 14\nindent.gap = 12\nindent.numbergap = 18\n"
                         "[Scroll]\ntime.millies = 30\ndecrease = 5\n";

// Headings, body text that wraps, bullets and numbers two deep, empty lines.
std::u16string mixedNote()
{
    const std::u16string lines[] = {
        u"== Meeting notes ==",
        u"The quarterly review went over the plans for the new warehouse and the delivery routes.",
        u"*Budget approved",
        u"**Second phase starts in spring",
        u"#Call the contractor",
        u"##Ask for the revised drawings",
        u"#Order the shelving",
        u"",
        u"=== 다음 주 할 일 ===",
        u"회의실 예약과 자료 준비를 잊지 말 것.",
        u"",
    };
    std::u16string note;
    for (std::size_t i = 0; note.size() < MemoViewer::kTextLimit; ++i)
        note += lines[i % std::size(lines)] + u"\r\n";
    note.resize(MemoViewer::kTextLimit);
    return note;
}

// One viewer window in a parent window on the screen, with its settings
// and the registry's fonts.
struct Bench {
    Bench()
    {
        QFile file(folder.filePath(QStringLiteral("Pagelark.ini")));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(kSettings);
        file.close();
        settings.load(file.fileName().toStdU16String().c_str());
        FontRegistry::instance()->init(&settings);

        WNDCLASSW viewerClass;
        viewerClass.style = CS_HREDRAW | CS_VREDRAW;
        viewerClass.lpfnWndProc = DefWindowProcW;
        viewerClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        viewerClass.lpszClassName = u"MemoViewer";
        RegisterClassW(&viewerClass);
        WNDCLASSW parentClass = viewerClass;
        parentClass.lpszClassName = u"RendererBench";
        RegisterClassW(&parentClass);
        parent = CreateWindowExW(0, u"RendererBench", u"renderer bench", WS_VISIBLE, 0, 0, 480, 640, nullptr,
                                 nullptr, nullptr, nullptr);
        viewer.create(nullptr, parent, &settings, 0, 0, kViewerWidth, kViewerHeight);
        viewer.setText(note.c_str());
        paintOnImage(kViewerHeight);
        platform::testing::runUntilIdle();
    }

    // A pass on a painter device context over an image, clipped to the
    // bottom `height` pixels of the view, as a scroll step's strip is.
    void paintOnImage(int height)
    {
        QPainter painter(&image);
        painter.setClipRect(0, kViewerHeight - height, kViewerWidth, height);
        PainterDC dc(&painter);
        viewer.paint(&dc);
    }

    void scrollTo(int position)
    {
        SCROLLINFO info;
        info.fMask = SIF_POS;
        info.nPos = position;
        SetScrollInfo(viewer.window, SB_VERT, &info, TRUE);
    }

    QTemporaryDir folder;
    Settings settings;
    HWND parent = nullptr;
    MemoViewer viewer;
    const std::u16string note = mixedNote();
    QImage image{kViewerWidth, kViewerHeight, QImage::Format_ARGB32_Premultiplied};
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

void BM_LayoutPass(benchmark::State& state)
{
    Bench& b = bench();
    b.scrollTo(0);
    for (auto _ : state) {
        b.viewer.layoutPending = true;  // the next paint lays the text out anew
        b.paintOnImage(kViewerHeight);
    }
    state.counters["lines"] = static_cast<double>(b.viewer.lineTops.size() - 1);
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMicrosecond);

// The pass that serves the strip a 10-pixel step uncovers, at the middle
// of the note (arg 0) or at its end (arg 1).
void BM_RepaintAfterScrollStep(benchmark::State& state)
{
    Bench& b = bench();
    const int position = state.range(0) == 0 ? b.viewer.scrollMax / 2 : b.viewer.scrollMax;
    b.scrollTo(position);
    for (auto _ : state)
        b.paintOnImage(kStep);
}
BENCHMARK(BM_RepaintAfterScrollStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole step as the user makes it: the scroll bar's message, the moved
// pixels, and the platform painting the uncovered strip. Steps alternate
// down and up around the middle of the note (arg 0) or just above its end
// (arg 1).
void BM_ScrollStepThroughThePlatform(benchmark::State& state)
{
    Bench& b = bench();
    b.scrollTo(state.range(0) == 0 ? b.viewer.scrollMax / 2 : b.viewer.scrollMax - kStep);
    platform::testing::runUntilIdle();
    bool down = true;
    for (auto _ : state) {
        SendMessageW(b.viewer.window, WM_VSCROLL, down ? SB_LINEDOWN : SB_LINEUP, 0);
        platform::testing::runUntilIdle();
        down = !down;
    }
}
BENCHMARK(BM_ScrollStepThroughThePlatform)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The reference: Qt's own text layout of the same characters at the same
// width in the body font, without drawing.
void BM_QTextDocumentLayout(benchmark::State& state)
{
    const QString text = QString::fromStdU16String(bench().note);
    const QFont font = fontOf(FontRegistry::instance()->normal->handle);
    for (auto _ : state) {
        QTextDocument document;
        document.setDefaultFont(font);
        document.setTextWidth(kTextWidth);
        document.setPlainText(text);
        benchmark::DoNotOptimize(document.size());
    }
}
BENCHMARK(BM_QTextDocumentLayout)->Unit(benchmark::kMicrosecond);

}  // namespace

// The program's registry, which the program itself defines beside its modes.
FontRegistry benchRegistry;

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    platform::testing::setManualTimers(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
