/*
 * Gives each viewer test a freshly created viewer and a way to see what it draws. The free
 * functions write settings text to a real file, load it and fill the process-wide font registry,
 * which the font names and recording metrics are then read from. SetUp builds on them: settings
 * and registry first, then the window classes, the parent window and finally the viewer inside it.
 * A test calls layOut or paintOnRecorder and examines the recorded calls instead of pixels.
 */
#include "tests/viewer/viewer_fixture.h"

#include <QFile>

#include "platform/testing.h"

std::string viewerSettings(int decrease)
{
    return "[Font]\n"
           "h1.size = 30\nh2.size = 24\nh3.size = 22\nh4.size = 20\nh5.size = 18\nnormal.size = 16\n"
           "h1.weight = 800\nh2.weight = 700\nh3.weight = 600\nh4.weight = 500\nh5.weight = 450\n"
           "indent.head = 20\nindent.gap = 12\nindent.numbergap = 18\n"
           "[Scroll]\ntime.millies = 30\ndecrease = " +
           std::to_string(decrease) + "\n";
}

bool loadSettings(Settings& settings, const QTemporaryDir& folder, const std::string& text)
{
    const QString path = folder.filePath(QStringLiteral("Pagelark.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.data(), static_cast<qsizetype>(text.size()));
    // Closing writes out the buffered bytes, so load() finds the complete text.
    file.close();
    return settings.load(path.toStdU16String().c_str());
}

FontRegistry& filledRegistry()
{
    // Static because the registry keeps a pointer to these settings for the rest of the process;
    // the folder they were read from is needed only while loading.
    static Settings registrySettings;
    FontRegistry& registry = *FontRegistry::instance();
    // A null settings pointer marks a registry that has not been filled, so later calls return it
    // unchanged.
    if (registry.settings == nullptr) {
        QTemporaryDir folder;
        loadSettings(registrySettings, folder, viewerSettings());
        registry.init(&registrySettings);
    }
    return registry;
}

std::string fontName(HFONT font)
{
    if (font == nullptr)
        return "own";
    const FontRegistry& registry = filledRegistry();
    const std::pair<const char*, const std::unique_ptr<FontStyle>*> styles[] = {
        {"h1", &registry.h1}, {"h2", &registry.h2}, {"h3", &registry.h3},         {"h4", &registry.h4},
        {"h5", &registry.h5}, {"normal", &registry.normal},
    };
    for (const auto& [name, style] : styles) {
        // A registry member may hold no style, so it is tested before its handle is compared.
        if (*style && (*style)->handle == font)
            return name;
    }
    return "other";
}

void setRegistryMetrics(RecordingDC& dc)
{
    const FontRegistry& registry = filledRegistry();
    const auto set = [&dc](const std::unique_ptr<FontStyle>& style, RecordingMetrics metrics) {
        if (style && style->handle)
            dc.setMetrics(style->handle, metrics);
    };
    // Applies to fonts that get no metrics of their own below.
    dc.setDefaultMetrics({kOwnFontHeight, kOwnFontLeading, kCharWidth});
    set(registry.normal, {kNormalHeight, kNormalLeading, kCharWidth});
    const std::unique_ptr<FontStyle>* headings[] = {&registry.h1, &registry.h2, &registry.h3, &registry.h4,
                                                    &registry.h5};
    // Level 0 is h1 and takes height 30; level 4 is h5 and takes 18. The order of headings must
    // match kHeadingHeights.
    for (int level = 0; level < 5; ++level)
        set(*headings[level], {kHeadingHeights[level], 0, kCharWidth});
}

std::u16string joinLines(const std::vector<std::u16string>& lines)
{
    std::u16string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between lines only: "a" and "b" give "a\r\nb", while a single line gets
        // none and an empty vector gives an empty string.
        if (i > 0)
            joined += u"\r\n";
        joined += lines[i];
    }
    return joined;
}

void ViewerTest::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(loadSettings(settings, folder, viewerSettings()));
    ASSERT_NE(FontRegistry::instance(), nullptr);
    filledRegistry();
    platform::testing::setManualTimers(true);

    WNDCLASSW viewerClass;
    viewerClass.style = CS_HREDRAW | CS_VREDRAW;
    viewerClass.lpfnWndProc = DefWindowProcW;
    viewerClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    viewerClass.lpszClassName = u"MemoViewer";
    // SetUp runs before each test, so the class may be registered already; the result is not
    // checked.
    RegisterClassW(&viewerClass);
    WNDCLASSW parentClass;
    parentClass.lpfnWndProc = DefWindowProcW;
    parentClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    parentClass.lpszClassName = u"ViewerTestParent";
    RegisterClassW(&parentClass);

    parent = CreateWindowExW(0, u"ViewerTestParent", u"viewer test", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    viewer.create(nullptr, parent, &settings, kLeft, kTop, kRight, kBottom);
    ASSERT_NE(viewer.window, nullptr);
}

void ViewerTest::TearDown()
{
    // Child windows go with their parent, so the viewer's window needs no call of its own.
    DestroyWindow(parent);
}

std::vector<RecordedCall> ViewerTest::layOut(const std::u16string& note)
{
    viewer.setText(note.c_str());
    return paintOnRecorder();
}

std::vector<RecordedCall> ViewerTest::paintOnRecorder()
{
    RecordingDC dc;
    // Must come before paint, which measures its text with these metrics.
    setRegistryMetrics(dc);
    viewer.paint(&dc);
    return dc.calls();
}

SCROLLINFO ViewerTest::scrollInfo() const
{
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(viewer.window, SB_VERT, &info);
    return info;
}

void ViewerTest::setScrollPosition(int position)
{
    SCROLLINFO info;
    // Only the position is set; range and page size stay as the viewer left them. SetScrollInfo
    // sends no scroll message.
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(viewer.window, SB_VERT, &info, TRUE);
}
