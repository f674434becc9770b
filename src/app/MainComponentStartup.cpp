#include "app/MainComponentStartup.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/MainComponent.h"
#include "model/MetadataIntegerText.h"
#include "model/XmlDepthLimit.h"
#include "model/files/RegularFile.h"
#include "app/CorvaneSettingsPaths.h"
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

    const auto readBool = [&element] (const char* name, bool& field) { field = element.getBoolAttribute (name, field); };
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

juce::FileSearchPath loadPluginSearchPath()
{
    juce::FileSearchPath path;

    // Only a regular file: reading a FIFO would block the start for ever.
    const auto stateFile = getPluginSearchPathsStateFile();
    if (corvane::isRegularFile (stateFile))
    {
        const auto text = stateFile.loadFileAsString().trim();
        if (text.isNotEmpty())
            path = juce::FileSearchPath (text);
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

void loadKnownPlugins (juce::KnownPluginList& list)
{
    if (auto section = corvane::app_settings_store::loadSection (knownPluginsTag))
    {
        list.recreateFromXml (*section);
        if (! list.getBlacklistedFiles().isEmpty())
        {
            list.clearBlacklistedFiles();
            saveKnownPluginList (list);
        }
        return;
    }

    const auto legacyFile = getKnownPluginsStateFile();
    if (! legacyFile.existsAsFile())
        return;

    const auto legacy = corvane::xml_depth_limit::parseFile (legacyFile);
    if (legacy == nullptr)
        return;

    list.recreateFromXml (*legacy);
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

CorvaneCreatorOnlineSourceController loadCreatorSource()
{
    CorvaneCreatorOnlineSourceController source;
    if (const auto section = loadSectionMigratingLegacy (CorvaneCreatorOnlineSourceController::sectionTag,
                                                         CorvaneCreatorOnlineSourceController::legacyFileName))
        source.applySection (*section);
    return source;
}

juce::String loadPerrowNativeSampleMapsPathText()
{
    const auto section = loadSectionMigratingLegacy ("PerrowNativeSettings", "perrow-native-settings.xml");
    return section != nullptr ? section->getStringAttribute ("sampleMapsPath").trim() : juce::String();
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
                                             self->runAudioStartup();
                                     });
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
