#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// The text rules shared by the SFZ writer and the structured re-export: how a layer name
// becomes a comment and a group label, how a sample path becomes a "sample" value that
// the project's own SFZ parser reads back as the same path, and how the file is written
// (UTF-8 without a byte-order mark, every lone line feed as CR LF, replaced whole).
//
// Any thread: the functions touch only their arguments and the target file.
namespace corvane::sfz_text
{
// Plain decimal with a leading "-" when negative.
juce::String number (int64_t value);

// The layer name for the "// " comment line: untrimmed, with every control character
// (line breaks included) turned into a space and double quotes removed, so the name
// can't end the comment and start opcodes of its own.
juce::String commentText (const juce::String& layerName);

// The "group_label" value: the layer name cleaned as for the comment, with "//" and "/*"
// broken up (the parser would read a comment there), trimmed, "Layer" when empty, in
// double quotes.
juce::String quotedLabel (const juce::String& layerName);

// The "sample" value for a path (folders separated by "/"). Written as it is when the
// parser reads it back unchanged; otherwise in double quotes (a file name holding
// " name=" or "<...>"); a folder step "/" before a name that begins with "*" is written
// "\" so that it doesn't open a block comment (the importer reads "\" as a folder step).
juce::String sampleValue (const juce::String& path);

// True when sampleValue (path) reads back, through the project's SFZ parser and the
// importer's trimming and unquoting, as `path` (with "\" read as "/").
bool sampleValueReadsBack (const juce::String& value, const juce::String& path);

// Builds the text of a file. juce::String appends measure the whole string each time,
// which makes a 2,000-region file quadratic; this appends in amortised constant time.
class TextBuilder
{
public:
    TextBuilder& operator<< (const juce::String& s)
    {
        utf8 += s.toRawUTF8();
        return *this;
    }
    TextBuilder& operator<< (const char* s)
    {
        utf8 += s;
        return *this;
    }
    TextBuilder& operator<< (char c)
    {
        utf8 += c;
        return *this;
    }
    TextBuilder& operator<< (int64_t value)
    {
        utf8 += std::to_string (value);
        return *this;
    }
    TextBuilder& operator<< (int value)
    {
        utf8 += std::to_string (value);
        return *this;
    }

    void reserve (size_t bytes) { utf8.reserve (bytes); }
    bool endsWithLineFeed() const noexcept { return ! utf8.empty() && utf8.back() == '\n'; }
    const std::string& text() const noexcept { return utf8; }

private:
    std::string utf8;
};

// True when a region's loop points (frames, end inclusive, -1 for none) make a loop.
template <typename Region>
bool loopIsValid (const Region& r) noexcept
{
    return r.loopStart >= 0 && r.loopEnd >= r.loopStart;
}

// True when the region is written with its loop: it has one and does not play once.
template <typename Region>
bool writesLoop (const Region& r) noexcept
{
    return loopIsValid (r) && ! r.playsOnce;
}

// True when a loop the region has must be switched off explicitly: the rendered file
// keeps the loop in its metadata, which a player would otherwise take.
template <typename Region>
bool writesNoLoop (const Region& r) noexcept
{
    return loopIsValid (r) && r.playsOnce;
}

// The opcodes of one plain region, each on a line of its own, for the writer's and
// the structured re-export's records alike; `samplePath` as it is to be read back.
template <typename Region>
void appendPlainRegionOpcodes (TextBuilder& out, const Region& r, const juce::String& samplePath)
{
    out << "<region>\n"
        << "sample=" << sampleValue (samplePath) << "\n"
        << "lokey=" << number (r.lowKey) << "\n"
        << "hikey=" << number (r.highKey) << "\n"
        << "pitch_keycenter=" << number (r.rootKey) << "\n"
        << "lovel=" << number (r.lowVelocity) << "\n"
        << "hivel=" << number (r.highVelocity) << "\n"
        << "transpose=" << number (r.transpose) << "\n"
        << "tune=" << number (r.tune) << "\n"
        << "volume=" << number (r.volume) << "\n"
        << "pan=" << number (r.pan) << "\n";

    if (writesLoop (r))
        out << "loop_mode=loop_continuous\n"
            << "loop_type=forward\n"
            << "loop_start=" << number (r.loopStart) << "\n"
            << "loop_end=" << number (r.loopEnd) << "\n";
    else if (writesNoLoop (r))
        out << "loop_mode=no_loop\n";
}

// Writes `utf8` to `file` whole or not at all (AtomicFileReplacement::writeWhole):
// lone line feeds become CR LF, CR LF pairs stay. False when the file can't be
// written; the old file is then untouched.
bool writeTextFile (const juce::File& file, const std::string& utf8);

// The bytes writeTextFile writes for `utf8`.
juce::MemoryBlock toFileBytes (const std::string& utf8);

// Writes `text` to `file` whole or not at all: lone line feeds become CR LF, CR LF
// pairs stay. False when the file can't be written; the old file is then untouched.
bool writeTextFile (const juce::File& file, const juce::String& text);
} // namespace corvane::sfz_text
