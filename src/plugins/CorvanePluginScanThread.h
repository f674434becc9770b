#pragma once

#include "plugins/PluginCandidateWalk.h"
#include "plugins/PluginScanExchangeFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <unordered_set>

// One plug-in scan, run away from the message thread. The thread prepares the
// exchange folder, collects the candidate plug-in files from its own copy of the
// search path, scans WaveShell containers one child process at a time, then lets one
// or five scan workers (this executable with "--plugin-scan") scan the rest side by
// side under supervision: a worker that stops making progress is killed, the plug-in
// it was on goes into its dead-man's pedal, and it is started again where it left off,
// until it has failed too often. The workers' lists are merged with the owner's into
// one list that the owner receives at the end, with a one-line result and the
// dead-man's list of the scan (each skipped plug-in with its reason): only plug-ins
// the search path still leads to.
//
// The thread reaches its owner only through CorvanePluginScanOwner, whose functions it
// calls on the scan thread.
struct PluginScanResult
{
    // The merged list as known-list text.
    juce::String knownListXml;
    // "Scan complete: 12 plugins" and the like.
    juce::String message;
    bool cancelled = false;
    // False when no worker could be started at the first attempt.
    bool started = true;
    int typeCount = 0;
    int stoppedWorkers = 0;
    // Children of the scan that failed (crashed, stalled, failed to start).
    int restarts = 0;
    // The plug-ins skipped: those of earlier scans still on the list and those that
    // crashed or stalled a child in this one.
    juce::Array<main_component_plugin_scan::SkippedPlugin> skipped;
    // Folders the candidate walk could not read and bounds it reached, one sentence each.
    juce::StringArray collectionProblems;
    // The owner's list already holds this result: the thread merged what the scan found
    // into it and stored it (saveKnownPluginList), so the owner need not read
    // knownListXml. Set by every end the thread reports.
    bool listApplied = false;
    // Set when the scan wrote its dead-man's list (a scan that ran to its end): whether
    // the list was stored. When it was not, `skipped` is what it would have held.
    std::optional<bool> skippedListStored;
};

class CorvanePluginScanOwner
{
public:
    virtual ~CorvanePluginScanOwner() = default;

    // The owner's list. Its operations lock it themselves; the thread reads it, and
    // changes it only to empty it (a clear-cache scan), to clear its blacklist, to merge
    // a WaveShell's types and, at the end, to merge what the scan found (each change
    // followed by saveKnownPluginList).
    virtual juce::KnownPluginList& getKnownPluginList() = 0;

    // Saves the owner's list. Scan thread: must be safe beside every other writer of
    // the settings.
    virtual void saveKnownPluginList() = 0;

    // Scan thread. The progress headline (progress -1: indeterminate) and the status text.
    virtual void scanHeadline (const juce::String& text, double progress) = 0;
    virtual void scanStatus (const juce::String& text) = 0;

    // Scan thread, the thread's last call when the scan cannot start at all (no
    // executable, no usable exchange folder); the status text says why.
    virtual void scanCouldNotStart (const juce::String& status) = 0;

    // Scan thread, the thread's last call otherwise.
    virtual void scanFinished (const PluginScanResult& result) = 0;
};

class CorvanePluginScanThread final : public juce::Thread
{
public:
    struct Limits
    {
        // A child whose progress text stays the same for longer than this is killed.
        juce::uint32 stallMs = 10000;
        // The same for a plug-in whose name holds "waveshell" or "waves", and for a
        // WaveShell pre-scan child.
        juce::uint32 longStallMs = 900000;
        // A worker is given up after this many failed runs and starts.
        int maxFailures = 81;
        // Merged progress is posted at most this often.
        juce::uint32 mergeIntervalMs = 250;
        // The supervision's pause between two looks at the children (also when none runs).
        int pollIntervalMs = 10;
    };

    struct Settings
    {
        // A per-user folder the exchange folder is made in (made and checked as
        // private, like the exchange folder itself).
        juce::File privateBase;
        // The executable the children run.
        juce::File executable;
        // The thread's own copy of the owner's search path.
        juce::FileSearchPath searchPath;
        // "Clear Cache + Scan": the owner's list and the dead-man's list start empty.
        bool clearCache = false;
        // One worker instead of five.
        bool useSingleWorker = false;
        // The dead-man's list kept from scan to scan; empty: "deadmanspedal" in the
        // exchange folder, which every scan of this user shares. The application keeps
        // one per settings folder, so each reports only the plug-ins of its own scans.
        juce::File deadMansList;
        // The dead-man's list to start from instead of the file's: what the last scan
        // left when its file could not be written.
        std::optional<juce::Array<main_component_plugin_scan::SkippedPlugin>> skippedAtStart;
        // Entries of the dead-man's list to take off it before this scan ("Scan Again"),
        // so that they are scanned once more.
        juce::StringArray retryIdentifiers;
        Limits limits;
        // Bounds of the walk that collects the candidates.
        main_component_plugin_scan::CandidateWalkLimits walkLimits;
        // Variables of the clean child environment passed on anyway (tests of
        // sanitizer builds only).
        juce::StringArray keptVariables;
        // Millisecond counter; empty: juce::Time::getMillisecondCounter.
        std::function<juce::uint32()> clock;
    };

    // Settings for a scan of the running application: the default private folder, the
    // program's own executable (OwnExecutable.h), the given search path and choices.
    // The environment variables CORVANE_PLUGIN_SCAN_STALL_MS and
    // CORVANE_PLUGIN_SCAN_LONG_STALL_MS (milliseconds, at least 1000) shorten the two
    // stall limits (for tests; never lengthen them).
    static Settings makeSettings (const juce::FileSearchPath& searchPath, bool clearCache, bool useSingleWorker);

    CorvanePluginScanThread (CorvanePluginScanOwner& owner, Settings settings);

    // Asks the thread to exit and waits for it; its children are killed and reaped.
    ~CorvanePluginScanThread() override;

    void run() override;

    // The exchange folder of these settings.
    static juce::File getExchangeFolder (const Settings& settings);
    // The dead-man's list of these settings.
    static juce::File getDeadMansListFile (const Settings& settings);

    // The reasons the dead-man's list gives: a plug-in that took a worker down, and one
    // that gave no sign of life for `limitMs` ("did not answer within 10 seconds"). A
    // plug-in skipped with the reason for the short limit is tried once more at the
    // next scan with the long limit; after that it is skipped without another try.
    static juce::String crashedReason();
    static juce::String timedOutReason (juce::uint32 limitMs);

    // The one sentence of a scan whose files could not be written in `folder`.
    static juce::String cannotWriteMessage (const juce::File& folder);
    // The one sentence of a scan stopped because a child's guard was killed or stopped
    // from outside; `howItEnded` is ChildExit::describe() of that child.
    static juce::String guardLostMessage (const juce::String& howItEnded);

private:
    struct WorkerState;

    bool runSequentialWaveShellPreScan (const juce::File& exchange, int& restarts);
    void runWorkerPhase (const juce::File& exchange, int workerCount, bool& anyStarted, int& stoppedWorkers, int& restarts);
    // Takes the scan's lock in the exchange folder, waiting while another scan holds it;
    // -1 when asked to exit first or the lock file cannot be used (`problem` says why).
    int acquireScanLock (const juce::File& exchange, juce::String& problem);
    bool startWorker (WorkerState& worker, const juce::File& exchange, int workerCount);
    void handleWorkerFailure (WorkerState& worker,
                              const juce::File& exchange,
                              int workerCount,
                              int& stoppedWorkers,
                              int& restarts,
                              const juce::String& reason,
                              bool killedFromOutside = false);
    void mergePass (std::vector<std::unique_ptr<WorkerState>>& workers, int workerCount, int restarts);
    void recordSkipped (const juce::String& identifier, const juce::String& reason);
    // Stores the owner's list as the scan's result and reports the end.
    void finishWithOwnersList (PluginScanResult& result);
    // Makes the list the children start from: the owner's types whose file is in `met`
    // (what the search paths lead to now), so that what the children read, write and
    // the thread merges follows what is scanned, not the length of the owner's list.
    void handOnlyTypesOf (const std::unordered_set<juce::String>& met);
    // Takes off the skipped list (and the list of those tried again) every plug-in that
    // is not in `met`, the identifiers the search paths lead to now.
    void forgetSkippedNotMet (const std::unordered_set<juce::String>& met);
    // The thread's writes of exchange files; a failure sets writeFailed.
    void writeFile (const juce::File& file, const juce::String& text);
    void writeSearchPathsFile (const juce::File& file);
    // The dead-man's list at the end of the scan (its text with line feeds). False
    // when it could not be written.
    bool writeDeadMansList (const juce::String& text);
    void writeKnownPluginListFile (const juce::File& file);
    juce::StringArray makeChildCommandLine (const juce::File& folder,
                                            const juce::File& candidates,
                                            int index,
                                            int count,
                                            int resume) const;
    juce::uint32 now() const;
    // Waits for the poll interval, or less when asked to exit.
    void pause();

    CorvanePluginScanOwner& owner;
    Settings settings;
    int initialTypeCount = 0;
    juce::Array<main_component_plugin_scan::SkippedPlugin> skipped;
    // Folders the candidate walk could not read and bounds it reached, one sentence each.
    juce::StringArray collectionProblems;
    // Timed out in an earlier scan with the short limit: tried now with the long one.
    juce::StringArray retryWithLongLimit;
    // The same, to look up while workers run.
    std::unordered_set<juce::String> retryingWithLongLimit;
    // Plug-ins a worker was on when something outside killed it; a second such death
    // counts as a crash.
    juce::StringArray killedOnce;
    // An exchange file the thread or a worker had to write could not be written.
    bool writeFailed = false;
    // Set when a child's guard was killed or stopped from outside: the scan then ends at
    // once, everything it ran ended, and this is its message.
    juce::String lostGuard;
    // Said when the dead-man's list's name held something other than a file.
    juce::String skippedListNotice;
    // The list the children start from (handOnlyTypesOf), and its types' keys.
    juce::KnownPluginList handedList;
    std::unordered_set<juce::String> handedKeys;
};
