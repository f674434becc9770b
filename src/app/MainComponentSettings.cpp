// Options > Settings: the settings dialog, its bindings to the rest of the application,
// Clear Recent and Clear Cache.

#include "app/MainComponent.h"

#include "app/CorvaneFileChooserState.h"
#include "app/CorvaneSettingsBindings.h"
#include "app/SampledAudioCleanup.h"
#include "app/SettingsTabsComponent.h"
#include "import/CorvanePerrowNativePathText.h"
#include "project/CorvaneRecentProjects.h"
#include "project/CorvaneSampledAudioCache.h"
#include "samplemap/SampleMapShellPage.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneChoiceBox.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/vostrel/Theme.h"

#include <iostream>

namespace
{
namespace bindings = corvane::settings_bindings;

// Holds the settings content at its design size and scales it as a whole, so that the
// dialog keeps the main window's proportions.
class ScaledSettingsHost : public juce::Component
{
public:
    ScaledSettingsHost (std::unique_ptr<juce::Component> contentToOwn, float scaleFactor)
        : content (std::move (contentToOwn)), scale (scaleFactor)
    {
        addAndMakeVisible (*content);
    }

    ~ScaledSettingsHost() override = default;

    void resized() override
    {
        content->setBounds (0, 0, juce::jmax (1, juce::roundToInt ((float) getWidth() / scale)),
                            juce::jmax (1, juce::roundToInt ((float) getHeight() / scale)));
        content->setTransform (juce::AffineTransform::scale (scale));
    }

private:
    std::unique_ptr<juce::Component> content;
    float scale;
};

void reportAudioInputActivation (AudioEngineInterface& engine)
{
    const auto error = engine.ensureAudioInputReady();

    if (error.isNotEmpty())
        std::cerr << "Audio input activation for settings failed: " << error << std::endl;
}
} // namespace

SettingsTabsComponent* MainComponent::getSettingsTabs() const noexcept
{
    return dynamic_cast<SettingsTabsComponent*> (settingsDialogContent.getComponent());
}

void MainComponent::openSettings()
{
    if (shutdownPrepared)
        return;

    if (auto* open = settingsDialogWindow.getComponent())
    {
        open->toFront (true);
        return;
    }

    const auto values = bindings::loadDialogValues (perrowNativeSampleMapsPath);

    for (const auto& skipped : values.skipped)
        std::cerr << "Settings: " << skipped << std::endl;

    if (lastSettingsPage == 0)
        reportAudioInputActivation (*audioEngine);

    const auto* display = sampleMapPage->getDisplayOptions();
    auto tabs = std::make_unique<SettingsTabsComponent> (
        audioEngine->getDeviceManager(), display != nullptr ? display->getMiddleCStandard() : MiddleCStandard::c4,
        display != nullptr && display->isSelectRegionWithMidiEnabled(), display != nullptr && display->isShowRegionNamesEnabled(),
        values.alwaysStartWithDefaultWindowSize, values.cacheSizeGb, ! getRecentProjectFiles().isEmpty(),
        perrowNativeSampleMapsPath, audioEngine->getRememberedInputDeviceName(),
        (SettingsTabsComponent::Tab) juce::jlimit (0, 3, lastSettingsPage));

    tabs->getInterfacePage().setNotice (values.skipped.joinIntoString ("\n"));
    initialiseSettingsBindings (*tabs);
    settingsDialogContent = tabs.get();
    tabs->setSize (SettingsTabsComponent::designWidth, SettingsTabsComponent::designHeight);

    const float scale = SettingsTabsComponent::scaleForMainComponent (getWidth(), getHeight());
    const auto size = SettingsTabsComponent::scaledSize (scale);
    auto host = std::make_unique<ScaledSettingsHost> (std::move (tabs), scale);
    host->setSize (size.x, size.y);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Settings";
    options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha (vostrel::ui::Theme::dialogBackgroundAlpha);
    options.content.setOwned (host.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    settingsDialogWindow = corvane::ui::dialog_style::launchStyledTitledDialog (options);
}

void MainComponent::initialiseSettingsBindings (SettingsTabsComponent& tabs)
{
    juce::Component::SafePointer<MainComponent> self (this);

    if (! showSettingsMessage)
        showSettingsMessage = [self] (const juce::String& message)
        {
            if (self != nullptr)
                corvane::ui::showCenteredMessagePrompt (self.getComponent(), "Settings", message, "OK", 1.0f, {});
        };

    const auto report = [self] (bool saved, const juce::String& message)
    {
        if (! saved && self != nullptr && self->showSettingsMessage)
            self->showSettingsMessage (message);
    };

    tabs.onMiddleCStandardChanged = [self, report] (MiddleCStandard standard)
    {
        if (self == nullptr)
            return;
        if (auto* options = self->sampleMapPage->getDisplayOptions())
            report (options->changeMiddleCStandard (standard), bindings::displayOptionNotSavedMessage());
        self->creatorPage->setMiddleCStandard (standard);
        // The header's File Info names the selected cell's keys the same way.
        self->refreshLoadedFileInfo();
    };
    tabs.onSelectRegionsWithMidiChanged = [self, report] (bool enabled)
    {
        if (self == nullptr)
            return;
        if (auto* options = self->sampleMapPage->getDisplayOptions())
            report (options->changeSelectRegionsWithMidi (enabled), bindings::displayOptionNotSavedMessage());
    };
    tabs.onShowRegionNamesChanged = [self, report] (bool enabled)
    {
        if (self == nullptr)
            return;
        if (auto* options = self->sampleMapPage->getDisplayOptions())
            report (options->changeShowRegionNames (enabled), bindings::displayOptionNotSavedMessage());
    };
    tabs.onAlwaysStartWithDefaultWindowSizeChanged = [report] (bool alwaysDefault)
    {
        const auto outcome = bindings::saveAlwaysStartWithDefaultWindowSize (alwaysDefault);
        report (outcome.ok, outcome.message);
    };
    tabs.onCacheSizeChanged = [self, report] (int sizeGb)
    {
        // What the map, undo, redo and the clipboard use stays whatever the new size.
        std::vector<juce::File> inUse;
        if (self != nullptr)
        {
            for (const auto& file : corvane::sampled_audio_cache::filesOfRegions (self->sampleMapPage->getRegions()))
                inUse.push_back (file);
            for (const auto& file : self->sampleMapPage->getFilesOfHistory())
                inUse.push_back (file);
        }
        const auto outcome = bindings::saveCacheSize (sizeGb, inUse);
        // The cache maintenance: the sampled-audio runs nothing names go too.
        if (self != nullptr)
            self->removeUnusedSampledAudio();
        report (outcome.ok, outcome.message);
    };
    tabs.onClearRecentProjects = [self, report]
    {
        if (self == nullptr)
            return;
        report (self->clearRecentProjects(), bindings::recentProjectsNotSavedMessage());
        if (auto* open = self->getSettingsTabs())
            open->getInterfacePage().getClearRecentButton().setEnabled (false);
    };
    tabs.onClearImportedAudioCache = [self]
    {
        if (self != nullptr)
            self->clearImportedAudioCache();
    };
    tabs.onPerrowNativePathChanged = [self, report] (const juce::String& text)
    {
        if (self == nullptr)
            return;
        self->perrowNativeSampleMapsPath = corvane::perrow_native_path::normalisePathText (text);
        const auto outcome = bindings::savePerrowNativePath (self->perrowNativeSampleMapsPath);
        report (outcome.ok, outcome.message);
    };
    tabs.onMidiOutputsChanged = [self]
    {
        if (self != nullptr)
            self->refreshCreatorSourceOptions();
    };
    tabs.getMidiPage().onSaveFailed = [report] (const juce::String&)
    {
        report (false, bindings::midiOutputsNotSavedMessage());
    };
    tabs.onTabChanged = [self] (SettingsTabsComponent::Tab tab)
    {
        if (self == nullptr)
            return;
        self->lastSettingsPage = (int) tab;
        if (tab == SettingsTabsComponent::Tab::audioDevices)
            reportAudioInputActivation (*self->audioEngine);
    };
    // Plugins: the page edits the catalogue's search path and starts its scans.
    pluginCatalog.bindPage (tabs.getPluginsPage());

    tabs.getInterfacePage().fallbackBrowseFolder = []
    {
        return corvane::file_chooser_state::getDefaultDirectory (corvane::file_chooser_state::Purpose::generic);
    };
}

bool MainComponent::clearRecentProjects()
{
    bool saved = true;

    if (! recentProjects.isEmpty())
    {
        recentProjects.clear();
        saved = corvane::recent_projects::save (recentProjects);
    }

    if (onMenuItemsChanged)
        onMenuItemsChanged();

    return saved;
}

void MainComponent::clearImportedAudioCache()
{
    namespace sampled = corvane::sampled_audio_cache;
    juce::Component::SafePointer<MainComponent> self (this);
    // The projects are read on a worker; the window goes on meanwhile.
    getSampledAudioCleanup().decide ([self] (const sampled::KeepListDecision& decision)
                                     {
        if (self == nullptr)
            return;

        const auto clear = [self, decision]
        {
            if (self == nullptr)
                return;
            const auto outcome = bindings::clearImportedAudioCache();
            self->getSampledAudioCleanup().removeGoing (decision);
            // The message says what was done to both caches.
            bool capturesKept = false;
            for (const auto& run : decision.kept)
                capturesKept = capturesKept || sampled::getRootDirectory().getChildFile (run).isDirectory();
            if (self->showSettingsMessage)
                self->showSettingsMessage (outcome.ok ? bindings::cachesClearedMessage (capturesKept) : outcome.message);
        };

        // The sampled audio anything names stays; what the map, undo, redo and the
        // clipboard use from the imported-audio cache goes with it, so that is asked.
        const auto inMap = bindings::filesInsideImportedAudioCache (sampled::filesOfRegions (self->sampleMapPage->getRegions()));
        auto elsewhere = bindings::filesInsideImportedAudioCache (self->sampleMapPage->getFilesOfHistory());
        elsewhere.removeValuesIn (inMap);

        if (inMap.isEmpty() && elsewhere.isEmpty())
        {
            clear();
            return;
        }

        if (! self->askToClearCacheInUse)
            self->askToClearCacheInUse = [self] (const juce::String& question, std::function<void (bool)> onAnswer)
            {
                const auto box = corvane::ui::ChoiceBox::clearCacheInUse (question, self.getComponent());
                const auto shown = corvane::ui::ChoiceBox::show (box, [onAnswer] (int result)
                                                                 { onAnswer (result == (int) corvane::ui::ClearCacheChoice::clear); });
                if (shown == nullptr)
                    onAnswer (false);
            };

        self->askToClearCacheInUse (bindings::clearCacheInUseQuestion (inMap.size(), elsewhere.size()), [clear] (bool confirmed)
                                    {
                                        if (confirmed)
                                            clear(); }); });
}
