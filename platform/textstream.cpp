// Text streams. Opening for reading reads and decodes the start of the
// file, as much as the longest note takes in any form; text written is kept
// in memory and replaces the file in one step at fclose, in the form
// (encoding and line end) the file already had.
//
// The replacement is done with POSIX calls rather than QSaveFile: Qt holds
// file names as QString, and a name with bytes that are not UTF-8 would
// come back from it as another name, so the text would go to another file.

// <cstdio> comes before our header: glibc's declarations there name fclose,
// which the header overloads for text streams.
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/posix_io.h"
#include "platform/registry.h"
#include "platform/textstream.h"
#include "platform/wstring.h"

struct TextStream {
    bool writing = false;
    bool exclusive = false;  // writing: the file is new, and never replaces one made meanwhile
    bool binary = false;     // reading: the file holds bytes that are no text
    std::u16string text;
    std::size_t position = 0;  // reading: the next character fgetws hands out
    std::string target;        // writing: the file that gets the text, links followed
    TextFileForm form;         // reading: the file's form; creating: the new file's
};

namespace {

enum class Encoding { Utf8, Utf8WithMark, Utf16Le, Utf16Be, BareUtf16Le, BareUtf16Be, Cp949 };

struct TextForm {
    Encoding encoding = Encoding::Utf8;
    std::u16string_view lineEnd = u"\n";
};

// A file's text as decoded, its line breaks as they are in the file.
struct DecodedText {
    Encoding encoding = Encoding::Utf8;
    std::u16string text;
    bool binary = false;
};

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LeMark = "\xFF\xFE";
constexpr std::string_view utf16BeMark = "\xFE\xFF";
constexpr int maxLinksFollowed = 40;
// A character takes at most three bytes a UTF-16 unit in any form read, so
// the start of a file this long holds more than the longest note; the rest
// of a longer file is never read.
constexpr std::size_t readLimit = 65536;
// A NUL stands in the text as the stand-in for byte 0, as undecodable bytes
// do: the program's texts end at their first NUL.
constexpr char16_t nulStandIn = 0xDC00;

// The start of a file, up to readLimit bytes.
struct FileStart {
    std::string bytes;
    bool cut = false;  // the file goes on beyond them
};

bool readStart(const std::string& path, FileStart* start, std::size_t limit = readLimit)
{
    return posix_io::readStartOfRegularFile(path, limit, &start->bytes, &start->cut) == posix_io::ReadResult::Read;
}

std::u16string unitsOf(std::string_view bytes, bool bigEndian)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return units;
}

std::string bytesOf(std::u16string_view units, bool bigEndian)
{
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The whole input converted by iconv, or nothing when any of it does not
// convert. A character cut in two at the end of an input that was cut is
// left out.
std::optional<std::string> convert(const char* to, const char* from, std::string_view input, bool cut = false)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string output(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t written = 0;
    bool complete = true;
    while (inLeft > 0) {
        char* out = output.data() + written;
        std::size_t outLeft = output.size() - written;
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        written = output.size() - outLeft;
        if (result != static_cast<std::size_t>(-1))
            continue;
        if (cut && errno == EINVAL)
            break;
        if (errno != E2BIG) {
            complete = false;
            break;
        }
        output.resize(output.size() * 2);
    }
    iconv_close(converter);
    if (!complete)
        return std::nullopt;
    output.resize(written);
    return output;
}

std::optional<std::string> encodeCp949(std::u16string_view text)
{
    return convert("CP949", "UTF-16LE", bytesOf(text, false));
}

// glibc's CP949 table gives every valid byte sequence a character of its
// own, so text decoded here encodes back to the same bytes.
std::optional<std::u16string> decodeCp949(std::string_view bytes, bool cut)
{
    const std::optional<std::string> units = convert("UTF-16LE", "CP949", bytes, cut);
    if (!units)
        return std::nullopt;
    return unitsOf(*units, false);
}

// Decoded UTF-8 holds a low surrogate without a high one before it only
// where a byte did not decode.
bool hasStandIns(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isByteStandIn(text[i]) && (i == 0 || !isHighSurrogate(text[i - 1])))
            return true;
    }
    return false;
}

std::u16string withNulStandIns(std::u16string text)
{
    std::replace(text.begin(), text.end(), u'\0', nulStandIn);
    return text;
}

// The stand-ins for NUL back as NULs; the low half of a surrogate pair is
// no stand-in.
std::u16string withNuls(std::u16string_view text)
{
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == nulStandIn && (i == 0 || !isHighSurrogate(out[i - 1])))
            out[i] = u'\0';
    }
    return out;
}

// A start of a file cut inside a UTF-8 character ends before it.
std::string_view withoutCutCharacter(std::string_view bytes)
{
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.substr(0, bytes.size() - back) : bytes;
    }
    return bytes;
}

// UTF-8 (with or without its mark) when it all decodes as that, CP949 when
// it all decodes as that, else UTF-8 with stand-ins.
DecodedText decodeEightBit(std::string_view bytes, bool cut)
{
    const bool marked = bytes.starts_with(utf8Mark);
    const Encoding utf8 = marked ? Encoding::Utf8WithMark : Encoding::Utf8;
    const std::string_view body = marked ? bytes.substr(utf8Mark.size()) : bytes;
    std::u16string text = Utf8ToUtf16(cut ? withoutCutCharacter(body) : body);
    if (!hasStandIns(text))
        return {utf8, std::move(text)};
    if (std::optional<std::u16string> korean = decodeCp949(bytes, cut))
        return {Encoding::Cp949, std::move(*korean)};
    return {utf8, std::move(text)};
}

// Units that no text holds: controls other than tab, line breaks and form
// feed, and halves of surrogate pairs on their own.
std::size_t strayUnitsIn(std::u16string_view units)
{
    std::size_t stray = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool control = unit != 0 && unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r' && unit != u'\f';
        const bool pairStart = isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1]);
        const bool pairEnd = isLowSurrogate(unit) && i > 0 && isHighSurrogate(units[i - 1]);
        if (control || (isHighSurrogate(unit) && !pairStart) || (isLowSurrogate(unit) && !pairEnd))
            ++stray;
    }
    return stray;
}

// UTF-16 without a mark shows in where its NUL bytes fall: the high byte of
// every ASCII character is zero, so the zeros gather on one side of the
// pairs (Korean syllables rarely have a zero low byte), and the units read
// that way are text. True for big-endian, false for little-endian.
std::optional<bool> bareUtf16Order(std::string_view bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::size_t zerosFirst = 0;
    std::size_t zerosSecond = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        zerosFirst += bytes[i] == 0 ? 1 : 0;
        zerosSecond += bytes[i + 1] == 0 ? 1 : 0;
    }
    const bool bigEndian = zerosFirst > zerosSecond;
    const std::size_t highZeros = std::max(zerosFirst, zerosSecond);
    const std::size_t lowZeros = std::min(zerosFirst, zerosSecond);
    if (highZeros == 0 || lowZeros * 4 > highZeros)
        return std::nullopt;
    const std::u16string units = unitsOf(bytes, bigEndian);
    if (strayUnitsIn(units) * 64 > units.size())
        return std::nullopt;
    return bigEndian;
}

// A file with NUL bytes is UTF-8 text with a few NULs, UTF-16 without a
// mark, or else no text at all.
DecodedText decodeWithNuls(std::string_view bytes, bool cut)
{
    const auto nuls = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
    DecodedText eightBit = decodeEightBit(bytes, cut);
    const bool utf8 = eightBit.encoding != Encoding::Cp949 && !hasStandIns(eightBit.text);
    if (utf8 && nuls * 4 <= bytes.size())
        return {eightBit.encoding, withNulStandIns(std::move(eightBit.text))};
    if (const std::optional<bool> bigEndian = bareUtf16Order(bytes)) {
        const Encoding encoding = *bigEndian ? Encoding::BareUtf16Be : Encoding::BareUtf16Le;
        return {encoding, withNulStandIns(unitsOf(bytes, *bigEndian))};
    }
    return {eightBit.encoding, withNulStandIns(std::move(eightBit.text)), true};
}

DecodedText decode(std::string_view bytes, bool cut = false)
{
    const bool even = bytes.size() % 2 == 0;
    if (even && bytes.starts_with(utf16LeMark))
        return {Encoding::Utf16Le, withNulStandIns(unitsOf(bytes.substr(2), false))};
    if (even && bytes.starts_with(utf16BeMark))
        return {Encoding::Utf16Be, withNulStandIns(unitsOf(bytes.substr(2), true))};
    if (bytes.find('\0') != std::string_view::npos)
        return decodeWithNuls(bytes, cut);
    return decodeEightBit(bytes, cut);
}

std::u16string_view firstLineEndOf(std::u16string_view text)
{
    const std::size_t at = text.find_first_of(u"\r\n");
    if (at == std::u16string_view::npos || text[at] == u'\n')
        return u"\n";
    return text.substr(at + 1).starts_with(u'\n') ? u"\r\n" : u"\r";
}

// Each CR LF becomes the line end; a CR or LF on its own stays as it is.
std::u16string withLineEnds(std::u16string_view text, std::u16string_view lineEnd)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += lineEnd;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Text in a UTF-16 form is written unit for unit: a stand-in in it cannot be
// a byte of its own there, and read back it is the same unit again.
std::optional<std::string> encode(std::u16string_view textWithStandIns, Encoding encoding)
{
    const std::u16string text = withNuls(textWithStandIns);
    switch (encoding) {
    case Encoding::Utf8:
        return Utf16ToUtf8(text);
    case Encoding::Utf8WithMark:
        return std::string(utf8Mark) + Utf16ToUtf8(text);
    case Encoding::Utf16Le:
        return std::string(utf16LeMark) + bytesOf(text, false);
    case Encoding::Utf16Be:
        return std::string(utf16BeMark) + bytesOf(text, true);
    case Encoding::BareUtf16Le:
        return bytesOf(text, false);
    case Encoding::BareUtf16Be:
        return bytesOf(text, true);
    case Encoding::Cp949:
        return encodeCp949(text);
    }
    return std::nullopt;
}

TextForm formOfFile(const std::string& path)
{
    FileStart start;
    if (!readStart(path, &start))
        return TextForm{};
    const DecodedText decoded = decode(start.bytes, start.cut);
    return TextForm{decoded.encoding, firstLineEndOf(decoded.text)};
}

constexpr std::u16string_view kLineEnds[] = {u"\n", u"\r\n", u"\r"};

TextFileForm publicForm(const TextForm& form)
{
    const auto lineEnd = std::find(std::begin(kLineEnds), std::end(kLineEnds), form.lineEnd);
    return {static_cast<int>(form.encoding), static_cast<int>(lineEnd - std::begin(kLineEnds))};
}

TextForm formNamed(const TextFileForm& form)
{
    if (form.encoding < 0 || form.encoding > static_cast<int>(Encoding::Cp949) || form.lineEnd < 0 ||
        form.lineEnd >= static_cast<int>(std::size(kLineEnds)))
        return TextForm{};
    return TextForm{static_cast<Encoding>(form.encoding), kLineEnds[form.lineEnd]};
}

bool readsBackAs(std::string_view bytes, std::u16string_view text)
{
    const DecodedText decoded = decode(bytes);
    return !decoded.binary && withCrLfBreaks(decoded.text) == withCrLfBreaks(text);
}

// The bytes of the text in the file's form. Stand-ins for undecodable bytes
// can make those bytes read back as other text: joined into a character,
// taken for a UTF-16 mark, or completing a CP949 file; and CP949 text can
// read back as UTF-8. Then, or when the text cannot be written in the form,
// the first of UTF-8 with LF and the same with its mark that reads back as
// the text is taken, and otherwise UTF-16 unit for unit, which always does.
std::string fileBytesFor(std::u16string_view text, TextForm form)
{
    const TextForm forms[] = {form, {Encoding::Utf8, u"\n"}, {Encoding::Utf8WithMark, u"\n"}};
    for (const TextForm& candidate : forms) {
        std::optional<std::string> bytes = encode(withLineEnds(text, candidate.lineEnd), candidate.encoding);
        if (bytes && readsBackAs(*bytes, text))
            return std::move(*bytes);
    }
    return std::string(utf16LeMark) + bytesOf(withNuls(text), false);
}

// The path up to and including its last separator; empty when it has none.
std::string folderPrefixOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a path finally names, symbolic links followed, also when the
// last link points to a file that does not exist yet. Nothing for a loop.
std::optional<std::string> finalTargetOf(std::string path)
{
    for (int hop = 0; hop < maxLinksFollowed; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size())
            return std::nullopt;
        link.resize(static_cast<std::size_t>(length));
        path = link.starts_with('/') ? link : folderPrefixOf(path) + link;
    }
    return std::nullopt;
}

bool isWritableFolder(const std::string& folder)
{
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// A missing file or a writable regular one, in a folder where the new file
// can be made beside it.
bool canReplace(const std::string& target)
{
    struct stat status {};
    if (lstat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode) || access(target.c_str(), W_OK) != 0)
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    return isWritableFolder(posix_io::folderOf(target));
}

// While the new file is written, a write beyond the file size limit fails
// with EFBIG instead of ending the program with SIGXFSZ.
class IgnoredSignal {
public:
    explicit IgnoredSignal(int signal) : signal_(signal)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(signal_, &ignore, &previous_);
    }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;
    ~IgnoredSignal() { sigaction(signal_, &previous_, nullptr); }

private:
    int signal_;
    struct sigaction previous_ {};
};

std::string randomHex()
{
    // Seeded anew in every thread and in every process, so that a forked
    // copy of the program never draws the names its parent draws.
    thread_local std::mt19937_64 generator;
    thread_local pid_t seededIn = 0;
    if (seededIn != getpid()) {
        seededIn = getpid();
        generator.seed(std::random_device{}());
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(generator()));
    return hex;
}

// A new file with a name of its own in the target's folder; none when none
// can be made there.
posix_io::FileDescriptor createFileBeside(const std::string& target, std::string* path)
{
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        *path = folderPrefixOf(target) + ".pagelark-" + randomHex() + ".tmp";
        posix_io::FileDescriptor file(open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.isOpen() || errno != EEXIST)
            return file;
    }
    return {};
}

// The replacing file gets the owner, group and mode of the one it replaces.
// Only the owner may give a file away; anyone may still give it a group of
// their own, and otherwise it stays theirs.
bool takeOwnerAndMode(int descriptor, const struct stat& old)
{
    if (fchown(descriptor, old.st_uid, old.st_gid) != 0 && errno == EPERM)
        fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
    return fchmod(descriptor, old.st_mode & 07777) == 0;
}

// The bytes in a new file beside the target, flushed to disk, with the
// owner and mode of `old` when there is one. False, leaving nothing behind,
// when any step fails.
bool writeFileBeside(const std::string& target, std::string_view bytes, const struct stat* old,
                     std::string* temporary)
{
    posix_io::FileDescriptor file = createFileBeside(target, temporary);
    if (!file.isOpen())
        return false;
    const IgnoredSignal fileSizeLimit(SIGXFSZ);
    bool written = posix_io::writeAll(file.get(), bytes);
    written = written && (old == nullptr || takeOwnerAndMode(file.get(), *old));
    written = written && fsync(file.get()) == 0;
    const bool closed = file.close();
    if (written && closed)
        return true;
    unlink(temporary->c_str());
    return false;
}

// The new file is renamed over the target only when all of it is on disk:
// a failure at any step leaves the old file as it was.
bool replaceFile(const std::string& target, std::string_view bytes)
{
    struct stat old {};
    const bool replacing = stat(target.c_str(), &old) == 0;
    std::string temporary;
    if (!writeFileBeside(target, bytes, replacing ? &old : nullptr, &temporary))
        return false;
    if (rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

// Gives the file the name only while the name is free; where the file
// system cannot rename that way, a hard link claims the name instead.
bool claimName(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    return link(from.c_str(), to.c_str()) == 0 && unlink(from.c_str()) == 0;
}

// A new file under a name that must be free: nothing there is replaced or
// written through, and a name taken meanwhile fails with EEXIST.
bool placeNewFile(const std::string& target, std::string_view bytes)
{
    std::string temporary;
    if (!writeFileBeside(target, bytes, nullptr, &temporary))
        return false;
    if (claimName(temporary, target))
        return true;
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
}

bool save(const TextStream& stream)
{
    if (stream.exclusive)
        return placeNewFile(stream.target, fileBytesFor(stream.text, formNamed(stream.form)));
    const TextForm form = formOfFile(stream.target);
    return replaceFile(stream.target, fileBytesFor(stream.text, form));
}

std::unique_ptr<TextStream> openForReading(LPCWSTR path, std::size_t limit = readLimit)
{
    platform::notePathOpened(path);
    FileStart start;
    if (!readStart(nativePath(path), &start, limit))
        return nullptr;
    DecodedText decoded = decode(start.bytes, start.cut);
    auto stream = std::make_unique<TextStream>();
    stream->text = withCrLfBreaks(decoded.text);
    stream->binary = decoded.binary;
    stream->form = publicForm(TextForm{decoded.encoding, firstLineEndOf(decoded.text)});
    return stream;
}

// Nothing is written before fclose: the target keeps its content until the
// new one replaces it.
std::unique_ptr<TextStream> openForWriting(LPCWSTR path)
{
    std::optional<std::string> target = finalTargetOf(nativePath(path));
    if (!target || !canReplace(*target))
        return nullptr;
    auto stream = std::make_unique<TextStream>();
    stream->writing = true;
    stream->target = std::move(*target);
    return stream;
}

// Fails with EEXIST when anything has the name, a link included.
std::unique_ptr<TextStream> openForCreating(LPCWSTR path)
{
    std::string target = nativePath(path);
    struct stat status {};
    if (lstat(target.c_str(), &status) == 0) {
        errno = EEXIST;
        return nullptr;
    }
    if (errno != ENOENT || !isWritableFolder(posix_io::folderOf(target)))
        return nullptr;
    auto stream = std::make_unique<TextStream>();
    stream->writing = true;
    stream->exclusive = true;
    stream->target = std::move(target);
    return stream;
}

}  // namespace

TextStream* _wfopen(LPCWSTR path, LPCWSTR mode)
{
    const std::u16string_view how = mode;
    if (how == u"r" || how == u"rt")
        return openForReading(path).release();
    if (how == u"w" || how == u"wt")
        return openForWriting(path).release();
    if (how == u"wx" || how == u"wtx")
        return openForCreating(path).release();
    errno = EINVAL;
    return nullptr;
}

TextStream* openTextStart(LPCWSTR path, std::size_t maxBytes)
{
    return openForReading(path, maxBytes).release();
}

LPWSTR fgetws(LPWSTR buffer, int count, TextStream* stream)
{
    if (stream == nullptr || stream->writing || count < 2 || stream->position >= stream->text.size())
        return nullptr;
    const std::u16string_view rest = std::u16string_view(stream->text).substr(stream->position);
    std::size_t length = std::min(rest.size(), static_cast<std::size_t>(count - 1));
    const std::size_t lineFeed = rest.substr(0, length).find(u'\n');
    if (lineFeed != std::u16string_view::npos)
        length = lineFeed + 1;
    std::copy_n(rest.begin(), length, buffer);
    buffer[length] = 0;
    stream->position += length;
    return buffer;
}

bool isBinaryStream(const TextStream* stream)
{
    return stream != nullptr && stream->binary;
}

TextFileForm textFormOf(const TextStream* reading)
{
    return reading != nullptr && !reading->writing ? reading->form : TextFileForm{};
}

void setTextForm(TextStream* creating, TextFileForm form)
{
    if (creating != nullptr && creating->exclusive)
        creating->form = form;
}

int fputws(LPCWSTR text, TextStream* stream)
{
    if (stream == nullptr || !stream->writing || text == nullptr)
        return kTextStreamFailed;
    stream->text += text;
    return 0;
}

int fclose(TextStream* stream)
{
    const std::unique_ptr<TextStream> closing(stream);
    if (!closing)
        return kTextStreamFailed;
    if (closing->writing && !save(*closing))
        return kTextStreamFailed;
    return 0;
}
