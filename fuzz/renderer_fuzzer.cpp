// The note renderer under any text: the input's bytes, taken in pairs (low
// byte first), are up to 20000 UTF-16 code units that are set on a viewer,
// laid out on a recording device context and repainted at several scroll
// positions, then repainted again in a shorter view. The sanitizers judge.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/testing/recording_dc.h"
#include "settings/settings.h"
#include "viewer/font_style.h"
#include "viewer/memo_viewer.h"

namespace {

constexpr std::size_t kMostUnits = 20000;
constexpr int kViewerWidth = 220;
constexpr int kViewerHeight = 300;
constexpr int kShortViewerHeight = 120;

// Distinct sizes per style, and indents deep enough that a deep list item
// leaves its text little room.
const char kSettings[] = "[Font]\n"
                         "h1.size = 30\nh2.size = 24\nh3.size = 22\nh4.size = 20\nh5.size = 18\nnormal.size = 16\n"
                         "h1.weight = 800\nh2.weight = 700\nh3.weight = 600\nh4.weight = 500\nh5.weight = 450\n"
                         "indent.head = 20\nindent.gap = 12\nindent.numbergap = 18\n"
                         "[Scroll]\ntime.millies = 30\ndecrease = 5\n";

// The program defines its registry beside its modes, which the renderer
// does not need.
FontRegistry fuzzRegistry;

// One viewer in a parent window, with its settings and the registry's
// fonts, made once for the whole run.
class Renderer {
public:
    Renderer()
    {
        QFile file(folder.filePath(QStringLiteral("Pagelark.ini")));
        if (!file.open(QIODevice::WriteOnly) || file.write(kSettings) < 0)
            std::abort();
        file.close();
        if (!settings.load(file.fileName().toStdU16String().c_str()))
            std::abort();
        FontRegistry::instance()->init(&settings);
        platform::testing::setManualTimers(true);
        registerClass(u"MemoViewer");
        registerClass(u"RendererFuzzer");
        parent = CreateWindowExW(0, u"RendererFuzzer", u"renderer fuzzer", WS_VISIBLE, 0, 0, 480, 640, nullptr,
                                 nullptr, nullptr, nullptr);
        viewer.create(nullptr, parent, &settings, 0, 0, kViewerWidth, kViewerHeight);
        if (viewer.window == nullptr)
            std::abort();
    }

    void render(const std::u16string& text)
    {
        viewer.setText(text.c_str());
        paint();
        const int maximum = scrollMaximum();
        for (const int position : {1, maximum / 4, maximum / 2, maximum - 1, maximum, 0}) {
            scrollTo(position);
            paint();
        }
        viewer.resize(0, 0, kViewerWidth, kShortViewerHeight);
        for (const int position : {maximum / 2, scrollMaximum()}) {
            scrollTo(position);
            paint();
        }
        viewer.resize(0, 0, kViewerWidth, kViewerHeight);
    }

private:
    static void registerClass(LPCWSTR name)
    {
        WNDCLASSW windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = name;
        RegisterClassW(&windowClass);
    }

    // A fresh recording context that knows the registry's fonts: the
    // context's own font 10 + 2 high, body text 16 + 1, headings 30 to 18.
    void paint()
    {
        RecordingDC dc;
        dc.setDefaultMetrics({10, 2, 8});
        const FontRegistry& registry = *FontRegistry::instance();
        const std::pair<const std::unique_ptr<FontStyle>*, RecordingMetrics> styles[] = {
            {&registry.normal, {16, 1, 8}}, {&registry.h1, {30, 0, 8}}, {&registry.h2, {24, 0, 8}},
            {&registry.h3, {22, 0, 8}},     {&registry.h4, {20, 0, 8}}, {&registry.h5, {18, 0, 8}},
        };
        for (const auto& [style, metrics] : styles) {
            if (*style && (*style)->handle)
                dc.setMetrics((*style)->handle, metrics);
        }
        viewer.paint(&dc);
    }

    int scrollMaximum() const
    {
        SCROLLINFO info;
        info.fMask = SIF_RANGE;
        GetScrollInfo(viewer.window, SB_VERT, &info);
        return info.nMax;
    }

    void scrollTo(int position)
    {
        SCROLLINFO info;
        info.fMask = SIF_POS;
        info.nPos = std::max(position, 0);
        SetScrollInfo(viewer.window, SB_VERT, &info, TRUE);
    }

    QTemporaryDir folder;
    Settings settings;
    HWND parent = nullptr;
    MemoViewer viewer;
};

Renderer& renderer()
{
    static Renderer* const instance = new Renderer;
    return *instance;
}

std::u16string unitsOf(const std::uint8_t* data, std::size_t size)
{
    std::u16string units(std::min(size / 2, kMostUnits), u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return units;
}

}  // namespace

// The application, the fonts and the viewer live as long as the process,
// as the program's own do: what they hold is no leak of any input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argumentCount = 1;
    static char name[] = "renderer_fuzzer";
    static char* arguments[] = {name, nullptr};
    __lsan_disable();
    new QApplication(argumentCount, arguments);
    renderer();
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    renderer().render(unitsOf(data, size));
    return 0;
}
