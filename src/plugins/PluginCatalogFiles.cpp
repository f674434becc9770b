/*
 * Converts the search-path text to folders and back, and rescues plug-in entries from a known list
 * that no longer parses. Reading goes from a bounded file read through decoding to a single pass
 * that cuts the text at separators, with each piece checked on its own so that one bad entry does
 * not cost the others. Writing builds the text in the form the parser takes back. The recovery
 * works on bytes instead of XML structure and parses one tag at a time.
 */
#include "plugins/PluginCatalogFiles.h"

#include "model/files/OwnFiles.h"
#include "model/XmlDepthLimit.h"
#include "model/files/RegularFile.h"

#include <string>
#include <vector>

namespace corvane::plugin_catalog_files
{
namespace
{
// The text form has no escape for a double quote, so a path holding one could not be written and
// read back.
bool isUsableFolderPath (const juce::String& path)
{
    if (path.isEmpty() || path.length() > maximumPathLength || ! juce::File::isAbsolutePath (path))
        return false;

    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f || c == '"')
            return false;
    }

    return true;
}

// Trims twice, outside and then inside one enclosing pair of quotes. An entry left empty, as
// between the separators of "/a;;/b", is dropped without being counted as skipped.
void addEntry (SearchPathRead& read, juce::String entry)
{
    entry = entry.trim();
    if (entry.length() >= 2 && entry.startsWithChar ('"') && entry.endsWithChar ('"'))
        entry = entry.substring (1, entry.length() - 1).trim();

    if (entry.isEmpty())
        return;

    if (isUsableFolderPath (entry))
        read.folders.add (entry);
    else
        ++read.skippedEntries;
}

juce::String plural (int count, const char* one, const char* many)
{
    return juce::String (count) + " " + (count == 1 ? one : many);
}
} // namespace

// A quote anywhere switches the state, and a ";" inside quotes does not separate: /a;"/b;c";/d
// gives /a, /b;c and /d.
SearchPathRead parseSearchPathText (const juce::String& text)
{
    SearchPathRead read;
    juce::String entry;
    bool insideQuotes = false;
    auto start = text.getCharPointer();
    auto p = start;

    // Entries are taken as pieces of the text between separators, never grown a
    // character at a time, so a long text costs one pass.
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '"')
            insideQuotes = ! insideQuotes;
        else if (c == ';' && ! insideQuotes)
        {
            addEntry (read, juce::String (start, p));
            start = p + 1;
        }
    }

    // The last piece has no closing quote, so its path may be incomplete and is not used: /a;"/b
    // gives the folder /a and one skipped entry. A piece with nothing but quotes and blanks adds
    // nothing to the count.
    if (insideQuotes)
    {
        read.endsInsideQuotes = true;
        if (juce::String (start, p).removeCharacters ("\"").trim().isNotEmpty())
            ++read.skippedEntries;
    }
    else
    {
        addEntry (read, juce::String (start, p));
    }

    return read;
}

// Quotes go around a folder that holds ";", which the parser would otherwise split in two.
juce::String makeSearchPathText (const juce::StringArray& folders)
{
    juce::StringArray written;
    for (const auto& folder : folders)
        written.add (folder.containsChar (';') ? folder.quoted() : folder);
    return written.joinIntoString (";");
}

SearchPathFile readSearchPathFile (const juce::File& file)
{
    SearchPathFile result;
    // A missing file returns with exists false and no problem, which a caller can tell from a file
    // that exists but could not be read.
    result.exists = corvane::isRegularFile (file);
    if (! result.exists)
        return result;

    juce::MemoryBlock bytes;
    const auto outcome = corvane::readRegularFile (file, maximumSearchPathFileBytes, bytes);
    // The sentence names the limit as 1 MB, so it has to change together with
    // maximumSearchPathFileBytes.
    if (outcome == corvane::BoundedReadOutcome::tooLarge)
    {
        result.problems.add ("The plug-in search path file is larger than 1 MB and was not read, so no folder is "
                             "searched until the paths are saved again: "
                             + file.getFullPathName());
        return result;
    }
    if (outcome != corvane::BoundedReadOutcome::ok)
    {
        result.problems.add ("The plug-in search path file could not be read, so no folder is searched until the "
                             "paths are saved again: "
                             + file.getFullPathName());
        return result;
    }

    result.read = true;
    result.content = parseSearchPathText (xml_depth_limit::textFromBytes (bytes.getData(), bytes.getSize()).trim());

    if (result.content.endsInsideQuotes)
        result.problems.add ("The plug-in search path file ends inside a quoted path, so it looks cut short; the "
                             "unfinished path was skipped: "
                             + file.getFullPathName());

    if (const int skipped = result.content.skippedEntries - (result.content.endsInsideQuotes ? 1 : 0); skipped > 0)
        result.problems.add ("The plug-in search path file holds " + plural (skipped, "entry", "entries")
                             + " that " + (skipped == 1 ? "is" : "are")
                             + " no folder path, which " + (skipped == 1 ? "was" : "were")
                             + " skipped: " + file.getFullPathName());

    return result;
}

bool writeSearchPathFile (const juce::File& file, const juce::StringArray& folders, juce::String& notice)
{
    // Line ends are first brought to "\n" so that an existing "\r\n" does not become "\r\r\n".
    const auto text = makeSearchPathText (folders).replace ("\r\n", "\n").replace ("\n", "\r\n");
    const auto utf8 = text.toStdString();
    return own_files::writeWhole (file, utf8.data(), utf8.size(), notice);
}

KnownListRecovery recoverKnownList (const juce::String& text)
{
    KnownListRecovery recovery;
    recovery.list = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");

    // Byte offsets into the UTF-8 text: std::string's searches run in one pass, where
    // juce::String's would walk from the start for every search.
    const std::string utf8 = text.toStdString();
    // Tells a whole tag name from a longer one with the same start: "<PLUGIN " matches, "<PLUGINS"
    // does not. The end of the text counts as a name end, so a tag cut off right after its name is
    // still seen as begun.
    const auto isNameEnd = [&utf8] (size_t at)
    {
        if (at >= utf8.size())
            return true;
        const char c = utf8[at];
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
    };

    // The stretch to search, from position up to but not including end; it is the whole text
    // unless a list tag narrows it below.
    size_t position = 0;
    size_t end = utf8.size();
    // Gathered first and put into the list from the back: appending to an element walks
    // its whole child list each time.
    std::vector<std::unique_ptr<juce::XmlElement>> entries;

    // Only the list itself when the text names it (a settings file holds other sections).
    for (size_t at = utf8.find ("<KNOWNPLUGINS"); at != std::string::npos; at = utf8.find ("<KNOWNPLUGINS", at + 1))
        if (isNameEnd (at + 13))
        {
            // 13 is the length of "<KNOWNPLUGINS", as 7 below is that of "<PLUGIN"; both must
            // follow any change of the tag names.
            position = at + 13;
            if (const auto close = utf8.find ("</KNOWNPLUGINS", position); close != std::string::npos)
                end = close;
            break;
        }

    while (position < end)
    {
        const auto open = utf8.find ("<PLUGIN", position);
        if (open == std::string::npos || open >= end)
            break;

        if (! isNameEnd (open + 7))
        {
            position = open + 7;
            continue;
        }

        // A written entry is one tag that closes itself; its attribute values never
        // hold '<' or '>' (the writer escapes both).
        const auto close = utf8.find_first_of ("<>", open + 7);
        // The entry is damaged when the text or the list ends first, when another tag begins
        // before this one closes, or when it does not close itself. The character before close is
        // always in range, as close lies at least 7 past open.
        if (close == std::string::npos || close >= end || utf8[close] == '<' || utf8[close - 1] != '/')
        {
            ++recovery.damagedEntries;
            // A "<" is kept as the next starting point because it may open a good entry: in
            // <PLUGIN a="1" <PLUGIN b="2"/> the first is counted as damaged and the second is
            // recovered. A ">" is stepped over.
            position = (close == std::string::npos || close >= end) ? end : close + (utf8[close] == '<' ? 0 : 1);
            continue;
        }

        const auto entryText = juce::String::fromUTF8 (utf8.data() + open, (int) (close + 1 - open));
        // A tag that looks complete can still have broken attributes; it then counts as damaged
        // and the search goes on behind it.
        if (auto entry = xml_depth_limit::parseText (entryText, 1); entry != nullptr && entry->hasTagName ("PLUGIN"))
            entries.push_back (std::move (entry));
        else
            ++recovery.damagedEntries;

        position = close + 1;
    }

    // Entries A, B, C are prepended as C, B, A and so end up in their old order; release hands
    // each one to the list, which then owns it.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        recovery.list->prependChildElement (entry->release());

    return recovery;
}
} // namespace corvane::plugin_catalog_files
