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
} // namespace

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
}

void MainComponentPluginCatalog::load()
{
    loadProblems.clear();
    useSingleWorker = main_component_startup::loadUseSingleScanWorker();
    searchPaths = main_component_startup::loadPluginSearchPath (&loadProblems);
    knownPluginList.clear();
    main_component_startup::loadKnownPlugins (knownPluginList, &loadProblems);

    for (const auto& problem : loadProblems)
        std::cerr << "Plug-in catalogue: " << problem << std::endl;

    scanStatusText = loadProblems.joinIntoString ("\n");

    // What earlier scans skipped, so the page lists it before any scan of this run.
    const auto settings = makeScanSettings (searchPaths, false, useSingleWorker);
    skippedPlugins = main_component_plugin_scan::parseDeadMansList (
        main_component_plugin_scan::readExchangeText (CorvanePluginScanThread::getDeadMansListFile (settings)));
}

//==============================================================================
void MainComponentPluginCatalog::bindPage (PluginsSettingsComponent& page)
{
    openPage = &page;
    page.setPluginSearchPath (searchPaths);
    page.setStatusText (scanStatusText);
    page.setPluginScanRunning (scanRunning.load());
    showToggleState (page, useSingleWorker);

    // The page may outlive neither the catalogue nor its own dialog; the token tells.
    const auto token = alive;
    page.rowsProvider = [token]
    {
        return *token != nullptr ? (*token)->buildRows() : std::vector<plugin_inventory::Row>();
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
    page.refreshPluginInventory();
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
    page.refreshPluginInventory();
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

    juce::StringArray folders;
    for (int i = 0; i < path.getNumPaths(); ++i)
        folders.add (path[i].getFullPathName());

    const auto file = main_component_startup::getPluginSearchPathsStateFile();
    const bool saved = corvane::plugin_catalog_files::writeSearchPathFile (file, folders);

    if (saved)
        setStatus ("Plugin search paths saved.");
    else
        setStatus ("Couldn't save the plug-in search paths, because this file could not be written: "
                   + file.getFullPathName());

    refreshUi();

    if (! saved)
        report (scanStatusText);
    return saved;
}

bool MainComponentPluginCatalog::setUseSingleWorker (bool single)
{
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

    if (pluginScanThread != nullptr)
    {
        pluginScanThread->signalThreadShouldExit();
        pluginScanThread->waitForThreadToExit (restartWaitMs);
        pluginScanThread.reset();
    }

    setStatus (clearCache ? "Clearing cache + scanning plugins..." : "Scanning plugins...");
    refreshUi();

    auto& owner = static_cast<CorvanePluginScanOwner&> (*this);
    auto settings = makeScanSettings (searchPaths, clearCache, useSingleWorker);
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

    const bool saved = storeKnownPluginList();
    scanRunning = false;
    stopScanThread();

    const auto failure = "Couldn't save the list of known plug-ins, because the settings file could not be written: "
                         + settingsFileName();
    setStatus (saved ? message : message + "\n" + failure);

    refreshUi();

    // After the refresh, which leaves the page's progress indeterminate.
    if (auto* page = getOpenPage(); page != nullptr && ! cancelled)
        page->setScanProgress (1.0, "Scan complete");
    if (onScanFinished)
        onScanFinished();

    if (! saved)
        report (failure);
}

bool MainComponentPluginCatalog::storeKnownPluginList()
{
    return main_component_startup::saveKnownPluginList (knownPluginList);
}

std::vector<plugin_inventory::Row> MainComponentPluginCatalog::buildRows() const
{
    return plugin_inventory::buildRows (knownPluginList, selectedInstrumentId ? selectedInstrumentId() : juce::String());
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
    post ([result] (MainComponentPluginCatalog& c)
          {
        c.skippedPlugins = result.skipped;
        c.finishScan (result.knownListXml, result.message, result.cancelled); });
}
