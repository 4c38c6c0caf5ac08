#include "browser/note_index.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "browser/mode_browser.h"
#include "browser/note_names.h"

namespace {

// Bytes of the store are kept in chunks that never move once filled, so the
// store grows without copying what it holds.
constexpr std::size_t kChunkSize = 4 << 20;
// Notes read per work item.
constexpr std::size_t kBatchNotes = 512;
constexpr std::size_t kLineReadCount = 65536;
constexpr std::u16string_view kNoteExtension = u".txt";

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

bool collatesBefore(const std::u16string& a, const std::u16string& b)
{
    return lstrcmpW(a.c_str(), b.c_str()) < 0;
}

std::u16string_view withoutNoteExtension(std::u16string_view name)
{
    return name.ends_with(kNoteExtension) ? name.substr(0, name.size() - kNoteExtension.size()) : name;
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
    thread_local std::u16string line(kLineReadCount + 1, u'\0');
    while (text.size() < NoteIndex::kTextLimit && fgetws(line.data(), kLineReadCount, file) != nullptr) {
        std::u16string_view piece(line.data(), std::char_traits<char16_t>::length(line.data()));
        if (piece.ends_with(u"\r\n"))
            piece.remove_suffix(2), text += piece, text += u'\n';
        else
            text += piece;
    }
    fclose(file);
    text.resize(std::min(text.size(), NoteIndex::kTextLimit));
    return text;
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

// The folders a walk found: the folder walked is 0, its subfolders follow
// from 1. Where each is below the root, and, once the walk is taken, which
// folder of the index it became.
struct NoteIndex::WalkedFolders {
    std::vector<Folder> folders{Folder{}};
    std::vector<std::u16string> paths;
    std::vector<std::vector<std::u16string>> relative{{}};
    std::vector<std::uint32_t> placed;
};

// What the walk of a folder found: its folders, and its notes in the
// tree's order, in batches to read.
struct NoteIndex::Walk {
    std::uint64_t stamp = 0;
    std::shared_ptr<WalkedFolders> found = std::make_shared<WalkedFolders>();
    std::vector<std::shared_ptr<Batch>> batches;
    std::size_t notes = 0;
};

struct NoteIndex::PreparedNote {
    std::uint32_t folder = 0;
    std::u16string name;
    std::string bytes;  // as the store holds them
    std::uint16_t nameLength = 0;
    std::uint16_t foldedNameLength = 0;
};

// Notes of one walk to read; their folders are the walk's.
struct NoteIndex::Batch {
    std::uint64_t stamp = 0;
    std::shared_ptr<const WalkedFolders> folders;
    std::vector<PreparedNote> notes;
};

namespace {

void addNote(NoteIndex::Walk& walk, std::uint32_t folder, std::u16string name)
{
    if (walk.batches.empty() || walk.batches.back()->notes.size() >= kBatchNotes) {
        walk.batches.push_back(std::make_shared<NoteIndex::Batch>());
        walk.batches.back()->stamp = walk.stamp;
        walk.batches.back()->folders = walk.found;
    }
    walk.batches.back()->notes.push_back({folder, std::move(name), {}, 0, 0});
    ++walk.notes;
}

// By value: the path may be one of the walk's own, which grow as it goes.
void walkInto(std::u16string path, std::uint32_t folder, NoteIndex::Walk& walk)
{
    std::vector<std::u16string> subfolders;
    std::vector<std::u16string> notes;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(joinedPath(path, u"*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            subfolders.emplace_back(found.cFileName);
        else if (isNoteFile(found.cFileName))
            notes.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::stable_sort(notes.begin(), notes.end(), collatesBefore);
    std::stable_sort(subfolders.begin(), subfolders.end(), collatesBefore);
    for (std::u16string& note : notes)
        addNote(walk, folder, std::move(note));
    NoteIndex::WalkedFolders& folders = *walk.found;
    for (std::u16string& name : subfolders) {
        const auto child = static_cast<std::uint32_t>(folders.folders.size());
        folders.folders.push_back({folder, name});
        folders.paths.push_back(joinedPath(path, name));
        folders.relative.push_back(folders.relative[folder]);
        folders.relative.back().push_back(name);
        walkInto(folders.paths.back(), child, walk);
    }
}

void prepare(NoteIndex::Batch& batch);

std::string preparedBytes(std::u16string_view name, std::u16string_view text, std::uint16_t* nameLength,
                          std::uint16_t* foldedNameLength)
{
    const std::string original = Utf16ToUtf8(name);
    const std::string foldedName = Utf16ToUtf8(caseFolded(std::u16string(withoutNoteExtension(name))));
    std::string bytes = original;
    bytes += '\0';
    bytes += foldedName;
    bytes += '\0';
    bytes += Utf16ToUtf8(caseFolded(std::u16string(text)));
    bytes += '\0';
    *nameLength = static_cast<std::uint16_t>(original.size());
    *foldedNameLength = static_cast<std::uint16_t>(foldedName.size());
    return bytes;
}

void prepare(NoteIndex::Batch& batch)
{
    for (NoteIndex::PreparedNote& note : batch.notes) {
        const std::u16string path = joinedPath(batch.folders->paths[note.folder], note.name);
        note.bytes = preparedBytes(note.name, readNoteText(path), &note.nameLength, &note.foldedNameLength);
    }
}

}  // namespace

void NoteIndex::startReading(LPCWSTR rootFolder)
{
    if (started || rootFolder == nullptr || rootFolder[0] == 0)
        return;
    started = true;
    root = rootFolder;
    readBelow({});
}

NoteIndex::Progress NoteIndex::progress() const
{
    return {notesRead, notesFound, jobsRunning > 0};
}

// The walk runs as one work item; its notes are then read in batches.
void NoteIndex::readBelow(const std::vector<std::u16string>& folder)
{
    auto walk = std::make_shared<Walk>();
    walk->stamp = changeCount;
    std::u16string path = root;
    for (const std::u16string& name : folder)
        path = joinedPath(path, name);
    walk->found->paths.push_back(path);
    walk->found->relative[0] = folder;
    ++jobsRunning;
    QueueUserWorkItem([walk] { walkInto(walk->found->paths[0], 0, *walk); },
                      [this, walk] {
                          --jobsRunning;
                          takeWalk(*walk);
                      });
}

void NoteIndex::takeWalk(const Walk& walk)
{
    WalkedFolders& found = *walk.found;
    for (const std::vector<std::u16string>& relative : found.relative)
        found.placed.push_back(folderAt(relative, true));
    notesFound += walk.notes;
    for (const std::shared_ptr<Batch>& batch : walk.batches) {
        ++jobsRunning;
        QueueUserWorkItem([batch] { prepare(*batch); },
                          [this, batch] {
                              --jobsRunning;
                              takeBatch(*batch);
                          });
    }
    changed();
}

// A note the program changed since the batch was planned is already as the
// program left it.
void NoteIndex::takeBatch(const Batch& batch)
{
    for (const PreparedNote& read : batch.notes) {
        ++notesRead;
        if (changedSince(batch.folders->relative[read.folder], read.name, batch.stamp))
            continue;
        PreparedNote note = read;
        note.folder = batch.folders->placed[read.folder];
        if (!positionOf(note.folder, note.name))
            insert(note);
    }
    changed();
}

void NoteIndex::changed()
{
    ++generation;
    if (jobsRunning == 0)
        changeStamps.clear();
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
    const std::vector<NoteId>& candidates = narrows ? lastMatches : order;
    const Needle needle(wanted);
    std::vector<NoteId> matches;
    std::vector<NoteId> byText;
    for (NoteId id : candidates) {
        const Record& record = records[id];
        if (needle.foundIn(foldedNameBytes(record))) {
            found.notes.push_back(id);
            matches.push_back(id);
        } else if (needle.foundIn(textBytes(record))) {
            byText.push_back(id);
            matches.push_back(id);
        }
    }
    found.byName = found.notes.size();
    found.notes.insert(found.notes.end(), byText.begin(), byText.end());
    lastQuery = wanted;
    lastMatches = std::move(matches);
    lastGeneration = generation;
    return found;
}

std::u16string NoteIndex::relativePathOf(NoteId note, char16_t separator) const
{
    const std::u16string folder = folderPathOf(records[note].folder, separator);
    return folder.empty() ? nameOf(note) : folder + separator + nameOf(note);
}

std::u16string NoteIndex::folderOf(NoteId note, char16_t separator) const
{
    return folderPathOf(records[note].folder, separator);
}

std::u16string NoteIndex::fullPathOf(NoteId note) const
{
    return joinedPath(root, relativePathOf(note, u'\\'));
}

std::u16string NoteIndex::nameOf(NoteId note) const
{
    return Utf8ToUtf16(nameBytes(records[note]));
}

std::size_t NoteIndex::firstLineHolding(NoteId note, std::u16string_view query) const
{
    const std::string_view text = textBytes(records[note]);
    const std::size_t at = Needle(Utf16ToUtf8(foldedQuery(query))).position(text);
    if (at == std::string_view::npos)
        return 0;
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

bool NoteIndex::holds(NoteId note) const
{
    return std::find(order.begin(), order.end(), note) != order.end();
}

void NoteIndex::noteWritten(const std::u16string& path)
{
    const std::optional<std::vector<std::u16string>> relative = relativeComponents(path);
    if (!started || !relative || relative->empty() || !isNoteFile(relative->back().c_str()))
        return;
    stampChange(*relative);
    PreparedNote note;
    note.name = relative->back();
    note.folder = folderAt({relative->begin(), relative->end() - 1}, true);
    note.bytes = preparedBytes(note.name, readNoteText(joinedPath(root, joinedNames(*relative, relative->size(), u'\\'))),
                               &note.nameLength, &note.foldedNameLength);
    if (const std::optional<std::size_t> at = positionOf(note.folder, note.name))
        removeAt(*at);
    insert(note);
    changed();
}

void NoteIndex::pathRemoved(const std::u16string& path)
{
    const std::optional<std::vector<std::u16string>> relative = relativeComponents(path);
    if (!started || !relative)
        return;
    stampChange(*relative);
    if (relative->empty()) {
        removeBelow(0);
    } else if (const std::uint32_t folder = folderAt(*relative, false); folder != 0) {
        removeBelow(folder);
        folderNamed.erase({folders[folder].parent, folders[folder].name});
    } else {
        const std::uint32_t parent = folderAt({relative->begin(), relative->end() - 1}, false);
        if (const std::optional<std::size_t> at = positionOf(parent, relative->back()); at && (parent != 0 || relative->size() == 1))
            removeAt(*at);
    }
    changed();
}

// A folder that moved is read again where it went: the order of its notes
// among the others may have changed with its name.
void NoteIndex::pathMoved(const std::u16string& from, const std::u16string& to)
{
    const std::optional<std::vector<std::u16string>> source = relativeComponents(from);
    const std::optional<std::vector<std::u16string>> target = relativeComponents(to);
    if (!started || !source || !target || source->empty() || target->empty())
        return;
    if (folderAt(*source, false) != 0) {
        pathRemoved(from);
        stampChange(*target);
        readBelow(*target);
    } else {
        pathRemoved(from);
        noteWritten(to);
    }
}

// The folder with these names below the root, made when asked; 0 (the
// root) when there is none.
std::uint32_t NoteIndex::folderAt(const std::vector<std::u16string>& names, bool create)
{
    std::uint32_t folder = 0;
    for (const std::u16string& name : names) {
        const auto found = folderNamed.find({folder, name});
        if (found != folderNamed.end()) {
            folder = found->second;
            continue;
        }
        if (!create)
            return 0;
        const auto made = static_cast<std::uint32_t>(folders.size());
        folders.push_back({folder, name});
        folderNamed.emplace(std::make_pair(folder, name), made);
        folder = made;
    }
    return folder;
}

std::vector<std::uint32_t> NoteIndex::chainOf(std::uint32_t folder) const
{
    std::vector<std::uint32_t> chain;
    for (; folder != 0; folder = folders[folder].parent)
        chain.push_back(folder);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

bool NoteIndex::isBelow(std::uint32_t folder, std::uint32_t ancestor) const
{
    for (;; folder = folders[folder].parent) {
        if (folder == ancestor)
            return true;
        if (folder == 0)
            return false;
    }
}

std::u16string NoteIndex::folderPathOf(std::uint32_t folder, char16_t separator) const
{
    std::u16string path;
    for (std::uint32_t at : chainOf(folder)) {
        if (!path.empty())
            path += separator;
        path += folders[at].name;
    }
    return path;
}

// The tree's order: a folder's notes in the list's order, then its
// subfolders in the tree's, each with everything below it.
bool NoteIndex::comesBefore(std::uint32_t folderA, std::u16string_view nameA, NoteId b) const
{
    const std::vector<std::uint32_t> chainA = chainOf(folderA);
    const std::vector<std::uint32_t> chainB = chainOf(records[b].folder);
    for (std::size_t depth = 0;; ++depth) {
        const bool aHere = depth == chainA.size();
        const bool bHere = depth == chainB.size();
        if (aHere && bHere)
            return lstrcmpW(std::u16string(nameA).c_str(), nameOf(b).c_str()) < 0;
        if (aHere || bHere)
            return aHere;
        if (chainA[depth] != chainB[depth])
            return collatesBefore(folders[chainA[depth]].name, folders[chainB[depth]].name);
    }
}

std::size_t NoteIndex::positionFor(std::uint32_t folder, std::u16string_view name) const
{
    if (order.empty() || !comesBefore(folder, name, order.back()))
        return order.size();
    const auto at = std::partition_point(order.begin(), order.end(),
                                         [&](NoteId id) { return !comesBefore(folder, name, id); });
    return static_cast<std::size_t>(at - order.begin());
}

std::optional<std::size_t> NoteIndex::positionOf(std::uint32_t folder, std::u16string_view name) const
{
    const std::size_t after = positionFor(folder, name);
    if (after == 0)
        return std::nullopt;
    const Record& record = records[order[after - 1]];
    if (record.folder != folder || nameOf(order[after - 1]) != name)
        return std::nullopt;
    return after - 1;
}

void NoteIndex::insert(const PreparedNote& note)
{
    Record record;
    record.folder = note.folder;
    record.offset = store(note.bytes, &record.chunk);
    record.nameLength = note.nameLength;
    record.foldedNameLength = note.foldedNameLength;
    record.textLength = static_cast<std::uint32_t>(note.bytes.size() - note.nameLength - note.foldedNameLength - 3);
    const auto id = static_cast<NoteId>(records.size());
    records.push_back(record);
    const std::size_t at = positionFor(note.folder, note.name);
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), id);
}

void NoteIndex::removeAt(std::size_t position)
{
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(position));
}

// A folder's notes, with everything below it, stand side by side in the order.
void NoteIndex::removeBelow(std::uint32_t folder)
{
    std::erase_if(order, [&](NoteId id) { return isBelow(records[id].folder, folder); });
}

void NoteIndex::stampChange(const std::vector<std::u16string>& relative)
{
    changeStamps[joinedNames(relative, relative.size(), u'\\')] = ++changeCount;
}

bool NoteIndex::changedSince(const std::vector<std::u16string>& folder, const std::u16string& name,
                             std::uint64_t stamp) const
{
    if (changeStamps.empty())
        return false;
    std::vector<std::u16string> relative = folder;
    relative.push_back(name);
    for (std::size_t count = 0; count <= relative.size(); ++count) {
        const auto found = changeStamps.find(joinedNames(relative, count, u'\\'));
        if (found != changeStamps.end() && found->second > stamp)
            return true;
    }
    return false;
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

std::string_view NoteIndex::nameBytes(const Record& record) const
{
    return std::string_view(chunks[record.chunk]).substr(record.offset, record.nameLength);
}

std::string_view NoteIndex::foldedNameBytes(const Record& record) const
{
    return std::string_view(chunks[record.chunk]).substr(record.offset + record.nameLength + 1u, record.foldedNameLength);
}

std::string_view NoteIndex::textBytes(const Record& record) const
{
    return std::string_view(chunks[record.chunk])
        .substr(record.offset + record.nameLength + 1u + record.foldedNameLength + 1u, record.textLength);
}

// A note larger than a chunk gets one of its own.
std::uint32_t NoteIndex::store(std::string_view bytes, std::uint32_t* chunk)
{
    if (chunks.empty() || chunks.back().size() + bytes.size() > chunks.back().capacity()) {
        chunks.emplace_back();
        chunks.back().reserve(std::max(kChunkSize, bytes.size()));
    }
    *chunk = static_cast<std::uint32_t>(chunks.size() - 1);
    const auto offset = static_cast<std::uint32_t>(chunks.back().size());
    chunks.back() += bytes;
    return offset;
}
