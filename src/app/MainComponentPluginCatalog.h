#pragma once

#include "plugins/CorvanePluginScanThread.h"
#include "plugins/PluginPickerListHandOver.h"
#include "plugins/PluginInventoryRows.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PluginsSettingsComponent;

// The catalogue of the plug-ins the program knows: the known list (its own file,
// "known-plugins.xml" in the settings folder), the folders a scan searches ("plugin-search-paths.txt") and the
// scan setting (one worker instead of five, section "PluginScanSettings"); the start
// of a scan on its own thread and the handling of its end; and the bindings of the
// settings dialog's Plugins page, which it keeps up to date while the page is open.
// What a scan found and could not store (a settings folder that cannot be written) is
// kept here until the program quits, and said once.
//
// Message thread, except the scan owner's functions, which the scan thread calls and
// which reach this object only through messages posted to the message thread.
class MainComponentPluginCatalog final : private CorvanePluginScanOwner
{
public:
    MainComponentPluginCatalog();
    // Stops a running scan (signal, then wait for it to end) before the list goes.
    ~MainComponentPluginCatalog() override;

    // Reads the stored state, migrating the legacy files. What could not be used is
    // skipped and said in getLoadProblems() (one sentence each); the same sentences
    // become the status line the Plugins page opens with. What was recovered from a
    // damaged file is also said once through showMessage.
    void load();
    // Start-up: as load(), but the known list, whose reading takes a noticeable time
    // once it holds thousands of plug-ins, is read on a thread of its own with the scan
    // setting (a section of the same settings file) and taken over on the message
    // thread in one step when it is ready; then its problems join getLoadProblems() and
    // the status line, and the Creator's pickers and the open page are refreshed
    // (refreshUi). Until then the list is empty and the setting false: what needs them
    // (a scan, a change to the list or the setting, choosing a plug-in) calls
    // waitForKnownList first.
    void loadInBackground();
    // False from loadInBackground() until the list read on its thread has been taken over.
    bool isKnownListLoaded() const noexcept { return knownListLoader == nullptr; }
    // True when the list read on its thread is ready to be taken over (or was taken).
    bool isKnownListRead() const;
    // Message thread. Takes over the list being read on its thread now, waiting for the
    // reading to end; nothing when it has been taken already.
    void waitForKnownList();
    const juce::StringArray& getLoadProblems() const noexcept { return loadProblems; }

    // Told after the known list or the scan state changed (the Creator's pickers).
    std::function<void()> onInventoryChanged;
    // Told after a scan's end has been handled (the hosted instrument follows the list).
    std::function<void()> onScanFinished;
    // A failure the user must hear of, in one sentence; empty: written to standard error.
    std::function<void (const juce::String& message)> showMessage;
    // The selected hosted instrument's identifier, for the table's active row.
    std::function<juce::String()> selectedInstrumentId;
    // The settings of a scan; by default the running executable's
    // (CorvanePluginScanThread::makeSettings). Tests point the scan elsewhere.
    std::function<CorvanePluginScanThread::Settings (const juce::FileSearchPath&, bool clearCache, bool useSingleWorker)>
        makeScanSettings;

    // The list to change: on the message thread the list still being read is taken over
    // first (waitForKnownList), so that no change is lost to its arrival, and the
    // version moves on. The scan thread gets it only once a scan has started, which
    // takes the list over first; its reads leave the version alone, and each of its
    // changes is followed by saveKnownPluginList, which moves the version on. Readers
    // on the message thread use the const form.
    juce::KnownPluginList& getKnownPluginList() override;
    // A number that changes whenever the list may have changed: when it was taken over,
    // read, replaced by a scan's result or changed by the scan thread, and whenever it
    // was handed out for changing on the message thread (getKnownPluginList above). Any
    // thread.
    juce::uint64 getKnownListVersion() const noexcept { return knownListVersion.load(); }
    // The list as it stands: empty while it is still being read (isKnownListLoaded).
    const juce::KnownPluginList& getKnownPluginList() const noexcept { return knownPluginList; }
    // Message thread. The Creator's picker lists of the list as it stands, with the
    // Plugins page's table: made on the thread that read the list or changed it during
    // a scan, so that the message thread's share of a start or a scan does not grow
    // with the list; made here only after a change on the message thread (a list
    // replaced from a scan's text, a plug-in blacklisted by its check).
    std::shared_ptr<const PluginPickerLists> getPickerLists();
    const juce::FileSearchPath& getSearchPath() const noexcept { return searchPaths; }
    bool usesSingleWorker() const noexcept { return useSingleWorker; }
    bool isScanRunning() const noexcept { return scanRunning.load(); }
    const juce::String& getStatusText() const noexcept { return scanStatusText; }
    // The plug-ins scans skip, with their reasons, as the last scan left them.
    const juce::Array<main_component_plugin_scan::SkippedPlugin>& getSkippedPlugins() const noexcept
    {
        return skippedPlugins;
    }

    // Binds the page's callbacks, fills it from the catalogue and remembers it as the
    // open page while it exists.
    void bindPage (PluginsSettingsComponent& page);
    PluginsSettingsComponent* getOpenPage() const noexcept;

    // "Save Paths": the path becomes the search path and is written to its file. False
    // (and said) when the file could not be written.
    bool savePaths (const juce::FileSearchPath& path);
    // The single-worker toggle: takes the setting and stores it. False (and said) when
    // the settings file could not be written.
    bool setUseSingleWorker (bool single);
    // "Scan" and "Clear Cache + Scan": starts the scan thread unless a scan runs. True
    // when a scan was started.
    bool startScan (bool clearCache);
    // "Scan Again" on a skipped plug-in: takes it off the skipped list and starts a scan
    // (not clearing the cache) that tries it again. False when a scan runs.
    bool rescanSkipped (const juce::String& identifier);
    // The end of a scan (message thread): the merged list, the end message, whether the
    // user cancelled.
    void finishScan (const juce::String& knownListXml, const juce::String& message, bool cancelled);
    // Writes the known list to its own file, whole or not at all. False when the file
    // could not be written. Any thread.
    bool storeKnownPluginList();

    // Message thread. The Plugins page's table of the list as it stands (made with the
    // picker lists, getPickerLists) with the selected instrument.
    plugin_inventory::Inventory getInventory();

    // The Creator's pickers, then the open page.
    void refreshUi();

    // Takes ownership of a scan thread (tests); it is stopped like the catalogue's own.
    void adoptScanThread (std::unique_ptr<juce::Thread> thread);
    // Asks the scan thread to exit, waits for it and deletes it; nothing without one.
    void stopScanThread();

    // The summary above the Plugins table while the known list is being read.
    static constexpr const char* knownListLoadingText = "Reading the list of known plug-ins...";

    // The plug-ins this settings folder's scans skip, with their reasons: kept in the
    // settings folder, so that each settings folder lists only what its own scans met.
    // A scan's settings whose dead-man's list is not set get this one.
    static juce::File getSkippedListFile();

    // The one sentence a scan's end says when what it found could not be stored: the
    // list stays with the catalogue until the program quits.
    static juce::String notKeptMessage (const juce::File& unwritten);

    static constexpr int restartWaitMs = 500;
    static constexpr int stopWaitMs = 2000;

private:
    // CorvanePluginScanOwner, scan thread: each posts to the message thread.
    void scanHeadline (const juce::String& text, double progress) override;
    void scanStatus (const juce::String& text) override;
    void scanCouldNotStart (const juce::String& status) override;
    void scanFinished (const PluginScanResult& result) override;
    // The scan's own saves (an emptied list, a cleared blacklist, a merged WaveShell),
    // each after it changed the list; a failure shows in the save at the end, which is
    // reported.
    void saveKnownPluginList() override
    {
        listChanged();
        pickerLists.publish (PluginPickerLists::fromKnownList (knownPluginList, knownListVersion.load()));
        // The last save decides: the end's save stores everything before it.
        scanStoreFailed = ! storeKnownPluginList();
    }
    // The handling of a scan's end once the list is as it stays: `unwritten` names the
    // file that could not be stored (none: everything was).
    void endScan (const juce::File& unwritten, const juce::String& message, bool cancelled);

    // Runs `step` on the message thread if this catalogue still exists then.
    void post (std::function<void (MainComponentPluginCatalog&)> step);
    void setStatus (const juce::String& text);
    void report (const juce::String& message);
    void refreshPage (PluginsSettingsComponent& page);
    void refreshInventory (PluginsSettingsComponent& page) const;
    bool startScanWith (bool clearCache, const juce::StringArray& retryIdentifiers);
    // makeScanSettings with this settings folder's skipped list.
    CorvanePluginScanThread::Settings scanSettings (bool clearCache) const;
    // Reads the search path and the skipped list (small files of their own).
    void loadSettings();
    void showLoadProblems();

    class KnownListLoader;

    void listChanged() noexcept { ++knownListVersion; }

    juce::KnownPluginList knownPluginList;
    std::atomic<juce::uint64> knownListVersion { 0 };
    // The picker lists last made, with the version they were made for: the thread that
    // read or changed the list publishes them, the message thread shows them.
    PluginPickerListHandOver pickerLists;
    juce::FileSearchPath searchPaths;
    std::unique_ptr<juce::Thread> pluginScanThread;
    std::atomic<bool> scanRunning { false };
    // The scan thread's last save of the list failed.
    std::atomic<bool> scanStoreFailed { false };
    bool useSingleWorker = false;
    juce::String scanStatusText;
    juce::StringArray loadProblems;
    juce::Array<main_component_plugin_scan::SkippedPlugin> skippedPlugins;
    // The skipped list of the last scan whose file could not be written, which the
    // next scans start from instead of the file.
    std::optional<juce::Array<main_component_plugin_scan::SkippedPlugin>> unstoredSkipped;
    // notKeptMessage was reported and nothing has been stored since.
    bool toldNotKept = false;
    juce::Component::SafePointer<PluginsSettingsComponent> openPage;
    // The known list being read on its own thread (loadInBackground), until taken over.
    std::unique_ptr<KnownListLoader> knownListLoader;
    // Cleared by the destructor; posted steps run only while it names this catalogue.
    std::shared_ptr<MainComponentPluginCatalog*> alive;

    JUCE_DECLARE_NON_COPYABLE (MainComponentPluginCatalog)
};
