/*
 * Runs a plug-in scan on a background thread, with the plug-ins themselves loaded in child
 * processes. run() prepares a private exchange folder, takes a lock, walks the search paths into
 * candidate files, scans WaveShells one by one and then lets one or five workers share the rest.
 * Parent and children talk through files: known lists, pedals, candidates and progress.
 * runWorkerPhase() watches the progress, restarts workers that crash or stall and records the
 * plug-in at fault in `skipped`. What the workers found is merged into the owner's list, which
 * finishWithOwnersList() stores and reports.
 */
#include "plugins/CorvanePluginScanThread.h"

#include "plugins/KnownPluginListBulk.h"
#include "plugins/PluginCandidateWalk.h"
#include "plugins/OwnExecutable.h"
#include "plugins/PluginChildProcess.h"
#include "plugins/PluginScanFormats.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace main_component_plugin_scan;
using corvane::plugin_process::ChildExit;
using corvane::plugin_process::PluginChildProcess;

namespace
{
// What tells one version of an out-list from the next: each write is a new file.
struct FileStamp
{
    // Inode, time and size are compared together, so a rewrite of the same length is still told
    // apart by its inode or its time.
    juce::int64 inode = 0;
    juce::int64 modifiedNs = 0;
    // -1 is a size no real file has, so the default stamp differs from that of every existing
    // file, an empty one included.
    juce::int64 size = -1;

    bool operator== (const FileStamp&) const = default;
};

FileStamp stampOf (const juce::File& file)
{
    struct stat info
    {};
    // lstat does not follow links, so a link gets the default stamp, just like a missing file or a
    // folder.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
    return { (juce::int64) info.st_ino, (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec,
             (juce::int64) info.st_size };
}

// How every time-out reason of the dead-man's list begins.
constexpr const char* timedOutPrefix = "did not answer within ";

// A worker may say so in its exit status; PluginScanWorker.h holds the value.
constexpr int workerCannotWriteStatus = 3;

// Releases the scan's lock when the scan ends.
struct LockHolder
{
    // -1 while no lock is held; acquireScanLock() closes its own descriptor on failure, so there
    // is nothing to close here then.
    int fd = -1;
    ~LockHolder()
    {
        if (fd >= 0)
            ::close (fd); // also releases the lock
    }
};

// Matches part of the name in any letter case, so any name with "waves" somewhere in it gets the
// long limit.
bool nameAsksForLongStall (const juce::String& name)
{
    return name.containsIgnoreCase ("waveshell") || name.containsIgnoreCase ("waves");
}

// "1 plugin", "12 plugins".
juce::String counted (int count, const char* noun)
{
    return juce::String (count) + " " + noun + (count == 1 ? "" : "s");
}
} // namespace

// The thread's view of one worker.
struct CorvanePluginScanThread::WorkerState
{
    // Passed to the child as --worker-index; with the worker count it decides which share of the
    // candidates is this worker's.
    int index = 0;
    juce::File folder, deadmansPedal, knownListIn, knownListOut, searchPaths, progress;
    // Null between a child's end and the next start. A worker that is not final and has no process
    // is one whose start failed; the polling loop tries it again.
    std::unique_ptr<PluginChildProcess> process;
    // Counts crashes, stalls and failed starts alike over the whole scan; it is not reset by a
    // good restart. At limits.maxFailures the worker is given up.
    int failures = 0;
    bool stopped = false;
    bool finished = false;
    // When the progress text last changed or the child was started; the stall limit is measured
    // from here.
    juce::uint32 lastChangeMs = 0;
    juce::String lastProgressText;
    // What the latest progress text said. Cleared at a failure, unlike the maxima below.
    int checkedCount = 0, totalCount = 0;
    juce::String format, name, identifier;
    // High-water marks that survive a restart. maxChecked is also the place the next child resumes
    // from, so lowering it makes a plug-in be scanned again.
    int maxChecked = 0, maxTotal = 0;
    // This worker's share of the candidates, worked out by runWorkerPhase() before the first
    // start.
    int expectedTotal = 0;
    // Stamp and keys of the last out-list seen, kept so that mergePass() parses a list again only
    // after it was rewritten.
    FileStamp lastOut;
    std::vector<juce::String> listKeys;
    bool listLoaded = false;

    bool isFinal() const noexcept { return stopped || finished; }
    bool isRunning() const noexcept { return process != nullptr; }

    // The worker empties its progress file (deleted before each start) as its last step,
    // after its list is written: from then on no plug-in is in its hands, so a crash or
    // a hang while it exits is not the last plug-in's fault.
    bool reportedDone (const juce::String& progressText) const
    {
        // An empty text alone proves nothing, since a child that never wrote progress leaves no
        // file at all. The regular-file test tells that case from a file that was emptied.
        return progressText.trim().isEmpty() && isRegularFile (progress);
    }

    void finish()
    {
        // Counts the whole share as checked, so the progress sum can reach its total even when the
        // last counts written by the child were never read.
        finished = true;
        if (expectedTotal > 0)
            maxChecked = expectedTotal;
        else if (maxTotal > 0)
            maxChecked = maxTotal;
    }

    void takeProgress (const juce::String& text, juce::uint32 now)
    {
        // Unchanged text must leave lastChangeMs alone, or a hanging plug-in would never reach its
        // stall limit. Empty text is no sign of life either.
        if (text.isEmpty() || text == lastProgressText)
            return;

        lastProgressText = text;
        lastChangeMs = now;
        const auto info = parseProgressText (text);
        checkedCount = info.checkedCount;
        totalCount = info.totalCount;
        format = info.format;
        name = info.name;
        identifier = info.identifier;
        // The maxima only rise here, so the progress shown does not jump back when a restarted
        // child begins with lower counts.
        maxChecked = juce::jmax (maxChecked, checkedCount);
        maxTotal = juce::jmax (maxTotal, totalCount);
    }
};

//==============================================================================
CorvanePluginScanThread::Settings CorvanePluginScanThread::makeSettings (const juce::FileSearchPath& searchPath,
                                                                         bool clearCache,
                                                                         bool useSingleWorker)
{
    Settings settings;
    settings.privateBase = getDefaultPrivateBase();
    settings.executable = corvane::plugin_process::getOwnExecutable();
    settings.searchPath = searchPath;
    settings.clearCache = clearCache;
    settings.useSingleWorker = useSingleWorker;

    // Shorter time-outs for the tests that scan the hanging test plug-in through the
    // program itself; never longer than the usual ones.
    const auto shortened = [] (const char* variable, juce::uint32 usual)
    {
        const auto text = juce::SystemStats::getEnvironmentVariable (variable, {}).trim();
        // Anything but plain digits leaves the usual limit in force. Nine digits at most,
        // 999999999, still fit in an int.
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
            return usual;
        // Clamped between one second and the usual limit: "500" gives 1000, and a value above the
        // usual one gives the usual one.
        return (juce::uint32) juce::jlimit (1000, (int) usual, text.getIntValue());
    };
    settings.limits.stallMs = shortened ("CORVANE_PLUGIN_SCAN_STALL_MS", settings.limits.stallMs);
    settings.limits.longStallMs = shortened ("CORVANE_PLUGIN_SCAN_LONG_STALL_MS", settings.limits.longStallMs);
    return settings;
}

juce::File CorvanePluginScanThread::getExchangeFolder (const Settings& settings)
{
    return settings.privateBase.getChildFile (exchange_names::folder);
}

juce::File CorvanePluginScanThread::getDeadMansListFile (const Settings& settings)
{
    // A list file named in the settings wins over the one in the exchange folder;
    // writeDeadMansList() makes the same choice when it decides how to write.
    return settings.deadMansList != juce::File() ? settings.deadMansList
                                                 : getExchangeFolder (settings).getChildFile (exchange_names::deadMansPedal);
}

juce::String CorvanePluginScanThread::crashedReason()
{
    return "crashed while scanning";
}

// The text is also data: run() compares stored reasons with it to learn which limit a plug-in
// failed. A change of wording makes entries already stored miss that comparison.
juce::String CorvanePluginScanThread::timedOutReason (juce::uint32 limitMs)
{
    // Rounded up to whole seconds: 1500 ms reads "2 seconds". Minutes are used from 120 s on and
    // only when they come out even, so 120000 ms reads "2 minutes" and 150000 ms "150 seconds".
    const auto seconds = (limitMs + 999) / 1000;
    if (seconds >= 120 && seconds % 60 == 0)
        return timedOutPrefix + juce::String (seconds / 60) + " minutes";
    return timedOutPrefix + juce::String (seconds) + " second" + (seconds == 1 ? "" : "s");
}

juce::String CorvanePluginScanThread::cannotWriteMessage (const juce::File& folder)
{
    return "Plugin scan failed: its files could not be written in " + folder.getFullPathName()
           + " (is the disk full?). The list of known plugins was kept as it was.";
}

juce::String CorvanePluginScanThread::guardLostMessage (const juce::String& howItEnded)
{
    return "Plugin scan stopped: a scanner process " + howItEnded + ", so everything the scan ran was ended.";
}

// Only a reference to the owner is kept, so the owner must outlive this thread.
CorvanePluginScanThread::CorvanePluginScanThread (CorvanePluginScanOwner& ownerToUse, Settings settingsToUse)
    : juce::Thread ("CorvanePluginScan"), owner (ownerToUse), settings (std::move (settingsToUse))
{
}

CorvanePluginScanThread::~CorvanePluginScanThread()
{
    signalThreadShouldExit();
    // Wakes a wait() in pause() or acquireScanLock(), so the exit request is seen without waiting
    // out the interval.
    notify();
    // Children are killed within one poll interval of the request; a plug-in scan in
    // progress on this thread never blocks it (all loading happens in children).
    stopThread (-1);
}

// The millisecond counter wraps at 32 bits. Callers subtract in unsigned arithmetic, which stays
// right across the wrap: from 4294967000 to 500 is 796 ms.
juce::uint32 CorvanePluginScanThread::now() const
{
    return settings.clock ? settings.clock() : juce::Time::getMillisecondCounter();
}

void CorvanePluginScanThread::pause()
{
    if (! threadShouldExit())
        wait (settings.limits.pollIntervalMs);
}

// A failure is remembered, not returned. run() looks at writeFailed after the candidate files are
// written and again after the worker phase, so the calls in between need no check of their own.
void CorvanePluginScanThread::writeFile (const juce::File& file, const juce::String& text)
{
    if (! writeExchangeText (file, text))
        writeFailed = true;
}

// Returns its result and leaves writeFailed alone: a list of skipped plug-ins that cannot be
// stored does not undo a finished scan. It may also set skippedListNotice, which run() adds to its
// message afterwards.
bool CorvanePluginScanThread::writeDeadMansList (const juce::String& text)
{
    const auto file = getDeadMansListFile (settings);
    if (settings.deadMansList == juce::File())
        return writeExchangeText (file, text);

    // Kept with the settings: one of their own files, never written through a link or
    // onto anything but a regular file (such an entry is moved aside and said).
    const bool written = writeSkippedListFile (file, text, skippedListNotice);
    if (! written)
        std::fprintf (stderr, "[PluginScan] could not write the list of skipped plugins | file=%s\n",
                      file.getFullPathName().toRawUTF8());
    if (skippedListNotice.isNotEmpty())
        std::fprintf (stderr, "[PluginScan] %s\n", skippedListNotice.toRawUTF8());
    return written;
}

void CorvanePluginScanThread::writeSearchPathsFile (const juce::File& file)
{
    juce::StringArray lines;
    // One path per line, each escaped, because the file is read back line by line.
    for (int i = 0; i < settings.searchPath.getNumPaths(); ++i)
        lines.add (escapeLineField (settings.searchPath[i].getFullPathName()));
    writeFile (file, joinLines (lines));
}

// Writes handedList and not the owner's list, so handOnlyTypesOf() must have run before.
void CorvanePluginScanThread::writeKnownPluginListFile (const juce::File& file)
{
    writeFile (file, knownPluginListText (handedList));
}

// Returns the locked descriptor, which the caller must close, or -1. With -1, an empty `problem`
// means the scan was asked to stop while it waited; otherwise `problem` says what failed.
int CorvanePluginScanThread::acquireScanLock (const juce::File& exchange, juce::String& problem)
{
    const auto lockFile = exchange.getChildFile ("scan.lock");
    // O_CLOEXEC matters for the lock: a flock belongs to the open file, so a child that inherited
    // the descriptor could keep the lock held after this scan has ended.
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        problem = "the scan's lock file could not be opened: " + lockFile.getFullPathName();
        return -1;
    }

    bool told = false;
    // The non-blocking form is tried in a loop because a blocking flock would not notice a request
    // to stop the thread.
    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        // EWOULDBLOCK means another scan holds the lock and EINTR that a signal came in between;
        // both are tried again, any other error is final.
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            problem = "the scan's lock file could not be locked: " + lockFile.getFullPathName();
            ::close (fd);
            return -1;
        }
        if (! told)
        {
            // Said once, not at every turn of the loop.
            owner.scanStatus ("Waiting for another plugin scan to finish...\n" + exchange.getFullPathName());
            told = true;
        }
        if (threadShouldExit())
        {
            ::close (fd);
            return -1;
        }
        // At least 50 ms between tries, however short the poll interval is set.
        wait (juce::jmax (settings.limits.pollIntervalMs, 50));
    }
    return fd;
}

// The candidate file is passed separately because the workers share one, while every other path
// lies in the child's own folder. The switches and file names have to agree with what the worker
// reads.
juce::StringArray CorvanePluginScanThread::makeChildCommandLine (const juce::File& folder,
                                                                 const juce::File& candidates,
                                                                 int index,
                                                                 int count,
                                                                 int resume) const
{
    return { settings.executable.getFullPathName(),
             "--plugin-scan",
             "--in",
             folder.getChildFile (exchange_names::knownListIn).getFullPathName(),
             "--out",
             folder.getChildFile (exchange_names::knownListOut).getFullPathName(),
             "--paths",
             folder.getChildFile (exchange_names::searchPaths).getFullPathName(),
             "--filelist",
             candidates.getFullPathName(),
             "--deadmans",
             folder.getChildFile (exchange_names::deadMansPedal).getFullPathName(),
             "--progress",
             folder.getChildFile (exchange_names::progress).getFullPathName(),
             "--worker-index",
             juce::String (index),
             "--worker-count",
             juce::String (count),
             "--resume",
             juce::String (resume) };
}

// `met` holds the paths found by the walk, which are compared with the identifiers as they stand.
// The plug-ins due for a long-limit retry are filtered in the same way.
void CorvanePluginScanThread::forgetSkippedNotMet (const std::unordered_set<juce::String>& met)
{
    juce::Array<SkippedPlugin> stillMet;
    for (const auto& entry : skipped)
        if (met.count (entry.identifier) > 0)
            stillMet.add (entry);
    skipped.swapWith (stillMet);

    juce::StringArray retrying;
    for (const auto& identifier : retryWithLongLimit)
        if (met.count (identifier) > 0)
            retrying.add (identifier);
    retryWithLongLimit.swapWith (retrying);
    // Rebuilt from the filtered array, because the polling loop asks the set and the end of run()
    // reads the array; the two must name the same plug-ins.
    retryingWithLongLimit.clear();
    retryingWithLongLimit.insert (retryWithLongLimit.begin(), retryWithLongLimit.end());
}

void CorvanePluginScanThread::recordSkipped (const juce::String& identifier, const juce::String& reason)
{
    std::fprintf (stderr, "[PluginScan] skipped | plugin=%s | reason=%s\n", identifier.toRawUTF8(), reason.toRawUTF8());

    // Keeps one entry for each plug-in: a plug-in that is already listed and fails again only gets
    // the new reason.
    for (auto& entry : skipped)
        if (entry.identifier == identifier)
        {
            entry.reason = reason;
            return;
        }
    skipped.add ({ identifier, reason });
}

//==============================================================================
void CorvanePluginScanThread::run()
{
    const auto startText = settings.clearCache ? juce::String ("Clearing cache + scanning plugins...")
                                               : juce::String ("Scanning plugins...");
    const auto preparing = settings.clearCache ? juce::String ("Preparing fresh scan...") : juce::String ("Preparing scan...");
    // A headline fraction of -1 stands for progress that cannot be measured yet.
    owner.scanStatus (startText);
    owner.scanHeadline (preparing, -1.0);

    // The exchange folder: private to this user, checked before anything is read from it.
    const auto exchange = getExchangeFolder (settings);
    // The base comes first because the exchange folder lies inside it.
    for (const auto& folder : { settings.privateBase, exchange })
        if (const auto problem = preparePrivateFolder (folder); problem.isNotEmpty())
        {
            owner.scanCouldNotStart ("Plugin scan failed: " + problem);
            return;
        }

    // One scan at a time uses the exchange folder (two settings folders of one user,
    // two programs): a second one waits here until the first has ended.
    LockHolder lock;
    {
        juce::String problem;
        // Handed to a holder that lives as long as run() does, so every later return releases the
        // lock, after the owner has been told of the end.
        lock.fd = acquireScanLock (exchange, problem);
        if (lock.fd < 0)
        {
            owner.scanCouldNotStart (problem.isNotEmpty() ? "Plugin scan failed: " + problem
                                                          : juce::String ("Plugin scan cancelled."));
            return;
        }
    }

    // The workers' folders pass the same check before anything is written into them.
    const int workerCount = settings.useSingleWorker ? 1 : 5;
    for (int k = 0; k < workerCount; ++k)
        if (const auto problem = preparePrivateFolder (exchange.getChildFile ("w" + juce::String (k))); problem.isNotEmpty())
        {
            owner.scanCouldNotStart ("Plugin scan failed: " + problem);
            return;
        }

    const auto deadMansList = getDeadMansListFile (settings);
    // A list kept elsewhere (the application keeps one per settings folder) makes the
    // exchange folder's shared one stale: it would name the plug-ins of another
    // settings folder's search path.
    if (settings.deadMansList != juce::File())
        exchange.getChildFile (exchange_names::deadMansPedal).deleteFile();
    // Three sources, in this order: a cleared cache starts with nothing skipped, a list given in
    // the settings is taken as it is, and only otherwise is the file read.
    if (settings.clearCache)
        deadMansList.deleteFile();
    else if (settings.skippedAtStart.has_value())
        skipped = *settings.skippedAtStart;
    else
        skipped = parseDeadMansList (readExchangeText (deadMansList));

    // "Scan Again" takes entries off the list; those that timed out with the short limit
    // are tried once with the long one and stay skipped only if that fails too.
    // One pass, whatever the lengths of the list and of the user's choice.
    const auto shortTimeOut = timedOutReason (settings.limits.stallMs);
    {
        // A set, so that each entry of the skipped list is looked up without a walk through the
        // whole choice.
        const std::unordered_set<juce::String> asked (settings.retryIdentifiers.begin(), settings.retryIdentifiers.end());
        juce::Array<SkippedPlugin> stillSkipped;
        for (int i = skipped.size(); --i >= 0;)
        {
            const auto& entry = skipped.getReference (i);
            // Tests the prefix alone, so a time-out counts here whichever limit it names; the test
            // for automatic retries below needs the exact text of the short limit. With a short
            // limit of 30 s, "did not answer within 30 seconds" is retried unasked, while a reason
            // naming another limit stays skipped until the user asks.
            const bool timedOut = entry.reason.startsWith (timedOutPrefix);
            if (asked.count (entry.identifier) > 0)
            {
                // Asked for by the user: one that timed out gets the long limit at once.
                if (timedOut)
                    retryWithLongLimit.add (entry.identifier);
            }
            else if (entry.reason == shortTimeOut)
                retryWithLongLimit.add (entry.identifier);
            else
                stillSkipped.add (entry);
        }
        // The loop ran from the back, so reversing gives the kept entries their old order again.
        std::reverse (stillSkipped.begin(), stillSkipped.end());
        skipped.swapWith (stillSkipped);
        retryingWithLongLimit.insert (retryWithLongLimit.begin(), retryWithLongLimit.end());
    }

    auto& list = owner.getKnownPluginList();
    // Given back when the scan could not write its files: nothing found is then trusted.
    const auto typesAtStart = list.getTypes();
    // The emptied or cleaned list is saved at once, before any worker starts.
    if (settings.clearCache)
    {
        list.clear();
        if (const auto empty = juce::parseXML (exchange_names::emptyKnownList))
            list.recreateFromXml (*empty);
        owner.saveKnownPluginList();
    }
    else if (! list.getBlacklistedFiles().isEmpty())
    {
        list.clearBlacklistedFiles();
        owner.saveKnownPluginList();
    }

    // Everything below is written or deleted only once the lock is held, since another scan may
    // use the same files.
    writeSearchPathsFile (exchange.getChildFile (exchange_names::searchPaths));
    // Counted before this scan adds anything; mergePass() adds the new types to this number for
    // the total it shows.
    initialTypeCount = list.getNumTypes();
    // Files left by an earlier scan go, so that they cannot be taken for results of this one.
    exchange.getChildFile (exchange_names::knownListOut).deleteFile();
    exchange.getChildFile (exchange_names::progress).deleteFile();
    const auto candidateFile = exchange.getChildFile (exchange_names::pluginCandidates);
    candidateFile.deleteFile();

    owner.scanHeadline (preparing, -1.0);
    owner.scanStatus ("Collecting plugin files...\n" + exchange.getFullPathName());

    // Candidates. Only VST3 is registered: there are no Audio Units on this platform.
    {
        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());

        juce::StringArray candidateLines, waveShellLines;
        // Holds finished candidate lines, while `met` holds bare paths and decides which skipped
        // entries and known types stay.
        std::unordered_set<juce::String> seen;
        // Every plug-in the search paths lead to now, WaveShells included.
        std::unordered_set<juce::String> met;

        for (auto* format : formats.getFormats())
        {
            const auto shortName = getFormatShortName (*format);
            if (shortName == "AU" && ! searchPathsMayContainAudioUnits (settings.searchPath))
                continue;

            // Our own walk, not the format's search: it ends in folders that link back
            // to their parents and stops between any two entries when asked to.
            CandidateWalkOptions walk;
            walk.isPluginFile = [format] (const juce::String& path)
            { return format->fileMightContainThisPluginType (path); };
            walk.shouldStop = [this]
            { return threadShouldExit(); };
            // Bounds on the walk come from the settings. What it could not read or cut short
            // arrives in found.problems and ends up in the final message.
            walk.limits = settings.walkLimits;
            const auto found = collectPluginFiles (settings.searchPath, walk);
            collectionProblems.addArray (found.problems);

            if (found.stopped)
            {
                PluginScanResult result;
                result.message = "Plugin scan cancelled.";
                result.cancelled = true;
                result.skipped = skipped;
                finishWithOwnersList (result);
                return;
            }

            for (auto result : found.paths)
            {
                // Trimmed before use, so the same text goes into `met` and into the candidate
                // line.
                result = result.trim();
                if (result.isEmpty())
                    continue;
                met.insert (result);

                const auto line = makeCandidateLine (shortName, result, getPluginDisplayNameForScan (*format, shortName, result));
                // A plug-in reached through two overlapping search paths gives the same line
                // twice; the second insert fails and the line is left out.
                if (! seen.insert (line).second)
                    continue;

                (isWaveShellCandidate (shortName, result) ? waveShellLines : candidateLines).add (line);
            }
        }

        // The skipped list keeps only what this scan still meets: a bundle deleted, or a
        // folder no longer searched, takes its entries off the list.
        forgetSkippedNotMet (met);
        // Needs the complete `met`, and must come before the next line, which writes the list it
        // fills.
        handOnlyTypesOf (met);
        writeKnownPluginListFile (exchange.getChildFile (exchange_names::knownListIn));

        // WaveShells have a file of their own because they are scanned one at a time before the
        // workers start; the workers read only the ordinary candidates.
        writeFile (candidateFile, joinLines (candidateLines));
        writeFile (exchange.getChildFile (exchange_names::waveshellCandidates), joinLines (waveShellLines));

        if (! collectionProblems.isEmpty())
            owner.scanStatus ("Collecting plugin files...\n" + collectionProblems.joinIntoString ("\n"));
    }

    // Ends a scan whose files could not be written. The types the list had at the start are put
    // back first, because finishWithOwnersList() stores whatever the list holds by then.
    const auto finishWithoutWriting = [&]
    {
        PluginScanResult result;
        corvane::known_plugin_list::replaceTypes (list, typesAtStart);
        result.message = cannotWriteMessage (exchange);
        result.started = false;
        result.skipped = skipped;
        finishWithOwnersList (result);
    };

    if (writeFailed)
    {
        finishWithoutWriting();
        return;
    }

    if (settings.executable.getFullPathName().isEmpty() || ! settings.executable.existsAsFile())
    {
        owner.scanCouldNotStart ("Plugin scan failed: could not locate executable");
        return;
    }

    // Shared by the pre-scan and the worker phase, so the number reported covers both.
    int restarts = 0;

    // False means that the scan as a whole must end. A WaveShell that hangs or crashes does not
    // lead here; it only adds to `restarts`.
    if (! runSequentialWaveShellPreScan (exchange, restarts))
    {
        PluginScanResult result;
        result.message = lostGuard.isNotEmpty() ? lostGuard : juce::String ("Plugin scan aborted.");
        result.cancelled = lostGuard.isEmpty();
        result.restarts = restarts;
        result.skipped = skipped;
        finishWithOwnersList (result);
        return;
    }

    bool anyStarted = false;
    int stoppedWorkers = 0;
    runWorkerPhase (exchange, workerCount, anyStarted, stoppedWorkers, restarts);

    // Checked again because the WaveShell pass and the worker phase write files too, and a worker
    // may report by its exit status that it could not write.
    if (writeFailed && ! threadShouldExit())
    {
        finishWithoutWriting();
        return;
    }

    // The final merge: what the workers found (their out-lists hold only the types of
    // what they scanned), merged into the owner's list here.
    juce::KnownPluginList found;
    // The out-lists are read again in full here, whatever mergePass() saw. A cancelled scan comes
    // through here too, so what its workers had already written is kept.
    for (int k = 0; k < workerCount; ++k)
    {
        const auto outFile = exchange.getChildFile ("w" + juce::String (k)).getChildFile (exchange_names::knownListOut);
        juce::KnownPluginList fromWorker;
        if (isRegularFile (outFile) && loadKnownPluginListText (fromWorker, readExchangeText (outFile)))
            mergeKnownPluginLists (found, fromWorker);
    }
    mergeKnownPluginLists (list, found);

    PluginScanResult result;
    result.typeCount = list.getNumTypes();
    result.cancelled = threadShouldExit();
    result.started = anyStarted;
    result.stoppedWorkers = stoppedWorkers;
    result.restarts = restarts;
    result.skipped = skipped;

    // The first case that fits gives the message, so a lost guard is named before a cancellation,
    // and stopped workers only when neither applies. A full run reads like "Scan complete: 12
    // plugins, 2 skipped".
    if (! anyStarted)
        result.message = "Plugin scan failed to start.";
    else if (lostGuard.isNotEmpty())
        result.message = lostGuard;
    else if (result.cancelled)
        result.message = "Plugin scan cancelled.";
    else if (stoppedWorkers > 0)
        result.message = "Scan incomplete: " + counted (result.typeCount, "plugin") + " (" + counted (stoppedWorkers, "worker")
                         + " stopped)";
    else
        result.message = "Scan complete: " + counted (result.typeCount, "plugin")
                         + (skipped.isEmpty() ? juce::String() : ", " + juce::String (skipped.size()) + " skipped");

    // Those retried with the long limit that did not fail again are off the list now;
    // a cancelled or stopped scan may not have reached them, so it keeps them for the next.
    if (result.cancelled || lostGuard.isNotEmpty())
    {
        // Plug-ins that failed again are in `skipped` already, with their new reason; the set
        // keeps them from being added twice. The others go back under the short limit's reason,
        // which is exactly the text the next scan looks for when it picks its long-limit retries.
        std::unordered_set<juce::String> listed;
        for (const auto& entry : skipped)
            listed.insert (entry.identifier);
        for (const auto& identifier : retryWithLongLimit)
            if (listed.insert (identifier).second)
                skipped.add ({ identifier, shortTimeOut });
        // The result took its copy before these entries were added, so it is taken again.
        result.skipped = skipped;
    }

    // Folders the walk could not read, or bounds it reached, stay in the status.
    result.collectionProblems = collectionProblems;
    if (! collectionProblems.isEmpty())
        result.message += "\n" + collectionProblems.joinIntoString ("\n");

    // Must come before the notice is read below, because this call is what sets it.
    result.skippedListStored = writeDeadMansList (makeDeadMansListText (skipped));
    if (skippedListNotice.isNotEmpty())
        result.message += "\n" + skippedListNotice;
    finishWithOwnersList (result);
}

// Used by the endings that come after the owner's list may have changed; earlier failures go
// through scanCouldNotStart() instead. The message and flags are the caller's, while the list text
// and type count are filled in here.
void CorvanePluginScanThread::finishWithOwnersList (PluginScanResult& result)
{
    // The owner's list is the result: stored here, on this thread, so that the message
    // thread only hears of the end, whatever the list's length.
    auto& list = owner.getKnownPluginList();
    // Cleared before saving, so no blacklist entry reaches the stored list or the text in the
    // result.
    list.clearBlacklistedFiles();
    owner.saveKnownPluginList();
    result.knownListXml = knownPluginListText (list);
    result.typeCount = list.getNumTypes();
    // Tells the owner that its list already holds the result.
    result.listApplied = true;
    owner.scanFinished (result);
}

void CorvanePluginScanThread::handOnlyTypesOf (const std::unordered_set<juce::String>& met)
{
    // A worker asks the list only whether each plug-in it scans is listed up to date:
    // the types of the files the scan met are all it needs.
    juce::Array<juce::PluginDescription> types;
    for (const auto& type : owner.getKnownPluginList().getTypes())
        if (met.count (type.fileOrIdentifier) > 0)
            types.add (type);

    // The keys are remembered so that mergePass() can tell what a worker found from what it was
    // given. They are taken before the types are moved away below.
    handedKeys.clear();
    for (const auto& type : types)
        handedKeys.insert (getPluginTypeKey (type));
    corvane::known_plugin_list::replaceTypes (handedList, std::move (types));
}

//==============================================================================
bool CorvanePluginScanThread::runSequentialWaveShellPreScan (const juce::File& exchange, int& restarts)
{
    juce::StringArray lines;
    const auto listFile = exchange.getChildFile (exchange_names::waveshellCandidates);
    for (const auto& line : splitLines (readExchangeText (listFile)))
        if (line.trim().isNotEmpty())
            lines.add (line.trim());

    if (lines.isEmpty())
        return true;

    const auto folder = exchange.getChildFile (exchange_names::waveShellPreScan);
    if (preparePrivateFolder (folder).isNotEmpty())
        return false;

    const auto pedal = folder.getChildFile (exchange_names::deadMansPedal);
    const auto inList = folder.getChildFile (exchange_names::knownListIn);
    const auto outList = folder.getChildFile (exchange_names::knownListOut);
    const auto progressFile = folder.getChildFile (exchange_names::progress);
    const auto candidates = folder.getChildFile (exchange_names::pluginCandidates);
    // Deleted once, ahead of the loop: what one child leaves in the pedal is still there for the
    // next.
    pedal.deleteFile();
    writeSearchPathsFile (folder.getChildFile (exchange_names::searchPaths));

    auto& list = owner.getKnownPluginList();

    for (int k = 0; k < lines.size(); ++k)
    {
        if (threadShouldExit())
            return false;

        writeKnownPluginListFile (inList);
        // Removed for each WaveShell; otherwise a child that dies early would leave its
        // predecessor's list and progress to be read as its own.
        outList.deleteFile();
        progressFile.deleteFile();
        // The candidate file holds this one line, and the child is started as worker 0 of 1 with
        // nothing to resume, so its share is exactly this WaveShell.
        writeFile (candidates, lines[k] + "\n");

        juce::String name;
        const auto parsed = parseCandidateLine (lines[k]);
        if (parsed && parsed->displayName.isNotEmpty())
            name = parsed->displayName;
        else
        {
            // Without a display name a path is cut down to its last part: "/plugins/Shell.vst3"
            // shows as "Shell.vst3". An identifier that is no path is shown whole.
            const auto id = (parsed ? parsed->identifier : lines[k]).trim();
            if (id.isEmpty())
                name = "Unknown WaveShell";
            else if (id.startsWith ("~") || id.startsWith ("/"))
                name = id.fromLastOccurrenceOf ("/", false, false);
            else
                name = id;
        }

        owner.scanHeadline ("Scanning WaveShells: " + juce::String (k + 1) + "/" + juce::String (lines.size()), -1.0);
        owner.scanStatus ("WaveShell pre-scan:\n" + name);

        PluginChildProcess child;
        if (! child.start (makeChildCommandLine (folder, candidates, 0, 1, 0), settings.keptVariables))
            return false;

        // The clock starts with the child, so one that never writes any progress is caught as
        // well.
        auto lastChange = now();
        juce::String lastText;
        bool stalled = false;

        while (! threadShouldExit())
        {
            const auto text = readExchangeText (progressFile);
            const auto t = now();
            if (text.isNotEmpty() && text != lastText)
            {
                lastText = text;
                lastChange = t;
            }

            // WaveShells get the long limit from the start. It runs from the last change of the
            // progress text, so a slow child that keeps reporting is left alone.
            if ((juce::uint32) (t - lastChange) > settings.limits.longStallMs)
            {
                child.kill();
                stalled = true;
                break;
            }

            if (! child.isRunning())
                break;

            pause();
        }

        // Comes before the exit status is looked at, since the loop may have ended with the child
        // still running.
        if (threadShouldExit())
        {
            child.kill();
            return false;
        }

        if (child.getExit().kind == ChildExit::Kind::guardLost)
        {
            lostGuard = guardLostMessage (child.getExit().describe());
            owner.scanStatus (lostGuard);
            return false;
        }

        juce::KnownPluginList found;
        // A child that hung or crashed may still have written a usable list, so the file decides
        // and not the exit status.
        if (isRegularFile (outList) && loadKnownPluginListText (found, readExchangeText (outList)))
        {
            mergeKnownPluginLists (list, found);
            list.clearBlacklistedFiles();
            owner.saveKnownPluginList();
        }

        if (stalled || ! child.getExit().succeeded())
            ++restarts;
    }

    return true;
}

//==============================================================================
bool CorvanePluginScanThread::startWorker (WorkerState& worker, const juce::File& exchange, int workerCount)
{
    if (worker.isFinal())
        return false;

    worker.process.reset();
    // Kept within the share: with 3 expected plug-ins, a maximum of 2 resumes at 2, and a maximum
    // of 5 is cut to 3.
    const int resume = worker.maxChecked < 0 ? 0 : juce::jmin (worker.maxChecked, worker.expectedTotal);

    auto process = std::make_unique<PluginChildProcess>();
    if (! process->start (makeChildCommandLine (worker.folder,
                                                exchange.getChildFile (exchange_names::pluginCandidates),
                                                worker.index,
                                                workerCount,
                                                resume),
                          settings.keptVariables))
        return false;

    worker.process = std::move (process);
    // A new child gets the full stall limit, whatever its predecessor used up.
    worker.lastChangeMs = now();
    return true;
}

// Called once the child has ended and its process object is released. It names the plug-in at
// fault, carries the results over and starts a new child, or gives the worker up.
void CorvanePluginScanThread::handleWorkerFailure (WorkerState& worker,
                                                   const juce::File& exchange,
                                                   int workerCount,
                                                   int& stoppedWorkers,
                                                   int& restarts,
                                                   const juce::String& reason,
                                                   bool killedFromOutside)
{
    // The file is read afresh because the child may have moved on to another plug-in since the
    // last poll. The remembered text serves when the file is empty or gone.
    auto text = readExchangeText (worker.progress);
    if (text.trim().isEmpty())
        text = worker.lastProgressText;
    const auto last = parseProgressText (text);

    // Falls back from the identifier in that text to the last one seen and then to the display
    // name. If all are empty, nobody is blamed, but the failure still counts.
    auto culprit = last.identifier.trim();
    if (culprit.isEmpty())
        culprit = worker.identifier.trim();
    if (culprit.isEmpty())
        culprit = worker.name.trim();

    // A worker killed from outside (the out-of-memory killer) says nothing about the
    // plug-in it was on: that one is scanned again, from its own place in the share. A
    // second such death on the same plug-in counts as its crash.
    if (killedFromOutside && culprit.isNotEmpty() && ! killedOnce.contains (culprit))
    {
        killedOnce.add (culprit);
        // The entry must leave the pedal, or the next child would take the plug-in for one that
        // brought its predecessor down.
        removeFromDeadMansPedal (worker.deadmansPedal, culprit);
        // Steps back by one so that the plug-in is reached again: if the child was at number 7,
        // the maximum becomes at most 6.
        if (last.checkedCount > 0)
            worker.maxChecked = juce::jmin (worker.maxChecked, last.checkedCount - 1);
    }
    else if (culprit.isNotEmpty())
    {
        // The pedal is rewritten with the culprit once and at the end: lines A and B with culprit
        // A become B, A. The restarted child reads it and passes over what is listed.
        juce::StringArray lines;
        for (const auto& line : readDeadMansPedalFile (worker.deadmansPedal))
            if (line.trim().isNotEmpty() && line.trim() != culprit)
                lines.add (line.trim());
        lines.add (culprit);
        writeDeadMansPedalFile (worker.deadmansPedal, lines);
        recordSkipped (culprit, reason);
    }

    // Counted for a kill from outside too, so a machine short of memory cannot keep a worker
    // restarting for ever.
    ++worker.failures;
    ++restarts;

    if (isRegularFile (worker.knownListOut))
    {
        // Only a list that reads is carried over: the next run starts from it.
        const auto outText = readExchangeText (worker.knownListOut);
        // A child that died while writing may leave a broken list; the previous in-list then stays
        // in place.
        if (parseKnownListText (outText) != nullptr)
            writeFile (worker.knownListIn, outText);
    }

    // The old text has to go, or the new child's first report could equal it and not count as a
    // change. The old name and identifier would also go on choosing the stall limit.
    worker.lastProgressText = {};
    worker.checkedCount = worker.totalCount = 0;
    worker.format = worker.name = worker.identifier = {};
    // Removed so that reportedDone() cannot judge the new child by its predecessor's file.
    worker.progress.deleteFile();

    // With a maximum of 3, the first two failures restart the worker and the third stops it.
    if (worker.failures < settings.limits.maxFailures)
    {
        if (startWorker (worker, exchange, workerCount))
            return;

        // A start that fails counts as one more failure. If tries are left, the worker stays
        // without a process and runWorkerPhase() starts it again in a later cycle.
        ++worker.failures;
        ++restarts;
        if (worker.failures < settings.limits.maxFailures)
            return;
    }

    worker.process.reset();
    worker.stopped = true;
    ++stoppedWorkers;
}

// Sets up the workers' folders, starts the children and polls them until every worker is finished
// or stopped, the thread is asked to exit or a guard is lost. Children still running after a stop
// or a lost guard are killed before it returns.
void CorvanePluginScanThread::runWorkerPhase (const juce::File& exchange,
                                              int workerCount,
                                              bool& anyStarted,
                                              int& stoppedWorkers,
                                              int& restarts)
{
    std::vector<std::unique_ptr<WorkerState>> workers;

    for (int k = 0; k < workerCount; ++k)
    {
        auto worker = std::make_unique<WorkerState>();
        worker->index = k;
        worker->folder = exchange.getChildFile ("w" + juce::String (k));
        // Checked at the scan's start too; a folder replaced since then is not written into.
        if (preparePrivateFolder (worker->folder).isNotEmpty())
        {
            // Kept in the vector as a stopped worker, so that the shares of the others stay as
            // they are.
            worker->stopped = true;
            ++stoppedWorkers;
        }
        worker->deadmansPedal = worker->folder.getChildFile (exchange_names::deadMansPedal);
        worker->knownListIn = worker->folder.getChildFile (exchange_names::knownListIn);
        worker->knownListOut = worker->folder.getChildFile (exchange_names::knownListOut);
        worker->searchPaths = worker->folder.getChildFile (exchange_names::searchPaths);
        worker->progress = worker->folder.getChildFile (exchange_names::progress);
        workers.push_back (std::move (worker));
    }

    // What earlier scans found stuck stays skipped: each pedal starts with the list.
    juce::StringArray skippedIdentifiers;
    for (const auto& entry : skipped)
        skippedIdentifiers.add (entry.identifier);

    for (auto& worker : workers)
    {
        if (worker->isFinal())
            continue;
        // Deleted even when nothing is skipped, because a pedal left by an earlier scan would make
        // plug-ins be passed over.
        worker->deadmansPedal.deleteFile();
        if (! skippedIdentifiers.isEmpty())
            if (! writeDeadMansPedalFile (worker->deadmansPedal, skippedIdentifiers))
                writeFailed = true;
        writeSearchPathsFile (worker->searchPaths);
        writeKnownPluginListFile (worker->knownListIn);
        // Old results must go before the children start: run() merges whatever out-list it finds
        // at the end.
        worker->knownListOut.deleteFile();
        worker->progress.deleteFile();
    }

    int vstCandidates = 0;
    for (const auto& candidate : parseCandidateList (readExchangeText (exchange.getChildFile (exchange_names::pluginCandidates))))
        if (isVstFamily (candidate.formatName))
            ++vstCandidates;

    for (auto& worker : workers)
    {
        // The remainder goes to the first workers: 12 candidates for 5 workers give 3, 3, 2, 2, 2.
        worker->expectedTotal = vstCandidates / workerCount + (worker->index < vstCandidates % workerCount ? 1 : 0);
        worker->maxTotal = juce::jmax (worker->maxTotal, worker->expectedTotal);
    }

    owner.scanHeadline ("Starting " + juce::String (workerCount) + " scanner process" + (workerCount == 1 ? "" : "es") + "...",
                        -1.0);
    owner.scanStatus ("Starting scanner...\n" + exchange.getFullPathName());

    // One start is enough for the scan to count as started; a worker that failed here is tried
    // again in the loop.
    for (auto& worker : workers)
        if (startWorker (*worker, exchange, workerCount))
            anyStarted = true;

    bool merged = false;
    juce::uint32 lastMerge = 0;

    // A guard killed or stopped from outside ends the scan: said at once, and every
    // other worker is ended below.
    const auto noticeLostGuard = [this] (const ChildExit& exit)
    {
        if (exit.kind != ChildExit::Kind::guardLost)
            return false;
        lostGuard = guardLostMessage (exit.describe());
        std::fprintf (stderr, "[PluginScan] %s\n", lostGuard.toRawUTF8());
        owner.scanStatus (lostGuard);
        return true;
    };

    while (! threadShouldExit() && lostGuard.isEmpty())
    {
        bool allFinal = true;
        for (auto& worker : workers)
            allFinal = allFinal && worker->isFinal();
        if (allFinal)
            break;

        // One time for the whole cycle. A restart sets lastChangeMs later than this, which would
        // wrap in the subtraction below, but each worker is measured before it can be restarted
        // and only once per cycle.
        const auto cycleNow = now();

        for (auto& worker : workers)
        {
            if (worker->isFinal())
                continue;

            // Comes before the limit is chosen, so that the limit fits the plug-in the worker is
            // on now and a change just made counts.
            worker->takeProgress (readExchangeText (worker->progress), cycleNow);

            if (worker->isRunning())
            {
                // The long limit goes to names that ask for it and to plug-ins that are being
                // retried after a time-out.
                const auto limit = nameAsksForLongStall (worker->name) || retryingWithLongLimit.count (worker->identifier) > 0
                                       ? settings.limits.longStallMs
                                       : settings.limits.stallMs;

                if ((juce::uint32) (cycleNow - worker->lastChangeMs) > limit)
                {
                    worker->process->kill();
                    if (noticeLostGuard (worker->process->getExit()))
                        break;
                    worker->process.reset();
                    // A child that had finished its share and then hung while exiting counts as
                    // finished, with no failure and nobody blamed.
                    if (worker->reportedDone (readExchangeText (worker->progress)))
                    {
                        worker->finish();
                        continue;
                    }
                    // The reason carries the limit that was used, which lets the next scan tell a
                    // short time-out from a long one.
                    handleWorkerFailure (*worker, exchange, workerCount, stoppedWorkers, restarts, timedOutReason (limit));
                    continue;
                }

                const auto exit = worker->process->poll();
                if (noticeLostGuard (exit))
                    break;
                if (exit.hasEnded())
                {
                    // Read once more after the end, since the child may have written between the
                    // read above and its exit.
                    const auto text = readExchangeText (worker->progress);
                    worker->takeProgress (text, cycleNow);
                    // Released before the outcome is handled; handleWorkerFailure() may put a new
                    // process in its place.
                    worker->process.reset();

                    // A clean exit needs only an empty text. After any other exit the emptied file
                    // must really be there. A clean exit with progress still in the file falls
                    // through and counts as a failure.
                    if ((exit.succeeded() && text.trim().isEmpty()) || worker->reportedDone (text))
                    {
                        worker->finish();
                    }
                    else if (exit.kind == ChildExit::Kind::exited && exit.status == workerCannotWriteStatus)
                    {
                        // Not the plug-in's fault, and a restart would fail the same way.
                        writeFailed = true;
                        // Final at once, without a restart. The other workers run on, and run()
                        // puts the former list back after this phase.
                        worker->stopped = true;
                    }
                    else
                    {
                        const bool signalled = exit.kind == ChildExit::Kind::signalled;
                        std::fprintf (stderr,
                                      "[PluginScan] worker %d ended %s %d\n",
                                      worker->index,
                                      signalled ? "by signal" : "with status",
                                      signalled ? exit.signal : exit.status);
                        // The limit check above does its own killing and never comes this way, so
                        // a SIGKILL seen here was not sent for a stall.
                        const bool killedFromOutside = signalled && exit.signal == SIGKILL;
                        handleWorkerFailure (*worker,
                                             exchange,
                                             workerCount,
                                             stoppedWorkers,
                                             restarts,
                                             crashedReason(),
                                             killedFromOutside);
                    }
                }
            }
            else if (worker->failures < settings.limits.maxFailures)
            {
                // The same carrying over as after a failure: the next child starts from what the
                // last one managed to write.
                if (isRegularFile (worker->knownListOut))
                {
                    const auto outText = readExchangeText (worker->knownListOut);
                    if (parseKnownListText (outText) != nullptr)
                        writeFile (worker->knownListIn, outText);
                }

                if (! startWorker (*worker, exchange, workerCount))
                {
                    // The same maximum holds here, so a program that cannot be started ends the
                    // loop after a few cycles.
                    ++worker->failures;
                    ++restarts;
                    if (worker->failures >= settings.limits.maxFailures)
                    {
                        worker->stopped = true;
                        ++stoppedWorkers;
                    }
                }
            }
        }

        if (lostGuard.isNotEmpty())
            break;

        // `merged` makes the first cycle report at once; afterwards the interval spaces the
        // passes, which may read and parse every out-list.
        if (! merged || (juce::uint32) (cycleNow - lastMerge) > settings.limits.mergeIntervalMs)
        {
            merged = true;
            lastMerge = cycleNow;
            mergePass (workers, workerCount, restarts);
        }

        pause();
    }

    // Nothing is left running when the loop ended because all workers were final, so this is
    // needed only for a stop or a lost guard.
    if (threadShouldExit() || lostGuard.isNotEmpty())
        for (auto& worker : workers)
            if (worker->process != nullptr)
                worker->process->kill();
}

// Works out the figures for the headline and status from all workers. It changes nothing in the
// owner's list; the real merge is done by run().
void CorvanePluginScanThread::mergePass (std::vector<std::unique_ptr<WorkerState>>& workers, int workerCount, int restarts)
{
    // A set, because the workers' lists overlap: each contains the types handed to all of them.
    std::unordered_set<juce::String> mergedKeys;
    int active = 0, checkedSum = 0, expectedSum = 0;
    const WorkerState* latest = nullptr;

    for (auto& worker : workers)
        if (worker->isRunning())
            ++active;

    for (auto& worker : workers)
    {
        // Uses the share, or the highest total the worker reported when the share is 0.
        const int expected = worker->expectedTotal > 0 ? worker->expectedTotal : (worker->maxTotal > 0 ? worker->maxTotal : 0);
        // Held within the expected number, so that no worker can push the sum past its total.
        const int checkedPart = expected > 0 ? juce::jlimit (0, expected, worker->maxChecked) : worker->maxChecked;

        if (isRegularFile (worker->knownListOut))
        {
            const auto stamp = stampOf (worker->knownListOut);
            if (! (stamp == worker->lastOut))
            {
                // Stored before the list is parsed, so a text that does not load is not tried
                // again until the file changes. The keys of the last good list stay in use
                // meanwhile.
                worker->lastOut = stamp;
                juce::KnownPluginList found;
                if (loadKnownPluginListText (found, readExchangeText (worker->knownListOut)))
                {
                    worker->listKeys.clear();
                    for (const auto& type : found.getTypes())
                        worker->listKeys.push_back (getPluginTypeKey (type));
                    worker->listLoaded = true;
                }
            }
        }

        if (worker->listLoaded)
            mergedKeys.insert (worker->listKeys.begin(), worker->listKeys.end());

        // The status shows the worker whose progress changed last; on a tie the later one in the
        // vector wins.
        if (worker->name.isNotEmpty() && (latest == nullptr || worker->lastChangeMs >= latest->lastChangeMs))
            latest = worker.get();

        checkedSum += checkedPart;
        expectedSum += expected;
    }

    // The workers' lists hold the types handed to them and what they found since.
    int newTypes = 0;
    for (const auto& key : mergedKeys)
        if (handedKeys.count (key) == 0)
            ++newTypes;
    // With 40 known types of which 10 were handed out, workers' lists holding 13 different keys
    // make 3 new types and a total of 43.
    const int typeCount = initialTypeCount + newTypes;
    // 6 checked of 12 give 0.5; without any expected plug-ins the fraction is -1, as before the
    // scan proper.
    const double fraction = expectedSum > 0 ? (double) checkedSum / (double) expectedSum : -1.0;
    const auto activeText = juce::String (active) + "/" + juce::String (workerCount);
    const auto headline = expectedSum < 1 ? "Workers: " + activeText
                                          : "Checked: " + juce::String (checkedSum) + "/" + juce::String (expectedSum);

    auto detail = "New types: " + juce::String (newTypes) + " (total: " + juce::String (typeCount)
                  + ")" + "   Active: " + activeText;
    if (expectedSum > 0)
        detail += "   Checked: " + juce::String (checkedSum) + "/" + juce::String (expectedSum);
    // Left out while it is zero, so an undisturbed scan does not mention restarts.
    if (restarts > 0)
        detail += "   Restarts: " + juce::String (restarts);

    owner.scanHeadline (headline, fraction);

    // Before any worker has named a plug-in, only the figures are shown.
    if (latest != nullptr)
        owner.scanStatus ((latest->format.isNotEmpty() ? "Scanning " + latest->format + ": " : juce::String ("Scanning: "))
                          + latest->name + "\n" + detail);
    else
        owner.scanStatus (detail);
}
