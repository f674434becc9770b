// libFuzzer target for the plug-in catalogue's own readers: the search-path text and
// the recovery of the complete entries of a known list that does not read whole.
// Nothing may crash or take more than one pass; every folder read must be a clean
// absolute path that writes back to text reading the same folders, and every entry
// recovered must be a lone "PLUGIN" element that recovers again unchanged. Needs
// juce_core only (with the model's XML check and file replacement).

#include "model/XmlDepthLimit.h"
#include "plugins/PluginCatalogFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace corvane::plugin_catalog_files;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Decoded as the readers decode a file (bytes that are not UTF-8 as Windows-1252).
    const auto text = corvane::xml_depth_limit::textFromBytes (data, size);

    const auto read = parseSearchPathText (text);
    for (const auto& folder : read.folders)
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder) || folder.containsChar ('"')
            || folder != folder.trim() || folder.length() > maximumPathLength)
            std::abort();
    const auto again = parseSearchPathText (makeSearchPathText (read.folders));
    if (again.folders != read.folders || again.skippedEntries != 0 || again.endsInsideQuotes)
        std::abort();

    const auto recovery = recoverKnownList (text);
    if (recovery.list == nullptr || recovery.damagedEntries < 0)
        std::abort();
    for (auto* entry : recovery.list->getChildIterator())
        if (! entry->hasTagName ("PLUGIN") || entry->getNumChildElements() != 0)
            std::abort();
    const auto rewritten = recoverKnownList (recovery.list->toString());
    if (rewritten.damagedEntries != 0 || ! rewritten.list->isEquivalentTo (recovery.list.get(), false))
        std::abort();

    return 0;
}
