// In a real window: the mouse wheel scrolls the browser's preview, and a
// wider window lays the preview's text out again at the new width.

#include "tests/realwindow/harness.h"

#include <fstream>

using namespace realwindow;

namespace {

constexpr int kRecipesRow = 2;

class ViewerWindow : public RealWindowTest {
protected:
    // Pancakes.txt made long (many lines) or wide (one long paragraph),
    // before the program starts; then shown in the preview by two taps.
    void showPancakes(const std::string& text)
    {
        std::ofstream(notes_ / "Recipes" / "Pancakes.txt", std::ios::binary) << text;
        startPagelark();
        ASSERT_TRUE(waitForWindow("Pagelark"));
        const Geometry g = geometry(mainWindow());
        const std::string before = preview(g);
        tapTree(kRecipesRow);
        tapList(0);
        ASSERT_TRUE(waitForChange(mainWindow(), 4, g.height * 45 / 100, g.width - 30, g.height / 3, before))
            << "the preview did not show the note";
    }

    // The preview's pixels: the lower part of the "all" layout, above the bar.
    std::string preview(const Geometry& g) { return grab(mainWindow(), 4, g.height * 45 / 100, g.width - 30, g.height / 3); }

    // Dark pixels in a rectangle of the main window.
    int darkPixels(int x, int y, int width, int height)
    {
        const std::string rgb = grab(mainWindow(), x, y, width, height);
        int dark = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
            const auto value = [&](std::size_t k) { return static_cast<unsigned char>(rgb[i + k]); };
            if (value(0) < 100 && value(1) < 100 && value(2) < 100)
                ++dark;
        }
        return dark;
    }
};

using viewer = ViewerWindow;  // ctest names these realwindow.viewer.*

}  // namespace

TEST_F(viewer, TheWheelScrollsThePreview)
{
    std::string text;
    for (int line = 1; line <= 80; ++line)
        text += "Line " + std::to_string(line) + "\r\n";
    showPancakes(text);
    const Geometry g = geometry(mainWindow());
    const std::string before = preview(g);
    // One notch down over the preview (X button 5 is the wheel turned down).
    xdotool({"mousemove", "--window", mainWindow(), "200", std::to_string(g.height * 3 / 4), "click", "5"});
    EXPECT_TRUE(waitForChange(mainWindow(), 4, g.height * 45 / 100, g.width - 30, g.height / 3, before))
        << "the wheel did not scroll the preview";
}

TEST_F(viewer, AWiderWindowReWrapsThePreview)
{
    std::string paragraph;
    for (int word = 0; word < 120; ++word)
        paragraph += "word ";
    showPancakes(paragraph + "\r\n");
    xdotool({"windowsize", mainWindow(), "1000", "640"});
    ASSERT_TRUE(waitUntil([&] { return geometry(mainWindow()).width == 1000; })) << "the window did not widen";
    // Text reaches past the old width's right edge once it is laid out again.
    EXPECT_TRUE(waitUntil([&] { return darkPixels(520, 320, 440, 200) > 50; }))
        << "the preview kept the old width";
}
