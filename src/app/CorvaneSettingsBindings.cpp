/*
 * Carries out the settings dialog's changes and reports each as an Outcome whose message can be
 * shown to the user as it is. A save builds or updates one section, and a failed write becomes a
 * sentence naming the settings file. loadDialogValues goes the other way: it reads the stored
 * values and gathers a sentence for each problem, so one bad value does not keep the others from
 * being shown.
 */
#include "app/CorvaneSettingsBindings.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"
#include "app/CorvaneWindowPlacement.h"
#include "import/CorvanePerrowNativePathText.h"
#include "model/XmlDepthLimit.h"
#include "model/files/RegularFile.h"
#include "project/CorvaneCacheSettings.h"
#include "project/CorvaneImportedAudioCache.h"
#include "project/CorvaneImportedAudioCacheClear.h"

namespace corvane::settings_bindings
{
namespace
{
juce::String notSavedMessage (const juce::String& what)
{
    return "Couldn't save " + what + ", because the settings file could not be written: "
           + app_settings_store::getSettingsFile().getFullPathName();
}

Outcome failed (const juce::String& message)
{
    return { false, message };
}
} // namespace

int normaliseCacheSizeGb (int sizeGb) noexcept
{
    return (sizeGb == 1 || sizeGb == 2 || sizeGb == 4 || sizeGb == 8) ? sizeGb : 2;
}

Outcome saveCacheSize (int sizeGb, const std::vector<juce::File>& inUse)
{
    // Moves a legacy file into the section first, so that it cannot come back later.
    cache_settings::load();

    juce::XmlElement section (cache_settings::getSectionTag());
    section.setAttribute (cache_settings::getSizeAttributeName(), normaliseCacheSizeGb (sizeGb));
    const bool saved = app_settings_store::saveSection (section);

    // After a failed write, a legacy file that is still there is kept, since it may hold the only
    // stored limit.
    if (saved)
        settings_paths::getSettingsFile (cache_settings::getLegacyFileName()).deleteFile();

    // A smaller limit prunes the cache at once, whatever the save did.
    imported_audio_cache::MaintenanceOptions options;
    options.sparedFiles = inUse;
    imported_audio_cache::runMaintenance (options);

    return saved ? Outcome {} : failed (notSavedMessage ("the cache size"));
}

Outcome savePerrowNativePath (const juce::String& pathText)
{
    juce::XmlElement section ("PerrowNativeSettings");
    section.setAttribute ("sampleMapsPath", perrow_native_path::normalisePathText (pathText));

    if (! app_settings_store::saveSection (section))
        return failed (notSavedMessage ("the Perrow Native Sampler folder"));

    // Reached only after a successful write; the early return above leaves the old file alone
    // otherwise. A deletion that fails does not change the outcome.
    settings_paths::getSettingsFile ("perrow-native-settings.xml").deleteFile();
    return {};
}

Outcome saveAlwaysStartWithDefaultWindowSize (bool alwaysDefault)
{
    // writeSettings takes the whole settings object, so the stored one is loaded and only the flag
    // is changed. Starting from a fresh object would overwrite the other stored values with
    // defaults.
    auto settings = window_settings::load();
    settings.alwaysStartWithDefaultWindowSize = alwaysDefault;

    if (! window_settings::writeSettings (settings))
        return failed (notSavedMessage ("the window size option"));

    return {};
}

juce::String displayOptionNotSavedMessage()
{
    return notSavedMessage ("the display option");
}

juce::String midiOutputsNotSavedMessage()
{
    return notSavedMessage ("the MIDI output selection");
}

juce::String recentProjectsNotSavedMessage()
{
    return notSavedMessage ("the emptied recent list");
}

juce::Array<juce::File> filesInsideImportedAudioCache (const juce::Array<juce::File>& files)
{
    juce::Array<juce::File> inside;

    // The duplicate test comes first, so a file that several samples share is added once and a
    // count taken from the result is a count of files.
    for (const auto& file : files)
        if (! inside.contains (file) && imported_audio_cache::isInsideCache (file))
            inside.add (file);

    return inside;
}

juce::String clearCacheInUseQuestion (int count, int elsewhereCount)
{
    const auto samples = [] (int n)
    { return juce::String (n) + (n == 1 ? " sample" : " samples"); };
    juce::String uses;
    // With 3 and 2 the text says the map plays 3 samples and that 2 more can be brought back. With
    // 0 and 1 the other branch speaks of undo, redo or the clipboard alone. With 0 and 0 this
    // branch is taken and says "0 samples".
    if (count > 0 || elsewhereCount < 1)
        uses = "The open sample map plays " + samples (count) + " from the imported audio cache"
               + (elsewhereCount > 0 ? ", and undo, redo or the clipboard can bring back " + juce::String (elsewhereCount) + " more"
                                     : juce::String());
    else
        uses = "Undo, redo or the clipboard can bring back " + samples (elsewhereCount) + " from the imported audio cache";
    // The pronoun follows the sum of both counts: 1 and 0 give "it", while 1 and 1 give "them".
    const int total = count + elsewhereCount;
    return uses + ". Clearing the cache deletes " + (total == 1 ? "it" : "them") + ", and the map can no longer play "
           + (total == 1 ? "it" : "them") + " once it is saved and opened again. Clear the cache anyway?";
}

Outcome clearImportedAudioCache()
{
    const auto report = imported_audio_cache::clearAll();

    // The cache's own error text is passed on, because the failure does not concern writing the
    // settings file.
    if (! report.cleared)
        return failed (report.error);

    return { true, "Imported audio cache cleared." };
}

juce::String cachesClearedMessage (bool capturesKept)
{
    return capturesKept ? "Imported audio cache and sampled audio cache cleared; the captures that the open map, undo "
                          "and redo, the clipboard, a saved project or a run in progress can play were kept."
                        : "Imported audio cache and sampled audio cache cleared.";
}

DialogValues loadDialogValues (const juce::String& perrowNativePathText)
{
    DialogValues values;
    const auto file = app_settings_store::getSettingsFile();

    // The store reads a damaged file as empty; say so, since every value shown is then
    // a default and the next change keeps the old file beside the new one.
    if (file.getFullPathName().isNotEmpty() && isRegularFile (file) && file.getSize() > 0)
    {
        const auto read = xml_depth_limit::readFile (file);
        // A well-formed XML file with a different root element is not a settings file either, and
        // gets the same sentence as a damaged one.
        const bool isSettings = read.element != nullptr
                                && read.element->getTagName().equalsIgnoreCase (app_settings_store::getRootTag());

        // Tested before isSettings, so that a file refused for its depth gets its own sentence
        // even if the read returned no element.
        if (read.outcome == xml_depth_limit::Outcome::tooDeep)
            values.skipped.add ("The settings file nests too deeply to be read, so every setting shows its default: "
                                + file.getFullPathName());
        else if (! isSettings)
            values.skipped.add ("The settings file is damaged or cut short, so every setting shows its default: "
                                + file.getFullPathName());
    }

    values.cacheSizeGb = cache_settings::load();

    if (const auto section = app_settings_store::loadSection (cache_settings::getSectionTag()))
    {
        const auto stored = section->getStringAttribute (cache_settings::getSizeAttributeName());

        // The raw text is compared with the value that load returned: with 2 loaded, a stored "3"
        // is reported, while " 2 " is trimmed and matches. A missing attribute reads as empty
        // text, so hasAttribute keeps it from being reported. The quoted text is cut to 40
        // characters to keep the sentence short.
        if (section->hasAttribute (cache_settings::getSizeAttributeName()) && stored.trim() != juce::String (values.cacheSizeGb))
            values.skipped.add ("The stored cache size \"" + stored.substring (0, 40)
                                + "\" is not 1, 2, 4 or 8 GB, so " + juce::String (values.cacheSizeGb) + " GB is shown.");
    }

    values.alwaysStartWithDefaultWindowSize = window_settings::load().alwaysStartWithDefaultWindowSize;

    const auto normalised = perrow_native_path::normalisePathText (perrowNativePathText);

    // The default folder may be absent without a note; only a path that differs from it is looked
    // up on disk. The home directory is expanded for that lookup alone, and the sentence shows the
    // unexpanded text.
    if (normalised != perrow_native_path::getDefaultSampleMapsPathText()
        && ! perrow_native_path::expandHomeDirectory (normalised).isDirectory())
        values.skipped.add ("The Perrow Native Sampler folder does not exist: " + normalised);

    return values;
}
} // namespace corvane::settings_bindings
