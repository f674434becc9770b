#include "project/ProjectRunFolderScan.h"

#include "model/files/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace corvane::sampled_audio_cache
{
namespace
{
// Every character that is not ASCII reaches the tokeniser as this value: it is no
// part of a run folder's name and ends any.
constexpr int nonAscii = 0x80;
constexpr int runNameLength = 32;

bool isAsciiAlphanumeric (int c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHexDigit (int c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Finds the words of exactly 32 hexadecimal digits between characters that are not
// letters or digits, and notes those that are run names.
class RunNameTokeniser
{
public:
    RunNameTokeniser (const std::set<juce::String>& namesToFind, std::set<juce::String>& namesFound)
        : names (namesToFind), found (namesFound)
    {
    }

    void put (int c)
    {
        if (! isAsciiAlphanumeric (c))
        {
            finishWord();
            return;
        }
        if (! candidate)
            return;
        if (! isHexDigit (c) || length == runNameLength)
        {
            candidate = false;
            return;
        }
        word[length++] = (char) (c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }

    void finishWord()
    {
        if (candidate && length == runNameLength)
        {
            const auto name = juce::String (juce::CharPointer_ASCII (word), (size_t) length);
            if (names.count (name) != 0)
                found.insert (name);
        }
        length = 0;
        candidate = true;
    }

private:
    const std::set<juce::String>& names;
    std::set<juce::String>& found;
    char word[runNameLength + 1] {};
    int length = 0;
    bool candidate = true;
};

// Turns the character references and entities of XML text into the characters they
// stand for before the tokeniser sees them, so an escaped path reads as written.
class ReferenceDecoder
{
public:
    explicit ReferenceDecoder (RunNameTokeniser& next) : tokeniser (next) {}

    void put (int c)
    {
        if (! inReference)
        {
            if (c == '&')
            {
                inReference = true;
                length = 0;
            }
            else
            {
                tokeniser.put (c);
            }
            return;
        }

        if (c == ';')
        {
            inReference = false;
            tokeniser.put (decoded());
            return;
        }
        if (length < maximumLength && (c == '#' || isAsciiAlphanumeric (c)))
        {
            reference[length++] = (char) c;
            return;
        }
        // Not a reference after all: its characters pass as they are.
        inReference = false;
        tokeniser.put ('&');
        for (int i = 0; i < length; ++i)
            tokeniser.put (reference[i]);
        put (c);
    }

    void finish()
    {
        if (inReference)
        {
            tokeniser.put ('&');
            for (int i = 0; i < length; ++i)
                tokeniser.put (reference[i]);
        }
        tokeniser.finishWord();
    }

private:
    int decoded() const
    {
        const juce::String text (juce::CharPointer_ASCII (reference), (size_t) length);
        if (text == "amp")
            return '&';
        if (text == "lt")
            return '<';
        if (text == "gt")
            return '>';
        if (text == "quot")
            return '"';
        if (text == "apos")
            return '\'';
        if (text.startsWithChar ('#'))
        {
            const bool hex = text[1] == 'x' || text[1] == 'X';
            const auto digits = text.substring (hex ? 2 : 1);
            if (digits.isEmpty() || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
                return nonAscii;
            const auto value = hex ? digits.getHexValue64() : digits.getLargeIntValue();
            return value >= 0 && value < nonAscii ? (int) value : nonAscii;
        }
        // An entity this reader doesn't know: it ends a word, as any other character
        // that is not a letter or digit would.
        return nonAscii;
    }

    static constexpr int maximumLength = 12;
    RunNameTokeniser& tokeniser;
    char reference[maximumLength] {};
    int length = 0;
    bool inReference = false;
};

enum class Encoding
{
    bytes,
    utf16LittleEndian,
    utf16BigEndian
};

Encoding encodingOf (const unsigned char* start, size_t size)
{
    if (size >= 2 && start[0] == 0xff && start[1] == 0xfe)
        return Encoding::utf16LittleEndian;
    if (size >= 2 && start[0] == 0xfe && start[1] == 0xff)
        return Encoding::utf16BigEndian;
    if (size >= 4 && start[0] == '<' && start[1] == 0 && start[2] != 0 && start[3] == 0)
        return Encoding::utf16LittleEndian;
    if (size >= 4 && start[0] == 0 && start[1] == '<' && start[2] == 0 && start[3] != 0)
        return Encoding::utf16BigEndian;
    return Encoding::bytes;
}

ProjectScan missingOrUnreadable (const juce::File& project)
{
    ProjectScan scan;
    // Its folder is there and the file is not: the project was deleted or moved away.
    // A missing folder may be a drive that is not mounted now.
    const auto folder = statusOf (project.getParentDirectory());
    scan.outcome = folder.exists && folder.isDirectory ? ProjectScan::Outcome::gone : ProjectScan::Outcome::unreadable;
    return scan;
}
} // namespace

ProjectScan scanProjectForRuns (const juce::File& project, const std::set<juce::String>& runNames, juce::int64 maximumBytes,
                                const std::function<bool()>& shouldStop)
{
    ProjectScan scan;
    if (project.getFullPathName().isEmpty())
        return scan;

    const auto status = statusOf (project);
    if (! status.exists)
        return missingOrUnreadable (project);
    if (! status.isRegular || status.size > maximumBytes)
        return scan;

    // Not blocking, should a FIFO have taken the regular file's place since the look.
    const int descriptor = ::open (project.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return scan;

    std::set<juce::String> found;
    RunNameTokeniser tokeniser (runNames, found);
    ReferenceDecoder decoder (tokeniser);
    std::vector<unsigned char> chunk (1 << 20);
    juce::int64 total = 0;
    bool first = true, failed = false;
    auto encoding = Encoding::bytes;
    // A UTF-16 code unit split between two chunks.
    int pendingByte = -1;

    for (;;)
    {
        if (shouldStop && shouldStop())
        {
            failed = true;
            break;
        }
        const auto got = ::read (descriptor, chunk.data(), chunk.size());
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (got == 0)
            break;
        total += got;
        if (total > maximumBytes)
        {
            failed = true;
            break;
        }

        size_t index = 0;
        if (first)
        {
            encoding = encodingOf (chunk.data(), (size_t) got);
            first = false;
        }
        if (encoding == Encoding::bytes)
        {
            for (; index < (size_t) got; ++index)
                decoder.put (chunk[index] < nonAscii ? chunk[index] : nonAscii);
            continue;
        }
        for (; index < (size_t) got; ++index)
        {
            if (pendingByte < 0)
            {
                pendingByte = chunk[index];
                continue;
            }
            const int unit = encoding == Encoding::utf16LittleEndian ? pendingByte | (chunk[index] << 8)
                                                                     : (pendingByte << 8) | chunk[index];
            pendingByte = -1;
            // The byte-order mark is no character of the text.
            if (unit != 0xfeff)
                decoder.put (unit < nonAscii ? unit : nonAscii);
        }
    }
    ::close (descriptor);

    if (failed)
        return scan;

    decoder.finish();
    scan.outcome = ProjectScan::Outcome::read;
    scan.runs = std::move (found);
    return scan;
}

void addRunsNamedByPath (const juce::String& path, const std::set<juce::String>& runNames, std::set<juce::String>& named)
{
    RunNameTokeniser tokeniser (runNames, named);
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        tokeniser.put (c < (juce::juce_wchar) nonAscii ? (int) c : nonAscii);
    }
    tokeniser.finishWord();
}
} // namespace corvane::sampled_audio_cache
