/*
 * Reads settings text that may be damaged or end early, by scanning its tags instead of parsing it
 * whole. recoverSections finds the root's opening tag, cuts out one child element after another
 * and parses each by itself, so a bad section costs only itself as long as its end can be found.
 * findSection walks the same way but only reports where a section lies. Both work on byte offsets
 * into UTF-8, and npos from a helper means that the text ended first. describe turns the outcome
 * into the message for the user.
 */
#include "app/SettingsFileRecovery.h"

#include "model/XmlDepthLimit.h"
#include "plugins/PluginCatalogFiles.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvane::settings_file_recovery
{
namespace
{
const char* const rootTag = "CorvaneSettings";
const char* const knownListTag = "KNOWNPLUGINS";

bool isNameCharacter (char c)
{
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted, so such names
    // stay whole. The cast is needed because char may be signed.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'
           || c == ':' || (unsigned char) c >= 0x80;
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The end of the tag that opens at `at` (just past its '>'), quotes in attribute values
// respected; npos when the text ends first.
size_t endOfTag (std::string_view text, size_t at)
{
    // Holds the quote character that is open, and only the same one closes it. In <a b=">"> the
    // '>' at offset 6 is skipped and the result is 9.
    char quote = 0;
    for (size_t i = at + 1; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i + 1;
    }
    return std::string::npos;
}

// The end of the markup that begins at `at` ("<!--" comments, "<?" and "<!" declarations
// and CDATA too); npos when the text ends first.
size_t endOfMarkup (std::string_view text, size_t at)
{
    // The search starts behind the opening characters, so that <!--> does not count as a closed
    // comment by sharing its dashes.
    const auto endAfter = [&text] (size_t from, const char* closing)
    {
        const auto found = text.find (closing, from);
        return found == std::string::npos ? std::string::npos : found + std::char_traits<char>::length (closing);
    };
    if (text.compare (at, 4, "<!--") == 0)
        return endAfter (at + 4, "-->");
    if (text.compare (at, 9, "<![CDATA[") == 0)
        return endAfter (at + 9, "]]>");
    if (text.compare (at, 2, "<?") == 0)
        return endAfter (at + 2, "?>");
    return endOfTag (text, at);
}

// The end of the element that opens at `at`, by counting its tags (never recursing);
// npos when the text ends first.
size_t endOfElement (std::string_view text, size_t at)
{
    // In <A><B/></A> the depth goes to 1, stays there at <B/> and returns to 0 at </A>, where the
    // element ends. A lone <B/> never raises it and ends at once. Names are not compared; that is
    // left to the parser.
    int depth = 0;
    size_t i = at;
    while (i < text.size())
    {
        const auto open = text.find ('<', i);
        if (open == std::string::npos)
            return std::string::npos;

        const char next = open + 1 < text.size() ? text[open + 1] : 0;
        // Comments and CDATA are passed in one step, so a '<' inside them is not counted as a tag.
        const auto end = endOfMarkup (text, open);
        if (end == std::string::npos)
            return std::string::npos;

        // end lies just past the '>', so end - 2 is the character before it, a '/' in a
        // self-closing tag.
        if (next == '/')
            --depth;
        else if (next != '!' && next != '?' && text[end - 2] != '/')
            ++depth;

        if (depth <= 0)
            return end;
        i = end;
    }
    return std::string::npos;
}

// Gives an empty string for closing tags, comments and declarations, since '/', '!' and '?' are
// not name characters. The callers rely on this to pass over the prolog.
juce::String tagNameAt (std::string_view text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size() && isNameCharacter (text[end]))
        ++end;
    return juce::String::fromUTF8 (text.data() + at + 1, (int) (end - at - 1));
}

juce::String quotedList (const juce::StringArray& tags)
{
    juce::StringArray quoted;
    for (const auto& tag : tags)
        quoted.add ("\"" + tag + "\"");
    return quoted.joinIntoString (", ");
}

juce::String counted (int count, const char* one, const char* many)
{
    return juce::String (count) + " " + (count == 1 ? one : many);
}
} // namespace

// For <CorvaneSettings><A/><B><C/> this keeps A, lists B as lost because its end is missing, and
// sets cutShort. A section named skippedTag is left out and appears in neither list.
Recovery recoverSections (const juce::String& text, const juce::String& skippedTag)
{
    Recovery recovery;
    recovery.root = std::make_unique<juce::XmlElement> (rootTag);
    recovery.root->setAttribute ("version", "1");

    // Scanning bytes is sound here because the markup characters are ASCII and cannot occur inside
    // a multi-byte UTF-8 character.
    const std::string utf8 = text.toStdString();
    std::vector<std::unique_ptr<juce::XmlElement>> sections;

    // The root's opening tag: the first element whose name is the root's.
    size_t position = std::string::npos;
    for (auto at = utf8.find ('<'); at != std::string::npos; at = utf8.find ('<', at + 1))
        if (tagNameAt (utf8, at).equalsIgnoreCase (rootTag))
        {
            recovery.foundRoot = true;
            const auto end = endOfTag (utf8, at);
            // A self-closing root has no sections, so position stays npos and the loop below does
            // not run; this is not a cut-short file.
            if (end != std::string::npos && utf8[end - 2] != '/')
                position = end;
            else
                recovery.cutShort = end == std::string::npos;
            break;
        }

    while (position != std::string::npos)
    {
        while (position < utf8.size() && isSpace (utf8[position]))
            ++position;
        if (position >= utf8.size())
        {
            // The text ended where another section or the root's closing tag had to follow.
            recovery.cutShort = true;
            break;
        }
        if (utf8[position] != '<' || utf8.compare (position, 2, "</") == 0)
            break; // the root's end, or text that no section is
        if (utf8.compare (position, 2, "<!") == 0 || utf8.compare (position, 2, "<?") == 0)
        {
            position = endOfMarkup (utf8, position);
            // An unfinished comment or declaration leaves position at npos, which ends the loop.
            recovery.cutShort = position == std::string::npos;
            continue;
        }

        const auto tag = tagNameAt (utf8, position);
        if (tag.isEmpty())
            break;

        const auto end = endOfElement (utf8, position);
        if (skippedTag.isNotEmpty() && tag.equalsIgnoreCase (skippedTag))
        {
            recovery.cutShort = recovery.cutShort || end == std::string::npos;
            if (end == std::string::npos)
                break;
            position = end;
            continue;
        }
        const bool isKnownList = tag.equalsIgnoreCase (knownListTag);
        // Without an end the section reaches to the end of the text, so that entries of a cut-off
        // plug-in list can still be recovered.
        const auto sectionText = juce::String::fromUTF8 (utf8.data() + position,
                                                         (int) ((end == std::string::npos ? utf8.size() : end) - position));

        // One level less than a whole file may hold: the section sits under the root.
        auto section = end == std::string::npos ? nullptr
                                                : xml_depth_limit::parseText (sectionText, xml_depth_limit::defaultMaximumDepth - 1);
        if (isKnownList)
        {
            // Its complete entries, also from a list that is damaged or cut short.
            recovery.heldKnownList = true;
            // Reached when the list has no end or does not parse. The count below needs a list
            // from recoverKnownList even if it holds no entries.
            if (section == nullptr)
            {
                auto found = plugin_catalog_files::recoverKnownList (sectionText);
                recovery.knownListSkipped = found.damagedEntries;
                section = std::move (found.list);
            }
            recovery.knownListEntries = section->getNumChildElements();
        }
        else if (section == nullptr)
            recovery.lost.add (tag);
        else
            recovery.kept.add (tag);

        // A lost section adds nothing here, and the loop goes on behind it.
        if (section != nullptr)
            sections.push_back (std::move (section));

        if (end == std::string::npos)
        {
            recovery.cutShort = true;
            break;
        }
        position = end;
    }

    // Put in from the back: appending walks the whole child list each time.
    for (auto section = sections.rbegin(); section != sections.rend(); ++section)
        recovery.root->prependChildElement (section->release());
    return recovery;
}

// Gives the byte range from the section's '<' to just past its end. In
// <CorvaneSettings><A/><B></B></CorvaneSettings>, asking for B gives 21 to 28. The root's name is
// matched without regard to case, the section's name exactly.
std::optional<SectionRange> findSection (std::string_view utf8, const juce::String& tag)
{
    // The document element comes first after the prolog (the structure was checked).
    size_t position = std::string_view::npos;
    for (auto at = utf8.find ('<'); at != std::string_view::npos; at = utf8.find ('<', at + 1))
        if (tagNameAt (utf8, at).equalsIgnoreCase (rootTag))
        {
            const auto end = endOfTag (utf8, at);
            if (end == std::string_view::npos || utf8[end - 2] == '/')
                return std::nullopt;
            position = end;
            break;
        }

    while (position != std::string_view::npos)
    {
        position = utf8.find ('<', position); // past text between the sections
        if (position == std::string_view::npos || utf8.compare (position, 2, "</") == 0)
            return std::nullopt;
        if (utf8.compare (position, 2, "<!") == 0 || utf8.compare (position, 2, "<?") == 0)
        {
            position = endOfMarkup (utf8, position);
            continue;
        }

        // Stepping over whole elements means that a nested element with the wanted name is never
        // taken for a section.
        const auto end = endOfElement (utf8, position);
        if (end == std::string_view::npos)
            return std::nullopt;
        if (tagNameAt (utf8, position) == tag)
            return SectionRange { position, end };
        position = end;
    }
    return std::nullopt;
}

juce::String describe (const Recovery& recovery, const juce::File& copy)
{
    auto text = "The settings file was damaged, so Corvane kept it as \"" + copy.getFullPathName() + "\" and started a new one";
    text += recovery.kept.isEmpty() ? juce::String (" without any of its settings.")
                                    : " with the settings it could read whole: " + quotedList (recovery.kept) + ".";

    // With lost sections and a cut-short file, both facts share one sentence; the second branch
    // covers a cut that left no section listed as lost.
    if (! recovery.lost.isEmpty())
        text += " Lost and back to their defaults: " + quotedList (recovery.lost)
                + (recovery.cutShort ? ", and whatever followed them in the cut-short file." : ".");
    else if (recovery.cutShort)
        text += " The file was cut short: whatever followed its last whole setting was lost.";

    // The plug-in list is in neither kept nor lost, so it gets its own sentence. One entry and
    // none skipped reads "1 plug-in ... was recovered and 0 entries skipped."
    if (recovery.heldKnownList)
        text += " " + counted (recovery.knownListEntries, "plug-in", "plug-ins") + " of its list of known plug-ins "
                + (recovery.knownListEntries == 1 ? "was" : "were") + " recovered and "
                + counted (recovery.knownListSkipped, "entry", "entries") + " skipped.";
    return text;
}
} // namespace corvane::settings_file_recovery
