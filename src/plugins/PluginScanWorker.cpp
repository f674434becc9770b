/*
 * Runs one scan worker from argument parsing to exit status. The arguments become files and a
 * starting list; candidates come from the candidate file or a folder search, are matched to a
 * format and cut down to this worker's share. The main loop then takes each candidate through
 * progress, pedal entry, load, pedal removal and out-list, in that order, so that the files on
 * disk tell how far it got if the process dies during a load. The list being built and the
 * exchange files live in one Worker object for the whole run, and a failed write to one of them
 * ends it.
 */
#include "plugins/PluginScanWorker.h"

#include "plugins/PluginCandidateWalk.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "plugins/PluginScanFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unordered_set>

namespace corvane::plugin_scan_worker
{
namespace
{
using namespace main_component_plugin_scan;

// The argument after the first one equal to `name`; empty when absent or last.
juce::String valueOf (const juce::StringArray& arguments, const char* name)
{
    const auto index = arguments.indexOf (name);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1] : juce::String();
}

juce::String withoutSurroundingQuotes (juce::String value)
{
    // Trimmed outside and inside the quotes, and only one matching pair is removed. The length
    // test keeps a lone quote character from counting as both ends.
    value = value.trim();
    if (value.length() > 1
        && ((value.startsWithChar ('"') && value.endsWithChar ('"'))
            || (value.startsWithChar ('\'') && value.endsWithChar ('\''))))
        value = value.substring (1, value.length() - 1).trim();
    return value;
}

juce::File fileOf (const juce::String& path)
{
    // An invalid File stands for "not given" and is what callers compare with; resolving an empty
    // path would yield the working directory instead.
    if (path.isEmpty())
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// A format with this worker's share of its candidates. The format is owned by the Worker's format
// manager, so an item must not outlive it.
struct FormatWork
{
    juce::AudioPluginFormat* format = nullptr;
    juce::String shortName;
    juce::Array<ScanCandidate> candidates;
};

class Worker
{
public:
    Worker (juce::File outFile, juce::File pedalFile, juce::File progressFile)
        : out (std::move (outFile)), pedal (std::move (pedalFile)), progress (std::move (progressFile))
    {
        // The manager takes ownership of the format.
        formats.addFormat (new juce::VST3PluginFormat());
    }

    // Each false once a write failed; the worker then stops with statusCannotWrite.
    bool writeOutList() { return writeExchangeText (out, knownPluginListText (list)); }

    bool writeProgress (const juce::String& text)
    {
        // Without a progress file there is nothing to write, which counts as success.
        return progress == juce::File() || writeExchangeText (progress, text);
    }

    juce::KnownPluginList list;
    juce::AudioPluginFormatManager formats;
    juce::File out, pedal, progress;
};
} // namespace

int run (const juce::StringArray& arguments)
{
    const auto inPath = withoutSurroundingQuotes (valueOf (arguments, "--in"));
    const auto outPath = withoutSurroundingQuotes (valueOf (arguments, "--out"));
    const auto pathsPath = withoutSurroundingQuotes (valueOf (arguments, "--paths"));
    const auto listPath = withoutSurroundingQuotes (valueOf (arguments, "--filelist"));
    const auto pedalPath = withoutSurroundingQuotes (valueOf (arguments, "--deadmans"));
    const auto progressPath = withoutSurroundingQuotes (valueOf (arguments, "--progress"));

    const int index = leadingInteger (valueOf (arguments, "--worker-index").trim());
    const int countValue = leadingInteger (valueOf (arguments, "--worker-count").trim());
    const int resumeValue = leadingInteger (valueOf (arguments, "--resume").trim());
    const int count = countValue < 2 ? 1 : countValue;
    int resume = resumeValue < 1 ? 0 : resumeValue;

    // Checked before anything is read or written. Since count is at least 1 here, a lone worker
    // passes only with index 0, and of three workers the last has index 2.
    if (index < 0 || index >= count || outPath.isEmpty() || pathsPath.isEmpty() || pedalPath.isEmpty())
        return statusBadArguments;

    Worker worker (fileOf (outPath), fileOf (pedalPath), fileOf (progressPath));

    // The result is not needed: text that holds no list leaves the worker's list empty, and the
    // scan starts from nothing.
    if (const auto inFile = fileOf (inPath); inFile != juce::File())
        loadKnownPluginListText (worker.list, readExchangeText (inFile));

    juce::FileSearchPath searchPath;
    for (const auto& line : splitLines (readExchangeText (fileOf (pathsPath))))
        if (line.trim().isNotEmpty())
            searchPath.add (juce::File::getCurrentWorkingDirectory().getChildFile (unescapeLineField (line.trim())));

    const auto listFile = fileOf (listPath);
    const bool candidateFileGiven = listFile != juce::File() && isRegularFile (listFile);
    const auto candidates = candidateFileGiven ? parseCandidateList (readExchangeText (listFile)) : juce::Array<ScanCandidate>();

    // Written before any plug-in is loaded, so an unwritable out-list ends the run early and a
    // later crash still leaves the starting list on disk.
    if (! worker.writeOutList())
        return statusCannotWrite;

    // A candidate file with nothing in it is nothing to do, as is a search without folders.
    if (candidateFileGiven ? candidates.isEmpty() : searchPath.getNumPaths() == 0)
        return worker.writeProgress ({}) && worker.writeOutList() ? statusDone : statusCannotWrite;

    std::vector<FormatWork> work;
    int total = 0;

    for (auto* format : worker.formats.getFormats())
    {
        FormatWork item;
        item.format = format;
        item.shortName = getFormatShortName (*format);

        juce::Array<ScanCandidate> all;
        if (candidateFileGiven)
        {
            for (const auto& candidate : candidates)
            {
                const auto name = candidate.formatName.trim();
                if (name.equalsIgnoreCase (item.shortName.trim()) || (isVstFamily (name) && isVstFamily (item.shortName)))
                    all.add (candidate);
            }
        }
        else
        {
            if (item.shortName == "AU" && ! searchPathsMayContainAudioUnits (searchPath))
                continue;

            CandidateWalkOptions walk;
            walk.isPluginFile = [format] (const juce::String& path)
            { return format->fileMightContainThisPluginType (path); };
            for (auto result : collectPluginFiles (searchPath, walk).paths)
            {
                result = result.trim();
                if (result.isNotEmpty())
                    all.add ({ item.shortName, result, getPluginDisplayNameForScan (*format, item.shortName, result) });
            }
        }

        // Deals the candidates out in turn: with 8 candidates and 3 workers, index 1 takes
        // positions 1, 4 and 7. The shares are disjoint and complete only if all workers see the
        // same candidates in the same order; the dealing restarts at 0 for each format.
        for (int j = 0; j < all.size(); ++j)
            if (count == 1 || j % count == index)
                item.candidates.add (all.getReference (j));

        total += item.candidates.size();
        work.push_back (std::move (item));
    }

    // Limited to the share's size so the progress count cannot exceed the total. With a total of 5
    // and a resume of 2, positions 0 and 1 are passed over and the next candidate is reported as
    // number 3.
    resume = juce::jmin (resume, total);
    int position = 0;
    int checked = resume;

    for (auto& item : work)
    {
        filterDeadMansCrashFile (worker.pedal);
        // Taken before this run adds entries for this format, so it holds what earlier loads left
        // in the pedal. Those identifiers are not loaded again.
        std::unordered_set<juce::String> skipList;
        for (const auto& line : readDeadMansPedalFile (worker.pedal))
            skipList.insert (line);
        if (! worker.writeOutList())
            return statusCannotWrite;

        for (const auto& candidate : item.candidates)
        {
            // Advances for every candidate, across formats and including those passed over,
            // because resume counts positions in the whole share.
            const auto positionHere = position++;
            if (positionHere < resume)
                continue;

            // Counted before the tests below, so candidates that are skipped or already up to date
            // still move the progress on.
            ++checked;
            if (skipList.count (candidate.identifier) != 0)
                continue;

            auto name = candidate.displayName.trim();
            if (name.isEmpty())
                name = getPluginDisplayNameForScan (*item.format, item.shortName, candidate.identifier);

            if (! worker.writeProgress (makeProgressText (checked, total, item.shortName, name, candidate.identifier)))
                return statusCannotWrite;

            // A listed plug-in that its format does not want rescanned is never loaded, so it
            // needs no pedal entry.
            if (worker.list.isListingUpToDate (candidate.identifier, *item.format))
                continue;

            // The identifier is not in the pedal (it would have been skipped), and this
            // worker is its only writer: appending the line and cutting the file back
            // afterwards costs the same whatever the pedal's length. Without the pedal
            // entry a crash here would go unrecorded: nothing is loaded then.
            const auto pedalSize = appendToDeadMansPedal (worker.pedal, candidate.identifier);
            // A negative size means the quick append failed; the entry is then added the other
            // way, and the load goes ahead only if one of the two worked.
            if (pedalSize < 0 && ! addToDeadMansPedal (worker.pedal, candidate.identifier))
                return statusCannotWrite;
            juce::OwnedArray<juce::PluginDescription> found;
            worker.list.scanAndAddFile (candidate.identifier, true, found, *item.format);
            // Reached only when the load has returned. The file is cut back to its size before the
            // append; if there is no such size or the cut fails, the entry is removed by name. An
            // entry left behind would make a later run skip a plug-in that loaded normally.
            if ((pedalSize < 0 || ! truncateDeadMansPedal (worker.pedal, pedalSize))
                && ! removeFromDeadMansPedal (worker.pedal, candidate.identifier))
                return statusCannotWrite;

            // Saved after each find, so a crash in a later plug-in loses none of the earlier
            // results.
            if (! found.isEmpty() && ! worker.writeOutList())
                return statusCannotWrite;
        }
    }

    // The out-list first: an empty progress file tells the thread the share is done.
    return worker.writeOutList() && worker.writeProgress ({}) ? statusDone : statusCannotWrite;
}
} // namespace corvane::plugin_scan_worker
