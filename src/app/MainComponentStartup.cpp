#include "app/MainComponentStartup.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/MainComponent.h"
#include "model/MetadataIntegerText.h"
#include "model/XmlDepthLimit.h"
#include "model/files/RegularFile.h"
#include "app/CorvaneSettingsPaths.h"
#include "import/CorvanePerrowNativeSettingsState.h"
#include "plugins/KnownPluginListBulk.h"
#include "plugins/PluginCatalogFiles.h"
#include "plugins/VostrelPluginSearchPaths.h"
#include "project/CorvaneRecentProjects.h"

#include <iostream>

namespace main_component_startup
{
const char* const openableFileExtensions = ".SMP;.smp;.SFZ;.sfz;.SF2;.sf2;.MSAMP;.msamp";

namespace
{
const char* const exportSettingsTag = "ExportSettings";
const char* const knownPluginsTag = "KNOWNPLUGINS";
} // namespace

bool hasOpenableExtension (const juce::File& file)
{
    return file.hasFileExtension (openableFileExtensions);
}

std::unique_ptr<juce::XmlElement> loadSectionMigratingLegacy (const juce::String& tag,
                                                              const juce::String& legacyFileName)
{
    if (auto section = corvane::app_settings_store::loadSection (tag))
        return section;

    const auto legacyFile = corvane::settings_paths::getSettingsFile (legacyFileName);
    if (! legacyFile.existsAsFile())
        return nullptr;

    auto legacy = corvane::xml_depth_limit::parseFile (legacyFile);
    if (legacy == nullptr || ! legacy->getTagName().equalsIgnoreCase (tag))
        return nullptr;

    corvane::app_settings_store::saveMigratedSection (*legacy, legacyFile);
    return legacy;
}

corvane::export_settings::Settings readExportSettings (const juce::XmlElement& element)
{
    corvane::export_settings::Settings settings;

    const auto readBool = [&element] (const char* name, bool& field)
    { field = element.getBoolAttribute (name, field); };
    const auto readInt = [&element] (const char* name, int& field)
    {
        if (element.hasAttribute (name))
            field = metadata_integer_text::toInt (element.getStringAttribute (name));
    };

    readBool ("exportSmp", settings.exportSmp);
    readBool ("exportSfz", settings.exportSfz);
    readBool ("unityGuruCompatibleSfz", settings.unityGuruCompatibleSfz);
    readBool ("exportSf2", settings.exportSf2);
    readBool ("exportLayersAsSeparateSfzSf2", settings.exportLayersAsSeparateSfzSf2);
    readBool ("exportPerrowNative", settings.exportPerrowNative);
    readBool ("exportSamples", settings.exportSamples);

    const auto format = element.getStringAttribute ("audioFileFormat", "wav");
    settings.audioFileFormat = format.equalsIgnoreCase ("aiff") ? 1 : (format.equalsIgnoreCase ("flac") ? 2 : 0);

    readInt ("sampleRate", settings.sampleRate);
    readInt ("bitDepth", settings.bitDepth);
    readInt ("flacCompressionLevel", settings.flacCompressionLevel);
    settings.flacCompressionLevel = sample_map_limits::flacCompressionLevel.clamp (settings.flacCompressionLevel);

    settings.namingScheme = element.getStringAttribute ("namingScheme", "source").equalsIgnoreCase ("generated") ? 1 : 0;

    const auto guidMode = element.hasAttribute ("installGuidMode")
                              ? element.getStringAttribute ("installGuidMode")
                              : element.getStringAttribute ("davoGuidMode", "keep");
    settings.installGuidMode = guidMode.equalsIgnoreCase ("regenerate")
                                   ? corvane::export_settings::InstallGuidMode::regenerate
                                   : corvane::export_settings::InstallGuidMode::keep;
    return settings;
}

corvane::export_settings::Settings loadExportSettings()
{
    if (auto element = loadSectionMigratingLegacy (exportSettingsTag, "export-settings.xml"))
        return readExportSettings (*element);

    return {};
}

juce::Array<juce::File> loadRecentProjects()
{
    return corvane::recent_projects::load();
}

juce::File getPluginSearchPathsStateFile()
{
    return corvane::settings_paths::getSettingsFile ("plugin-search-paths.txt");
}

juce::File getKnownPluginsStateFile()
{
    return corvane::settings_paths::getSettingsFile ("known-plugins.xml");
}

juce::FileSearchPath loadPluginSearchPath (juce::StringArray* problems)
{
    juce::FileSearchPath path;

    // Only a regular file: reading a FIFO would block the start for ever.
    const auto stateFile = getPluginSearchPathsStateFile();
    if (const auto read = corvane::plugin_catalog_files::readSearchPathFile (stateFile); read.exists)
    {
        for (const auto& folder : read.content.folders)
            path.add (juce::File (folder));

        if (problems != nullptr)
        {
            problems->addArray (read.problems);

            juce::StringArray missing;
            for (const auto& folder : read.content.folders)
                if (! juce::File (folder).exists())
                    missing.add (folder);
            if (! missing.isEmpty())
                problems->add ("The plug-in search path names " + juce::String (missing.size())
                               + (missing.size() == 1 ? " folder that does" : " folders that do")
                               + " not exist, which the Plugins page leaves out: " + missing.joinIntoString (", "));
        }
        return path;
    }

    for (const auto& folder : vostrel::mixer::plugins::getSystemPluginSearchPaths())
    {
        bool present = false;
        for (int i = 0; i < path.getNumPaths() && ! present; ++i)
            present = path[i].getFullPathName().equalsIgnoreCase (folder);

        if (! present)
            path.add (juce::File (folder));
    }

    return path;
}

bool saveKnownPluginList (const juce::KnownPluginList& list)
{
    const auto xml = list.createXml();
    if (xml == nullptr || ! corvane::app_settings_store::saveSection (*xml))
        return false;

    const auto legacyFile = getKnownPluginsStateFile();
    if (legacyFile.existsAsFile())
        legacyFile.deleteFile();
    return true;
}

namespace
{
juce::String entries (int count)
{
    return juce::String (count) + (count == 1 ? " entry" : " entries");
}

juce::String plugins (int count)
{
    return juce::String (count) + (count == 1 ? " plug-in" : " plug-ins");
}

// The whole text of a damaged file, for the recovery of its complete entries; empty
// when it cannot be read.
juce::String damagedFileText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (corvane::readRegularFile (file, corvane::xml_depth_limit::defaultMaximumFileBytes, bytes)
        != corvane::BoundedReadOutcome::ok)
        return {};
    return corvane::xml_depth_limit::textFromBytes (bytes.getData(), bytes.getSize());
}

// Recovers what it can of a known list in a file that does not read whole, and says so.
void recoverFromDamagedFile (juce::KnownPluginList& list, const juce::File& file, const juce::String& what,
                             juce::StringArray* problems)
{
    const auto recovery = corvane::plugin_catalog_files::recoverKnownList (damagedFileText (file));
    const auto read = corvane::known_plugin_list::recreateFromXml (list, *recovery.list);
    if (! list.getBlacklistedFiles().isEmpty())
        list.clearBlacklistedFiles();

    const int unreadable = recovery.damagedEntries + read.unreadable;
    if (problems != nullptr && (recovery.list->getNumChildElements() > 0 || unreadable > 0))
        problems->add (what + " is damaged, cut short or nested too deeply; " + plugins (list.getNumTypes())
                       + " of its known plug-in list " + (list.getNumTypes() == 1 ? "was" : "were") + " kept and "
                       + entries (unreadable) + " skipped: " + file.getFullPathName());
}
} // namespace

void loadKnownPlugins (juce::KnownPluginList& list, juce::StringArray* problems)
{
    if (auto section = corvane::app_settings_store::loadSection (knownPluginsTag))
    {
        if (const int unreadable = corvane::known_plugin_list::recreateFromXml (list, *section).unreadable;
            unreadable > 0 && problems != nullptr)
            problems->add (entries (unreadable) + " of the known plug-in list could not be read and "
                           + (unreadable == 1 ? "was" : "were") + " skipped: "
                           + corvane::app_settings_store::getSettingsFile().getFullPathName());
        if (! list.getBlacklistedFiles().isEmpty())
        {
            list.clearBlacklistedFiles();
            saveKnownPluginList (list);
        }
        return;
    }

    // The store reads a damaged settings file as empty: the complete entries of the
    // list it held are still worth keeping. Nothing is written here; the next save of
    // the list stores them (the store keeps the damaged file beside it).
    const auto settingsFile = corvane::app_settings_store::getSettingsFile();
    if (corvane::isRegularFile (settingsFile) && settingsFile.getSize() > 0
        && corvane::xml_depth_limit::readFile (settingsFile).outcome != corvane::xml_depth_limit::Outcome::accepted)
    {
        recoverFromDamagedFile (list, settingsFile, "The settings file", problems);
        if (list.getNumTypes() > 0)
            return;
    }

    const auto legacyFile = getKnownPluginsStateFile();
    if (! corvane::isRegularFile (legacyFile))
        return;

    const auto legacy = corvane::xml_depth_limit::readFile (legacyFile);
    if (legacy.element == nullptr)
    {
        // The damaged legacy file stays where it is; what it held is used in this run.
        recoverFromDamagedFile (list, legacyFile, "The old known plug-in list", problems);
        return;
    }

    if (const int unreadable = corvane::known_plugin_list::recreateFromXml (list, *legacy.element).unreadable;
        unreadable > 0 && problems != nullptr)
        problems->add (entries (unreadable) + " of the old known plug-in list could not be read and "
                       + (unreadable == 1 ? "was" : "were") + " skipped: " + legacyFile.getFullPathName());
    if (! list.getBlacklistedFiles().isEmpty())
        list.clearBlacklistedFiles();

    if (const auto xml = list.createXml())
        corvane::app_settings_store::saveMigratedSection (*xml, legacyFile);
}

bool loadUseSingleScanWorker()
{
    const auto section = loadSectionMigratingLegacy ("PluginScanSettings", "plugin-scan-settings.xml");
    return section != nullptr && section->getBoolAttribute ("useSingleWorker", false);
}

void deleteSelectedInstrumentLegacyFile()
{
    corvane::settings_paths::getSettingsFile ("selected-instrument-plugin.txt").deleteFile();
}

CorvaneCreatorOnlineSourceController loadCreatorSource (CorvaneCreatorOnlineSourceController source)
{
    if (const auto section = loadSectionMigratingLegacy (CorvaneCreatorOnlineSourceController::sectionTag,
                                                         CorvaneCreatorOnlineSourceController::legacyFileName))
        source.applySection (*section);
    return source;
}

bool saveCreatorSource (const CorvaneCreatorOnlineSourceController& source)
{
    if (! corvane::app_settings_store::saveSection (*source.createSection()))
        return false;

    // The old per-feature file would otherwise come back should the section go.
    const auto legacyFile = corvane::settings_paths::getSettingsFile (CorvaneCreatorOnlineSourceController::legacyFileName);
    if (corvane::isRegularFile (legacyFile))
        legacyFile.deleteFile();
    return true;
}

juce::String loadPerrowNativeSampleMapsPathText()
{
    return corvane::perrow_native_settings::load();
}

std::unique_ptr<juce::XmlElement> loadSampleMapUiSection()
{
    return corvane::app_settings_store::loadSection ("CorvaneUi");
}
} // namespace main_component_startup

//==============================================================================
// Every call into the main component from the engine and from the posted start-up
// holds a weak reference and does nothing once the component has gone.
void MainComponent::initialiseAudioEngineCallbacks()
{
    juce::Component::SafePointer<MainComponent> self (this);

    AudioEngineInterface::OwnerCallbacks callbacks;
    // Notes and raw MIDI go through the router (EngineMidiRouter.h).
    callbacks.noteOn = [self] (int note, int velocity)
    {
        if (self != nullptr)
            self->midiRouter.noteOn (note, velocity);
    };
    callbacks.noteOff = [self] (int note)
    {
        if (self != nullptr)
            self->midiRouter.noteOff (note);
    };
    // The engine hands MIDI over on the message thread, so this runs there too.
    callbacks.rawMidiMessage = [self] (const juce::MidiMessage& message, const juce::String& sourceIdentifier)
    {
        if (self != nullptr)
            self->midiRouter.rawMessage (message, sourceIdentifier, self->midiSituation());
    };
    callbacks.deviceChanged = [self]
    {
        if (self != nullptr)
            self->handleEngineDeviceChanged();
    };
    audioEngine->setOwnerCallbacks (std::move (callbacks));

    // The device opens only after the constructor and the window around it are done.
    juce::MessageManager::callAsync ([self]
                                     {
                                         if (self != nullptr)
                                             self->runAudioStartup(); });
}

void MainComponent::runAudioStartup()
{
    // A component already taken down is not started again.
    if (shutdownPrepared)
        return;

    audioEngine->startAudio();

    refreshCreatorDeviceSampleRate();
    refreshCreatorSourceOptions();
    refreshCreatorProcessingMonitor();
}

EngineMidiRouter::Situation MainComponent::midiSituation() const
{
    // Incoming MIDI is echoed to the external instrument only while the Creator page
    // is shown with the online source.
    return { currentTab == SampleEditorTabBar::creator
                 && creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online,
             creatorSource.onlineMidiOutputId };
}

void MainComponent::handleEngineDeviceChanged()
{
    refreshCreatorSourceOptions();
    refreshCreatorProcessingMonitor();
    refreshCreatorDeviceSampleRate();
}
