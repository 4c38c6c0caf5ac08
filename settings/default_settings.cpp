/*
 * Holds the built-in settings as a constant table and turns them into the text of an ini file.
 * Callers either get a view of the table itself or have it written out in one pass, in table
 * order. That pass splits each key at its colon into a section and a name, starts a new section
 * whenever the section differs from the row before, and puts each comment above its value. Only
 * the notes folder's value comes from the caller instead of the table.
 */
#include "settings/default_settings.h"

namespace {

// Must match the table's key letter for letter. If the two differed, the caller's folder would be
// ignored and the table's empty value written.
constexpr std::u16string_view kNotesFolderKey = u"Directory:directory.defaultfile";

// Rows of one section have to stay together, or the written file would repeat that section's
// header. Values are text even for numbers, as they are copied to the file unchanged. A comment
// that spans lines must begin each further line with "# " itself, as browser.mode does, because
// the writer marks only the first.
constexpr DefaultSetting kDefaults[] = {
    {u"EditorSize:editor.wysiwyg.title.location", u"0", u"read, not used"},
    {u"EditorSize:editor.wysiwyg.title.size", u"0", u"read, not used"},
    {u"EditorSize:editor.wysiwyg.title.font", u"NanumGothic", u"read, not used"},
    {u"EditorSize:editor.wysiwyg.viewer.border.top", u"2", u"the editor's rendered view: inset at the top, in pixels"},
    {u"EditorSize:editor.wysiwyg.viewer.border.left", u"2", u"the editor's rendered view: inset at the left"},
    {u"EditorSize:editor.wysiwyg.viewer.border.right", u"2", u"the editor's rendered view: inset at the right"},
    {u"EditorSize:editor.wysiwyg.viewer.border.bottom", u"2", u"the editor's rendered view: inset at the bottom"},
    {u"EditorSize:editor.wysiwyg.viewer.ratio", u"100", u"read, not used"},
    {u"EditorSize:editor.edit.title.location", u"0", u"read, not used"},
    {u"EditorSize:editor.edit.title.size", u"0", u"read, not used"},
    {u"EditorSize:editor.edit.title.font", u"NanumGothic", u"read, not used"},
    {u"EditorSize:editor.edit.viewer.border.top", u"2", u"the edit control: inset at the top, in pixels"},
    {u"EditorSize:editor.edit.viewer.border.left", u"2", u"the edit control: inset at the left"},
    {u"EditorSize:editor.edit.viewer.border.right", u"2", u"the edit control: inset at the right"},
    {u"EditorSize:editor.edit.viewer.border.bottom", u"2", u"the edit control: inset at the bottom"},
    {u"EditorMode:editor.editor.wysiwyg", u"wysiwyg", u"read, not used: a note always opens rendered"},
    {u"BrowserSize:browser.tree.border.top", u"3", u"the folder tree: inset at the top, in pixels"},
    {u"BrowserSize:browser.tree.border.left", u"3", u"the folder tree: inset at the left"},
    {u"BrowserSize:browser.tree.border.right", u"2", u"the folder tree: inset at the right"},
    {u"BrowserSize:browser.tree.border.bottom", u"2", u"the folder tree: inset at the bottom"},
    {u"BrowserSize:browser.filelist.border.top", u"3", u"the note list: inset at the top, in pixels"},
    {u"BrowserSize:browser.filelist.border.left", u"2", u"the note list: inset at the left"},
    {u"BrowserSize:browser.filelist.border.right", u"3", u"the note list: inset at the right"},
    {u"BrowserSize:browser.filelist.border.bottom", u"2", u"the note list: inset at the bottom"},
    {u"BrowserSize:browser.preview.border.top", u"2", u"the preview: inset at the top, in pixels"},
    {u"BrowserSize:browser.preview.border.left", u"3", u"the preview: inset at the left"},
    {u"BrowserSize:browser.preview.border.right", u"3", u"the preview: inset at the right"},
    {u"BrowserSize:browser.preview.border.bottom", u"3", u"the preview: inset at the bottom"},
    {u"BrowserSize:browser.verRatio", u"42", u"the tree's share of the width, in percent"},
    {u"BrowserSize:browser.horRatio", u"45", u"the upper panes' share of the height, in percent"},
    {u"BrowserMode:browser.mode", u"all",
     u"the layout, in this exact case: TreeOnly treeFile treePreview fileOnlyNormal fileOnlyDaily\n"
     u"# fileOnlyCategory filePrevNormal filePrevDaily filePrevCategory all; anything else shows no pane"},
    {u"Directory:directory.defaultfile", u"", u"the notes folder, without a trailing separator"},
    {u"Filename:filename.syncfirstline", u"yes", u"yes: a new note is saved under its first line and \".txt\""},
    {u"Init:init.mode", u"browser", u"the mode shown at start: browser or editor"},
    {u"Font:h1.size", u"-30",
     u"heading 1: negative, the character height in pixels; positive, the cell height; 0, 16 pixels"},
    {u"Font:h2.size", u"-26", u"heading 2, as heading 1"},
    {u"Font:h3.size", u"-23", u"heading 3, as heading 1"},
    {u"Font:h4.size", u"-21", u"heading 4, as heading 1"},
    {u"Font:h5.size", u"-19", u"heading 5, as heading 1"},
    {u"Font:normal.size", u"-18", u"body text, as heading 1"},
    {u"Font:h1.weight", u"800", u"heading 1's weight, 1 to 1000 (400 normal, 700 bold)"},
    {u"Font:h2.weight", u"800", u"heading 2's weight"},
    {u"Font:h3.weight", u"700", u"heading 3's weight"},
    {u"Font:h4.weight", u"700", u"heading 4's weight"},
    {u"Font:h5.weight", u"600", u"heading 5's weight"},
    {u"Font:normal.weight", u"400", u"read, not used: body text is always 400"},
    {u"Font:indent.head", u"18", u"the indent per list level, in pixels"},
    {u"Font:indent.gap", u"20", u"from a bullet to its text, in pixels"},
    {u"Font:indent.numbergap", u"28", u"from a number to its text, in pixels"},
    {u"Font:facename", u"NanumGothic", u"the font's face; without it, a face that has Hangul"},
    {u"Scroll:time.millies", u"30", u"the drag-scrolling timer's period, 0 to 255 milliseconds"},
    {u"Scroll:decrease", u"2", u"how much the glide slows on each tick, 0 to 255 pixels"},
};

// Returns a view into the key, valid only as long as the key's characters are; the table's
// literals last for the whole run.
std::u16string_view sectionOf(std::u16string_view key)
{
    // "Font:h1.size" has its colon at 4, so this gives "Font". Without a colon, find returns npos
    // and the whole key comes back.
    return key.substr(0, key.find(u':'));
}

std::u16string_view nameOf(std::u16string_view key)
{
    // For "Font:h1.size" the name starts at 4 + 1 = 5 and is "h1.size". Without a colon, npos + 1
    // wraps to 0, so the whole key is the name.
    return key.substr(key.find(u':') + 1);
}

// Quoted, so that "#" and ";" in a folder's name are kept.
std::u16string quoted(std::u16string_view value)
{
    // A double quote inside the value would end a double-quoted text early, so such a value gets
    // single quotes: a"b becomes 'a"b'.
    const char16_t quote = value.find(u'"') == std::u16string_view::npos ? u'"' : u'\'';
    return quote + std::u16string(value) + quote;
}

}  // namespace

std::span<const DefaultSetting> defaultSettings()
{
    // The span refers to the static table without copying it, so callers may keep it for the whole
    // run.
    return kDefaults;
}

std::u16string defaultSettingsText(std::u16string_view notesFolder)
{
    // The introduction consists of comment lines, so it can stand ahead of the first section
    // without being read as a setting.
    std::u16string text = u"# Pagelark's settings, written at its first start with the built-in values\n"
                          u"# for a 480 x 640 screen. Pagelark reads this file once at each start and\n"
                          u"# never writes it again: edit it, and the change shows at the next start.\n";
    // Starts empty, which no row's section is, so the first row always writes a header.
    std::u16string_view section;
    for (const DefaultSetting& setting : kDefaults) {
        // Compares with the preceding row only. From editor.wysiwyg.title.location to
        // editor.wysiwyg.title.size the section stays EditorSize and no header is added; at
        // EditorMode it changes, and a blank line and "[EditorMode]" follow.
        if (sectionOf(setting.key) != section) {
            section = sectionOf(setting.key);
            text += u"\n[" + std::u16string(section) + u"]\n";
        }
        // Compares characters, not addresses, because kNotesFolderKey is a string view.
        const bool isNotesFolder = setting.key == kNotesFolderKey;
        text += u"# " + std::u16string(setting.comment) + u"\n";
        // Gives a line such as "h1.size = -30". The section is left out, as the header above
        // supplies it. Only the folder is quoted; the table's values contain no "#" or ";" and are
        // written bare, so a new value with either would need quotes too.
        text += std::u16string(nameOf(setting.key)) + u" = " +
                (isNotesFolder ? quoted(notesFolder) : std::u16string(setting.value)) + u"\n";
    }
    return text;
}
