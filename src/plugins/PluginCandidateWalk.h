#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The walk through the plug-in search folders that collects the candidate plug-in
// files of a scan. It replaces the plug-in format's own recursive search, which follows
// every link and so never ends in a folder that links back to one of its parents.
//
// Each real folder is entered once (told apart by device and inode, so a link into a
// folder already on the walk, or a second search folder naming the same one, adds
// nothing), and each plug-in file or bundle is listed once, under the first path the
// walk reaches it by. The walk is bounded in depth and in the number of entries it
// looks at; it says in a sentence which bound stopped it, and names every folder it
// could not read. It asks whether to stop between any two entries.
//
// Plain functions; any thread.
namespace main_component_plugin_scan
{
struct CandidateWalkLimits
{
    // Folders deeper than this below a search folder are not entered.
    int maximumDepth = 64;
    // Entries (files, folders, links) looked at over the whole walk.
    int maximumEntries = 500000;
};

struct CandidateWalkResult
{
    // Plug-in paths, search folder by search folder, each folder's entries in name order.
    juce::StringArray paths;
    // One sentence for each folder that could not be read and for each bound reached.
    juce::StringArray problems;
    // The walk was asked to stop before it ended.
    bool stopped = false;
};

struct CandidateWalkOptions
{
    // Whether the path names a plug-in (a bundle is not entered); e.g. the VST3
    // format's fileMightContainThisPluginType.
    std::function<bool (const juce::String& path)> isPluginFile;
    // Asked between entries; true ends the walk.
    std::function<bool()> shouldStop;
    CandidateWalkLimits limits;
};

CandidateWalkResult collectPluginFiles (const juce::FileSearchPath& searchPath, const CandidateWalkOptions& options);

// The walk's test for the VST3 format: the name ends in ".vst3" (ignoring case).
bool hasVst3Extension (const juce::String& path);
} // namespace main_component_plugin_scan
