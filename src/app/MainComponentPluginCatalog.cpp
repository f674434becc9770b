#include "app/MainComponentPluginCatalog.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"
#include "app/MainComponentStartup.h"
#include "plugins/KnownPluginListBulk.h"
#include "plugins/PluginCatalogFiles.h"
#include "plugins/PluginsSettingsComponent.h"

#include <iostream>

namespace
{
juce::String settingsFileName()
{
    return corvane::app_settings_store::getSettingsFile().getFullPathName();
}

void showToggleState (PluginsSettingsComponent& page, bool single)
{
    page.setSingleWorker (single);
}

// The skipped plug-ins the search path may still lead to: those that exist inside one
// of its folders. (The next scan, which walks the folders, keeps only what it meets.)
juce::Array<main_component_plugin_scan::SkippedPlugin> skippedUnder (const juce::Array<main_component_plugin_scan::SkippedPlugin>& skipped,
                                                                     const juce::FileSearchPath& path)
{
    juce::Array<main_component_plugin_scan::SkippedPlugin> kept;
    for (const auto& entry : skipped)
    {
        if (! juce::File::isAbsolutePath (entry.identifier))
            continue;
        const juce::File plugin (entry.identifier);
        for (int i = 0; i < path.getNumPaths(); ++i)
            if (plugin.isAChildOf (path[i]) && plugin.exists())
            {
                kept.add (entry);
                break;
            }
    }
    return kept;
}
} // namespace

//==============================================================================
// Reads the stored known list on a thread of its own and tells its owner once done.
class MainComponentPluginCatalog::KnownListLoader final : public juce::Thread
{
public:
    explicit KnownListLoader (std::function<void()> whenRead)
        : juce::Thread ("CorvaneKnownPlugins"), onRead (std::move (whenRead))
    {
    }

    // Reading is not interrupted (it is bounded by the settings file's size): waits.
    ~KnownListLoader() override { waitForThreadToExit (-1); }

    void run() override
    {
        // The settings store and the migration report are safe from any thread. The
        // scan setting comes with the list, so that both arrive in one step. The list
        // first: moving a list out of a settings file that an earlier version wrote
        // leaves that file small for the setting's read.
        main_component_startup::loadKnownPlugins (list, &problems, &notices);
        useSingleWorker = main_component_startup::loadUseSingleScanWorker();
        // Made here with the list, so that taking it over costs the message thread as
        // little with a long list as with an empty one; given the version it gets then.
        pickerLists = PluginPickerLists::fromKnownList (list, 0);
        read = true;
        onRead();
    }

    // Written on this thread before `read` is set, read by the owner after it.
    juce::KnownPluginList list;
    juce::StringArray problems;
    juce::StringArray notices;
    bool useSingleWorker = false;
    std::shared_ptr<const PluginPickerLists> pickerLists;
    std::atomic<bool> read { false };

private:
    std::function<void()> onRead;
};

MainComponentPluginCatalog::MainComponentPluginCatalog()
    : alive (std::make_shared<MainComponentPluginCatalog*> (this))
{
    makeScanSettings = [] (const juce::FileSearchPath& path, bool clearCache, bool single)
    { return CorvanePluginScanThread::makeSettings (path, clearCache, single); };
}

MainComponentPluginCatalog::~MainComponentPluginCatalog()
{
    *alive = nullptr;
    stopScanThread();
    knownListLoader.reset();
}

juce::File MainComponentPluginCatalog::getSkippedListFile()
{
    return corvane::settings_paths::getSettingsFile ("plugin-scan-skipped.txt");
}

CorvanePluginScanThread::Settings MainComponentPluginCatalog::scanSettings (bool clearCache) const
{
    auto settings = makeScanSettings (searchPaths, clearCache, useSingleWorker);
    if (settings.deadMansList == juce::File())
        settings.deadMansList = getSkippedListFile();
    // The file is behind what this run's scans found: they start from what is held here.
    if (unstoredSkipped.has_value())
        settings.skippedAtStart = unstoredSkipped;
    return settings;
}

void MainComponentPluginCatalog::loadSettings()
{
    knownListLoader.reset();
    loadProblems.clear();
    useSingleWorker = false;
    unstoredSkipped.reset();
    searchPaths = main_component_startup::loadPluginSearchPath (&loadProblems);

    // What earlier scans skipped, so the page lists it before any scan of this run.
    const auto settings = scanSettings (false);
    skippedPlugins = skippedUnder (main_component_plugin_scan::parseDeadMansList (main_component_plugin_scan::readExchangeText (
                                       CorvanePluginScanThread::getDeadMansListFile (settings))),
                                   searchPaths);
}

void MainComponentPluginCatalog::showLoadProblems()
{
    for (const auto& problem : loadProblems)
        std::cerr << "Plug-in catalogue: " << problem << std::endl;

    scanStatusText = loadProblems.joinIntoString ("\n");
}

void MainComponentPluginCatalog::load()
{
    loadSettings();
    useSingleWorker = main_component_startup::loadUseSingleScanWorker();
    knownPluginList.clear();
    listChanged();
    juce::StringArray notices;
    main_component_startup::loadKnownPlugins (knownPluginList, &loadProblems, &notices);
    // What the settings store met on the way (a damaged settings file repaired), told
    // with the list's own news in one message.
    notices.addArray (corvane::settings_paths::takeMigrationProblems());
    notices.removeDuplicates (false);
    loadProblems.addArray (notices);
    showLoadProblems();
    if (! notices.isEmpty())
        report (notices.joinIntoString ("\n\n"));
}

void MainComponentPluginCatalog::loadInBackground()
{
    loadSettings();
    showLoadProblems();
    knownPluginList.clear();
    listChanged();

    // Loader thread: the list is taken over on the message thread.
    const auto whenRead = [token = alive]
    {
        juce::MessageManager::callAsync ([token]
                                         {
            if (auto* catalogue = *token)
                catalogue->waitForKnownList(); });
    };
    knownListLoader = std::make_unique<KnownListLoader> (whenRead);
    knownListLoader->startThread();
}

bool MainComponentPluginCatalog::isKnownListRead() const
{
    return knownListLoader == nullptr || knownListLoader->read.load();
}

void MainComponentPluginCatalog::waitForKnownList()
{
    if (knownListLoader == nullptr)
        return;

    const auto loader = std::move (knownListLoader);
    loader->waitForThreadToExit (-1);
    corvane::known_plugin_list::takeOver (knownPluginList, loader->list);
    listChanged();
    if (loader->pickerLists != nullptr)
    {
        auto lists = std::make_shared<PluginPickerLists> (*loader->pickerLists);
        lists->version = knownListVersion.load();
        pickerLists.publish (std::move (lists));
    }
    useSingleWorker = loader->useSingleWorker;
    std::cerr << "[Plugins] known list | types=" << knownPluginList.getNumTypes() << std::endl;

    // What was recovered from a damaged file is also said once in a message, below,
    // with what the settings store met on the way (a damaged settings file repaired,
    // whichever part of the start-up met it first) and the other settings problems of
    // the start-up, which the application leaves to this message while the list is
    // being read: one message names every damaged file.
    auto notices = loader->notices;
    notices.addArray (corvane::settings_paths::takeMigrationProblems());
    notices.removeDuplicates (false);
    auto problems = loader->problems;
    problems.addArray (notices);
    if (! problems.isEmpty())
    {
        for (const auto& problem : problems)
            std::cerr << "Plug-in catalogue: " << problem << std::endl;
        loadProblems.addArray (problems);
        setStatus (loadProblems.joinIntoString ("\n"));
    }
    refreshUi();

    if (! notices.isEmpty())
        report (notices.joinIntoString ("\n\n"));
}

juce::KnownPluginList& MainComponentPluginCatalog::getKnownPluginList()
{
    // The scan thread reads the list through here for every file it hands a child;
    // its changes are each followed by saveKnownPluginList, which moves the version on.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return knownPluginList;

    if (knownListLoader != nullptr)
        waitForKnownList();
    listChanged();
    return knownPluginList;
}

std::shared_ptr<const PluginPickerLists> MainComponentPluginCatalog::getPickerLists()
{
    // A change moves the version before its lists are made, so lists of the version
    // read show the list as that change left it.
    const auto version = knownListVersion.load();
    if (auto held = pickerLists.find (version))
        return held;
    // A change on this thread; or one on the scan thread whose lists are being made
    // now, made here too then, from the list as it stands.
    auto lists = PluginPickerLists::fromKnownList (knownPluginList, version);
    pickerLists.publish (lists);
    return lists;
}

//==============================================================================
void MainComponentPluginCatalog::bindPage (PluginsSettingsComponent& page)
{
    openPage = &page;
    // The process tests read what the page shows from the program's output.
    page.reportShownText = juce::SystemStats::getEnvironmentVariable ("CORVANE_REPORT_PLUGINS_PAGE", {}) == "1";
    page.setPluginSearchPath (searchPaths);
    page.setStatusText (scanStatusText);
    page.setPluginScanRunning (scanRunning.load());
    showToggleState (page, useSingleWorker);

    // The page may outlive neither the catalogue nor its own dialog; the token tells.
    const auto token = alive;
    page.inventoryProvider = [token]
    {
        return *token != nullptr ? (*token)->getInventory() : plugin_inventory::Inventory();
    };
    page.onSavePaths = [token] (const juce::FileSearchPath& path)
    {
        if (*token != nullptr)
            (*token)->savePaths (path);
    };
    page.onScanRequested = [token] (bool clearCache)
    {
        if (*token != nullptr)
            (*token)->startScan (clearCache);
    };
    page.onSingleWorkerChanged = [token] (bool single)
    {
        if (*token != nullptr)
            (*token)->setUseSingleWorker (single);
    };
    page.onRescanSkipped = [token] (const juce::String& identifier)
    {
        if (*token != nullptr)
            (*token)->rescanSkipped (identifier);
    };
    page.setSkippedPlugins (skippedPlugins);
    refreshInventory (page);
}

void MainComponentPluginCatalog::refreshInventory (PluginsSettingsComponent& page) const
{
    page.refreshPluginInventory();
    // The table fills when the list arrives (waitForKnownList refreshes the page).
    if (! isKnownListLoaded())
        page.setInventorySummaryText (knownListLoadingText);
}

PluginsSettingsComponent* MainComponentPluginCatalog::getOpenPage() const noexcept
{
    return openPage.getComponent();
}

void MainComponentPluginCatalog::refreshUi()
{
    if (onInventoryChanged)
        onInventoryChanged();
    if (auto* page = getOpenPage())
        refreshPage (*page);
    // Last: the page too may have held the replaced table until now.
    pickerLists.releaseReplaced();
}

void MainComponentPluginCatalog::refreshPage (PluginsSettingsComponent& page)
{
    // Folders the user added, removed or moved and has not saved yet stay on the page.
    if (! page.hasUnsavedPathEdits())
        page.setPluginSearchPath (searchPaths);
    page.setStatusText (scanStatusText);
    page.setPluginScanRunning (scanRunning.load());
    showToggleState (page, useSingleWorker);
    page.setSkippedPlugins (skippedPlugins);
    refreshInventory (page);
}

void MainComponentPluginCatalog::setStatus (const juce::String& text)
{
    scanStatusText = text;
    if (auto* page = getOpenPage())
        page->setStatusText (text);
}

void MainComponentPluginCatalog::report (const juce::String& message)
{
    if (showMessage)
        showMessage (message);
    else
        std::cerr << message << std::endl;
}

//==============================================================================
bool MainComponentPluginCatalog::savePaths (const juce::FileSearchPath& path)
{
    searchPaths = path;
    // What the new path no longer leads to is no longer listed as skipped.
    skippedPlugins = skippedUnder (skippedPlugins, searchPaths);

    juce::StringArray folders;
    for (int i = 0; i < path.getNumPaths(); ++i)
        folders.add (path[i].getFullPathName());

    const auto file = main_component_startup::getPluginSearchPathsStateFile();
    juce::String notice;
    const bool saved = corvane::plugin_catalog_files::writeSearchPathFile (file, folders, notice);

    if (saved)
        setStatus ("Plugin search paths saved.");
    else
        setStatus ("Couldn't save the plug-in search paths, because this file could not be written: "
                   + file.getFullPathName());
    if (notice.isNotEmpty())
        setStatus (notice + "\n" + scanStatusText);

    refreshUi();

    if (! saved || notice.isNotEmpty())
        report (scanStatusText);
    return saved;
}

bool MainComponentPluginCatalog::setUseSingleWorker (bool single)
{
    // The stored setting arrives with the list: taken first, so that it does not undo this.
    waitForKnownList();
    useSingleWorker = single;

    // A legacy file is moved into the section first, so that it is never deleted unread.
    main_component_startup::loadUseSingleScanWorker();

    juce::XmlElement section ("PluginScanSettings");
    section.setAttribute ("useSingleWorker", single ? 1 : 0);
    const bool saved = corvane::app_settings_store::saveSection (section);
    if (saved)
        corvane::settings_paths::getSettingsFile ("plugin-scan-settings.xml").deleteFile();

    if (saved)
        setStatus (single ? "Plugin scan will use a single worker." : "Plugin scan will use up to 5 workers.");
    else
        setStatus ("Couldn't save the scan setting, because the settings file could not be written: " + settingsFileName());

    refreshUi();

    if (! saved)
        report (scanStatusText);
    return saved;
}

bool MainComponentPluginCatalog::startScan (bool clearCache)
{
    return startScanWith (clearCache, {});
}

bool MainComponentPluginCatalog::rescanSkipped (const juce::String& identifier)
{
    return startScanWith (false, juce::StringArray (identifier));
}

bool MainComponentPluginCatalog::startScanWith (bool clearCache, const juce::StringArray& retryIdentifiers)
{
    if (scanRunning.exchange (true))
        return false;

    // The scan starts from the whole stored list and hands back one that replaces it.
    waitForKnownList();

    if (pluginScanThread != nullptr)
    {
        pluginScanThread->signalThreadShouldExit();
        pluginScanThread->waitForThreadToExit (restartWaitMs);
        pluginScanThread.reset();
    }

    setStatus (clearCache ? "Clearing cache + scanning plugins..." : "Scanning plugins...");
    refreshUi();
    scanStoreFailed = false;

    auto& owner = static_cast<CorvanePluginScanOwner&> (*this);
    auto settings = scanSettings (clearCache);
    settings.retryIdentifiers = retryIdentifiers;
    auto thread = std::make_unique<CorvanePluginScanThread> (owner, std::move (settings));
    auto* started = thread.get();
    pluginScanThread = std::move (thread);
    started->startThread();
    return true;
}

void MainComponentPluginCatalog::finishScan (const juce::String& knownListXml, const juce::String& message, bool cancelled)
{
    if (const auto xml = juce::parseXML (knownListXml))
    {
        corvane::known_plugin_list::recreateFromXml (knownPluginList, *xml);
        knownPluginList.clearBlacklistedFiles();
    }
    // Also without a result: the scan thread may have changed the list as it went.
    listChanged();

    endScan (storeKnownPluginList() ? juce::File() : main_component_startup::getKnownPluginsStateFile(), message, cancelled);
}

juce::String MainComponentPluginCatalog::notKeptMessage (const juce::File& unwritten)
{
    return "The plug-ins found are kept only until Corvane quits, because this file could not be written: "
           + unwritten.getFullPathName();
}

void MainComponentPluginCatalog::endScan (const juce::File& unwritten, const juce::String& message, bool cancelled)
{
    // The scan's end was its thread's last message: what is left of it is letting go of
    // what it held, which a long list makes long. It is not waited for here; the next
    // scan or the end of the catalogue joins it.
    scanRunning = false;

    const bool kept = unwritten == juce::File();
    const auto failure = kept ? juce::String() : notKeptMessage (unwritten);
    setStatus (kept ? message : message + "\n" + failure);

    refreshUi();

    // After the refresh, which leaves the page's progress indeterminate.
    if (auto* page = getOpenPage(); page != nullptr && ! cancelled)
        page->setScanProgress (1.0, "Scan complete");
    if (onScanFinished)
        onScanFinished();

    // Said once while the files stay unwritable (a read-only settings folder), not at
    // every scan: the status line goes on saying it.
    if (! kept && ! toldNotKept)
        report (failure);
    toldNotKept = ! kept;
}

bool MainComponentPluginCatalog::storeKnownPluginList()
{
    return main_component_startup::saveKnownPluginList (knownPluginList);
}

plugin_inventory::Inventory MainComponentPluginCatalog::getInventory()
{
    return { getPickerLists()->inventory, selectedInstrumentId ? selectedInstrumentId() : juce::String() };
}

void MainComponentPluginCatalog::adoptScanThread (std::unique_ptr<juce::Thread> thread)
{
    stopScanThread();
    pluginScanThread = std::move (thread);
}

void MainComponentPluginCatalog::stopScanThread()
{
    if (pluginScanThread == nullptr)
        return;

    pluginScanThread->signalThreadShouldExit();
    if (! pluginScanThread->waitForThreadToExit (stopWaitMs))
        pluginScanThread->waitForThreadToExit (-1); // a scan is never killed: wait for it to end
    pluginScanThread.reset();
}

//==============================================================================
void MainComponentPluginCatalog::post (std::function<void (MainComponentPluginCatalog&)> step)
{
    juce::MessageManager::callAsync ([token = alive, step = std::move (step)]
                                     {
        if (auto* catalogue = *token)
            step (*catalogue); });
}

void MainComponentPluginCatalog::scanHeadline (const juce::String& text, double progress)
{
    post ([text, progress] (MainComponentPluginCatalog& c)
          {
        if (auto* page = c.getOpenPage(); page != nullptr && c.isScanRunning())
            page->setScanProgress (progress, text); });
}

void MainComponentPluginCatalog::scanStatus (const juce::String& text)
{
    post ([text] (MainComponentPluginCatalog& c)
          {
        if (c.isScanRunning())
            c.setStatus (text); });
}

void MainComponentPluginCatalog::scanCouldNotStart (const juce::String& status)
{
    post ([status] (MainComponentPluginCatalog& c)
          {
        c.scanRunning = false;
        c.setStatus (status);
        c.refreshUi(); });
}

void MainComponentPluginCatalog::scanFinished (const PluginScanResult& result)
{
    // A result the thread merged into the list and stored itself is not read again
    // here: the message thread's share of a scan's end stays the same for any list. Its
    // text is not even carried there (the last reference to a text of tens of
    // megabytes would be let go on the message thread).
    auto ended = result;
    if (ended.listApplied)
        ended.knownListXml = {};
    post ([result = std::move (ended)] (MainComponentPluginCatalog& c)
          {
        c.skippedPlugins = result.skipped;
        // A skipped list that could not be stored is held here for the next scans.
        if (result.skippedListStored.has_value())
        {
            if (*result.skippedListStored)
                c.unstoredSkipped.reset();
            else
                c.unstoredSkipped = result.skipped;
        }
        if (! result.listApplied)
        {
            c.finishScan (result.knownListXml, result.message, result.cancelled);
            return;
        }
        auto unwritten = c.scanStoreFailed.exchange (false) ? main_component_startup::getKnownPluginsStateFile() : juce::File();
        if (unwritten == juce::File() && result.skippedListStored == false)
            unwritten = getSkippedListFile();
        c.endScan (unwritten, result.message, result.cancelled); });
}
