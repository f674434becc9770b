// The settings dialog's content and its bindings in the real main component on the real
// Sample Map page: the tab row and page layout, and what each control of the Interface
// and Midi pages changes in the running application and in the stored settings.

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneMidiDeviceSettings.h"
#include "app/CorvaneWindowPlacement.h"
#include "app/MainComponent.h"
#include "app/MenuTestSupport.h"
#include "app/SettingsFakeAudioDevices.h"
#include "app/SettingsTabsComponent.h"
#include "app/SettingsTestFolder.h"
#include "project/CorvaneRecentProjects.h"
#include "project/CacheTestSupport.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "samplemap/SampleMapPreviewTestSupport.h"
#include "support/FullDiskTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"
#include "MessageLoopTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Tab = SettingsTabsComponent::Tab;

// Reads through the application's own store, so a check sees what was written rather than what a
// component still holds. The two placeholders tell a missing section from a missing attribute in
// the failure output.
juce::String storedAttribute (const juce::String& section, const juce::String& attribute)
{
    const auto element = corvane::app_settings_store::loadSection (section);
    return element != nullptr ? element->getStringAttribute (attribute, "<missing>") : juce::String ("<no section>");
}

// The manager takes ownership of the type. JUCE fills in the platform's device types only while
// the manager's list is empty, so adding this one before anything asks for the types keeps the
// machine's real hardware out of the test.
void addScriptedDevices (juce::AudioDeviceManager& manager)
{
    manager.addAudioDeviceType (std::make_unique<settings_test::ScriptedAudioDeviceType> (
        "Scripted", juce::StringArray { "Desk" }, juce::StringArray { "Desk" }, true));
}

// The real main component and page, the settings in a folder of the test's own (with
// the cache wired to it), and a recent list stored before the component was built.
struct Fixture
{
    // Declared first and so destroyed last: the settings folder outlives the component and the
    // dialog that write to it.
    corvane::test::CacheTestSettings settings;
    // This pointer and the engine's own nothing. The objects belong to the main component once the
    // parts are moved into it, so neither pointer may be used after `main` is reset.
    SampleMapView* page = nullptr;
    sample_map_preview_test::PreviewEngine* engine = nullptr;
    std::unique_ptr<MainComponent> main;
    // Built on the device manager inside the engine, which `main` owns, so the dialog has to be
    // destroyed before `main`.
    std::unique_ptr<SettingsTabsComponent> tabs;
    juce::StringArray messages;
    int menuRebuilds = 0;

    // The order matters: the recent list is stored, the parts are built, the main component takes
    // them, and only then is the dialog made from the component's state and bound to it. An empty
    // list is not saved, so the store is left as the folder provides it.
    explicit Fixture (const juce::Array<juce::File>& recent = {})
    {
        if (! recent.isEmpty())
        {
            EXPECT_TRUE (corvane::recent_projects::save (recent));
        }

        MainComponentParts parts;
        // The raw pointer is taken before the move, because afterwards `view` is null and the page
        // can be reached only through the main component.
        auto view = sample_map_page_test::makePage();
        page = view.get();
        parts.sampleMapPage = std::move (view);
        auto previewEngine = std::make_unique<sample_map_preview_test::PreviewEngine>();
        engine = previewEngine.get();
        addScriptedDevices (engine->deviceManager);
        parts.audioEngine = std::move (previewEngine);
        main = std::make_unique<MainComponent> (std::move (parts));
        // Both hooks are set after construction, so rebuilds made by the constructor are not
        // counted, and before the dialog is bound, so a message sent while binding is recorded
        // too.
        main->onMenuItemsChanged = [this]
        { ++menuRebuilds; };
        main->showSettingsMessage = [this] (const juce::String& message)
        { messages.add (message); };

        // JUCE combo boxes and toggles notify only when their value changes, so a test has to
        // choose something other than the dialog's starting value, such as c3 against the c4 given
        // here. The recent-files flag comes from the component, so it follows the list stored
        // above.
        tabs = std::make_unique<SettingsTabsComponent> (engine->deviceManager, MiddleCStandard::c4, false, false, true, 2,
                                                        ! main->getRecentProjectFiles().isEmpty(), juce::String(),
                                                        juce::String(), Tab::interface);
        // The dialog is constructed without any reference to the main component. This call joins
        // the two, so it has to come before a test operates a control.
        main->initialiseSettingsBindings (*tabs);
    }

    // The dialog goes first, while the device manager it refers to still exists, then the
    // component is told to shut down before it is destroyed. A test may already have reset `tabs`
    // itself, and resetting an empty pointer does nothing.
    ~Fixture()
    {
        tabs.reset();
        main->prepareForShutdown();
        main.reset();
    }

    InterfaceSettingsComponent& interface() { return tabs->getInterfacePage(); }
};

// No size is set before the first check, so the constructor itself has to give the dialog its 980
// by 680. The page size follows from margins of 8: 980 - 2 * 8 = 964 wide, and 680 - 48 - 8 = 624
// high.
TEST (SettingsTabs, TabsAndPagesSitWhereTheDesignPutsThem)
{
    juce::AudioDeviceManager manager;
    addScriptedDevices (manager);
    SettingsTabsComponent tabs (manager, MiddleCStandard::c4, false, false, true, 2, false, {}, {}, Tab::midiDevices);

    ASSERT_EQ (tabs.getBounds(), juce::Rectangle<int> (0, 0, 980, 680));
    // Each tab is 150 wide with a gap of 6, so the left edges advance by 156 from 8.
    const int xs[] = { 8, 164, 320, 476 };
    const char* names[] = { "Audio Devices", "Midi Devices", "Interface", "Plugins" };
    for (int i = 0; i < 4; ++i)
    {
        // The cast ties the enum's order to the two arrays: index 1 has to be the Midi Devices tab
        // that the constructor was asked to open, which is why only that page is expected to be
        // visible and only that button on.
        auto& button = tabs.getTabButton ((Tab) i);
        EXPECT_EQ (button.getButtonText(), names[i]);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (xs[i], 8, 150, 30));
        EXPECT_EQ (tabs.getPage ((Tab) i).getBounds(), juce::Rectangle<int> (8, 48, 964, 624));
        EXPECT_EQ (tabs.getPage ((Tab) i).isVisible(), i == 1) << names[i];
        EXPECT_EQ (button.getToggleState(), i == 1) << names[i];
    }

    // A narrow dialog holds the tabs at 110 wide and cuts the last one short.
    tabs.setSize (400, 680);
    // The step is now 110 + 6 = 116, giving 8, 124, 240 and 356. The right margin starts at 400 -
    // 8 = 392, which leaves the last tab 392 - 356 = 36.
    EXPECT_EQ (tabs.getTabButton (Tab::audioDevices).getBounds(), juce::Rectangle<int> (8, 8, 110, 30));
    EXPECT_EQ (tabs.getTabButton (Tab::midiDevices).getX(), 124);
    EXPECT_EQ (tabs.getTabButton (Tab::interface).getX(), 240);
    EXPECT_EQ (tabs.getTabButton (Tab::plugins).getBounds(), juce::Rectangle<int> (356, 8, 36, 30));
}

TEST (SettingsTabs, AClickShowsItsPageAndTellsTheOwnerButSettingATabDoesNot)
{
    juce::AudioDeviceManager manager;
    addScriptedDevices (manager);
    SettingsTabsComponent tabs (manager, MiddleCStandard::c4, false, false, true, 2, false, {}, {}, Tab::audioDevices);
    std::vector<Tab> told;
    tabs.onTabChanged = [&told] (Tab tab)
    { told.push_back (tab); };

    // Calling the handler directly runs the click's effect at once, with no mouse event or message
    // loop, so the checks can follow immediately.
    tabs.getTabButton (Tab::plugins).onClick();
    EXPECT_EQ (tabs.getSelectedTab(), Tab::plugins);
    EXPECT_TRUE (tabs.getPluginsPage().isVisible());
    EXPECT_FALSE (tabs.getAudioPage().isVisible());
    EXPECT_EQ (told, (std::vector<Tab> { Tab::plugins }));

    tabs.setSelectedTab (Tab::interface);
    EXPECT_TRUE (tabs.getInterfacePage().isVisible());
    // The count is still the one from the click: a tab set by code changes the page without
    // calling `onTabChanged`, so an owner can set the tab from its own state without being called
    // back.
    EXPECT_EQ (told.size(), 1u);
}

TEST (SettingsTabs, ThePluginsPageOpensOnItsPathsWithTheScanOffered)
{
    juce::AudioDeviceManager manager;
    addScriptedDevices (manager);
    SettingsTabsComponent tabs (manager, MiddleCStandard::c4, false, false, true, 2, false, {}, {}, Tab::plugins);

    auto& page = tabs.getPluginsPage();
    EXPECT_EQ (page.getShownTab(), PluginsSettingsComponent::Tab::paths);
    EXPECT_TRUE (page.getScanButton().isEnabled());
    EXPECT_TRUE (page.getClearCacheScanButton().isEnabled());
    EXPECT_FALSE (page.getProgressBar().isVisible());
}

TEST (SettingsPluginsPage, TheDialogsPageIsBoundToTheMainComponentsCatalogue)
{
    Fixture f;
    auto& page = f.tabs->getPluginsPage();
    EXPECT_EQ (f.main->getPluginCatalog().getOpenPage(), &page);
    // The search path depends on the machine, so the expected number is counted here instead of
    // being fixed. Only folders that exist are listed: a path of three folders with one on disk
    // gives 1.
    EXPECT_EQ ((int) page.getListedFolders().size(), [&]
               {
                   int existing = 0;
                   const auto& path = f.main->getPluginSearchPath();
                   for (int i = 0; i < path.getNumPaths(); ++i)
                       existing += path[i].exists() ? 1 : 0;
                   return existing; }());

    // The single-worker toggle reaches the catalogue and the settings file.
    page.getSingleWorkerToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (f.main->usesSingleScanWorker());
    EXPECT_EQ (storedAttribute ("PluginScanSettings", "useSingleWorker"), "1");
    EXPECT_TRUE (f.messages.isEmpty()) << f.messages.joinIntoString ("\n");

    // Once the dialog has gone, the catalogue no longer writes into its page.
    f.tabs.reset();
    EXPECT_EQ (f.main->getPluginCatalog().getOpenPage(), nullptr);
    // No expectation follows because the call is itself the check: a page pointer kept by the
    // catalogue would be used here after the page was destroyed.
    f.main->getPluginCatalog().refreshUi();
}

TEST (SettingsTabs, TheDialogScalesWithTheMainComponent)
{
    // The expected scales fit the smaller of width / 1500 and height / 1006, held between 0.25 and
    // 8. A main component of 1500 by 2000 stays at 1 because its width limits it; 100000 by 100000
    // would give about 66 and stops at 8; 10 by 10 and 0 by 0 both rise to 0.25, a dialog of 245
    // by 170.
    const struct
    {
        int width, height;
        float scale;
        juce::Point<int> size;
    } cases[] = {
        { 750, 503, 0.5f, { 490, 340 } },
        { 1500, 1006, 1.0f, { 980, 680 } },
        { 1500, 2000, 1.0f, { 980, 680 } },
        { 100000, 100000, 8.0f, { 7840, 5440 } },
        { 10, 10, 0.25f, { 245, 170 } },
        { 0, 0, 0.25f, { 245, 170 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const float scale = SettingsTabsComponent::scaleForMainComponent (c.width, c.height);
        EXPECT_FLOAT_EQ (scale, c.scale);
        EXPECT_EQ (SettingsTabsComponent::scaledSize (scale), c.size);
    }
}

TEST (SettingsInterfacePage, DisplayOptionsTakeEffectOnThePageAndAreStored)
{
    Fixture f;
    auto& ui = f.interface();

    // Each choice is checked in two places, the running page or component and the stored settings,
    // since either could be updated without the other. The stored word for c3 is "yamaha", not the
    // note's name.
    ui.getMiddleCCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (f.page->getUiSettings().middleCStandard, MiddleCStandard::c3);
    EXPECT_EQ (storedAttribute ("CorvaneUi", "middleC"), "yamaha");

    EXPECT_EQ (ui.getShowRegionNamesToggle().getButtonText(), "Show region names");
    EXPECT_EQ (ui.getSelectRegionsWithMidiToggle().getButtonText(), "Select regions with MIDI");
    ui.getShowRegionNamesToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (f.page->isShowRegionNamesEnabled());
    ui.getSelectRegionsWithMidiToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (f.page->isSelectRegionWithMidiEnabled());
    // Loaded afresh from storage, so these two checks don't depend on the page's own copy of the
    // options.
    const auto stored = sample_map_ui_settings::load (sample_map_page_test::appStorage());
    EXPECT_TRUE (stored.showRegionNames);
    EXPECT_TRUE (stored.selectRegionWithMidi);

    ui.getAlwaysStartWithDefaultWindowSizeToggle().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (corvane::window_settings::load().alwaysStartWithDefaultWindowSize);

    ui.getCacheSizeCombo().setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (storedAttribute ("CacheSettings", "maxCacheSizeGb"), "8");

    // The text is set silently and committed by hand, which makes the commit the only step that
    // can change it. It trims the outer spaces and turns backslashes into slashes but leaves the
    // tilde unexpanded, and the editor, the component and the store all end up with the same text.
    ui.getPathEditor().setText ("  ~\\Samples\\Maps  ", juce::dontSendNotification);
    ui.commitPerrowNativePath();
    EXPECT_EQ (ui.getPathEditor().getText(), "~/Samples/Maps");
    EXPECT_EQ (f.main->getPerrowNativeSampleMapsPath(), "~/Samples/Maps");
    EXPECT_EQ (storedAttribute ("PerrowNativeSettings", "sampleMapsPath"), "~/Samples/Maps");

    ui.getResetButton().onClick();
    EXPECT_EQ (f.main->getPerrowNativeSampleMapsPath(), "~/Library/Application Support/Brannoch/Sulvo/SampleMaps");

    EXPECT_TRUE (f.messages.isEmpty()) << f.messages.joinIntoString ("\n");
}

// The brightest text the toggle draws: the greatest alpha among its text's pixels,
// painted alone onto a clear image.
int brightestTextAlpha (juce::ToggleButton& toggle)
{
    // The last argument clears the image to transparent, so any alpha found later comes from the
    // toggle's own painting.
    juce::Image image (juce::Image::ARGB, toggle.getWidth(), toggle.getHeight(), true);
    {
        juce::Graphics g (image);
        // Passing true ignores the component's overall alpha, so what is measured is the strength
        // of the colours the toggle draws with.
        toggle.paintEntireComponent (g, true);
    }
    // The text starts right of the tick box (about 1.1 font heights plus 14).
    int brightest = 0;
    // Starting at column 40 leaves out the tick box, whose own pixels could otherwise be the
    // brightest. A toggle no wider than that yields 0, so the caller has to give the page its size
    // first.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 40; x < image.getWidth(); ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getAlpha());
    return brightest;
}

// The page's three options read as controls that work, on or off: their text is drawn
// in the normal colour, brighter than the halved colour of a disabled control.
TEST (SettingsInterfacePage, OptionTogglesReadAsEnabledOnAndOff)
{
    Fixture f;
    auto& ui = f.interface();
    ui.setBounds (0, 0, 964, 624);

    for (auto* toggle : { &ui.getShowRegionNamesToggle(), &ui.getSelectRegionsWithMidiToggle(),
                          &ui.getAlwaysStartWithDefaultWindowSizeToggle() })
    {
        for (const bool on : { false, true })
        {
            // Set without a notification, so the bindings don't run and nothing is stored: only
            // the drawing is under test.
            toggle->setToggleState (on, juce::dontSendNotification);
            // The two limits leave a gap between the states. Full alpha is 255 and half of it
            // about 127, just under 0x80 (128), while enabled text has to reach 0xc0 (192).
            EXPECT_GE (brightestTextAlpha (*toggle), 0xc0) << toggle->getButtonText() << (on ? " on" : " off");
        }

        toggle->setEnabled (false);
        EXPECT_LT (brightestTextAlpha (*toggle), 0x80) << toggle->getButtonText() << " disabled draws dimmed";
        toggle->setEnabled (true);
    }
}

TEST (SettingsInterfacePage, ASettingThatCannotBeSavedIsReported)
{
    Fixture f;
    // A full disk fails every save.
    const test_support::ScopedFileSizeLimit full (0);

    f.interface().getMiddleCCombo().setSelectedId (2, juce::sendNotificationSync);
    f.interface().getCacheSizeCombo().setSelectedId (4, juce::sendNotificationSync);

    ASSERT_EQ (f.messages.size(), 2);
    EXPECT_TRUE (f.messages[0].startsWith ("Couldn't save the display option")) << f.messages[0];
    EXPECT_TRUE (f.messages[1].startsWith ("Couldn't save the cache size")) << f.messages[1];
    // A failed save does not undo the choice: the page has already taken c3, and the message only
    // reports that it was not stored.
    EXPECT_EQ (f.page->getUiSettings().middleCStandard, MiddleCStandard::c3) << "the page still shows the choice";
}

TEST (SettingsInterfacePage, ClearRecentEmptiesTheOpenRecentMenu)
{
    corvane::test::SettingsTestFolder scratch;
    const auto project = scratch.getBase().getChildFile ("Song.smp");
    ASSERT_TRUE (project.replaceWithText ("<project/>"));

    Fixture f (juce::Array<juce::File> { project });
    ASSERT_EQ (f.main->getRecentProjectFiles(), juce::Array<juce::File> { project });
    ASSERT_TRUE (f.interface().getClearRecentButton().isEnabled());

    juce::ApplicationCommandManager commands;
    // Builds the File menu anew on each call, so the result shows the component's current list.
    // The iterator is told to enter submenus, and the range of item ids picks the recent entries
    // out of the other commands.
    const auto recentItems = [&]
    {
        const auto file = corvane::menu_bar::getMenuForIndex (corvane::menu_bar::fileMenu, f.main.get(), commands);
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator items (file, true); items.next();)
            if (items.getItem().itemID >= corvane::recent_projects::firstMenuItemId
                && items.getItem().itemID <= corvane::recent_projects::lastMenuItemId)
                texts.add (items.getItem().text);
        return texts;
    };
    ASSERT_EQ (recentItems().size(), 1) << recentItems().joinIntoString ("|");
    EXPECT_TRUE (recentItems()[0].contains ("Song")) << recentItems()[0];
    // Taken just before the click, since rebuilds may already have been counted while the fixture
    // was set up.
    const int rebuildsBefore = f.menuRebuilds;

    f.interface().getClearRecentButton().onClick();

    EXPECT_TRUE (f.main->getRecentProjects().isEmpty());
    EXPECT_TRUE (corvane::recent_projects::load().isEmpty()) << "the emptied list is stored";
    // The placeholder passes the same id filter, so its id lies within the recent range: an empty
    // list still yields one item, not none.
    EXPECT_EQ (recentItems(), juce::StringArray { "No Recent" });
    EXPECT_GT (f.menuRebuilds, rebuildsBefore);

    // Pressed again with nothing left, it still rebuilds the menus.
    f.interface().getClearRecentButton().onClick();
    EXPECT_GT (f.menuRebuilds, rebuildsBefore + 1);
    EXPECT_TRUE (f.messages.isEmpty()) << f.messages.joinIntoString ("\n");
}

TEST (SettingsInterfacePage, ClearCacheAsksFirstWhenTheOpenMapPlaysFromIt)
{
    Fixture f;
    const auto cached = f.settings.cacheRoot().getChildFile ("abc").getChildFile ("piano_60.wav");
    cached.getParentDirectory().createDirectory();
    ASSERT_TRUE (cached.replaceWithText ("audio"));

    SampleMapRegion region;
    region.name = "piano";
    region.layerId = 1;
    // The cache path is what makes the region count as playing from the cache. Its source file
    // lies elsewhere, so the question has to come from this field and not from `filePath`.
    region.source.cacheFilePath = cached.getFullPathName();
    region.filePath = "/elsewhere/piano.sf2";
    sample_map_test::mutableRegions (*f.page).add (region);

    juce::StringArray questions;
    bool answer = false;
    // Replaces the real prompt and answers at once. `answer` is captured by reference, so changing
    // it between clicks changes the reply to the next question.
    f.main->askToClearCacheInUse = [&] (const juce::String& question, std::function<void (bool)> onAnswer)
    {
        questions.add (question);
        onAnswer (answer);
    };

    // The recent projects are read on a worker first; the question comes after.
    const auto clickAndWait = [&]
    {
        // Questions and messages are counted together because a click may end in either. The wait
        // finishes at the first one: a refusal brings only a question, and a clear without a
        // question only a message.
        const int before = questions.size() + f.messages.size();
        f.interface().getClearCacheButton().onClick();
        return message_loop_test::pumpUntil ([&]
                                             { return questions.size() + f.messages.size() > before; });
    };

    ASSERT_TRUE (clickAndWait());
    ASSERT_EQ (questions.size(), 1);
    EXPECT_TRUE (questions[0].startsWith ("The open sample map plays 1 sample from the imported audio cache."));
    EXPECT_TRUE (cached.existsAsFile()) << "Cancel keeps the cache";
    EXPECT_TRUE (f.messages.isEmpty());

    answer = true;
    ASSERT_TRUE (clickAndWait());
    EXPECT_FALSE (cached.exists());
    // Both caches were emptied, and the message says so.
    EXPECT_EQ (f.messages, juce::StringArray { "Imported audio cache and sampled audio cache cleared." });

    // With nothing of the map in it, the cache is cleared without a question.
    sample_map_test::mutableRegions (*f.page).clear();
    ASSERT_TRUE (clickAndWait());
    // Over the three clicks the questions go 1, 2, 2 and the messages 0, 1, 2, so the last click
    // added a message but no question.
    EXPECT_EQ (questions.size(), 2);
    EXPECT_EQ (f.messages.size(), 2);
}

TEST (SettingsMidiPage, OutputTogglesKeepTheSelectionAndItsFirstEntryIsTheDefault)
{
    corvane::test::SettingsTestFolder settings;
    const auto device = [] (const char* name, const char* id)
    { return juce::MidiDeviceInfo (name, id); };
    // The listers are set for the class, not for one page, so they have to be in place before the
    // page is built and outlive it. They capture the local `device` by reference and must be
    // cleared before this test returns.
    MidiSettingsComponent::setDeviceListers ([&]
                                             { return juce::Array<juce::MidiDeviceInfo> { device ("Keys", "in-1") }; },
                                             [&]
                                             {
                                                 return juce::Array<juce::MidiDeviceInfo> { device ("Synth A", "out-a"),
                                                                                            device ("Synth B", "out-b") };
                                             });
    // The lookup names the same two identifiers as the output lister, so the saved selection and
    // the page's list agree on which devices are present.
    corvane::midi_device_settings::setAvailableOutputsLookup ([]
                                                              { return juce::StringArray { "out-a", "out-b" }; });
    corvane::midi_device_settings::saveSelectedMidiOutputIdentifiers ({ "out-a", "out-b" });

    {
        // The inner scope destroys the page before the listers are cleared below.
        juce::AudioDeviceManager manager;
        MidiSettingsComponent page (manager);
        page.setBounds (0, 0, 964, 624);
        int changes = 0;
        page.onMidiOutputsChanged = [&changes]
        { ++changes; };

        ASSERT_EQ (page.getOutputToggles().size(), 2u);
        EXPECT_EQ (page.getInputToggles().size(), 1u);
        EXPECT_TRUE (page.getOutputToggles()[0]->getToggleState());
        EXPECT_TRUE (page.getOutputToggles()[1]->getToggleState());
        // The default follows the first entry of the selection. With both outputs on it is out-a;
        // switching out-a off leaves only out-b, which becomes the default in turn.
        EXPECT_EQ (page.getRequestedDefaultOutput(), "out-a");
        EXPECT_EQ (page.getOutputToggles()[0]->getBounds(), juce::Rectangle<int> (501, 54, 437, 24));

        page.getOutputToggles()[0]->setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (corvane::midi_device_settings::loadSelectedMidiOutputIdentifiers(), juce::StringArray { "out-b" });
        EXPECT_EQ (page.getRequestedDefaultOutput(), "out-b");

        page.getOutputToggles()[1]->setToggleState (false, juce::sendNotificationSync);
        EXPECT_TRUE (corvane::midi_device_settings::loadSelectedMidiOutputIdentifiers().isEmpty());
        EXPECT_EQ (page.getRequestedDefaultOutput(), "");
        // One notification for each toggle switched off, and none for building the page with both
        // already on, as the callback was attached after that.
        EXPECT_EQ (changes, 2);
    }

    // Empty functions take the scripted lists out again, so later tests in the same process don't
    // call lambdas whose captures have gone.
    MidiSettingsComponent::setDeviceListers ({}, {});
    corvane::midi_device_settings::setAvailableOutputsLookup ({});
}
} // namespace
