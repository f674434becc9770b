// libFuzzer target for the plug-in scan's exchange files as the scan thread and its
// workers read them: candidate lines, progress texts, the dead-man's list and known
// lists (whole or cut short). Nothing may crash; what is read must write back to
// text that reads the same, and the list's text tree holds the entries of its element.
// Needs juce_core only (with the model's XML check and the project's text tree).

#include "model/XmlDepthLimit.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "project/ProjectXmlTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace main_component_plugin_scan;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Decoded as the readers decode a file (bytes that are not UTF-8 as Windows-1252).
    const auto text = corvane::xml_depth_limit::textFromBytes (data, size);

    // Candidate lines: a candidate with a format writes a line that reads back the same.
    for (const auto& candidate : parseCandidateList (text))
    {
        if (candidate.identifier.isEmpty())
            std::abort();
        if (candidate.formatName.isEmpty())
            continue;
        const auto again = parseCandidateLine (makeCandidateLine (candidate.formatName, candidate.identifier, candidate.displayName));
        // The identifier is escaped on the way, so it reads back exactly.
        if (! again || again->formatName != candidate.formatName || again->identifier != candidate.identifier
            || again->displayName != candidate.displayName.replaceCharacters ("\t", " ").trim())
            std::abort();
    }

    // Progress: the counts, names and identifier survive a rewrite.
    const auto progress = parseProgressText (text);
    if (progress.format.containsAnyOf ("\r\n") || progress.name.containsAnyOf ("\r\n"))
        std::abort();
    const auto rewritten = parseProgressText (
        makeProgressText (progress.checkedCount, progress.totalCount, progress.format, progress.name, progress.identifier));
    if (rewritten.checkedCount != progress.checkedCount || rewritten.totalCount != progress.totalCount
        || rewritten.format != progress.format || rewritten.name != progress.name || rewritten.identifier != progress.identifier)
        std::abort();

    // The dead-man's list settles after one rewrite.
    const auto once = makeDeadMansListText (parseDeadMansList (makeDeadMansListText (parseDeadMansList (text))));
    if (makeDeadMansListText (parseDeadMansList (once)) != once)
        std::abort();

    // A known list read from any text writes back to one that reads whole; its text tree
    // (what the scan reads its lists through) is there whenever the element is, with the
    // element's children that are elements, in order.
    const auto tree = parseKnownListTree (text);
    if (const auto list = parseKnownListText (text))
    {
        if (tree == nullptr)
            std::abort();
        int child = tree->element (0).firstChild;
        for (auto* element : list->getChildIterator())
        {
            if (element->isTextElement())
                continue;
            if (child < 0 || ! tree->tagEqualsIgnoreCase (tree->element (child), element->getTagName()))
                std::abort();
            child = tree->element (child).nextSibling;
        }
        if (child >= 0)
            std::abort();

        if (! list->hasTagName ("KNOWNPLUGINS"))
            std::abort();
        const auto back = parseKnownListText (knownListXmlText (list.get()));
        if (back == nullptr || back->getNumChildElements() != list->getNumChildElements())
            std::abort();
    }

    return 0;
}
