// The program's resources, read through the platform's resource services:
// menus walked from their templates, the accelerator table and its
// translation of key messages, strings, dialogs, and the decoded pictures.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <string>
#include <vector>

#include "platform/gdi_objects.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/window_object.h"
#include "resources/resource_ids.h"

namespace {

// The one module handle the tests pass to the resource calls. It is a static, so its address stays
// valid and equal across calls, and it points at the program's resource table.
HINSTANCE program()
{
    static HINSTANCE__ instance{&programResources};
    return &instance;
}

// A null text becomes "(null)", so a missing text and an empty one compare as different and a
// failed check prints something readable.
std::string utf8(const char16_t* text)
{
    return text ? QString::fromStdU16String(text).toStdString() : std::string("(null)");
}

// Goes through the three calls the program would use: find, size, load. A missing resource comes
// out as a null pointer and size 0, because the load and size calls take a null resource that way,
// as NothingIsFoundWithoutAModule checks. The cast is unchecked, so the caller must name the T
// that belongs to the type. The data is not the caller's to free.
template <typename T>
const T* loaded(LPCWSTR name, LPCWSTR type, DWORD* size = nullptr)
{
    HRSRC resource = FindResourceW(program(), name, type);
    if (size != nullptr)
        *size = SizeofResource(program(), resource);
    return static_cast<const T*>(LoadResource(program(), resource));
}

// ---------------------------------------------------------------- menus

// One line per item, two blanks per level: "Text >" for a pop-up (its items
// follow), "Text #id" for a command, "-" for a separator.
class MenuWalker {
public:
    // Borrows the items, which must outlive the walker. They form one flat array in which a pop-up
    // is followed directly by its own items, and MF_END marks the last item of a level.
    MenuWalker(const MenuItemTemplate* items, std::size_t count) : items_(items), count_(count) {}

    // False when a level runs past the template's end without MF_END.
    bool walk()
    {
        // Both halves are needed: the first fails when a level is not closed, the second when
        // items are left over after the top level has ended.
        return walkLevel(0) && next_ == count_;
    }

    std::vector<std::string> lines;

private:
    // Reads one level up to its MF_END item. next_ is shared by all depths, so when a nested call
    // returns, this level goes on with the item after the pop-up's last one.
    bool walkLevel(int depth)
    {
        for (;;) {
            if (next_ >= count_)
                return false;
            const MenuItemTemplate& item = items_[next_++];
            lines.push_back(describe(item, depth));
            // The pop-up's items are read before its own MF_END is looked at. "Menu >" in menu 102
            // is both a pop-up and the last top-level item: returning at its end flag first would
            // leave "Find >" and everything after it unread.
            if ((item.flags & MF_POPUP) && !walkLevel(depth + 1))
                return false;
            if (item.flags & MF_END)
                return true;
        }
    }

    static std::string describe(const MenuItemTemplate& item, int depth)
    {
        // Depth 2 gives four blanks, as in "    Copy #32883", so a line's indent alone tells its
        // level.
        const std::string indent(2 * depth, ' ');
        if (item.flags & MF_SEPARATOR)
            return indent + "-";
        if (item.flags & MF_POPUP)
            return indent + utf8(item.text) + " >";
        return indent + utf8(item.text) + " #" + std::to_string(item.id);
    }

    const MenuItemTemplate* items_;
    std::size_t count_;
    std::size_t next_ = 0;
};

struct MenuCase {
    WORD id;
    std::vector<std::string> lines;
};

// The full expected walks, in the order of the templates. Since whole lists are compared, an item
// added, dropped, moved or put on another level fails the test.
const MenuCase menuCases[] = {
    {102,
     {
         "File >",
         "  New folder #32867",
         "  New file #32863",
         "  Open file #32864",
         "Menu >",
         "  Find >",
         "    Find #32871",
         "    Find next #32872",
         "    Find prev #32873",
         "  Edit >",
         "    Copy #32883",
         "    Cut #32884",
         "    Paste #32885",
         "    Delete #32886",
         "    Rename #32887",
         "  Option #32874",
         "  About #32875",
         "  Exit #40000",
     }},
    {132,
     {
         "Smart #32891",
         "Menu >",
         "  File >",
         "    Save #32827",
         "    Close #32830",
         "    Save  Close #32889",
         "  Edit >",
         "    Undo #32820",
         "    Cut #32822",
         "    Copy #32821",
         "    Paste #32823",
         "    Delete #32838",
         "    -",
         "    Insert macro 1 #32842",
         "    Insert macro 2 #32843",
         "    Insert macro 3 #32844",
         "    Insert macro 4 #32845",
         "    Insert macro 5 #32846",
         "    -",
         "    Save macro #32847",
         "  Find >",
         "    Find #32824",
         "    Find next #32825",
         "    Find prev #32826",
         "  -",
         "  Exit #32841",
     }},
};

TEST(ResourcesMenus, EveryLevelHoldsTheItemsInOrderAndEndsWithinTheTemplate)
{
    for (const MenuCase& menu : menuCases) {
        SCOPED_TRACE("menu " + std::to_string(menu.id));
        DWORD size = 0;
        const auto* items = loaded<MenuItemTemplate>(MAKEINTRESOURCEW(menu.id), RT_MENU, &size);
        ASSERT_NE(items, nullptr);
        // Checked before the division below, which would otherwise round down and hide a partial
        // item at the end.
        ASSERT_EQ(size % sizeof(MenuItemTemplate), 0u);
        MenuWalker walker(items, size / sizeof(MenuItemTemplate));
        EXPECT_TRUE(walker.walk()) << "the levels do not end exactly at the template's end";
        EXPECT_EQ(walker.lines, menu.lines);
    }
}

TEST(ResourcesMenus, TheSoftKeyBarShowsTheTopLevelOfTheMenu)
{
    SHMENUBARINFO info;
    info.cbSize = 36;
    info.dwFlags = SHCMBF_HMENU;
    info.nToolBarId = IDR_EDITOR_MENU;
    info.hInstRes = program();
    ASSERT_TRUE(SHCreateMenuBar(&info));
    EXPECT_EQ(platform::testing::softKeyTexts(info.hwndMB), (std::vector<std::u16string>{u"Smart", u"Menu"}));
    // Only the direct items of "Menu" are listed, not those inside File, Edit or Find. They are
    // the lines indented by two blanks under "Menu >" in the table for menu 132.
    EXPECT_EQ(platform::testing::softKeyItems(info.hwndMB, u"Menu"),
              (std::vector<std::u16string>{u"File", u"Edit", u"Find", u"-", u"Exit"}));
    DestroyWindow(info.hwndMB);
}

// ---------------------------------------------------------------- lookup

struct LookupCase {
    const char* what;
    LPCWSTR name;
    LPCWSTR type;
    bool found;
};

TEST(ResourcesLookup, FindsByNumberOrTextWithinTheType)
{
    // A resource is identified by type and name together. Number 102 exists both as a menu and as
    // data but not as a dialog. Texts match without regard to case but must match whole: "HI_RES"
    // does not find "HI_RES_AWARE".
    const LookupCase cases[] = {
        {"menu 102", MAKEINTRESOURCEW(102), RT_MENU, true},
        {"data 102, same number, other type", MAKEINTRESOURCEW(102), RT_RCDATA, true},
        {"no dialog 102", MAKEINTRESOURCEW(102), RT_DIALOG, false},
        {"no menu 103", MAKEINTRESOURCEW(103), RT_MENU, false},
        {"CEUX by its texts", u"HI_RES_AWARE", u"CEUX", true},
        {"CEUX in other case", u"hi_res_aware", u"ceux", true},
        {"CEUX's name under a numbered type", u"HI_RES_AWARE", RT_RCDATA, false},
        {"a text name that is no resource", u"HI_RES", u"CEUX", false},
    };
    for (const LookupCase& lookup : cases) {
        SCOPED_TRACE(lookup.what);
        EXPECT_EQ(FindResourceW(program(), lookup.name, lookup.type) != nullptr, lookup.found);
    }
    // Different addresses show that the type really chose between the two resources numbered 102,
    // and that one was not returned for both.
    EXPECT_NE(loaded<MenuItemTemplate>(MAKEINTRESOURCEW(102), RT_MENU),
              loaded<void>(MAKEINTRESOURCEW(102), RT_RCDATA));
}

TEST(ResourcesLookup, NothingIsFoundWithoutAModule)
{
    // A handle with no resource table behind it has to act like a null handle.
    HINSTANCE__ empty{};
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_MENU), nullptr);
    EXPECT_EQ(FindResourceW(&empty, MAKEINTRESOURCEW(102), RT_MENU), nullptr);
    // loaded() relies on these two answers when its lookup finds nothing.
    EXPECT_EQ(LoadResource(program(), nullptr), nullptr);
    EXPECT_EQ(SizeofResource(program(), nullptr), 0u);
}

TEST(ResourcesLookup, TheProgramDeclaresItselfHighResolutionAware)
{
    DWORD size = 0;
    const auto* value = loaded<WORD>(u"HI_RES_AWARE", u"CEUX", &size);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(size, sizeof(WORD));
    EXPECT_EQ(*value, 1);
}

TEST(ResourcesLookup, TheSoftKeyBarDescriptionLabelsItsButtonsWithStrings)
{
    DWORD size = 0;
    const auto* words = loaded<WORD>(MAKEINTRESOURCEW(IDR_SOFT_KEY_BAR), RT_RCDATA, &size);
    ASSERT_NE(words, nullptr);
    // One word for the count, then four words per button: nine words for two buttons. The first
    // button takes words 1 to 4 and the second words 5 to 8.
    ASSERT_EQ(size, sizeof(WORD) * (1 + 2 * 4));
    ASSERT_EQ(words[0], 2);
    const WORD exitButton[] = {40000, 103, 0xFFFF, 0};
    const WORD helpButton[] = {40001, 104, 0xFFFF, 1};
    EXPECT_TRUE(std::equal(exitButton, exitButton + 4, words + 1));
    EXPECT_TRUE(std::equal(helpButton, helpButton + 4, words + 5));
    // The second word of each button is the id of its label, here 103 and 104. Loading them ties
    // the bar to the string table, so a label id without a string fails here.
    for (const WORD label : {words[2], words[6]}) {
        WCHAR text[16];
        EXPECT_GT(LoadStringW(program(), label, text, 16), 0) << "string " << label;
    }
}

// ---------------------------------------------------------------- strings

TEST(ResourcesStrings, LoadsEachStringWhole)
{
    const std::pair<UINT, std::u16string> strings[] = {
        {1, u"Pagelark"}, {2, u"PAGELARK"}, {103, u"확인"}, {104, u"도움말"}};
    for (const auto& [id, text] : strings) {
        SCOPED_TRACE("string " + std::to_string(id));
        WCHAR buffer[100];
        // The returned length leaves out the terminator: 8 for "Pagelark", and 2 for the Korean
        // label of two UTF-16 units.
        EXPECT_EQ(LoadStringW(program(), id, buffer, 100), static_cast<int>(text.size()));
        EXPECT_EQ(std::u16string(buffer), text);
    }
}

TEST(ResourcesStrings, ATooSmallBufferGetsTheStartAndATerminatorAndNothingPastIt)
{
    struct Case {
        int maxCount;
        int length;
        std::u16string text;
    };
    // The room given includes the terminator, so 5 holds "Page" and 9 is the least that holds the
    // eight letters of the title. Room for 1 leaves just the terminator.
    const Case cases[] = {{5, 4, u"Page"}, {8, 7, u"Pagelar"}, {9, 8, u"Pagelark"}, {1, 0, u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE("room for " + std::to_string(c.maxCount));
        std::u16string buffer(12, u'#');
        EXPECT_EQ(LoadStringW(program(), IDS_TITLE, buffer.data(), c.maxCount), c.length);
        EXPECT_EQ(std::u16string(buffer.c_str()), c.text);
        // The buffer starts as twelve '#'. With room for 5, the seven units from index 5 on must
        // still be '#', which catches a write past the stated room.
        EXPECT_EQ(buffer.substr(c.maxCount), std::u16string(12 - c.maxCount, u'#'));
    }
}

TEST(ResourcesStrings, AMissingStringLeavesAnEmptyText)
{
    // Filled beforehand, so the empty text below has to come from a terminator that the call
    // wrote.
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(LoadStringW(program(), 999, buffer, 4), 0);
    EXPECT_EQ(buffer[0], u'\0');
    // With no room, or no buffer, there is nowhere to put even a terminator, and the answer is 0.
    EXPECT_EQ(LoadStringW(program(), IDS_TITLE, buffer, 0), 0);
    EXPECT_EQ(LoadStringW(program(), IDS_TITLE, nullptr, 4), 0);
}

// ---------------------------------------------------------------- dialogs

struct DialogItemCase {
    WORD id;
    DWORD kind;  // the low five style bits
    short x, y, cx, cy;
    std::string text;
    WORD imageId;
};

struct DialogCase {
    WORD id;
    DWORD style;
    short cx, cy;
    std::vector<DialogItemCase> items;
};

const std::string kCopyright = "(C) 2006 Pagelark";

// Dialog 105 stacks its texts below the icon (y 36 and 48), while 106 is wider and puts them to
// the right of it (x 48). Controls are compared by position in the list, so their order matters
// too.
const DialogCase dialogCases[] = {
    {105, 0x80C00048, 156, 129,
     {{201, SS_ICON, 12, 12, 21, 20, "", 101},
      {202, SS_LEFT, 12, 36, 70, 8, "PagelarkTest 버전 1.0", 0},
      {203, SS_LEFT, 12, 48, 66, 8, kCopyright, 0}}},
    {106, 0x80C00040, 210, 129,
     {{201, SS_ICON, 12, 12, 21, 20, "", 101},
      {202, SS_LEFT, 48, 12, 66, 8, "PagelarkTest 버전 1.0", 0},
      {203, SS_LEFT, 48, 24, 66, 8, kCopyright, 0}}},
};

void expectItem(const DialogItemTemplate& item, const DialogItemCase& expected)
{
    SCOPED_TRACE("control " + std::to_string(expected.id));
    EXPECT_EQ(item.id, expected.id);
    EXPECT_EQ(QString::fromStdU16String(item.className).toLower(), QStringLiteral("static"));
    EXPECT_EQ(item.style & 0x1F, expected.kind);
    // Compared with both bits, because a plain test of the masked value would pass with only one
    // of them set.
    EXPECT_EQ(item.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(item.x, expected.x);
    EXPECT_EQ(item.y, expected.y);
    EXPECT_EQ(item.cx, expected.cx);
    EXPECT_EQ(item.cy, expected.cy);
    // A control without text may hold a null pointer. It is turned into an empty text first, since
    // utf8() would make it "(null)".
    EXPECT_EQ(utf8(item.text ? item.text : u""), expected.text);
    EXPECT_EQ(item.imageId, expected.imageId);
    // SS_NOPREFIX makes an '&' in the text show as itself instead of underlining the next letter,
    // so it matters only for the text controls.
    if (expected.kind == SS_LEFT) {
        EXPECT_TRUE(item.style & SS_NOPREFIX);
    }
}

TEST(ResourcesDialogs, TheAboutBoxesHoldTheirFrameAndControls)
{
    for (const DialogCase& dialog : dialogCases) {
        SCOPED_TRACE("dialog " + std::to_string(dialog.id));
        const auto* found = loaded<DLGTEMPLATE>(MAKEINTRESOURCEW(dialog.id), RT_DIALOG);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->style, dialog.style);
        EXPECT_EQ(found->exStyle, WS_EX_CAPTIONOKBTN);
        EXPECT_EQ(found->cx, dialog.cx);
        EXPECT_EQ(found->cy, dialog.cy);
        EXPECT_EQ(utf8(found->caption), "PagelarkTest 정보");
        EXPECT_EQ(found->pointSize, 9);
        EXPECT_EQ(utf8(found->fontName), "MS Sans Serif");
        // Fatal, because the loop below indexes the template's items by the expected count.
        ASSERT_EQ(found->itemCount, dialog.items.size());
        for (std::size_t i = 0; i < dialog.items.size(); ++i)
            expectItem(found->items[i], dialog.items[i]);
    }
}

// Every dialog, opened on the screen, lies within it across: the desktop's
// fonts are wider than the device's, and a control past the right edge
// cannot be reached.
struct OpenedDialog {
    // Set by the test before the dialog opens. recordAndEnd reads the control ids from it and
    // fills in the other two members.
    const DLGTEMPLATE* dialogTemplate = nullptr;
    RECT frame{};
    std::vector<std::pair<WORD, RECT>> controls;
};

// Measures the dialog while it is being set up and ends it at once, so the modal call returns
// without any input. The test's OpenedDialog arrives in lParam with WM_INITDIALOG only, and other
// messages must not touch it.
INT_PTR recordAndEnd(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    auto* opened = reinterpret_cast<OpenedDialog*>(lParam);
    GetWindowRect(dialog, &opened->frame);
    for (WORD i = 0; i < opened->dialogTemplate->itemCount; ++i) {
        const WORD id = opened->dialogTemplate->items[i].id;
        RECT rect{};
        // IDC_STATIC is shared by controls that need no id of their own, so looking it up could
        // not tell them apart. These are passed over, as is a control whose rectangle cannot be
        // had.
        if (id != IDC_STATIC && GetWindowRect(GetDlgItem(dialog, id), &rect))
            opened->controls.emplace_back(id, rect);
    }
    // Comes after the measuring, while the dialog's windows still exist.
    EndDialog(dialog, IDOK);
    return TRUE;
}

TEST(ResourcesDialogs, EveryDialogLiesWithinTheScreenAcross)
{
    const int screenWidth = platform::screenWidget()->width();
    for (const WORD id : {IDD_ABOUT, IDD_ABOUT_WIDE, IDD_SAVE_MACRO, IDD_FIND_NOTES, IDD_FIND_IN_NOTE, IDD_OPTION}) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        OpenedDialog opened;
        opened.dialogTemplate = loaded<DLGTEMPLATE>(MAKEINTRESOURCEW(id), RT_DIALOG);
        ASSERT_NE(opened.dialogTemplate, nullptr);
        // The call returns only once the dialog has ended, so the local `opened` outlives its use
        // in the dialog procedure and is filled in by the next line.
        DialogBoxIndirectParamW(program(), opened.dialogTemplate, nullptr, recordAndEnd,
                                reinterpret_cast<LPARAM>(&opened));
        EXPECT_GE(opened.frame.left, 0);
        EXPECT_LE(opened.frame.right, screenWidth);
        // Without this, a dialog whose controls were not found would pass the loop below with
        // nothing compared.
        EXPECT_FALSE(opened.controls.empty());
        for (const auto& [control, rect] : opened.controls) {
            SCOPED_TRACE("control " + std::to_string(control));
            // The controls are held to the frame and the frame to the screen, which together keep
            // the controls on the screen. Top and bottom are not compared.
            EXPECT_GE(rect.left, opened.frame.left);
            EXPECT_LE(rect.right, opened.frame.right);
        }
    }
}

// ---------------------------------------------------------------- pictures

struct IconImageCase {
    int size;
    int bits;
};

// Matched to the group's entries by index, so the order counts. The last one, 48 pixels at 32
// bits, is the picture that LoadIconW is expected to show.
const IconImageCase iconImageCases[] = {{16, 4}, {32, 4}, {16, 8}, {32, 8}, {48, 8}, {16, 32}, {32, 32}, {48, 32}};

void expectDepth(const QImage& image, int bits)
{
    // Images of 32 bits carry their transparency in an alpha channel and have no palette, so the
    // palette checks below do not apply to them.
    if (bits == 32) {
        EXPECT_TRUE(image.hasAlphaChannel());
        return;
    }
    ASSERT_EQ(image.format(), QImage::Format_Indexed8) << "a palette image";
    // Four bits allow at most 16 colours and eight bits at most 256. The check after this one
    // rules out an image reduced to two colours.
    EXPECT_LE(image.colorCount(), 1 << bits);
    EXPECT_GT(image.colorCount(), 2);
}

TEST(ResourcesIcons, TheGroupListsEightImagesThatDecodeAsDescribed)
{
    DWORD size = 0;
    const auto* group = loaded<IconGroupTemplate>(MAKEINTRESOURCEW(IDI_PAGELARK), RT_GROUP_ICON, &size);
    ASSERT_NE(group, nullptr);
    // Fatal, since the loop runs to the group's own count and uses it to index the expected list.
    ASSERT_EQ(group->count, std::size(iconImageCases));
    for (std::size_t i = 0; i < group->count; ++i) {
        const IconImageEntry& entry = group->images[i];
        const IconImageCase& expected = iconImageCases[i];
        SCOPED_TRACE("image " + std::to_string(entry.iconId));
        EXPECT_EQ(entry.width, expected.size);
        EXPECT_EQ(entry.height, expected.size);
        EXPECT_EQ(entry.bitsPerPixel, expected.bits);
        DWORD bytes = 0;
        // The group holds only descriptions. Each entry's iconId names a separate RT_ICON resource
        // with the PNG bytes, and those are decoded here to compare the real picture with what the
        // entry says of it.
        const auto* png = loaded<uchar>(MAKEINTRESOURCEW(entry.iconId), RT_ICON, &bytes);
        ASSERT_NE(png, nullptr);
        const QImage image = QImage::fromData(png, static_cast<int>(bytes), "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(expected.size, expected.size));
        expectDepth(image, expected.bits);
        // pixelColor looks a palette index up in the colour table, so the same check covers
        // palette images and those with an alpha channel.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "a corner shows what lies behind the icon";
    }
}

TEST(ResourcesIcons, LoadIconDecodesEveryImageOnceAndShowsTheLargestSmoothOne)
{
    HICON icon = LoadIconW(program(), MAKEINTRESOURCEW(IDI_PAGELARK));
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->images.size(), std::size(iconImageCases));
    for (std::size_t i = 0; i < icon->images.size(); ++i)
        EXPECT_EQ(icon->images[i].width(), iconImageCases[i].size) << "image " << i;
    EXPECT_EQ(icon->image.size(), QSize(48, 48));
    EXPECT_TRUE(icon->image.hasAlphaChannel());
    // The conversion brings the last image to one known format, so that the comparison is about
    // its pixels.
    EXPECT_EQ(icon->image, icon->images.back().convertToFormat(QImage::Format_ARGB32));
    // Loading the icon again gives the same handle. It is therefore shared, and this test does not
    // destroy it.
    EXPECT_EQ(LoadIconW(program(), MAKEINTRESOURCEW(IDI_PAGELARK)), icon);
    EXPECT_EQ(LoadIconW(program(), MAKEINTRESOURCEW(135)), nullptr) << "a bitmap is no icon";
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_PAGELARK)), nullptr);
}

TEST(ResourcesBitmaps, TheFolderAndTheNoteAreDifferentPictures)
{
    HBITMAP folder = LoadBitmapW(program(), MAKEINTRESOURCEW(IDB_FOLDER));
    HBITMAP note = LoadBitmapW(program(), MAKEINTRESOURCEW(IDB_NOTE));
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(note, nullptr);
    // Two loads give different handles in any case, so the pictures behind them are compared.
    EXPECT_NE(static_cast<PlatformBitmap*>(folder)->image, static_cast<PlatformBitmap*>(note)->image);
    DeleteObject(folder);
    DeleteObject(note);
}

TEST(ResourcesBitmaps, EachLoadIsANewOpaqueBitmapOfItsSize)
{
    const std::pair<WORD, int> bitmaps[] = {{IDB_FOLDER, 16}, {IDB_NOTE, 16}, {IDB_LARGE, 32}};
    for (const auto& [id, size] : bitmaps) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        HBITMAP first = LoadBitmapW(program(), MAKEINTRESOURCEW(id));
        HBITMAP second = LoadBitmapW(program(), MAKEINTRESOURCEW(id));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Unlike icons, bitmaps are not shared between loads: each handle is a separate object
        // that its caller deletes.
        EXPECT_NE(first, second);
        const QImage& image = static_cast<PlatformBitmap*>(first)->image;
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_FALSE(image.hasAlphaChannel());
        // `image` refers into the first bitmap, so this comparison has to come before the deletes.
        EXPECT_EQ(image, static_cast<PlatformBitmap*>(second)->image);
        EXPECT_TRUE(DeleteObject(first));
        EXPECT_TRUE(DeleteObject(second));
    }
    EXPECT_EQ(LoadBitmapW(program(), MAKEINTRESOURCEW(IDI_PAGELARK)), nullptr) << "an icon is no bitmap";
}

// ---------------------------------------------------------------- accelerators

TEST(ResourcesAccelerators, TheTableHoldsEveryKeyWithCtrlQLast)
{
    // fVirt is compared as a whole below, so each expected row has to spell out every flag,
    // FNOINVERT included.
    const BYTE control = FVIRTKEY | FCONTROL | FNOINVERT;
    const BYTE controlShift = control | FSHIFT;
    // Ctrl+Z and Ctrl+Shift+Z differ only in FSHIFT yet undo and redo, so the shift bit decides
    // the command. Redo has two keys, the other being Ctrl+Y. ACCEL_LAST stands on the final row
    // and marks the table's end.
    const ACCEL expected[] = {
        {control, 'A', 40002},
        {control, 'S', IDM_EDITOR_SAVE},
        {control, 'Z', IDM_EDITOR_UNDO},
        {control, 'Y', IDM_EDITOR_REDO},
        {controlShift, 'Z', IDM_EDITOR_REDO},
        {control, 'N', IDM_BROWSER_NEW_FILE},
        {controlShift, 'N', IDM_BROWSER_NEW_FOLDER},
        {FVIRTKEY | FNOINVERT, VK_DELETE, IDM_BROWSER_DELETE},
        {control, 'F', IDM_FIND_KEY},
        {FVIRTKEY | FNOINVERT, VK_F3, IDM_FIND_NEXT_KEY},
        {FVIRTKEY | FSHIFT | FNOINVERT, VK_F3, IDM_FIND_PREV_KEY},
        {control | ACCEL_LAST, 'Q', 40000},
    };
    DWORD size = 0;
    const auto* table = loaded<ACCEL>(MAKEINTRESOURCEW(IDR_ACCELERATORS), RT_ACCELERATOR, &size);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(size, std::size(expected) * sizeof(ACCEL));
    // The handle is the resource's own data, not a copy, so there is nothing for the tests to
    // free.
    EXPECT_EQ(static_cast<const void*>(LoadAcceleratorsW(program(), MAKEINTRESOURCEW(IDR_ACCELERATORS))), table);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].fVirt, expected[i].fVirt);
        EXPECT_EQ(table[i].key, expected[i].key);
        EXPECT_EQ(table[i].cmd, expected[i].cmd);
    }
    EXPECT_EQ(LoadAcceleratorsW(program(), MAKEINTRESOURCEW(3)), nullptr);
}

struct Command {
    HWND window;
    WPARAM wParam;
    LPARAM lParam;
};

// Global because a window procedure is a plain function with no way to the fixture. It outlives
// each test, so SetUp empties it.
std::vector<Command> commands;

// Serves both windows of the fixture. The recorded window therefore tells whether a command went
// to the main window or to its child.
LRESULT recordCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        commands.push_back({window, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

// A message number from the range left to programs. Posted behind a key press, it marks the point
// by which the key message must have come.
constexpr UINT kNothingMore = WM_USER + 7;

// Key presses reach the loop as the user makes them: a focused window, the
// key typed into the screen, the key message taken by GetMessageW.
class ResourcesAcceleratorKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass;
        windowClass.lpfnWndProc = recordCommands;
        windowClass.hInstance = program();
        windowClass.lpszClassName = u"AcceleratorTestWindow";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, u"AcceleratorTestWindow", u"keys", WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                  nullptr, program(), nullptr);
        ASSERT_NE(window_, nullptr);
        // A child window that plays the part of a pane within the main window.
        other_ = CreateWindowExW(0, u"AcceleratorTestWindow", u"other", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, window_,
                                 nullptr, program(), nullptr);
        SetFocus(window_);
        table_ = LoadAcceleratorsW(program(), MAKEINTRESOURCEW(IDR_ACCELERATORS));
        // Cleared last, so that commands sent while the windows were made do not count in the
        // test.
        commands.clear();
    }

    void TearDown() override
    {
        // Destroying the main window takes its child windows with it. What is still queued is then
        // run off, so it does not reach the next test.
        DestroyWindow(window_);
        platform::testing::runUntilIdle();
    }

    // The key message the press became; a message of kNothingMore if none.
    MSG pressed(WORD key, bool control)
    {
        // Takes one key press through the queue and returns its message without dispatching it, so
        // the test can hand it to TranslateAcceleratorW itself. Emptying the queue first removes
        // what an earlier press left, including its marker.
        platform::testing::runUntilIdle();
        platform::testing::pressKey(key, control);
        // Without the marker, GetMessageW would wait for ever when a press brings no key message.
        PostMessageW(nullptr, kNothingMore, 0, 0);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0)) {
            if (message.message == WM_KEYDOWN || message.message == kNothingMore)
                return message;
            DispatchMessageW(&message);
        }
        // Reached only when GetMessageW reports the quit message. The returned message is then no
        // WM_KEYDOWN, and the callers' checks fail on it.
        return message;
    }

    HWND window_ = nullptr;
    HWND other_ = nullptr;
    HACCEL table_ = nullptr;
};

TEST_F(ResourcesAcceleratorKeys, AMatchingKeyWithControlSendsItsCommandToTheGivenWindow)
{
    const std::pair<WORD, WORD> keys[] = {{'A', 40002}, {'Q', 40000}};
    for (const auto& [key, command] : keys) {
        SCOPED_TRACE(std::string("Ctrl+") + static_cast<char>(key));
        // Emptied for each key, so the count of one below belongs to this key alone.
        commands.clear();
        MSG message = pressed(key, true);
        ASSERT_EQ(message.message, WM_KEYDOWN);
        ASSERT_EQ(message.hwnd, window_);
        EXPECT_EQ(TranslateAcceleratorW(message.hwnd, table_, &message), 1);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].window, window_);
        // The high word 1 says that the command came from an accelerator, and lParam is 0 because
        // no control sent it. For Ctrl+A, 40002 is 0x9C42, so wParam is 0x19C42.
        EXPECT_EQ(commands[0].wParam, MAKEWPARAM(command, 1));
        EXPECT_EQ(commands[0].lParam, 0);
    }
}

TEST_F(ResourcesAcceleratorKeys, AKeyThatReachesAPaneSendsItsCommandToTheTopLevelWindow)
{
    // The program's loop passes the message's own window, the pane that has
    // the focus: the command is the main window's all the same.
    SetFocus(other_);
    MSG message = pressed('Q', true);
    ASSERT_EQ(message.message, WM_KEYDOWN);
    ASSERT_EQ(message.hwnd, other_);
    EXPECT_EQ(TranslateAcceleratorW(message.hwnd, table_, &message), 1);
    ASSERT_EQ(commands.size(), 1u);
    // The call was given the child window, so the command must have been passed up to its
    // top-level parent.
    EXPECT_EQ(commands[0].window, window_);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(40000, 1));
}

TEST_F(ResourcesAcceleratorKeys, TheEditControlKeepsItsEditingKeysAndPassesTheOthers)
{
    // The edit control lies two levels down, inside the pane inside the main window, so the
    // command at the end has to climb past both.
    HWND edit = CreateWindowExW(0, u"edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, other_, nullptr, program(),
                                nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    // A and Z have rows in the table and are held back because an edit control has the focus. C, V
    // and X have no row with Ctrl, so they would be left alone in any case.
    for (WORD key : {'A', 'C', 'V', 'X', 'Z'}) {
        SCOPED_TRACE(std::string("Ctrl+") + static_cast<char>(key));
        MSG message = pressed(key, true);
        ASSERT_EQ(message.message, WM_KEYDOWN);
        ASSERT_EQ(message.hwnd, edit);
        EXPECT_EQ(TranslateAcceleratorW(message.hwnd, table_, &message), 0);
    }
    // A result of 0 must also mean that nothing was sent on the way.
    EXPECT_TRUE(commands.empty());
    MSG message = pressed('Q', true);
    ASSERT_EQ(message.hwnd, edit);
    EXPECT_EQ(TranslateAcceleratorW(message.hwnd, table_, &message), 1);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].window, window_);
}

TEST_F(ResourcesAcceleratorKeys, KeysOutsideTheTableAreLeftToTheLoop)
{
    struct Case {
        const char* what;
        WORD key;
        bool control;
    };
    // Q and A are in the table only with Ctrl, so the bare keys must not match. B and Down have no
    // row at all. The result 0 tells the program's loop to handle the message as an ordinary key.
    const Case cases[] = {
        {"Q without control", 'Q', false},
        {"A without control", 'A', false},
        {"Ctrl+B", 'B', true},
        {"Ctrl+Down", VK_DOWN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MSG message = pressed(c.key, c.control);
        ASSERT_EQ(message.message, WM_KEYDOWN);
        EXPECT_EQ(TranslateAcceleratorW(message.hwnd, table_, &message), 0);
    }
    EXPECT_TRUE(commands.empty());
}

// In a focused text field the keys it edits with stay its own; the others
// are still the table's.
TEST_F(ResourcesAcceleratorKeys, KeysAFocusedTextFieldEditsWithAreLeftToIt)
{
    HWND edit = CreateWindowExW(0, WC_EDITW, u"text", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 100, window_,
                                nullptr, program(), nullptr);
    SetFocus(edit);
    struct Case {
        const char* what;
        WORD key;
        bool control;
        int translated;
    };
    // All six keys have a row in the table, so each 0 comes from the focused field keeping the key
    // and not from a missing entry.
    const Case cases[] = {
        {"Delete", VK_DELETE, false, 0},
        {"Ctrl+A selects all", 'A', true, 0},
        {"Ctrl+Z undoes", 'Z', true, 0},
        {"Ctrl+Y redoes", 'Y', true, 0},
        {"Ctrl+S saves", 'S', true, 1},
        {"Ctrl+Q exits", 'Q', true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MSG message = pressed(c.key, c.control);
        ASSERT_EQ(message.message, WM_KEYDOWN);
        EXPECT_EQ(message.hwnd, edit);
        // The main window is passed here, not the field, so the field's claim on a key has to be
        // found from the message or the focus and not from this argument.
        EXPECT_EQ(TranslateAcceleratorW(window_, table_, &message), c.translated);
    }
    // The same Delete key, now with the focus outside the field, is translated: the focus decides,
    // not the key.
    SetFocus(window_);
    MSG message = pressed(VK_DELETE, false);
    EXPECT_EQ(TranslateAcceleratorW(window_, table_, &message), 1) << "outside a text field Delete is the table's";
}

TEST_F(ResourcesAcceleratorKeys, OnlyKeyDownMessagesAreTranslated)
{
    MSG message = pressed('Q', true);
    ASSERT_EQ(message.message, WM_KEYDOWN);
    for (UINT other : {WM_KEYUP, WM_CHAR}) {
        // Only the message number is changed in the copy. The key is still Ctrl+Q, which does
        // match as a key press, so nothing else can explain the 0.
        MSG copy = message;
        copy.message = other;
        EXPECT_EQ(TranslateAcceleratorW(window_, table_, &copy), 0);
    }
    // Uses the unchanged key press, so here the missing table is the only reason for the 0.
    EXPECT_EQ(TranslateAcceleratorW(window_, nullptr, &message), 0);
    EXPECT_TRUE(commands.empty());
}

}  // namespace
