#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The readers and the writer of the plug-in catalogue's own files: the search-path
// text ("plugin-search-paths.txt") and known plug-in lists that cannot be read whole
// (cut short, nested too deeply or otherwise damaged), from which the complete
// entries are recovered. Each reader keeps what it can and says in one sentence per
// kind of trouble what it skipped. Needs juce_core only; plain functions, any thread.
namespace corvane::plugin_catalog_files
{
// Search-path files larger than this are not read.
constexpr juce::int64 maximumSearchPathFileBytes = 1024 * 1024;
// Longer entries are no folder path and are skipped.
constexpr int maximumPathLength = 4096;

struct SearchPathRead
{
    // The folders, in the text's order: absolute paths without control characters or
    // double quotes, each trimmed; duplicates are kept as written.
    juce::StringArray folders;
    // Entries that were skipped: not absolute, holding a control character or a double
    // quote, or longer than maximumPathLength.
    int skippedEntries = 0;
    // The text ends inside a quoted entry (the file was cut short); that entry is skipped.
    bool endsInsideQuotes = false;
};

// The search-path text: entries separated by ";", an entry that holds ";" enclosed in
// double quotes, blanks around an entry ignored, empty entries dropped.
SearchPathRead parseSearchPathText (const juce::String& text);

// The text written for the folders: joined by ";", a folder holding ";" in double
// quotes (as juce::FileSearchPath::toString writes it).
juce::String makeSearchPathText (const juce::StringArray& folders);

struct SearchPathFile
{
    // Whether the file exists as a regular file (a folder, a FIFO or a device does not
    // count: reading one could block the start for ever).
    bool exists = false;
    // Read and parsed; false for a file that exists but could not be read or is too large.
    bool read = false;
    SearchPathRead content;
    // One sentence for each kind of trouble, naming the file; empty when there was none.
    juce::StringArray problems;
};

// Reads and parses the file (at most maximumSearchPathFileBytes, text decoded as the
// settings are: UTF-8, else Windows-1252).
SearchPathFile readSearchPathFile (const juce::File& file);

// Writes makeSearchPathText of the folders to the file, replaced whole or not at all
// (plain UTF-8 without byte-order mark and without a line end). The file is one of the
// settings folder's own: anything at its name that is not a regular file (a link, a
// folder, a FIFO, a device) is moved aside first and said in `notice`
// (own_files::clearName). False when the file could not be written; it is then as it was.
bool writeSearchPathFile (const juce::File& file, const juce::StringArray& folders, juce::String& notice);

struct KnownListRecovery
{
    // A "KNOWNPLUGINS" element holding the complete "PLUGIN" entries that were found,
    // in their order; never null.
    std::unique_ptr<juce::XmlElement> list;
    // Entries that began but could not be read (their markup broken or cut off).
    int damagedEntries = 0;
};

// Recovers the plug-in entries from the text of a known list (or of a settings file
// holding one) that does not parse as a whole. Only the self-contained "<PLUGIN .../>"
// elements, as the known list writes them, are taken; nesting is never followed, so
// the depth of the damaged text does not matter. When the text holds a
// "<KNOWNPLUGINS" tag, only what follows it up to its end tag (or the text's end) is
// read. Linear in the text's length.
KnownListRecovery recoverKnownList (const juce::String& text);
} // namespace corvane::plugin_catalog_files
