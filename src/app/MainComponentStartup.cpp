#include "app/MainComponentStartup.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/MainComponent.h"
#include "model/MetadataIntegerText.h"
#include "model/XmlDepthLimit.h"
#include "model/files/OwnFiles.h"
#include "model/files/RegularFile.h"
#include "app/CorvaneSettingsPaths.h"
#include "import/CorvanePerrowNativeSettingsState.h"
#include "plugins/KnownPluginListBulk.h"
#include "plugins/PluginCatalogFiles.h"
#include "plugins/VostrelPluginSearchPaths.h"
#include "project/CorvaneRecentProjects.h"
#include "project/ProjectXmlTree.h"
#include "model/files/FileNameBytes.h"

#include <algorithm>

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
    return corvane::hasFileExtensionBytes (file, openableFileExtensions);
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

bool writeOwnSettingsFile (const juce::File& file, const void* data, size_t size)
{
    juce::String notice;
    const bool written = corvane::own_files::writeWhole (file, data, size, notice);
    if (notice.isNotEmpty())
    {
        std::cerr << "Settings: " << notice << std::endl;
        corvane::settings_paths::reportMigrationProblem (notice);
    }
    return written;
}

bool saveKnownPluginList (const juce::KnownPluginList& list)
{
    const auto xml = list.createXml();
    if (xml == nullptr)
        return false;

    // The framework's default text format, as the settings file: declaration, UTF-8,
    // lines wrapped at 60, CR LF line ends. Replaced whole or not at all.
    const auto text = xml->toString();
    return writeOwnSettingsFile (getKnownPluginsStateFile(), text.toRawUTF8(), text.getNumBytesAsUTF8());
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

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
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

struct Recovered
{
    int kept = 0;
    int skipped = 0;
    // The text held a known list at all (a "<KNOWNPLUGINS" tag).
    bool heldList = false;
};

// Fills the list with the complete entries of a known list in text that does not read
// whole (the blacklist of a damaged list is not kept: it is cleared at every start).
Recovered recoverFromText (juce::KnownPluginList& list, const juce::String& text)
{
    const auto recovery = corvane::plugin_catalog_files::recoverKnownList (text);
    const auto read = corvane::known_plugin_list::recreateFromXml (list, *recovery.list);
    if (! list.getBlacklistedFiles().isEmpty())
        list.clearBlacklistedFiles();
    return { list.getNumTypes(), recovery.damagedEntries + read.unreadable, text.contains ("<KNOWNPLUGINS") };
}

juce::String recoveredText (const Recovered& recovered)
{
    return plugins (recovered.kept) + " of its list of known plug-ins " + (recovered.kept == 1 ? "was" : "were")
           + " recovered and " + entries (recovered.skipped) + " skipped";
}

// The copies of damaged settings files kept in the settings folder, the most recently
// changed first.
juce::Array<juce::File> keptSettingsCopies()
{
    const auto settingsFile = corvane::app_settings_store::getSettingsFile();
    const auto name = corvane::app_settings_store::getUnreadableCopyName();
    auto copies = settingsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                    name.upToLastOccurrenceOf (".", false, false) + "*.xml");
    std::sort (copies.begin(), copies.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() > b.getLastModificationTime(); });
    return copies;
}

// Before the list taken from an earlier version's section replaces the list's own file:
// when that file holds anything but the same list, it is copied aside as
// "known-plugins.replaced.xml" (numbered when taken) and the user told once. False when
// the copy could not be written.
bool keepOwnListThatDiffers (const juce::KnownPluginList& taken, const juce::File& ownFile, juce::StringArray* notices)
{
    if (! corvane::isRegularFile (ownFile))
        return true;

    juce::MemoryBlock bytes;
    if (corvane::readRegularFile (ownFile, corvane::xml_depth_limit::defaultMaximumFileBytes, bytes)
        != corvane::BoundedReadOutcome::ok)
        return true; // too large or unreadable: it is kept as it is below

    juce::KnownPluginList own;
    if (const auto tree = ProjectXmlTree::parse (corvane::xml_depth_limit::textFromBytes (bytes.getData(), bytes.getSize()),
                                                 ProjectXmlTree::defaultMaximumElements, corvane::xml_depth_limit::defaultMaximumDepth))
    {
        corvane::known_plugin_list::recreateFromTree (own, *tree);
        own.clearBlacklistedFiles();
        const auto ownXml = own.createXml();
        const auto takenXml = taken.createXml();
        if (ownXml != nullptr && takenXml != nullptr && ownXml->isEquivalentTo (takenXml.get(), false))
            return true;
    }

    auto copy = ownFile.getSiblingFile ("known-plugins.replaced.xml");
    for (int number = 2; corvane::own_files::entryAt (copy) != corvane::own_files::Entry::missing; ++number)
        copy = ownFile.getSiblingFile ("known-plugins.replaced(" + juce::String (number) + ").xml");
    if (! writeOwnSettingsFile (copy, bytes.getData(), bytes.getSize()))
        return false;

    if (notices != nullptr)
        notices->add ("The settings file held a list of known plug-ins from an earlier version of Corvane that differs from "
                      + quoted (ownFile) + ", so Corvane took the earlier version's list (" + plugins (taken.getNumTypes())
                      + ") and kept the other as " + quoted (copy) + " (" + plugins (own.getNumTypes()) + ").");
    return true;
}

// Writes the recovered list at once, so that the next start finds it, and says what
// happened in one sentence.
void storeRecovered (const juce::KnownPluginList& list, const juce::String& sentence, juce::StringArray* notices)
{
    auto text = sentence;
    if (! saveKnownPluginList (list))
        text += " They could not be written to " + quoted (getKnownPluginsStateFile()) + ", so they are kept only until Corvane quits.";

    if (notices != nullptr)
        notices->add (text);
}

// A damaged list of its own: the file is kept under a name of its own before the
// recovered list replaces it.
void keepDamagedListAsideAndRecover (juce::KnownPluginList& list, const juce::File& ownFile, juce::StringArray* problems,
                                     juce::StringArray* notices)
{
    auto copy = ownFile.getSiblingFile ("known-plugins.unreadable.xml");
    for (int number = 2; corvane::own_files::entryAt (copy) != corvane::own_files::Entry::missing; ++number)
        copy = ownFile.getSiblingFile ("known-plugins.unreadable(" + juce::String (number) + ").xml");
    juce::MemoryBlock bytes;
    const bool read = corvane::readRegularFile (ownFile, corvane::xml_depth_limit::defaultMaximumFileBytes, bytes)
                      == corvane::BoundedReadOutcome::ok;
    const auto text = read ? corvane::xml_depth_limit::textFromBytes (bytes.getData(), bytes.getSize()) : juce::String();
    if (! read || ! writeOwnSettingsFile (copy, bytes.getData(), bytes.getSize()))
    {
        recoverFromText (list, text);
        if (problems != nullptr)
            problems->add ("The list of known plug-ins is damaged and could not be copied aside, so only what it holds whole is used and it is not changed: "
                           + ownFile.getFullPathName());
        return;
    }

    const auto recovered = recoverFromText (list, text);
    storeRecovered (list, "The list of known plug-ins was damaged, so Corvane kept it as " + quoted (copy) + "; " + recoveredText (recovered) + ".",
                    notices);
}
} // namespace

bool moveKnownListOut (juce::StringArray* notices)
{
    namespace store = corvane::app_settings_store;
    const auto ownFile = getKnownPluginsStateFile();
    juce::StringArray said;
    bool written = false;

    const auto outcome = store::takeSectionOut (knownPluginsTag, [&] (const char* utf8, size_t bytes)
                                                {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
        text.write (utf8, bytes);
        text << "\r\n";

        // A list of its own already (this version ran since the earlier one wrote its
        // section): the earlier version's list is taken, and one that says otherwise is
        // kept aside, never dropped in silence. Only here are the lists read.
        if (corvane::own_files::entryAt (ownFile) != corvane::own_files::Entry::missing)
        {
            juce::KnownPluginList taken;
            if (const auto tree = ProjectXmlTree::parse (juce::String::fromUTF8 (utf8, (int) bytes), ProjectXmlTree::defaultMaximumElements,
                                                         corvane::xml_depth_limit::defaultMaximumDepth))
                corvane::known_plugin_list::recreateFromTree (taken, *tree);
            taken.clearBlacklistedFiles();
            if (! keepOwnListThatDiffers (taken, ownFile, &said))
                return false; // not kept: nothing is written over it, and the next start tries again
        }

        written = writeOwnSettingsFile (ownFile, text.getData(), text.getDataSize());
        return written; });

    if (written && outcome != store::SectionTakeOut::taken)
        said.add ("The list of known plug-ins couldn't be moved from \"" + store::getSettingsFileName() + "\" into "
                  + quoted (ownFile) + ", so it stays where it is and Corvane tries again at its next start.");

    for (const auto& sentence : said)
    {
        if (notices != nullptr)
            notices->addIfNotAlreadyThere (sentence);
        else
            corvane::settings_paths::reportMigrationProblem (sentence);
    }
    return written;
}

void loadKnownPlugins (juce::KnownPluginList& list, juce::StringArray* problems, juce::StringArray* notices)
{
    namespace store = corvane::app_settings_store;
    const auto ownFile = getKnownPluginsStateFile();

    // An earlier version's list moves to its own file first, without being read, and is
    // then read from there below.
    const bool moved = moveKnownListOut (notices);

    // A list in the settings file was written there by an earlier version (this one
    // keeps it in a file of its own): it is the newest, and is moved over once. This
    // way only when it could not be moved as it stands.
    if (auto section = moved ? nullptr : store::loadSection (knownPluginsTag))
    {
        if (const int unreadable = corvane::known_plugin_list::recreateFromXml (list, *section).unreadable;
            unreadable > 0 && problems != nullptr)
            problems->add (entries (unreadable) + " of the known plug-in list could not be read and "
                           + (unreadable == 1 ? "was" : "were") + " skipped: " + store::getSettingsFile().getFullPathName());
        if (! list.getBlacklistedFiles().isEmpty())
            list.clearBlacklistedFiles();

        // The earlier version's list is taken (it wrote its section after this version
        // last moved one out); a list of its own that says otherwise is kept aside, not
        // dropped in silence.
        if (! keepOwnListThatDiffers (list, ownFile, notices))
            return; // not kept: nothing is written over it, and the next start tries again

        // Only once the list's own file holds it does the section go.
        if (! saveKnownPluginList (list) || ! store::removeSection (knownPluginsTag))
            corvane::settings_paths::reportMigrationProblem (
                "The list of known plug-ins couldn't be moved from \"" + store::getSettingsFileName() + "\" into "
                + quoted (ownFile) + ", so it stays where it is and Corvane tries again at its next start.");
        return;
    }

    if (corvane::isRegularFile (ownFile))
    {
        // Through a link, only a list of known plug-ins is taken for one.
        const bool isLink = corvane::own_files::entryAt (ownFile) == corvane::own_files::Entry::link;
        corvane::xml_depth_limit::Outcome outcome {};
        if (auto tree = ProjectXmlTree::readFile (ownFile, corvane::xml_depth_limit::defaultMaximumDepth,
                                                  corvane::xml_depth_limit::defaultMaximumFileBytes, &outcome);
            tree != nullptr && (! isLink || tree->tagEqualsIgnoreCase (tree->element (0), knownPluginsTag)))
        {
            // A file of any document element is read as JUCE reads it: only a
            // "KNOWNPLUGINS" element yields types.
            if (const int unreadable = corvane::known_plugin_list::recreateFromTree (list, *tree).unreadable;
                unreadable > 0 && problems != nullptr)
                problems->add (entries (unreadable) + " of the known plug-in list could not be read and "
                               + (unreadable == 1 ? "was" : "were") + " skipped: " + ownFile.getFullPathName());
            if (! list.getBlacklistedFiles().isEmpty())
            {
                list.clearBlacklistedFiles();
                saveKnownPluginList (list);
            }
            return;
        }

        if (isLink)
        {
            // A link to a file that holds no list (another program's file, say) is no
            // damaged list of Corvane's: the link is moved aside and said, the file it
            // names left alone, and the list is looked for as when there is none.
            juce::String notice;
            corvane::own_files::clearName (ownFile, notice);
            if (notice.isNotEmpty())
            {
                if (notices != nullptr)
                    notices->add (notice);
                else
                    corvane::settings_paths::reportMigrationProblem (notice);
            }
        }
        else if (outcome == corvane::xml_depth_limit::Outcome::unreadable)
        {
            // Too large or unreadable: left as it is, and nothing is written over it.
            if (problems != nullptr)
                problems->add ("The list of known plug-ins could not be read, so it stays as it is and is not used: "
                               + ownFile.getFullPathName());
            return;
        }
        else
        {
            keepDamagedListAsideAndRecover (list, ownFile, problems, notices);
            return;
        }
    }

    // No list of its own yet. A damaged settings file that a save of an earlier run set
    // aside may hold one that an earlier version wrote there (one repaired now keeps its
    // list in the new file, read above): its complete entries are recovered into the
    // list's own file once.
    for (const auto& copy : keptSettingsCopies())
    {
        const auto text = damagedFileText (copy);
        if (! text.contains ("<KNOWNPLUGINS"))
            continue;

        const auto recovered = recoverFromText (list, text);
        storeRecovered (list, "The list of known plug-ins was missing, so Corvane looked in the damaged settings file kept as " + quoted (copy) + "; " + recoveredText (recovered) + ".",
                        notices);
        return;
    }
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
             creatorSourceSelection.midiOutputId };
}

void MainComponent::handleEngineDeviceChanged()
{
    refreshCreatorSourceOptions();
    refreshCreatorProcessingMonitor();
    refreshCreatorDeviceSampleRate();
}
