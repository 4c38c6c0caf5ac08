#include "browser/note_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <tuple>

#include "browser/mode_browser.h"
#include "browser/note_names.h"

namespace {

// Small pages share chunks of this size; a page of a quarter of it or more
// gets a chunk of its own, freed with it.
constexpr unsigned kChunkBits = 18;
constexpr std::uint32_t kChunkSize = std::uint32_t{1} << kChunkBits;
constexpr std::uint32_t kOwnChunkFrom = kChunkSize / 4;
constexpr std::size_t kMostChunks = std::size_t{1} << (32 - kChunkBits);
// Folders listed or read at the same time, and folders listed ahead of the
// reading, which bound what the reading holds at once.
constexpr int kReadsAtOnce = 8;
constexpr std::size_t kFoldersListedAhead = 64;
// Notes read in between two calls of the change handler while reading.
constexpr std::size_t kNotesBetweenChanges = 512;
constexpr std::size_t kLineReadCount = 4096;
constexpr std::u16string_view kNoteExtension = u".txt";

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

bool collatesBefore(const std::u16string& a, const std::u16string& b)
{
    return lstrcmpW(a.c_str(), b.c_str()) < 0;
}

std::vector<std::u16string> componentsOf(std::u16string_view path)
{
    std::vector<std::u16string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of(u"\\/", start), path.size());
        if (end > start)
            names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::u16string joinedNames(const std::vector<std::u16string>& names, std::size_t count, char16_t separator)
{
    std::u16string joined;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            joined += separator;
        joined += names[i];
    }
    return joined;
}

std::u16string withName(const std::u16string& folder, std::u16string_view name, char16_t separator)
{
    return folder.empty() ? std::u16string(name) : folder + separator + std::u16string(name);
}

void putVarint(std::string& out, std::size_t value)
{
    for (; value >= 0x80; value >>= 7)
        out += static_cast<char>((value & 0x7F) | 0x80);
    out += static_cast<char>(value);
}

std::size_t varintAt(std::string_view bytes, std::size_t* at)
{
    std::size_t value = 0;
    for (unsigned shift = 0; *at < bytes.size() && shift < 64; shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[(*at)++]);
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}

// The first kTextLimit characters of a note as the editor reads it, its
// line breaks as single line feeds; nothing when it cannot be read.
std::u16string readNoteText(const std::u16string& path)
{
    // Three bytes a character at most: the start read holds the whole text
    // searched.
    TextStream* file = openTextStart(path.c_str(), 3 * NoteIndex::kTextLimit);
    if (file == nullptr)
        return {};
    std::u16string text;
    std::array<char16_t, kLineReadCount + 1> line;
    // A line longer than the buffer comes in pieces, which may part its CR
    // from its LF.
    bool carriage = false;
    while (text.size() < NoteIndex::kTextLimit && fgetws(line.data(), kLineReadCount, file) != nullptr) {
        std::u16string_view piece(line.data(), std::char_traits<char16_t>::length(line.data()));
        if (carriage && !piece.starts_with(u'\n'))
            text += u'\r';
        carriage = piece.ends_with(u'\r');
        if (carriage)
            piece.remove_suffix(1);
        else if (piece.ends_with(u"\r\n"))
            piece.remove_suffix(2), text += piece, piece = u"\n";
        text += piece;
    }
    fclose(file);
    text.resize(std::min(text.size(), NoteIndex::kTextLimit));
    return text;
}

// The text as matched; its last line break holds nothing a query can find.
std::string foldedText(std::u16string text)
{
    if (text.ends_with(u'\n'))
        text.pop_back();
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return Utf16ToUtf8(text);
}

// A note's name as a page keeps it: without ".txt", which the flag records.
std::string storedName(std::u16string_view name, bool* noteExtension)
{
    *noteExtension = name.ends_with(kNoteExtension);
    if (*noteExtension)
        name.remove_suffix(kNoteExtension.size());
    return Utf16ToUtf8(name);
}

class Needle {
public:
    explicit Needle(std::string_view bytes) : bytes_(bytes), searcher_(bytes_.begin(), bytes_.end()) {}

    bool foundIn(std::string_view haystack) const { return position(haystack) != std::string_view::npos; }

    std::size_t position(std::string_view haystack) const
    {
        if (bytes_.size() < kShortNeedle)
            return haystack.find(bytes_);
        const auto found = std::search(haystack.begin(), haystack.end(), searcher_);
        return found == haystack.end() ? std::string_view::npos : static_cast<std::size_t>(found - haystack.begin());
    }

private:
    // Below this length a plain scan for the first byte beats the searcher's tables.
    static constexpr std::size_t kShortNeedle = 4;
    std::string bytes_;
    std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher_;
};

// Names are kept as they are and folded while matched: ASCII at once, the
// rest through the platform's case folding.
bool nameHolds(std::string_view name, const Needle& needle, std::string* folded)
{
    folded->assign(name);
    bool ascii = true;
    for (char& c : *folded) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (!ascii)
        *folded = Utf16ToUtf8(caseFolded(Utf8ToUtf16(name)));
    return needle.foundIn(*folded);
}

}  // namespace

std::u16string caseFolded(std::u16string text)
{
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::u16string foldedQuery(std::u16string_view query)
{
    while (!query.empty() && isBlank(query.front()))
        query.remove_prefix(1);
    while (!query.empty() && isBlank(query.back()))
        query.remove_suffix(1);
    return caseFolded(std::u16string(query));
}

// A page is its notes one after the other: the length of the name it
// shares with the name before, the length of the rest times two (plus one
// for ".txt"), the rest, the length of the text and the text.
struct NoteIndex::Cursor {
    std::uint32_t folder = kNone;
    std::string_view page;
    std::size_t next = 0;
    std::uint32_t ordinal = kNone;  // of the note read last
    std::string name;
    bool noteExtension = false;
    std::string_view text;

    void start(std::uint32_t atFolder, std::string_view itsPage)
    {
        folder = atFolder;
        page = itsPage;
        next = 0;
        ordinal = kNone;
        name.clear();
    }

    bool step()
    {
        if (next >= page.size())
            return false;
        const std::size_t shared = varintAt(page, &next);
        const std::size_t head = varintAt(page, &next);
        noteExtension = (head & 1) != 0;
        name.resize(std::min(shared, name.size()));
        name += page.substr(std::min(next, page.size()), head >> 1);
        next += head >> 1;
        const std::size_t length = varintAt(page, &next);
        text = page.substr(std::min(next, page.size()), length);
        next += length;
        ++ordinal;
        return true;
    }

    // Moves on (or starts again) to the note at `wanted` in the folder.
    bool seek(std::uint32_t atFolder, std::string_view itsPage, std::uint32_t wanted)
    {
        if (atFolder != folder || (ordinal != kNone && ordinal > wanted))
            start(atFolder, itsPage);
        while (ordinal != wanted) {
            if (!step())
                return false;
        }
        return true;
    }

    std::u16string fullName() const
    {
        std::u16string full = Utf8ToUtf16(name);
        if (noteExtension)
            full += kNoteExtension;
        return full;
    }
};

namespace {

class PageWriter {
public:
    explicit PageWriter(std::string* page) : page_(*page) {}

    void add(std::string_view name, bool noteExtension, std::string_view text)
    {
        const auto differ = std::mismatch(name.begin(), name.end(), previous_.begin(), previous_.end());
        const auto shared = static_cast<std::size_t>(differ.first - name.begin());
        putVarint(page_, shared);
        putVarint(page_, (name.size() - shared) << 1 | (noteExtension ? 1 : 0));
        page_ += name.substr(shared);
        putVarint(page_, text.size());
        page_ += text;
        previous_.assign(name);
    }

    void add(const NoteIndex::Cursor& note) { add(note.name, note.noteExtension, note.text); }

private:
    std::string& page_;
    std::string previous_;
};

// The notes of both pages in the list's order; of two with the same name,
// the newer when `newerWins`. Only the newer notes `keepNewer` accepts.
std::string mergedPages(std::string_view older, std::string_view newer, bool newerWins,
                        const std::function<bool(const NoteIndex::Cursor&)>& keepNewer)
{
    std::string merged;
    PageWriter writer(&merged);
    NoteIndex::Cursor a;
    NoteIndex::Cursor b;
    a.start(0, older);
    b.start(0, newer);
    const auto nextKept = [&] {
        while (b.step()) {
            if (keepNewer(b))
                return true;
        }
        return false;
    };
    bool hasA = a.step();
    bool hasB = nextKept();
    while (hasA || hasB) {
        const int order = !hasB ? -1 : !hasA ? 1 : compareCollated(a.fullName(), b.fullName());
        if (order == 0) {
            writer.add(newerWins ? b : a);
            hasA = a.step();
            hasB = nextKept();
        } else if (order < 0) {
            writer.add(a);
            hasA = a.step();
        } else {
            writer.add(b);
            hasB = nextKept();
        }
    }
    return merged;
}

}  // namespace

// A folder to list (its subfolders and how many notes it holds) or to read
// (its notes into a page), on a worker thread.
struct NoteIndex::FolderRead {
    std::uint32_t folder = 0;
    std::uint64_t stamp = 0;
    std::u16string relative;  // below the root, "\"-separated
    std::u16string path;
    bool listing = true;
    std::size_t listed = 0;  // reading: the notes the listing saw
    std::vector<std::u16string> subfolders;
    std::size_t notes = 0;
    std::string page;
};

namespace {

bool isFolder(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder's subfolders (when listing) and notes (when asked for),
// unsorted; the notes are counted either way.
void list(NoteIndex::FolderRead& read, std::vector<std::u16string>* notes)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(joinedPath(read.path, u"*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (read.listing)
                read.subfolders.emplace_back(found.cFileName);
        } else if (isNoteFile(found.cFileName)) {
            ++read.notes;
            if (notes != nullptr)
                notes->emplace_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void readFolder(NoteIndex::FolderRead& read)
{
    if (read.listing) {
        list(read, nullptr);
        std::stable_sort(read.subfolders.begin(), read.subfolders.end(), collatesBefore);
        return;
    }
    std::vector<std::u16string> names;
    list(read, &names);
    std::stable_sort(names.begin(), names.end(), collatesBefore);
    PageWriter writer(&read.page);
    for (const std::u16string& name : names) {
        bool noteExtension = false;
        const std::string stored = storedName(name, &noteExtension);
        writer.add(stored, noteExtension, foldedText(readNoteText(joinedPath(read.path, name))));
    }
}

}  // namespace

NoteIndex::NoteIndex() : folders(1) {}

NoteIndex::~NoteIndex() = default;

void NoteIndex::startReading(LPCWSTR rootFolder)
{
    if (started || rootFolder == nullptr || rootFolder[0] == 0)
        return;
    started = true;
    root = rootFolder;
    toList.push_back(0);
    dispatch();
}

NoteIndex::Progress NoteIndex::progress() const
{
    return {notesRead, notesFound, isReading()};
}

bool NoteIndex::isReading() const
{
    return readsRunning > 0 || !toList.empty() || !toRead.empty();
}

// Folders are listed ahead of the reading, depth first, so that the count
// of notes found runs ahead of the count read, but never far.
void NoteIndex::dispatch()
{
    while (readsRunning < kReadsAtOnce && (!toList.empty() || !toRead.empty())) {
        auto read = std::make_shared<FolderRead>();
        if (!toList.empty() && (toRead.empty() || toRead.size() < kFoldersListedAhead)) {
            read->folder = toList.back();
            toList.pop_back();
        } else {
            read->listing = false;
            std::tie(read->folder, read->listed) = toRead.front();
            toRead.pop_front();
        }
        if (!isAttached(read->folder)) {
            notesFound -= read->listed;
            continue;
        }
        read->stamp = changeCount;
        read->relative = folderPathOf(read->folder, u'\\');
        read->path = read->relative.empty() ? root : joinedPath(root, read->relative);
        ++readsRunning;
        QueueUserWorkItem([read] { readFolder(*read); }, [this, read] { take(*read); });
    }
}

// What was listed or read of a folder the program took away or replaced
// meanwhile is dropped; the notes still count as read.
void NoteIndex::take(FolderRead& read)
{
    --readsRunning;
    const bool current = isAttached(read.folder) && !changedSince(read.relative, read.stamp);
    bool notesMoved = false;
    if (read.listing) {
        if (current) {
            notesFound += read.notes;
            placeSubfolders(read.folder, read.subfolders);
            if (read.notes > 0)
                toRead.emplace_back(read.folder, read.notes);
        }
    } else {
        notesFound = notesFound - read.listed + read.notes;
        notesRead += read.notes;
        notesMoved = current && takePage(read);
    }
    dispatch();
    changed(notesMoved);
}

void NoteIndex::placeSubfolders(std::uint32_t folder, const std::vector<std::u16string>& names)
{
    std::vector<std::uint32_t> placed;
    const bool fresh = folders[folder].firstChild == kNone;
    for (const std::u16string& name : names) {
        const std::optional<std::uint32_t> known = fresh ? std::nullopt : childNamed(folder, Utf16ToUtf8(name));
        if (known) {
            placed.push_back(*known);
            continue;
        }
        const std::uint32_t child = newChild(folder, name);
        if (fresh)
            linkAfter(folder, placed.empty() ? kNone : placed.back(), child);
        else
            linkSorted(folder, child);
        placed.push_back(child);
    }
    toList.insert(toList.end(), placed.rbegin(), placed.rend());
}

// The folder's notes as read, beside those the program wrote meanwhile,
// which win. True when notes held before moved.
bool NoteIndex::takePage(const FolderRead& read)
{
    const std::string_view held = pageOf(read.folder);
    if (held.empty() && changeStamps.empty()) {
        setPage(read.folder, read.page);
        return false;
    }
    const auto keep = [&](const Cursor& note) {
        return !changedSince(withName(read.relative, note.fullName(), u'\\'), read.stamp);
    };
    setPage(read.folder, mergedPages(held, read.page, false, keep));
    return !held.empty();
}

// Between reads the Find dialog hears of the notes read in now and then;
// of every other change at once.
void NoteIndex::changed(bool notesMoved)
{
    ++generation;
    compactIfWasteful();
    const bool reading = isReading();
    if (!reading)
        changeStamps.clear();
    const std::size_t progressed = notesRead + notesFound;
    if (!notesMoved && reading && progressed - notesAtLastChange < kNotesBetweenChanges)
        return;
    notesAtLastChange = progressed;
    if (onChange)
        onChange();
}

NoteIndex::Found NoteIndex::find(std::u16string_view query)
{
    const std::string wanted = Utf16ToUtf8(foldedQuery(query));
    Found found;
    if (wanted.empty() || wanted.find_first_of("\r\n") != std::string::npos) {
        lastGeneration = ~std::uint64_t{0};
        return found;
    }
    const bool narrows = lastGeneration == generation && wanted.find(lastQuery) != std::string::npos;
    const Needle needle(wanted);
    std::vector<NoteId> matches;
    std::vector<NoteId> byText;
    std::string folded;
    const auto match = [&](const Cursor& note) {
        const NoteId id{note.folder, note.ordinal};
        if (nameHolds(note.name, needle, &folded)) {
            found.notes.push_back(id);
            matches.push_back(id);
        } else if (needle.foundIn(note.text)) {
            byText.push_back(id);
            matches.push_back(id);
        }
    };
    Cursor cursor;
    if (narrows) {
        for (const NoteId id : lastMatches) {
            if (cursor.seek(id.folder, pageOf(id.folder), id.ordinal))
                match(cursor);
        }
    } else {
        for (std::uint32_t folder = 0; folder != kNone; folder = nextInTree(folder, 0)) {
            cursor.start(folder, pageOf(folder));
            while (cursor.step())
                match(cursor);
        }
    }
    found.byName = found.notes.size();
    found.notes.insert(found.notes.end(), byText.begin(), byText.end());
    lastQuery = wanted;
    lastMatches = std::move(matches);
    lastGeneration = generation;
    return found;
}

const NoteIndex::Cursor* NoteIndex::entryAt(NoteId note) const
{
    if (note.folder >= folders.size())
        return nullptr;
    if (!lastLookUp || lookUpGeneration != generation) {
        lastLookUp = std::make_unique<Cursor>();
        lookUpGeneration = generation;
    }
    return lastLookUp->seek(note.folder, pageOf(note.folder), note.ordinal) ? lastLookUp.get() : nullptr;
}

std::u16string NoteIndex::relativePathOf(NoteId note, char16_t separator) const
{
    return withName(folderPathOf(note.folder, separator), nameOf(note), separator);
}

std::u16string NoteIndex::folderOf(NoteId note, char16_t separator) const
{
    return folderPathOf(note.folder, separator);
}

std::u16string NoteIndex::fullPathOf(NoteId note) const
{
    return joinedPath(root, relativePathOf(note, u'\\'));
}

std::u16string NoteIndex::nameOf(NoteId note) const
{
    const Cursor* entry = entryAt(note);
    return entry ? entry->fullName() : std::u16string();
}

std::size_t NoteIndex::firstLineHolding(NoteId note, std::u16string_view query) const
{
    const Cursor* entry = entryAt(note);
    if (entry == nullptr)
        return 0;
    const std::string_view text = entry->text;
    const std::size_t at = Needle(Utf16ToUtf8(foldedQuery(query))).position(text);
    if (at == std::string_view::npos)
        return 0;
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

std::optional<NoteIndex::NoteId> NoteIndex::noteAt(std::u16string_view relativePath) const
{
    const std::vector<std::u16string> names = componentsOf(relativePath);
    if (names.empty())
        return std::nullopt;
    const std::optional<std::uint32_t> folder = folderNamed({names.begin(), names.end() - 1});
    if (!folder)
        return std::nullopt;
    Cursor cursor;
    cursor.start(*folder, pageOf(*folder));
    while (cursor.step()) {
        if (cursor.fullName() == names.back())
            return NoteId{*folder, cursor.ordinal};
    }
    return std::nullopt;
}

void NoteIndex::noteWritten(const std::u16string& path)
{
    const std::optional<std::vector<std::u16string>> relative = relativeComponents(path);
    if (!started || !relative || relative->empty() || !isNoteFile(relative->back().c_str()))
        return;
    stampChange(*relative);
    const std::uint32_t folder = folderMade({relative->begin(), relative->end() - 1});
    std::string written;
    bool noteExtension = false;
    const std::string name = storedName(relative->back(), &noteExtension);
    PageWriter(&written).add(name, noteExtension, foldedText(readNoteText(joinedPath(root, joinedNames(*relative, relative->size(), u'\\')))));
    setPage(folder, mergedPages(pageOf(folder), written, true, [](const Cursor&) { return true; }));
    changed(true);
}

void NoteIndex::pathRemoved(const std::u16string& path)
{
    const std::optional<std::vector<std::u16string>> relative = relativeComponents(path);
    if (!started || !relative)
        return;
    stampChange(*relative);
    if (relative->empty()) {
        clearRoot();
    } else if (const std::optional<std::uint32_t> folder = folderNamed(*relative)) {
        retireBelow(*folder);
        detach(*folder);
    } else if (const std::optional<std::uint32_t> parent = folderNamed({relative->begin(), relative->end() - 1})) {
        removeNote(*parent, relative->back());
    }
    changed(true);
}

// A folder that moved is read again where it went: the order of its notes
// among the others may have changed with its name. One the index has not
// listed yet may have moved after its parent was listed: it is read where
// it went all the same.
void NoteIndex::pathMoved(const std::u16string& from, const std::u16string& to)
{
    const std::optional<std::vector<std::u16string>> source = relativeComponents(from);
    const std::optional<std::vector<std::u16string>> target = relativeComponents(to);
    if (!started || !source || !target || source->empty() || target->empty())
        return;
    if (folderNamed(*source) || isFolder(to)) {
        pathRemoved(from);
        stampChange(*target);
        toList.push_back(folderMade(*target));
        dispatch();
    } else {
        pathRemoved(from);
        noteWritten(to);
    }
}

bool NoteIndex::isAttached(std::uint32_t folder) const
{
    for (; folder != 0; folder = folders[folder].parent) {
        if (folders[folder].parent == kNone)
            return false;
    }
    return true;
}

// The folder with these names below the root, if the notes know it.
std::optional<std::uint32_t> NoteIndex::folderNamed(const std::vector<std::u16string>& names) const
{
    std::uint32_t folder = 0;
    for (const std::u16string& name : names) {
        const std::optional<std::uint32_t> child = childNamed(folder, Utf16ToUtf8(name));
        if (!child)
            return std::nullopt;
        folder = *child;
    }
    return folder;
}

std::uint32_t NoteIndex::folderMade(const std::vector<std::u16string>& names)
{
    std::uint32_t folder = 0;
    for (const std::u16string& name : names) {
        const std::optional<std::uint32_t> child = childNamed(folder, Utf16ToUtf8(name));
        if (child) {
            folder = *child;
            continue;
        }
        const std::uint32_t made = newChild(folder, name);
        linkSorted(folder, made);
        folder = made;
    }
    return folder;
}

std::optional<std::uint32_t> NoteIndex::childNamed(std::uint32_t parent, std::string_view name) const
{
    for (std::uint32_t child = folders[parent].firstChild; child != kNone; child = folders[child].nextSibling) {
        if (folderName(child) == name)
            return child;
    }
    return std::nullopt;
}

// A folder whose name cannot be stored stays without one.
std::uint32_t NoteIndex::newChild(std::uint32_t parent, const std::u16string& name)
{
    const auto made = static_cast<std::uint32_t>(folders.size());
    folders.emplace_back();
    folders.back().parent = parent;
    std::string bytes;
    const std::string utf8 = Utf16ToUtf8(name);
    putVarint(bytes, utf8.size());
    bytes += utf8;
    if (const std::optional<Place> place = store(bytes))
        folders.back().name = *place;
    else
        folders.back().name = kNone;
    return made;
}

void NoteIndex::linkAfter(std::uint32_t parent, std::uint32_t previous, std::uint32_t child)
{
    std::uint32_t& link = previous == kNone ? folders[parent].firstChild : folders[previous].nextSibling;
    folders[child].nextSibling = link;
    link = child;
}

void NoteIndex::linkSorted(std::uint32_t parent, std::uint32_t child)
{
    const std::u16string name = Utf8ToUtf16(folderName(child));
    std::uint32_t previous = kNone;
    for (std::uint32_t at = folders[parent].firstChild; at != kNone && at != child; at = folders[at].nextSibling) {
        if (collatesBefore(name, Utf8ToUtf16(folderName(at))))
            break;
        previous = at;
    }
    linkAfter(parent, previous, child);
}

// Takes the folder out of the tree, with everything below it.
void NoteIndex::detach(std::uint32_t folder)
{
    const std::uint32_t parent = folders[folder].parent;
    std::uint32_t* link = &folders[parent].firstChild;
    while (*link != kNone && *link != folder)
        link = &folders[*link].nextSibling;
    if (*link == folder)
        *link = folders[folder].nextSibling;
    folders[folder].parent = kNone;
    folders[folder].nextSibling = kNone;
}

void NoteIndex::clearRoot()
{
    setPage(0, {});
    while (folders[0].firstChild != kNone) {
        const std::uint32_t child = folders[0].firstChild;
        retireBelow(child);
        detach(child);
    }
}

// Gives back the names and pages of the folder and every folder below it.
void NoteIndex::retireBelow(std::uint32_t folder)
{
    for (std::uint32_t at = folder; at != kNone; at = nextInTree(at, folder)) {
        Folder& held = folders[at];
        retire(held.page, held.pageLength);
        held.pageLength = 0;
        if (held.name != kNone) {
            retire(held.name, nameRecordAt(bytesFrom(held.name)).size());
            held.name = kNone;
        }
    }
}

// The folder after this one in the tree's order, depth first, staying
// below `top`; kNone after the last.
std::uint32_t NoteIndex::nextInTree(std::uint32_t folder, std::uint32_t top) const
{
    if (folders[folder].firstChild != kNone)
        return folders[folder].firstChild;
    for (; folder != top; folder = folders[folder].parent) {
        if (folders[folder].nextSibling != kNone)
            return folders[folder].nextSibling;
    }
    return kNone;
}

std::string_view NoteIndex::folderName(std::uint32_t folder) const
{
    if (folder == 0 || folders[folder].name == kNone)
        return {};
    const std::string_view record = nameRecordAt(bytesFrom(folders[folder].name));
    std::size_t at = 0;
    varintAt(record, &at);
    return record.substr(at);
}

std::u16string NoteIndex::folderPathOf(std::uint32_t folder, char16_t separator) const
{
    std::vector<std::uint32_t> chain;
    for (; folder != 0 && folder != kNone; folder = folders[folder].parent)
        chain.push_back(folder);
    std::u16string path;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        if (!path.empty())
            path += separator;
        path += Utf8ToUtf16(folderName(*at));
    }
    return path;
}

std::string_view NoteIndex::pageOf(std::uint32_t folder) const
{
    const Folder& held = folders[folder];
    return held.pageLength == 0 ? std::string_view() : bytesFrom(held.page).substr(0, held.pageLength);
}

// A page that cannot be stored leaves the folder without notes.
void NoteIndex::setPage(std::uint32_t folder, std::string_view page)
{
    retire(folders[folder].page, folders[folder].pageLength);
    const std::optional<Place> place = store(page);
    folders[folder].page = place.value_or(0);
    folders[folder].pageLength = place ? static_cast<std::uint32_t>(page.size()) : 0;
}

void NoteIndex::removeNote(std::uint32_t folder, const std::u16string& name)
{
    std::string kept;
    PageWriter writer(&kept);
    Cursor cursor;
    cursor.start(folder, pageOf(folder));
    bool removed = false;
    while (cursor.step()) {
        if (!removed && cursor.fullName() == name)
            removed = true;
        else
            writer.add(cursor);
    }
    if (removed)
        setPage(folder, kept);
}

std::optional<NoteIndex::Place> NoteIndex::store(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > ~std::uint32_t{0})
        return std::nullopt;
    const auto size = static_cast<std::uint32_t>(bytes.size());
    if (size >= kOwnChunkFrom) {
        Chunk own{std::make_unique_for_overwrite<char[]>(size), size, size, true};
        std::memcpy(own.bytes.get(), bytes.data(), size);
        return adopt(std::move(own));
    }
    if (filling == kNone || chunks[filling].size - chunks[filling].used < size) {
        const std::optional<Place> fresh = adopt(Chunk{std::make_unique_for_overwrite<char[]>(kChunkSize), kChunkSize, 0, false});
        if (!fresh)
            return std::nullopt;
        filling = *fresh >> kChunkBits;
    }
    Chunk& chunk = chunks[filling];
    const Place place = (filling << kChunkBits) | chunk.used;
    std::memcpy(chunk.bytes.get() + chunk.used, bytes.data(), size);
    chunk.used += size;
    bytesHeld += size;
    return place;
}

std::string_view NoteIndex::bytesIn(const std::vector<Chunk>& in, Place place)
{
    const Chunk& chunk = in[place >> kChunkBits];
    const std::uint32_t offset = place & (kChunkSize - 1);
    return std::string_view(chunk.bytes.get() + offset, chunk.used - offset);
}

// A folder's name as the store holds it: its length, then its bytes.
std::string_view NoteIndex::nameRecordAt(std::string_view bytes)
{
    std::size_t at = 0;
    const std::size_t length = varintAt(bytes, &at);
    return bytes.substr(0, at + length);
}

std::string_view NoteIndex::bytesFrom(Place place) const
{
    return bytesIn(chunks, place);
}

void NoteIndex::retire(Place place, std::size_t length)
{
    if (length == 0)
        return;
    Chunk& chunk = chunks[place >> kChunkBits];
    bytesHeld -= length;
    if (chunk.own)
        chunk = Chunk{};
    else
        bytesWasted += length;
}

// Once more of the shared chunks is given back than half of what is held,
// what is held moves into new ones; a large page keeps its own chunk.
void NoteIndex::compactIfWasteful()
{
    if (bytesWasted < kChunkSize || bytesWasted < bytesHeld / 2)
        return;
    std::vector<Chunk> old = std::move(chunks);
    chunks.clear();
    filling = kNone;
    bytesHeld = 0;
    bytesWasted = 0;
    for (std::uint32_t folder = 0; folder < folders.size(); ++folder) {
        Folder& held = folders[folder];
        if (!isAttached(folder)) {
            held = Folder{};
            continue;
        }
        if (held.name != kNone)
            held.name = store(nameRecordAt(bytesIn(old, held.name))).value_or(kNone);
        if (held.pageLength == 0)
            continue;
        Chunk& from = old[held.page >> kChunkBits];
        const std::optional<Place> place =
            from.own ? adopt(std::move(from)) : store(bytesIn(old, held.page).substr(0, held.pageLength));
        held.page = place.value_or(0);
        held.pageLength = place ? held.pageLength : 0;
    }
}

std::optional<NoteIndex::Place> NoteIndex::adopt(Chunk chunk)
{
    auto unused = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& held) { return !held.bytes; });
    if (unused == chunks.end()) {
        if (chunks.size() == kMostChunks)
            return std::nullopt;
        unused = chunks.insert(chunks.end(), Chunk{});
    }
    bytesHeld += chunk.used;
    *unused = std::move(chunk);
    return static_cast<Place>(unused - chunks.begin()) << kChunkBits;
}

void NoteIndex::stampChange(const std::vector<std::u16string>& relative)
{
    changeStamps[joinedNames(relative, relative.size(), u'\\')] = ++changeCount;
}

// True when the program changed the path, or a folder it lies in, after
// the stamp.
bool NoteIndex::changedSince(std::u16string_view relative, std::uint64_t stamp) const
{
    if (changeStamps.empty())
        return false;
    for (std::size_t end = 0;; ++end) {
        end = std::min(relative.find(u'\\', end), relative.size());
        const auto found = changeStamps.find(std::u16string(relative.substr(0, end)));
        if (found != changeStamps.end() && found->second > stamp)
            return true;
        if (end == relative.size())
            break;
    }
    const auto whole = changeStamps.find(u"");
    return whole != changeStamps.end() && whole->second > stamp;
}

// The names below the root folder of a path the program built; none when
// the path lies elsewhere.
std::optional<std::vector<std::u16string>> NoteIndex::relativeComponents(const std::u16string& path) const
{
    const std::vector<std::u16string> rootNames = componentsOf(root);
    std::vector<std::u16string> names = componentsOf(path);
    const bool sameStart = (root.empty() || path.empty() || (root[0] == u'/' || root[0] == u'\\') ==
                                                               (path[0] == u'/' || path[0] == u'\\'));
    if (!sameStart || names.size() < rootNames.size() || !std::equal(rootNames.begin(), rootNames.end(), names.begin()))
        return std::nullopt;
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(rootNames.size()));
    return names;
}
