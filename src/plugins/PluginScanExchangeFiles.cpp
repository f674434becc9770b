#include "plugins/PluginScanExchangeFiles.h"

#include "model/AtomicFileReplacement.h"
#include "model/files/OwnFiles.h"
#include "model/XmlDepthLimit.h"
#include "project/ProjectXmlTree.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace main_component_plugin_scan
{
namespace
{
// The text after the last "/" (the whole text without one).
juce::String lastPathComponent (const juce::String& path)
{
    return path.substring (path.lastIndexOfChar ('/') + 1);
}

// As juce::File::getFileNameWithoutExtension, for paths that need not be absolute.
juce::String fileNameWithoutExtension (const juce::String& path)
{
    const auto lastSlash = path.lastIndexOfChar ('/') + 1;
    const auto lastDot = path.lastIndexOfChar ('.');
    return lastDot > lastSlash ? path.substring (lastSlash, lastDot) : path.substring (lastSlash);
}

// The text's UTF-8 bytes with every line end (LF, CR LF or CR) written as CR LF, in
// one pass (juce::String::replace copies the whole text at every match).
std::string bytesWithCrLf (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    std::string bytes;
    bytes.reserve (size + size / 16 + 2);
    for (size_t i = 0; i < size; ++i)
    {
        const char c = p[i];
        if (c == '\r')
        {
            if (i + 1 < size && p[i + 1] == '\n')
                ++i;
            bytes += "\r\n";
        }
        else if (c == '\n')
        {
            bytes += "\r\n";
        }
        else
        {
            bytes += c;
        }
    }
    return bytes;
}

bool isPrivateFolderOfUser (const struct stat& info)
{
    return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}
} // namespace

//==============================================================================
juce::String preparePrivateFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (path.isEmpty())
        return "The plug-in scan has no folder to exchange its files in.";

    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return "The plug-in scan couldn't create its folder " + path + ": " + juce::String (std::strerror (errno)) + ".";

    struct stat info
    {};
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return "The plug-in scan couldn't look at its folder " + path + ".";

    if (S_ISLNK (info.st_mode) || ! S_ISDIR (info.st_mode))
        return "The plug-in scan's folder " + path + " is not a folder of its own (a link or a file is in its place).";

    if (info.st_uid != ::geteuid())
        return "The plug-in scan's folder " + path + " belongs to another user, so it isn't used.";

    if ((info.st_mode & 077) != 0)
        return "The plug-in scan's folder " + path + " is open to other users, so it isn't used.";

    return {};
}

juce::File getDefaultPrivateBase()
{
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    {
        struct stat info
        {};
        // A runtime folder that cannot be written (a read-only mount) would hold no
        // exchange folder: the temporary folder serves then.
        if (::lstat (runtime, &info) == 0 && isPrivateFolderOfUser (info) && ::access (runtime, W_OK | X_OK) == 0)
            return juce::File (juce::String::fromUTF8 (runtime));
    }

    juce::String temporary ("/tmp");
    if (const char* tmpdir = std::getenv ("TMPDIR"); tmpdir != nullptr && tmpdir[0] == '/')
        temporary = juce::String::fromUTF8 (tmpdir);

    return juce::File (temporary).getChildFile ("corvane-" + juce::String ((juce::int64)::geteuid()));
}

//==============================================================================
bool writeExchangeText (const juce::File& file, const juce::String& text)
{
    const auto bytes = bytesWithCrLf (text);
    AtomicFileReplacement::Options options;
    options.kind = AtomicFileReplacement::Kind::cacheFile;
    return AtomicFileReplacement::writeWhole (file, bytes.data(), bytes.size(), options);
}

bool writeSkippedListFile (const juce::File& file, const juce::String& text, juce::String& notice)
{
    const auto bytes = bytesWithCrLf (text);
    return corvane::own_files::writeWhole (file, bytes.data(), bytes.size(), notice);
}

juce::String readExchangeText (const juce::File& file, juce::int64 maximumBytes)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return {};

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};

    struct stat info
    {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0 || (juce::int64) info.st_size > maximumBytes)
    {
        ::close (fd);
        return {};
    }

    // The size may change under the read; it never grows past the bound.
    std::vector<char> bytes ((size_t) info.st_size + 1);
    size_t filled = 0;
    for (;;)
    {
        if (filled == bytes.size())
        {
            if ((juce::int64) bytes.size() > maximumBytes)
            {
                ::close (fd);
                return {};
            }
            bytes.resize (bytes.size() * 2);
        }

        const auto got = ::read (fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ::close (fd);
            return {};
        }
        if (got == 0)
            break;
        filled += (size_t) got;
    }
    ::close (fd);

    if ((juce::int64) filled > maximumBytes)
        return {};

    return corvane::xml_depth_limit::textFromBytes (bytes.data(), filled);
}

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {};
    return file.getFullPathName().isNotEmpty() && ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}

juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    return lines;
}

juce::String joinLines (const juce::StringArray& lines)
{
    return lines.joinIntoString ("\n");
}

juce::String escapeLineField (const juce::String& text)
{
    if (! text.containsAnyOf ("\\\t\r\n"))
        return text;

    juce::String escaped;
    escaped.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '\\':
                escaped << "\\\\";
                break;
            case '\t':
                escaped << "\\t";
                break;
            case '\r':
                escaped << "\\r";
                break;
            case '\n':
                escaped << "\\n";
                break;
            default:
                escaped << juce::String::charToString (c);
                break;
        }
    }
    return escaped;
}

juce::String unescapeLineField (const juce::String& text)
{
    if (! text.containsChar ('\\'))
        return text;

    juce::String plain;
    plain.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != '\\' || p.isEmpty())
        {
            plain << juce::String::charToString (c);
            continue;
        }

        const auto next = *p;
        switch (next)
        {
            case '\\':
                plain << "\\";
                ++p;
                break;
            case 't':
                plain << "\t";
                ++p;
                break;
            case 'r':
                plain << "\r";
                ++p;
                break;
            case 'n':
                plain << "\n";
                ++p;
                break;
            default:
                plain << "\\";
                break; // not an escape: kept as written
        }
    }
    return plain;
}

//==============================================================================
bool isPathLikeIdentifier (const juce::String& text)
{
    const auto t = text.trim();
    return t.startsWith ("/") || t.startsWith ("~/") || t.startsWith ("./") || t.startsWith ("../")
           || t.endsWithIgnoreCase (".vst3") || t.endsWithIgnoreCase (".component");
}

std::optional<ScanCandidate> parseCandidateLine (juce::String line)
{
    line = line.trim();
    if (line.isEmpty())
        return std::nullopt;

    ScanCandidate candidate;
    const auto firstTab = line.indexOfChar ('\t');

    if (firstTab >= 0)
    {
        candidate.formatName = line.substring (0, firstTab).trim();
        const auto rest = line.substring (firstTab + 1);
        const auto secondTab = rest.indexOfChar ('\t');

        // Identifiers are trimmed on both sides of the escape, as the writer trims them:
        // one that is only white space once unescaped ("\r") is no identifier at all.
        if (secondTab >= 0)
        {
            candidate.identifier = unescapeLineField (rest.substring (0, secondTab).trim()).trim();
            candidate.displayName = rest.substring (secondTab + 1).trim();
        }
        else
        {
            candidate.identifier = unescapeLineField (rest.trim()).trim();
        }
    }
    else
    {
        candidate.identifier = line;

        if (line.startsWithIgnoreCase ("AudioUnit:") || line.endsWithIgnoreCase (".component"))
            candidate.formatName = "AU";
        else if (line.endsWithIgnoreCase (".vst3"))
            candidate.formatName = "VST3";

        if (isPathLikeIdentifier (candidate.identifier))
            candidate.displayName = fileNameWithoutExtension (candidate.identifier).trim();
    }

    if (candidate.identifier.isEmpty())
        return std::nullopt;

    return candidate;
}

juce::String makeCandidateLine (const juce::String& formatName, const juce::String& identifier, const juce::String& displayName)
{
    const auto name = displayName.replaceCharacters ("\t\r\n", "   ").trim();
    return formatName.trim() + "\t" + escapeLineField (identifier.trim()) + "\t" + name;
}

juce::Array<ScanCandidate> parseCandidateList (const juce::String& text)
{
    juce::Array<ScanCandidate> candidates;
    for (const auto& line : splitLines (text))
        if (auto candidate = parseCandidateLine (line))
            candidates.add (*candidate);
    return candidates;
}

bool isVstFamily (const juce::String& formatName)
{
    return formatName.trim().startsWithIgnoreCase ("VST");
}

bool isWaveShellCandidate (const juce::String& formatName, const juce::String& identifier)
{
    return isVstFamily (formatName) && lastPathComponent (identifier.trim()).containsIgnoreCase ("waveshell");
}

//==============================================================================
int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + (juce::int64) (*p - '0');
        if (value > (juce::int64) INT_MAX + 1)
            value = (juce::int64) INT_MAX + 1;
        ++p;
    }

    if (negative)
        value = -value;

    return (int) juce::jlimit<juce::int64> (INT_MIN, INT_MAX, value);
}

ProgressInfo parseProgressText (const juce::String& text)
{
    ProgressInfo info;
    if (text.isEmpty())
        return info;

    const auto lines = splitLines (text);
    if (lines.isEmpty())
        return info;

    const auto first = lines[0].trim();

    if (lines.size() >= 3)
    {
        const auto value = first.getDoubleValue();
        info.fraction = std::isfinite (value) ? value : 0.0;

        const auto counts = lines[1].trim();
        const auto slash = counts.indexOfChar ('/');
        if (slash >= 1)
        {
            info.checkedCount = leadingInteger (counts.substring (0, slash));
            info.totalCount = leadingInteger (counts.substring (slash + 1));
        }

        if (lines.size() == 3)
        {
            info.name = lines[2].trim();
            info.identifier = info.name;
        }
        else
        {
            info.format = lines[2].trim();
            info.name = lines[3].trim();
            info.identifier = lines.size() >= 5 ? unescapeLineField (lines[4].trim()) : info.name;
        }
    }
    else
    {
        info.checkedCount = leadingInteger (first);
        info.name = lines.size() >= 2 ? lines[1].trim() : juce::String();
        info.identifier = info.name;
    }

    return info;
}

void parseProgressText (const juce::String& text,
                        double& fraction,
                        int& checkedCount,
                        int& totalCount,
                        juce::String& format,
                        juce::String& name,
                        juce::String* identifier)
{
    const auto info = parseProgressText (text);
    fraction = info.fraction;
    checkedCount = info.checkedCount;
    totalCount = info.totalCount;
    format = info.format;
    name = info.name;
    if (identifier != nullptr)
        *identifier = info.identifier;
}

juce::String makeProgressText (int checkedCount,
                               int totalCount,
                               const juce::String& format,
                               const juce::String& name,
                               const juce::String& identifier)
{
    const double fraction = totalCount > 0 ? (double) checkedCount / (double) totalCount : 0.0;
    // The names stay on their own lines; the identifier is escaped, so that it reads
    // back exactly.
    const auto oneLine = [] (const juce::String& s)
    { return s.replaceCharacters ("\r\n", "  "); };
    return juce::String (fraction, 3) + "\n" + juce::String (checkedCount) + "/" + juce::String (totalCount) + "\n"
           + oneLine (format) + "\n" + oneLine (name) + "\n" + escapeLineField (identifier);
}

//==============================================================================
juce::StringArray readDeadMansPedalFile (const juce::File& file)
{
    juce::StringArray kept;
    for (const auto& line : splitLines (readExchangeText (file)))
        if (line.trim().isNotEmpty())
            kept.add (unescapeLineField (line));
    return kept;
}

bool writeDeadMansPedalFile (const juce::File& file, const juce::StringArray& lines)
{
    juce::StringArray escaped;
    escaped.ensureStorageAllocated (lines.size());
    for (const auto& line : lines)
        escaped.add (escapeLineField (line));
    return writeExchangeText (file, joinLines (escaped));
}

void filterDeadMansCrashFile (const juce::File& file)
{
    const auto lines = readDeadMansPedalFile (file);
    if (lines.isEmpty())
        return;

    juce::StringArray kept;
    std::unordered_set<juce::String> seen;
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (trimmed.isEmpty())
            continue;

        if ((trimmed.endsWithIgnoreCase (".vst3") || trimmed.endsWithIgnoreCase (".component"))
            && line.containsIgnoreCase ("waveshell"))
            continue;

        if (seen.insert (line).second)
            kept.add (line);
    }

    if (kept != lines)
        writeDeadMansPedalFile (file, kept);
}

bool addToDeadMansPedal (const juce::File& file, const juce::String& identifier)
{
    auto lines = readDeadMansPedalFile (file);
    lines.removeString (identifier);
    lines.add (identifier);
    return writeDeadMansPedalFile (file, lines);
}

bool removeFromDeadMansPedal (const juce::File& file, const juce::String& identifier)
{
    auto lines = readDeadMansPedalFile (file);
    if (! lines.contains (identifier))
        return true;
    lines.removeString (identifier);
    return writeDeadMansPedalFile (file, lines);
}

juce::int64 appendToDeadMansPedal (const juce::File& file, const juce::String& identifier)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return -1;

    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;

    struct stat info
    {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return -1;
    }

    const auto before = (juce::int64) info.st_size;
    const auto line = (before > 0 ? juce::String ("\r\n") : juce::String()) + escapeLineField (identifier);
    const auto bytes = line.toStdString();

    size_t written = 0;
    while (written < bytes.size())
    {
        const auto got = ::write (fd, bytes.data() + written, bytes.size() - written);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        written += (size_t) got;
    }

    if (written != bytes.size())
    {
        // Nothing half-written stays behind.
        [[maybe_unused]] const auto ignored = ::ftruncate (fd, (off_t) before);
        ::close (fd);
        return -1;
    }

    ::close (fd);
    return before;
}

bool truncateDeadMansPedal (const juce::File& file, juce::int64 size)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || size < 0)
        return false;

    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info
    {};
    const bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && ::ftruncate (fd, (off_t) size) == 0;
    ::close (fd);
    return ok;
}

//==============================================================================
juce::Array<SkippedPlugin> parseDeadMansList (const juce::String& text)
{
    juce::Array<SkippedPlugin> entries;
    std::unordered_map<juce::String, int> indexOf;
    for (const auto& line : splitLines (text))
    {
        const auto tab = line.lastIndexOfChar ('\t');
        SkippedPlugin entry;
        entry.identifier = unescapeLineField ((tab >= 0 ? line.substring (0, tab) : line).trim());
        entry.reason = tab >= 0 ? line.substring (tab + 1).trim() : juce::String();

        if (entry.identifier.isEmpty())
            continue;

        if (const auto [place, inserted] = indexOf.emplace (entry.identifier, entries.size()); inserted)
            entries.add (entry);
        else
            entries.getReference (place->second).reason = entry.reason;
    }
    return entries;
}

juce::String makeDeadMansListText (const juce::Array<SkippedPlugin>& entries)
{
    juce::StringArray lines;
    for (const auto& entry : entries)
        lines.add (escapeLineField (entry.identifier.trim()) + "\t"
                   + entry.reason.replaceCharacters ("\t\r\n", "   ").trim());
    return joinLines (lines);
}

//==============================================================================
namespace
{
std::unique_ptr<juce::XmlElement> parseWholeKnownList (const juce::String& text)
{
    auto read = corvane::xml_depth_limit::readText (text);
    if (read.element == nullptr || ! read.element->hasTagName ("KNOWNPLUGINS"))
        return nullptr;
    return std::move (read.element);
}

std::unique_ptr<ProjectXmlTree> parseWholeKnownListTree (const juce::String& text)
{
    auto tree = ProjectXmlTree::parse (text, ProjectXmlTree::defaultMaximumElements, corvane::xml_depth_limit::defaultMaximumDepth);
    if (tree == nullptr || ! tree->tagEqualsIgnoreCase (tree->element (0), "KNOWNPLUGINS"))
        return nullptr;
    return tree;
}

// The known list of the text as `parseWhole` reads it, or of the text cut short (see
// parseKnownListText).
template <typename ParseWhole>
auto parseKnownList (const juce::String& text, ParseWhole&& parseWhole) -> decltype (parseWhole (text))
{
    // Not text.trim(), which copies a list's whole text.
    if (! text.containsNonWhitespaceChars())
        return nullptr;

    if (auto whole = parseWhole (text))
        return whole;

    // Cut short: keep the entries up to the last one that is complete. Attribute
    // values never hold a raw ">" (the writer escapes it), so "/>" ends an element.
    const auto root = text.indexOf ("<KNOWNPLUGINS");
    if (root < 0)
        return nullptr;

    const auto rootEnd = text.indexOfChar (root, '>');
    const auto lastEntryEnd = text.lastIndexOf ("/>");
    if (rootEnd < 0 || lastEntryEnd <= rootEnd || text[rootEnd - 1] == '/')
        return nullptr;

    return parseWhole (text.substring (0, lastEntryEnd + 2) + "\r\n</KNOWNPLUGINS>");
}
} // namespace

std::unique_ptr<juce::XmlElement> parseKnownListText (const juce::String& text)
{
    return parseKnownList (text, parseWholeKnownList);
}

std::unique_ptr<ProjectXmlTree> parseKnownListTree (const juce::String& text)
{
    return parseKnownList (text, parseWholeKnownListTree);
}

juce::String knownListXmlText (const juce::XmlElement* element)
{
    return element != nullptr ? element->toString() : juce::String (exchange_names::emptyKnownList);
}

//==============================================================================
bool pathMayContainAudioUnits (const juce::File& folder)
{
    auto path = folder.getFullPathName().replaceCharacter ('\\', '/');
    while (path.endsWith ("/"))
        path = path.dropLastCharacters (1);

    if (path.endsWithIgnoreCase (".component"))
        return true;

    if (lastPathComponent (path).equalsIgnoreCase ("Components") || path.containsIgnoreCase ("/Components/"))
        return true;

    return folder.getChildFile ("Components").isDirectory();
}

bool searchPathsMayContainAudioUnits (const juce::FileSearchPath& path)
{
    for (int i = 0; i < path.getNumPaths(); ++i)
        if (pathMayContainAudioUnits (path[i]))
            return true;
    return false;
}
} // namespace main_component_plugin_scan
