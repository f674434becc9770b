/*
 * Runs MainComponent on fakes of the engine, the pages and the file handlers, with one last test
 * that shows the real parts in a window. FakeParts::make() creates the fakes that the component
 * takes over, and its pointers to them let a test set inputs and read results. The fakes write to
 * one shared CallLog, so order can be checked across objects: a test notes the log's size, acts,
 * and reads the lines added since. Stored settings and fake values that the constructor reads have
 * to be in place before the component is built. Work that the component posts waits until a test
 * pumps or drains the message loop.
 */
#include "app/CorvaneAppSettingsStore.h"
#include "app/MainComponent.h"
#include "app/MainComponentFakes.h"
#include "app/SettingsTestFolder.h"
#include "plugins/VostrelPluginSearchPaths.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

using namespace main_component_test;
using corvane::test::SettingsTestFolder;
using corvane::test::writeText;
using Tab = SampleEditorTabBar::Tab;

namespace
{
// A main component on fakes, in a settings folder of its own.
class MainComponentTest : public testing::Test
{
protected:
    // Destroys the component first and then lets what it had posted run, so that a message left
    // over from one test cannot run in the middle of the next. Such late messages have to cope
    // with the component being gone.
    void TearDown() override
    {
        // Does nothing when the test body has already reset the component, as the shutdown and
        // destructor tests do.
        main.reset();
        EXPECT_TRUE (dialog_test::drainPostedMessages());
    }

    // Makes the fakes and constructs the component in one step, which leaves no moment to change a
    // fake before the constructor reads it. Tests that need that moment call parts.make()
    // themselves and hand the result to MainComponent.
    void build()
    {
        main = std::make_unique<MainComponent> (parts.make());
    }

    // Builds and lets the posted audio start-up run, so that later calls are the
    // test's own.
    void buildAndStart()
    {
        build();
        // The ASSERT macros return from the enclosing function without a value, which is why this
        // helper returns void.
        ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                             { return parts.engine->startCount > 0; }));
    }

    CallLog& log() { return *parts.log; }

    // Copies the lines added since a mark, so the result does not change when the log grows. The
    // mark must be an earlier size of the same log: with 5 lines logged before and 2 by the
    // action, a start of 5 gives those 2.
    std::vector<std::string> logSince (size_t start) const
    {
        return { parts.log->begin() + (std::ptrdiff_t) start, parts.log->end() };
    }

    // Members are made in this order and destroyed in reverse, so the settings folder is there
    // before the component reads it and stays until the component has gone.
    SettingsTestFolder settings;
    // The pointers to the fakes are good only while the component that took them lives. The log is
    // shared and can still be read afterwards.
    FakeParts parts;
    std::unique_ptr<MainComponent> main;
};

//==============================================================================
TEST_F (MainComponentTest, ConstructionWiresEverythingAndPostsTheAudioStartUp)
{
    build();

    // Page 0 is shown, the timer runs, the device is not started yet.
    EXPECT_EQ (main->getSelectedTab(), SampleEditorTabBar::sampleMap);
    EXPECT_EQ (main->getTabBar().getSelectedTab(), SampleEditorTabBar::sampleMap);
    EXPECT_TRUE (parts.sampleMap->isVisible());
    EXPECT_FALSE (parts.creator->isVisible());
    EXPECT_EQ (main->getWidth(), 1500);
    EXPECT_EQ (main->getHeight(), 1006);
    EXPECT_TRUE (main->getWantsKeyboardFocus());
    // Holds because nothing has turned the message loop since build(); a drain placed above this
    // line would let the posted start-up run.
    EXPECT_EQ (parts.engine->startCount, 0);
    EXPECT_NE (parts.engine->callbacks.noteOn, nullptr);
    EXPECT_NE (parts.engine->callbacks.rawMidiMessage, nullptr);

    // The header's parts are shown; the short notice lies over the pages, hidden until
    // there is something to say.
    for (auto* part : std::initializer_list<juce::Component*> { &main->getTabBar(), &main->getProjectCaption(),
                                                                &main->getFileInfoCaption(), &main->getProjectNameHeader(),
                                                                &main->getProjectInfoDisplay(), &main->getLogo() })
    {
        EXPECT_EQ (part->getParentComponent(), main.get()) << part->getName();
        EXPECT_TRUE (part->isVisible()) << part->getName();
    }
    EXPECT_EQ (main->getStatusNotice().getParentComponent(), main.get());
    // JUCE paints children in index order, so a higher index lies nearer the front. The notice has
    // to beat both pages, as either can be the visible one.
    EXPECT_GT (main->getIndexOfChildComponent (&main->getStatusNotice()), main->getIndexOfChildComponent (parts.sampleMap));
    EXPECT_GT (main->getIndexOfChildComponent (&main->getStatusNotice()), main->getIndexOfChildComponent (parts.creator));
    EXPECT_FALSE (main->getStatusNotice().isVisible());
    EXPECT_EQ (main->getProjectCaption().getText(), "Project");
    EXPECT_EQ (main->getFileInfoCaption().getText(), "File Info");
    // The cast picks the overload that takes alpha as a byte from 0 to 255 and not as a float from
    // 0 to 1. 0xb2 is 178, and 178 / 255 is about 0.7.
    EXPECT_EQ (main->getProjectCaption().findColour (juce::Label::textColourId),
               juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    // Both start as true, so finding them false proves that the call below wrote them.
    bool clicksOnCaption = true, clicksOnItsChildren = true;
    main->getProjectCaption().getInterceptsMouseClicks (clicksOnCaption, clicksOnItsChildren);
    EXPECT_FALSE (clicksOnCaption);
    EXPECT_FALSE (clicksOnItsChildren);
    EXPECT_TRUE (main->getLogo().getImage().isValid());
    // JUCE keeps a component's alpha in 8 bits, so 0.7 comes back as the nearest step of 1/255,
    // which is about 0.004. The tolerance is just wider than one step.
    EXPECT_NEAR (main->getLogo().getAlpha(), 0.7f, 0.005f);
    EXPECT_EQ (main->getProjectNameHeader().nameEditor.getText(), "New Project");

    // What the wiring left: the engine reports to the component, the Sample Map page
    // plays through the engine's device at the instrument's volume with its display
    // options (none stored), the Creator shows the stored source and the plug-in
    // choices, the hosted instrument is quiet, and the new project counts as saved.
    EXPECT_EQ (parts.sampleMap->samplerDeviceManager, &parts.engine->deviceManager);
    EXPECT_EQ (parts.sampleMap->engine, parts.engine);
    EXPECT_FLOAT_EQ (parts.engine->previewGain, 1.0f);
    EXPECT_EQ (parts.sampleMap->uiSettingsApplied, 1);
    EXPECT_FALSE (parts.sampleMap->uiSettingsHadSection);
    EXPECT_EQ (parts.creator->sourceMode, 0);
    EXPECT_EQ (parts.creator->renderChannelChoice, 2);
    EXPECT_DOUBLE_EQ (parts.creator->deviceSampleRate, 48000.0);
    EXPECT_DOUBLE_EQ (parts.creator->recordingLevelDb, 0.0);
    EXPECT_GT (parts.creator->volumeLabelUpdates, 0);
    EXPECT_GT (parts.creator->instrumentChoiceUpdates, 0);
    EXPECT_GT (parts.creator->effectChoiceUpdates, 0);
    EXPECT_GT (parts.creator->sourceOptionRefreshes, 0);
    EXPECT_FALSE (parts.engine->hostedInstrumentLive);
    EXPECT_FALSE (parts.engine->creatorInput.active);
    EXPECT_EQ (parts.engine->inputReleases, 0);
    EXPECT_EQ (parts.snapshots, 1);
    EXPECT_FALSE (main->hasUnsavedMark());

    // The posted start-up starts the device once the message loop turns; the Creator
    // then plans at the device's own rate and lists its inputs again.
    parts.engine->rateOnceStarted = 96000.0;
    // Construction has already refreshed the options at least once, as checked above, so only
    // growth from this count shows a refresh made by the start-up.
    const int refreshesBefore = parts.creator->sourceOptionRefreshes;
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return parts.engine->startCount > 0; }));
    // pumpUntil stops as soon as the start count changes. Draining lets the rest of the posted
    // work finish, so that a second start would show in the count below.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (parts.engine->startCount, 1);
    // The rate was 48000 after construction and the fake was told to report 96000 once started, so
    // this value can only have been read after the start.
    EXPECT_DOUBLE_EQ (parts.creator->deviceSampleRate, 96000.0);
    EXPECT_GT (parts.creator->sourceOptionRefreshes, refreshesBefore);

    // The timer feeds the Creator's meter every 33 ms.
    EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                         { return parts.creator->meterUpdates >= 2; },
                                         2000));
}

// Nothing is written to the settings folder before building, so each value below is what the
// component falls back on when a section is missing.
TEST_F (MainComponentTest, FreshInstallationGivesTheDefaults)
{
    build();

    EXPECT_EQ (main->getExportSettings(), corvane::export_settings::Settings {});
    // The expected number is asked of the function itself, because the system's plug-in folders
    // differ between platforms.
    EXPECT_EQ (main->getPluginSearchPath().getNumPaths(), vostrel::mixer::plugins::getSystemPluginSearchPaths().size());
    // The stored list is loaded on a thread of its own, but no wait is needed here: with nothing
    // stored the count is 0 both before and after the load.
    EXPECT_EQ (main->getKnownPluginList().getNumTypes(), 0);
    EXPECT_TRUE (main->getRecentProjects().isEmpty());
    EXPECT_EQ (main->getCreatorSource().sourceMode, CorvaneCreatorOnlineSourceController::offline);
    EXPECT_EQ (main->getCreatorSource().onlineMidiChannel, 1);
    EXPECT_EQ (parts.creator->renderChannelChoice, 2);
    EXPECT_DOUBLE_EQ (parts.creator->recordingLevelDb, 0.0);
    EXPECT_FALSE (main->usesSingleScanWorker());
    EXPECT_EQ (main->getProjectName(), "New Project");

    // Stops the test when there is no format, because the next line uses the result of getFormat
    // (0) without checking it for null.
    ASSERT_EQ (main->getPluginFormatManager().getNumFormats(), 1);
    EXPECT_EQ (main->getPluginFormatManager().getFormat (0)->getName(), "VST3");
}

// Writes three kinds of stored settings and then builds. The order matters, since the source and
// the search path are checked right after construction with no message loop in between.
TEST_F (MainComponentTest, StoredSettingsReachTheCatalogueAndTheCreator)
{
    juce::XmlElement source ("CREATOR_SOURCE_STATE");
    source.setAttribute ("online", 1);
    source.setAttribute ("onlineAudioInputId", "mono:0");
    source.setAttribute ("offlineRenderChannelCount", 1);
    ASSERT_TRUE (corvane::app_settings_store::saveSection (source));

    // Two instruments and one effect, so each picker can be seen to leave out the other kind. They
    // are added as Tone, Gain, Crash, which is not alphabetical, so that sorting shows in the
    // result.
    juce::KnownPluginList known;
    for (auto [name, instrument] : { std::pair { "Tone", true }, std::pair { "Gain", false }, std::pair { "Crash", true } })
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = juce::String ("/plugins/") + name + ".vst3";
        // KnownPluginList takes two descriptions with the same file and id for one plug-in and
        // replaces the first. Both differ here, which keeps the count at 3.
        d.uniqueId = juce::String (name).hashCode();
        d.isInstrument = instrument;
        known.addType (d);
    }
    ASSERT_TRUE (corvane::app_settings_store::saveSection (*known.createXml()));
    ASSERT_TRUE (writeText (settings.settingsFolder().getChildFile ("plugin-search-paths.txt"), "/opt/vst3"));

    build();

    EXPECT_EQ (main->getCreatorSource().sourceMode, CorvaneCreatorOnlineSourceController::online);
    EXPECT_EQ (parts.creator->sourceMode, 1);
    EXPECT_EQ (parts.creator->renderChannelChoice, 1);
    // A single path, the stored one, in place of the system folders that a fresh installation
    // gets.
    EXPECT_EQ (main->getPluginSearchPath().getNumPaths(), 1);

    // The known list is read on its own thread; the Creator's pickers get it when it arrives.
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return main->getPluginCatalog().isKnownListLoaded(); }));
    EXPECT_EQ (main->getKnownPluginList().getNumTypes(), 3);
    // The choices are read through these pointers below, so a picker that never got its list has
    // to end the test here.
    ASSERT_NE (parts.creator->instrumentChoices, nullptr);
    ASSERT_NE (parts.creator->effectChoices, nullptr);
    // "None" comes first and the names follow in alphabetical order, so Crash stands before Tone
    // although Tone was stored first. Gain is missing because it is not an instrument.
    EXPECT_EQ (parts.creator->instrumentChoices->getNames(), juce::StringArray ({ "None", "Crash (VST)", "Tone (VST)" }));
    EXPECT_EQ (parts.creator->effectChoices->getNames(), juce::StringArray ({ "None", "Gain (VST)" }));
}

// The gain is worked out during construction, so each volume needs a component and a set of fakes
// of its own.
TEST_F (MainComponentTest, PreviewGainFollowsTheInstrumentVolume)
{
    struct Case
    {
        int volumeDb;
        float gain;
    };
    // The gain is 10 to the power of dB / 20: -6 dB gives 0.501187 and -60 dB gives 0.001. At -100
    // dB the expected gain is 0, which is silence.
    for (const auto c : { Case { 0, 1.0f }, Case { -6, 0.501187f }, Case { -60, 0.001f }, Case { -100, 0.0f } })
    {
        FakeParts local;
        auto builtParts = local.make();
        // Has to come after make(), which creates the fake page, and before the constructor, which
        // reads the volume from it.
        local.sampleMap->instrumentVolumeDb = c.volumeDb;
        // The component goes at the end of each pass, before the start-up it posted has run. Those
        // messages run when TearDown drains the loop and find no component.
        MainComponent component (std::move (builtParts));
        EXPECT_NEAR (local.engine->previewGain, c.gain, 1.0e-5f) << c.volumeDb;
    }
}

//==============================================================================
TEST_F (MainComponentTest, PageSwitchRoutesMidiPreviewAndInputAsDescribed)
{
    build();
    // The callback is set after build(), so it counts the page switches below and nothing from
    // construction.
    int menuRebuilds = 0;
    main->onMenuItemsChanged = [&menuRebuilds]
    { ++menuRebuilds; };

    // The Creator page (offline source): the hosted instrument sounds, the preview
    // sampler lets go of the device, the recording controls work, no input is monitored.
    const int layoutsBefore = parts.creator->layoutCount;
    const int refreshesBefore = parts.creator->sourceOptionRefreshes;
    main->setSelectedTab (SampleEditorTabBar::creator);
    EXPECT_TRUE (parts.creator->isVisible());
    EXPECT_FALSE (parts.sampleMap->isVisible());
    EXPECT_GT (parts.creator->layoutCount, layoutsBefore);
    EXPECT_GT (parts.creator->sourceOptionRefreshes, refreshesBefore);
    EXPECT_TRUE (main->getTabBar().getCreatorButton().getToggleState());
    // With the offline source the page decides which of two sound sources is connected: the hosted
    // instrument here, the preview sampler on the Sample Map page. The lambda below checks the
    // opposite of these two lines.
    EXPECT_TRUE (parts.engine->hostedInstrumentLive);
    EXPECT_EQ (parts.sampleMap->samplerDeviceManager, nullptr);
    EXPECT_TRUE (parts.creator->recordingControlsEnabled);
    EXPECT_FALSE (parts.engine->creatorInput.active);
    EXPECT_EQ (parts.engine->inputOpens, 0);
    EXPECT_EQ (menuRebuilds, 1);

    // Back on the Sample Map page: the input stays open (a page switch never reopens
    // the device), the hosted instrument is quiet, the preview sampler plays through
    // the engine's device again.
    const auto expectSampleMapState = [this] (int releasesBefore)
    {
        EXPECT_TRUE (parts.sampleMap->isVisible());
        EXPECT_FALSE (parts.creator->isVisible());
        // The caller takes the count just before its switch, so equality means that this one
        // switch released nothing, whatever happened earlier.
        EXPECT_EQ (parts.engine->inputReleases, releasesBefore);
        EXPECT_FALSE (parts.engine->hostedInstrumentLive);
        EXPECT_EQ (parts.sampleMap->samplerDeviceManager, &parts.engine->deviceManager);
        EXPECT_FALSE (parts.creator->recordingControlsEnabled);
        EXPECT_FALSE (parts.engine->creatorInput.active);
    };
    int releasesBefore = parts.engine->inputReleases;
    main->setSelectedTab (SampleEditorTabBar::sampleMap);
    expectSampleMapState (releasesBefore);

    // Selecting the page already shown does it all again.
    releasesBefore = parts.engine->inputReleases;
    main->setSelectedTab (SampleEditorTabBar::sampleMap);
    expectSampleMapState (releasesBefore);
    // One rebuild for each call, including the one that selected the page already shown: Creator,
    // Sample Map and Sample Map again make 3.
    EXPECT_EQ (menuRebuilds, 3);

    // And again after a visit to the Creator page.
    main->setSelectedTab (SampleEditorTabBar::creator);
    releasesBefore = parts.engine->inputReleases;
    main->setSelectedTab (SampleEditorTabBar::sampleMap);
    expectSampleMapState (releasesBefore);
}

// With the online source the sound comes from outside, so on the Creator page neither the hosted
// instrument nor the preview sampler may be connected. In the offline case above the hosted
// instrument is live.
TEST_F (MainComponentTest, OnlineSourceReopensTheInputAndKeepsTheHostedInstrumentQuiet)
{
    juce::XmlElement source ("CREATOR_SOURCE_STATE");
    source.setAttribute ("online", 1);
    source.setAttribute ("onlineAudioInputId", "stereo:0,1");
    ASSERT_TRUE (corvane::app_settings_store::saveSection (source));
    auto made = parts.make();
    // The fake device must already be open with two inputs when the component is built, so make()
    // is called apart from the constructor. The stored id asks for the pair 0 and 1, which these
    // two inputs provide.
    parts.engine->openScriptedDevice ({ "In 1", "In 2" });
    main = std::make_unique<MainComponent> (std::move (made));

    // The outside instrument is heard through the input, monitored at unity gain; the
    // hosted instrument stays quiet and the preview sampler lets go of the device.
    main->setSelectedTab (SampleEditorTabBar::creator);
    // The count covers construction and the page switch together, so the input was opened once in
    // all.
    EXPECT_EQ (parts.engine->inputOpens, 1);
    EXPECT_FALSE (parts.engine->hostedInstrumentLive);
    EXPECT_EQ (parts.sampleMap->samplerDeviceManager, nullptr);
    EXPECT_TRUE (parts.creator->recordingControlsEnabled);
    EXPECT_TRUE (parts.engine->creatorInput.active);
    EXPECT_EQ (parts.engine->creatorInput.audioInputId, "stereo:0,1");
    EXPECT_FLOAT_EQ (parts.engine->creatorInput.recordingGainLinear, 1.0f);
}

// Goes through the real button instead of setSelectedTab(), because a click also changes the
// toggle state of the other button, and that change must not cause a second switch.
TEST_F (MainComponentTest, ATabClickSwitchesThePageOnce)
{
    build();
    const auto start = log().size();
    // triggerClick() posts the click as a message, so nothing has changed yet when it returns and
    // the test has to pump.
    main->getTabBar().getCreatorButton().triggerClick();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return main->getSelectedTab() == SampleEditorTabBar::creator; }));
    // What else the click posted (the other button's switching off) has run.
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    const auto lines = logSince (start);
    // Each switch to the Creator page with the offline source logs this line, so a count of 1
    // means that the page was switched once.
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "engine.hostedInstrumentLive on"), 1);
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "engine.releaseAudioInput"), 0);
}

TEST_F (MainComponentTest, LayoutAndFileInformationNeverChangeThePage)
{
    build();
    main->setSelectedTab (SampleEditorTabBar::creator);

    // The first size is close to the design ratio of 1500 to 1006, the second is much wider and
    // the third much taller, so the scale is limited by the height in one case and by the width in
    // another.
    for (auto [w, h] : { std::pair { 1200, 805 }, std::pair { 2400, 900 }, std::pair { 300, 2000 } })
    {
        main->setSize (w, h);
        main->refreshLoadedFileInfo();
        EXPECT_EQ (main->getSelectedTab(), SampleEditorTabBar::creator);
        EXPECT_TRUE (parts.creator->isVisible());
        EXPECT_FALSE (parts.sampleMap->isVisible());
    }
}

// The design space is 1500 by 1006, and the smaller of the two ratios sets the scale. At 2000 by
// 1006 that is min (1.33, 1) = 1, and the 500 spare pixels leave 250 on each side.
TEST_F (MainComponentTest, ChildrenAreScaledAndCentredInTheDesignSpace)
{
    build();

    main->setSize (2000, 1006); // wider than the design ratio
    // The child's own bounds stay in design units because the scaling is done by a transform.
    // getBoundsInParent() includes that transform, hence x = 250 + 8 = 258 on the next line.
    EXPECT_EQ (main->getTabBar().getBounds(), juce::Rectangle<int> (8, 8, 306, 34));
    EXPECT_EQ (main->getTabBar().getBoundsInParent(), juce::Rectangle<int> (258, 8, 306, 34));
    EXPECT_EQ (parts.sampleMap->getBoundsInParent(), juce::Rectangle<int> (250, 42, 1500, 964));

    main->setSize (750, 2000); // taller: scale 0.5, top-aligned
    // The page lies at y = 42 in the design, just under the tab bar (8 + 34), and is 964 high. At
    // half scale that gives 21 and 482, with no offset since the width fills exactly.
    EXPECT_EQ (parts.creator->getBoundsInParent(), juce::Rectangle<int> (0, 21, 750, 482));
    EXPECT_EQ (main->getLogo().getBoundsInParent(), juce::Rectangle<int> (599, 4, 147, 15));
}

//==============================================================================
TEST_F (MainComponentTest, FileInformationFollowsThePage)
{
    // A cell left at its defaults has root 60, a note range of just that key and the full velocity
    // range, as the texts checked below show.
    CreatorPlanCellInfo cell;
    auto built = parts.make();
    // The Creator has a selected cell from the start, so the display must ignore it while the
    // Sample Map page is shown.
    parts.creator->cells.add (cell);
    parts.creator->primaryCell = 0;
    parts.creator->selectedCells = { 0 };
    main = std::make_unique<MainComponent> (std::move (built));

    auto& display = main->getProjectInfoDisplay();
    EXPECT_FALSE (display.showsRegionInfo);
    EXPECT_EQ (display.fileText, "NO FILE");

    main->setSelectedTab (SampleEditorTabBar::creator);
    EXPECT_TRUE (display.showsRegionInfo);
    EXPECT_EQ (display.rootText, "Root 60");
    EXPECT_EQ (display.noteRangeText, "Note C4 to C4"); // middle C as the default setting names it
    EXPECT_EQ (display.velocityRangeText, "Vel 1 to 127");

    // Changing the fake's fields tells the component nothing. The display reads them at the page
    // switch below, so the region has to be complete by then.
    parts.sampleMap->regions.add ({});
    parts.sampleMap->regions.getReference (0).filePath = "/s/Violin G3.wav";
    parts.sampleMap->regions.getReference (0).sampleRate = 48000;
    parts.sampleMap->selected = { 0 };
    main->setSelectedTab (SampleEditorTabBar::sampleMap);
    EXPECT_FALSE (display.showsRegionInfo);
    EXPECT_EQ (display.fileText, "Violin G3.wav");
    EXPECT_EQ (display.sampleRateText, "48 kHz");
    // The region's bit depth was left unset, and the display shows dashes for it instead of a
    // number.
    EXPECT_EQ (display.bitDepthText, "-- bit");
    // The other mode's texts stay as they were.
    EXPECT_EQ (display.rootText, "Root 60");
}

// Puts values outside the range into the engine's meter and checks what the Creator gets: 5
// channels become 2, a peak of 6 becomes 4 and a peak of -1 becomes 0.
TEST_F (MainComponentTest, TimerCopiesTheClampedPeaksIntoTheCreatorMeter)
{
    buildAndStart();
    auto& meter = parts.engine->peakMeter;

    meter.channelCount = 5;
    meter.firstPeak = 6.0f;
    meter.secondPeak = -1.0f;
    const int updates = parts.creator->meterUpdates;
    // Waits for two more updates, so that at least one whole timer tick has read the values set
    // above before they are compared.
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return parts.creator->meterUpdates > updates + 1; },
                                         2000));
    EXPECT_EQ (parts.creator->meterChannels, 2);
    EXPECT_FLOAT_EQ (parts.creator->meterFirst, 4.0f);
    EXPECT_FLOAT_EQ (parts.creator->meterSecond, 0.0f);

    // With one channel the second peak must arrive as 0, even though the engine's meter still
    // holds 0.7 there.
    meter.channelCount = 1;
    meter.firstPeak = 0.5f;
    meter.secondPeak = 0.7f;
    const int later = parts.creator->meterUpdates;
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return parts.creator->meterUpdates > later + 1; },
                                         2000));
    EXPECT_EQ (parts.creator->meterChannels, 1);
    EXPECT_FLOAT_EQ (parts.creator->meterFirst, 0.5f);
    EXPECT_FLOAT_EQ (parts.creator->meterSecond, 0.0f);
}

// The File menu's sample items reach the Sample Map page, and only while it is shown.
TEST_F (MainComponentTest, SampleFileItemsActOnTheShownSampleMapPage)
{
    build();
    auto* files = main->getCommandTargets().sampleFiles;
    // The commands are called through this pointer below, so a missing target must end the test
    // here.
    ASSERT_NE (files, nullptr);

    for (const bool sampleMapShown : { true, false })
    {
        SCOPED_TRACE (sampleMapShown ? "Sample Map shown" : "Creator shown");
        main->setSelectedTab (sampleMapShown ? SampleEditorTabBar::sampleMap : SampleEditorTabBar::creator);
        // Taken after the page switch, so the lines that the switch itself logs are left out.
        const auto start = log().size();
        files->loadSample();
        files->saveSample();
        files->saveSampleAs();

        std::vector<std::string> calls;
        // rfind with position 0 can match only at the very start, so it works as a "starts with"
        // test. The filter keeps the load and save calls and drops any other line.
        for (const auto& line : logSince (start))
            if (line.rfind ("sampleMap.promptLoad", 0) == 0 || line.rfind ("sampleMap.save", 0) == 0
                || line.rfind ("sampleMap.promptSave", 0) == 0)
                calls.push_back (line);

        const std::vector<std::string> expected { "sampleMap.promptLoadSamples", "sampleMap.saveSelectedSamples",
                                                  "sampleMap.promptSaveSelectedSamplesAs" };
        // The whole list is compared, so a call that is missing, repeated or out of order fails.
        // On the Creator page none of the three may get through.
        EXPECT_EQ (calls, sampleMapShown ? expected : std::vector<std::string> {});
    }
}

//==============================================================================
juce::KeyPress key (int code, int modifiers = 0, juce::juce_wchar character = 0)
{
    // The code names the key and the character is the text it types, which may differ in case:
    // Ctrl+S is 'S' with 's' here. Keys that type nothing, such as delete, use the default of 0.
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), character);
}

TEST_F (MainComponentTest, KeysRunShortcutsOrGoToTheVisiblePage)
{
    build();
    // The page accepts each key it is given, so a result of false below means that the component
    // kept the key back, not that the page refused it.
    parts.sampleMap->handlesKeys = true;
    using M = juce::ModifierKeys;

    struct Case
    {
        juce::KeyPress press;
        const char* expectedLine; // null: nothing is called
        bool handled;
        const char* what;
    };

    // The exact set of modifiers counts: Ctrl+O loads a project and Shift+O loads samples, but
    // Ctrl+Shift+O does neither. On Windows and Linux JUCE's command modifier is the Ctrl one, so
    // there the second row differs from the first only in the case of its code.
    const Case cases[] = {
        { key ('O', M::ctrlModifier, 'o'), "project.load", true, "Ctrl+O opens a project" },
        { key ('o', M::commandModifier, 'o'), "project.load", true, "the command key, lower-case code" },
        { key ('S', M::ctrlModifier, 's'), "project.save", true, "Ctrl+S saves" },
        { key ('S', M::ctrlModifier | M::shiftModifier, 'S'), "project.saveAs", true, "Ctrl+Shift+S saves as" },
        { key ('O', M::ctrlModifier | M::altModifier, 'o'), nullptr, false, "Ctrl+Alt+O is nobody's" },
        { key ('O', M::ctrlModifier | M::shiftModifier, 'O'), nullptr, false, "Ctrl+Shift+O is nobody's" },
        { key ('O', M::shiftModifier, 'O'), "sampleMap.promptLoadSamples", true, "Shift+O loads samples" },
        { key ('S', M::shiftModifier, 'S'), "sampleMap.saveSelectedSamples", true, "Shift+S saves samples" },
        { key ('X', M::ctrlModifier, 'x'), nullptr, false, "other Ctrl keys are not passed on" },
        { key (juce::KeyPress::deleteKey), "sampleMap.key", true, "other keys go to the page" },
    };

    for (const auto& c : cases)
    {
        const auto start = log().size();
        EXPECT_EQ (main->keyPressed (c.press), c.handled) << c.what;
        const auto lines = logSince (start);
        if (c.expectedLine == nullptr)
        {
            // An empty log shows that the key was not passed to the page either, which the return
            // value alone could not tell.
            EXPECT_TRUE (lines.empty()) << c.what;
        }
        else
        {
            // One line exactly: a shortcut must not reach the page as a key as well. The next line
            // also reads lines[0], which needs it to exist.
            ASSERT_EQ (lines.size(), 1u) << c.what;
            EXPECT_EQ (lines[0].rfind (c.expectedLine, 0), 0u) << c.what << ": " << lines[0];
        }
    }

    EXPECT_FALSE (main->keyStateChanged (true));
}

// Uses Ctrl+O on purpose, which loads a project while the Sample Map page is shown. Here it must
// reach the Creator and nothing else, and the Creator's answer is what comes back.
TEST_F (MainComponentTest, OnTheCreatorPageTheCreatorDecidesEveryKey)
{
    build();
    main->setSelectedTab (SampleEditorTabBar::creator);
    // A refusal by the Creator must not make the component fall back to its own shortcut, so the
    // log below may hold no project line.
    parts.creator->handlesKeys = false;

    auto start = log().size();
    EXPECT_FALSE (main->keyPressed (key ('O', juce::ModifierKeys::ctrlModifier, 'o')));
    auto lines = logSince (start);
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].rfind ("creator.key", 0), 0u);

    parts.creator->handlesKeys = true;
    start = log().size();
    // The Creator's own answer is passed back here too; on the Sample Map page the same kind of
    // call returned false.
    EXPECT_TRUE (main->keyStateChanged (false));
    EXPECT_EQ (logSince (start), std::vector<std::string> { "creator.keyState off" });
}

//==============================================================================
class MainComponentDropTest : public MainComponentTest
{
protected:
    // Writes a real file, because the drop and recent-file code passes over paths that do not
    // exist. The file lies in this test's own folder and stays there, so a later call with the
    // same name finds it and writes it again.
    juce::File file (const juce::String& name)
    {
        const auto f = settings.getBase().getChildFile ("drops").getChildFile (name);
        writeText (f, "x");
        return f;
    }

    // Makes a folder whose name may look like a project or an instrument file, to show that the
    // extension alone is not enough to open something.
    juce::String folder (const juce::String& name)
    {
        const auto f = settings.getBase().getChildFile ("drops").getChildFile (name);
        f.createDirectory();
        return f.getFullPathName();
    }

    // Drops the paths and returns just the calls that reached a project, import or audio file
    // handler, in order. Other lines, such as those from a page switch, are left out so that they
    // do not disturb the comparison.
    std::vector<std::string> drop (const juce::StringArray& paths)
    {
        const auto start = log().size();
        main->filesDropped (paths, 10, 10);
        std::vector<std::string> handlerLines;
        for (const auto& line : logSince (start))
            if (line.rfind ("project.", 0) == 0 || line.rfind ("import.", 0) == 0
                || line.rfind ("sampleMap.importAudioFiles", 0) == 0)
                handlerLines.push_back (line);
        return handlerLines;
    }
};

// None of these paths exist, so a true result can come only from the name.
TEST_F (MainComponentDropTest, InterestDependsOnTheExtensionOnly)
{
    build();
    // One matching name among several is enough, in any case of letters: a.txt is ignored and
    // b.SMP decides.
    EXPECT_TRUE (main->isInterestedInFileDrag ({ "/nowhere/a.txt", "/nowhere/b.SMP" }));
    EXPECT_TRUE (main->isInterestedInFileDrag ({ "/nowhere/set.Sf2" }));
    EXPECT_TRUE (main->isInterestedInFileDrag ({ "/nowhere/maps.msamp" }));
    // The second name has no dot, so "smp" is the file's name here and not its extension.
    EXPECT_FALSE (main->isInterestedInFileDrag ({ "/nowhere/a.txt", "/nowhere/smp" }));
    EXPECT_TRUE (main->isInterestedInFileDrag ({ "/nowhere/hit.WAV" }));

    main->setSelectedTab (SampleEditorTabBar::creator);
    // Audio files are of interest only where the Sample Map page can take them, while a project is
    // accepted on either page.
    EXPECT_FALSE (main->isInterestedInFileDrag ({ "/nowhere/hit.wav" }));
    EXPECT_TRUE (main->isInterestedInFileDrag ({ "/nowhere/song.smp" }));
}

TEST_F (MainComponentDropTest, DroppedFilesReachTheirHandlerByExtension)
{
    build();

    struct Case
    {
        // A function and not a list, so that a row's files and folders are made when the row runs
        // and not while the table is being built.
        std::function<juce::StringArray()> paths;
        // File names without their folders, so the expected lines do not depend on where the test
        // folder lies. An empty list means that no handler was called.
        std::vector<std::string> expected;
        const char* what;
    };

    // Together the rows fix these rules: paths are tried in the order given and the first that
    // opens ends the drop; folders, missing files and relative paths are skipped; audio files go
    // to the page in a single call, and only when no project or instrument file was opened, even
    // if the audio file comes first.
    const Case cases[] = {
        { [&]
          { return juce::StringArray { file ("song.smp").getFullPathName() }; },
          { "project.open song.smp" },
          "a project opens" },
        { [&]
          { return juce::StringArray { file ("Keys.SFZ").getFullPathName() }; },
          { "import.sfz Keys.SFZ" },
          "SFZ in capitals" },
        { [&]
          { return juce::StringArray { file ("Bank.sf2").getFullPathName() }; },
          { "import.sf2 Bank.sf2" },
          "a SoundFont" },
        { [&]
          { return juce::StringArray { file ("Pads.MSamp").getFullPathName() }; },
          { "import.msamp Pads.MSamp" },
          "an arranger map, any case" },
        { [&]
          { return juce::StringArray { folder ("Old.smp"), file ("Keys.sfz").getFullPathName() }; },
          { "import.sfz Keys.sfz" },
          "a folder named .smp is skipped" },
        { [&]
          { return juce::StringArray { file ("a.smp").getFullPathName(), file ("b.smp").getFullPathName() }; },
          { "project.open a.smp" },
          "only the first project opens" },
        { [&]
          { return juce::StringArray { "/nowhere/gone.smp", "relative.sfz", file ("Bank.sf2").getFullPathName() }; },
          { "import.sf2 Bank.sf2" },
          "missing and relative paths are skipped" },
        { [&]
          {
              // Two entries to skip come before two audio files. The handler must get the two
              // files together and in order, with their names unchanged.
              return juce::StringArray { folder ("Samples"), file ("notes.txt").getFullPathName(),
                                         file ("Kick.flac").getFullPathName(), file ("Snare.FLAC").getFullPathName() };
          },
          { "sampleMap.importAudioFiles Kick.flac Snare.FLAC" },
          "audio files go to the Sample Map page once" },
        { [&]
          { return juce::StringArray { file ("Kick.wav").getFullPathName(), file ("Keys.sfz").getFullPathName() }; },
          { "import.sfz Keys.sfz" },
          "an instrument file wins over audio files" },
        { [&]
          { return juce::StringArray { file ("notes.txt").getFullPathName() }; },
          {},
          "nothing droppable" },
    };

    // All rows share one component, and files from earlier rows stay on disk. That does no harm,
    // since each row drops only the paths it names.
    for (const auto& c : cases)
        EXPECT_EQ (drop (c.paths()), c.expected) << c.what;
}

TEST_F (MainComponentDropTest, AFailedImportTriesTheNextFileAndTheCreatorPageShowsTheMapFirst)
{
    parts.importResult = false;
    build();
    // The fake importers log the attempt even when they report failure, so both lines appear: the
    // failed SFZ does not end the drop.
    EXPECT_EQ (drop ({ file ("one.sfz").getFullPathName(), file ("two.sf2").getFullPathName() }),
               (std::vector<std::string> { "import.sfz one.sfz", "import.sf2 two.sf2" }));

    parts.importResult = true;
    main->setSelectedTab (SampleEditorTabBar::creator);
    const auto start = log().size();
    // An audio file dropped on the Creator page is ignored and must not bring up the other page.
    EXPECT_EQ (drop ({ file ("Kick.wav").getFullPathName() }), std::vector<std::string> {});
    EXPECT_EQ (main->getSelectedTab(), SampleEditorTabBar::creator);

    // An instrument file does bring up the Sample Map page, because the imported map is shown
    // there.
    EXPECT_TRUE (main->openRecentFile (file ("Keys.sfz")));
    EXPECT_EQ (main->getSelectedTab(), SampleEditorTabBar::sampleMap);
    const auto lines = logSince (start);
    // The hosted instrument going quiet marks the page switch in the log, so this order shows that
    // the switch came before the import began.
    EXPECT_LT (indexOf (lines, "engine.hostedInstrumentLive off"), indexOf (lines, "import.sfz Keys.sfz"));

    EXPECT_FALSE (main->openRecentFile (file ("notes.txt")));
    // The folder's name ends in .sfz, yet it must be refused because it is not a file.
    EXPECT_FALSE (main->openRecentFile (juce::File (folder ("Dir.sfz"))));
}

TEST_F (MainComponentDropTest, ARecentFileOpensByItsExtensionAndReportsWhetherItOpened)
{
    struct Case
    {
        // Called once when its row runs, since some rows have to change the disk first, such as
        // the one that deletes its file again.
        std::function<juce::File()> file;
        bool importResult;
        // Kept apart from the calls, because an import that fails is logged like any other and yet
        // must return false.
        bool opened;
        std::vector<std::string> calls;
        const char* what;
    };

    // The extension chooses the handler in any case of letters, as for a drop. An audio file is
    // different: it can be dropped on the Sample Map page but does not open as a recent file.
    const Case cases[] = {
        { [&]
          { return file ("Song.SMP"); },
          true,
          true,
          { "project.open Song.SMP" },
          "a project" },
        { [&]
          { return file ("song.Smp"); },
          true,
          true,
          { "project.open song.Smp" },
          "a project, mixed case" },
        { [&]
          { return file ("Strings.sfz"); },
          true,
          true,
          { "import.sfz Strings.sfz" },
          "an SFZ" },
        { [&]
          { return file ("Strings2.SFZ"); },
          false,
          false,
          { "import.sfz Strings2.SFZ" },
          "an SFZ that fails" },
        { [&]
          { return file ("Piano.sf2"); },
          true,
          true,
          { "import.sf2 Piano.sf2" },
          "a SoundFont" },
        { [&]
          { return file ("Kit.MSAMP"); },
          true,
          true,
          { "import.msamp Kit.MSAMP" },
          "an arranger map" },
        { [&]
          { return file ("Notes.txt"); },
          true,
          false,
          {},
          "another extension" },
        { [&]
          { return file ("Loop.wav"); },
          true,
          false,
          {},
          "an audio file" },
        { [&]
          {
              // Makes the file and deletes it again, so the path is absolute and well formed and
              // fails only because nothing is there any more.
              const auto gone = file ("Deleted.SMP");
              EXPECT_TRUE (gone.deleteFile());
              return gone;
          },
          true,
          false,
          {},
          "a recent entry deleted since" },
        { [&]
          { return juce::File (folder ("Folder.smp")); },
          true,
          false,
          {},
          "a folder" },
        { []
          { return juce::File(); },
          true,
          false,
          {},
          "an empty path" },
    };

    build();
    for (const auto& c : cases)
    {
        // The fake importers read this when they run.
        parts.importResult = c.importResult;
        const auto target = c.file();
        // Taken after the row has made its file and just before the call, so the lines that follow
        // belong to this row.
        const auto start = log().size();

        EXPECT_EQ (main->openRecentFile (target), c.opened) << c.what;

        // Opening an instrument may also switch pages, which logs lines of its own. Only the
        // project and import lines are compared.
        std::vector<std::string> calls;
        for (const auto& line : logSince (start))
            if (line.rfind ("project.", 0) == 0 || line.rfind ("import.", 0) == 0)
                calls.push_back (line);
        EXPECT_EQ (calls, c.calls) << c.what;
    }
}

//==============================================================================
TEST_F (MainComponentTest, EngineCallbacksReachTheCreatorOnlyWhileTheComponentLives)
{
    juce::XmlElement source ("CREATOR_SOURCE_STATE");
    source.setAttribute ("online", 1);
    source.setAttribute ("onlineMidiOutputId", "synth-out");
    ASSERT_TRUE (corvane::app_settings_store::saveSection (source));
    // The machine offers that output and the MIDI settings allow it.
    const ScopedMidiOutputs outputs ({ { "Synth", "synth-out" } }, { "synth-out" });
    // Lets the start-up finish first, because the exact comparisons of the log below would fail if
    // its lines came in between.
    buildAndStart();
    // A copy, not a reference: the fake engine goes with the component, and the calls at the end
    // of the test are made after that.
    const auto callbacks = parts.engine->callbacks;

    auto start = log().size();
    callbacks.noteOn (60, 100);
    callbacks.noteOff (60);
    // The Sample Map page is shown at this point, so notes sent through these two callbacks reach
    // the Creator whichever page is visible.
    EXPECT_EQ (logSince (start), (std::vector<std::string> { "creator.noteOn 60 100", "creator.noteOff 60" }));

    // Raw MIDI arrives on the message thread; it is echoed only on the Creator page with
    // the online source, every kind of message, but never back to the port it came from.
    start = log().size();
    // The same note through the raw callback is dropped here, because the Sample Map page is
    // shown. It is sent again below once the Creator page is up.
    callbacks.rawMidiMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), "keyboard-in");
    EXPECT_TRUE (logSince (start).empty());

    main->setSelectedTab (SampleEditorTabBar::creator);
    start = log().size();
    callbacks.rawMidiMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), "keyboard-in");
    // In MIDI a note-on with velocity 0 means note-off, so the Creator is expected to get noteOff
    // 64.
    callbacks.rawMidiMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0), "keyboard-in");
    callbacks.rawMidiMessage (juce::MidiMessage::controllerEvent (1, 1, 10), "keyboard-in");
    callbacks.rawMidiMessage (juce::MidiMessage::controllerEvent (1, 7, 99), "synth-out");
    // Four messages give three sends: the two notes and the first controller are echoed, and the
    // controller that came from synth-out is not. Only the notes are also passed to the Creator,
    // before their echo.
    EXPECT_EQ (logSince (start), (std::vector<std::string> { "creator.noteOn 64 90", "engine.sendMidiOutput synth-out",
                                                             "creator.noteOff 64", "engine.sendMidiOutput synth-out",
                                                             "engine.sendMidiOutput synth-out" }));

    // Leaving the Creator page closes the output that the echo keeps open.
    const int closesBefore = parts.engine->midiOutputCloses;
    // The output was opened by the echo above, so the echo has to come first for this switch to
    // have something to close.
    main->setSelectedTab (SampleEditorTabBar::sampleMap);
    EXPECT_GT (parts.engine->midiOutputCloses, closesBefore);

    start = log().size();
    callbacks.deviceChanged();
    // Only the first line is checked: the Creator's list of sources is renewed before anything
    // else that a device change logs.
    EXPECT_EQ (logSince (start).front(), "creator.showSourceChoices");

    // Once the component is gone every callback does nothing.
    main.reset();
    // Marked after the reset, which leaves out the lines logged during destruction. From here on
    // only the log may be read, since the pointers in parts lead to destroyed fakes.
    start = log().size();
    callbacks.rawMidiMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), "keyboard-in");
    callbacks.noteOn (60, 100);
    callbacks.noteOff (60);
    callbacks.deviceChanged();
    // A callback might post its work instead of doing it at once, so the loop is drained before
    // the log is checked.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_TRUE (logSince (start).empty());
}

//==============================================================================
class LoggingWindow final : public juce::DocumentWindow
{
public:
    // The 0 gives the window no title bar buttons, and the false keeps it off the desktop, so the
    // test needs no display.
    LoggingWindow (std::shared_ptr<CallLog> logToUse, std::string nameToUse)
        : juce::DocumentWindow ("Editor", juce::Colours::black, 0, false), log (std::move (logToUse)), name (std::move (nameToUse))
    {
    }

    // The ending tells whether the window was hidden before it was deleted. That makes the order
    // visible in the log even though the test has given the window away by then.
    ~LoggingWindow() override { log->push_back (name + (wasVisible ? ".hidden-then-deleted" : ".deleted")); }

    void visibilityChanged() override
    {
        // JUCE calls this when the visibility changes, so a call with the window invisible means
        // that it had been shown and has now been hidden.
        if (! isVisible())
            wasVisible = true;
    }

    // Shared, because the destructor writes to it at a time that the component decides.
    std::shared_ptr<CallLog> log;
    std::string name;
    // Becomes true when the window is hidden, not while it is shown.
    bool wasVisible = false;
};

TEST_F (MainComponentTest, ShutdownRunsInOrderAndTwiceIsHarmless)
{
    // Does not use buildAndStart(), so the audio start-up is still waiting when shutdown begins.
    // That is what makes the start count of 0 further down mean something.
    build();
    auto hosted = std::make_unique<LoggingWindow> (parts.log, "hostedEditor");
    auto slot = std::make_unique<LoggingWindow> (parts.log, "slotEditor");
    // The windows must be visible now, or hiding them later would be no change and
    // visibilityChanged() would not run.
    hosted->setVisible (true);
    slot->setVisible (true);
    // Ownership moves to the component here, so the test can follow the windows only through the
    // log.
    main->adoptHostedInstrumentEditorWindow (std::move (hosted));
    main->adoptProcessingSlotEditorWindow (std::move (slot));

    // The engine stops calling in, the plug-in editor windows are hidden and deleted,
    // and the page lets go of the engine and its device, all before the engine shuts
    // down.
    auto start = log().size();
    main->prepareForShutdown();
    const std::vector<std::string> first = logSince (start);
    EXPECT_EQ (parts.engine->shutdownCount, 1);
    EXPECT_EQ (parts.engine->callbacks.noteOn, nullptr);
    EXPECT_EQ (parts.sampleMap->engine, nullptr);
    EXPECT_EQ (parts.sampleMap->samplerDeviceManager, nullptr);
    const int shutdownAt = indexOf (first, "engine.shutdown");
    for (const auto* before : { "engine.clearOwnerCallbacks", "hostedEditor.hidden-then-deleted",
                                "slotEditor.hidden-then-deleted", "sampleMap.audioEngine cleared",
                                "sampleMap.previewSampler detached" })
    {
        // A missing line gives a negative index, which would pass the order check below, so its
        // presence is checked first.
        EXPECT_GE (indexOf (first, before), 0) << before;
        EXPECT_LT (indexOf (first, before), shutdownAt) << before;
    }

    // Twice: the same state; no window is closed again and nothing is started.
    start = log().size();
    main->prepareForShutdown();
    const auto second = logSince (start);
    // Matches the names of both windows with either ending, so no trace of a second closing can
    // slip through.
    EXPECT_EQ (std::count_if (second.begin(), second.end(), [] (const std::string& line)
                              { return line.find ("Editor.") != std::string::npos; }),
               0);
    EXPECT_EQ (parts.engine->callbacks.noteOn, nullptr);
    EXPECT_EQ (parts.sampleMap->engine, nullptr);
    EXPECT_EQ (parts.sampleMap->samplerDeviceManager, nullptr);

    // Inert: the meter's timer (33 ms) is stopped, and the posted start-up (it has run
    // once these are drained) does not start the engine.
    const int updates = parts.creator->meterUpdates;
    // Pumps for long enough that a running timer would have ticked, so an unchanged count shows
    // that it has stopped.
    ASSERT_TRUE (message_loop_test::pumpTimerTicks (MainComponent::timerIntervalMs));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (parts.creator->meterUpdates, updates);
    EXPECT_EQ (parts.engine->startCount, 0);

    // A page switch afterwards does not re-attach the preview sampler.
    main->setSelectedTab (SampleEditorTabBar::sampleMap);
    EXPECT_EQ (parts.sampleMap->samplerDeviceManager, nullptr);

    // Going, the component takes each part down once.
    start = log().size();
    main.reset();
    const auto lines = logSince (start);
    for (const auto* part : { "engine.destroyed", "sampleMap.destroyed", "creator.destroyed" })
        EXPECT_EQ (std::count (lines.begin(), lines.end(), part), 1) << part;
}

// The other way down: prepareForShutdown() is not called, so the destructor has to do the same
// steps in the same order by itself, with a scan thread still running.
TEST_F (MainComponentTest, DestructorAloneTakesEverythingDownAndStopsTheScanThread)
{
    build();

    class ScanThread final : public juce::Thread
    {
    public:
        explicit ScanThread (std::shared_ptr<std::atomic<bool>> endedFlag)
            : juce::Thread ("CorvanePluginScan"), ended (std::move (endedFlag))
        {
        }
        // Loops until asked to stop. The flag is set after the loop, so a thread that was killed
        // instead of being asked would leave it false.
        void run() override
        {
            while (! threadShouldExit())
                wait (5);
            ended->store (true);
        }
        std::shared_ptr<std::atomic<bool>> ended;
    };

    // The flag outlives the thread, which goes with the component.
    auto ended = std::make_shared<std::atomic<bool>> (false);
    auto thread = std::make_unique<ScanThread> (ended);
    ASSERT_TRUE (thread->startThread());
    // The thread is already running when the component takes it over, so the destructor has real
    // work to wait for.
    main->adoptPluginScanThread (std::move (thread));

    const auto start = log().size();
    // The flag is read straight after this line without any wait, so the destructor must not
    // return before the thread has ended.
    main.reset();
    EXPECT_TRUE (ended->load()) << "the scan thread was asked to stop and ran to its end";

    // The page let go of the engine and its device before the engine shut down, and the
    // engine shut down before it went; every part went once.
    const auto lines = logSince (start);
    for (const auto* before : { "sampleMap.audioEngine cleared", "sampleMap.previewSampler detached" })
    {
        EXPECT_GE (indexOf (lines, before), 0) << before;
        EXPECT_LT (indexOf (lines, before), indexOf (lines, "engine.shutdown")) << before;
    }
    // The engine is told to shut down while it still exists, and its destruction follows as a
    // separate step.
    EXPECT_LT (indexOf (lines, "engine.shutdown"), indexOf (lines, "engine.destroyed"));
    for (const auto* part : { "engine.destroyed", "sampleMap.destroyed", "creator.destroyed" })
        EXPECT_EQ (std::count (lines.begin(), lines.end(), part), 1) << part;

    // The start-up posted by the constructor finds no component and does nothing.
    EXPECT_TRUE (dialog_test::drainPostedMessages());
}

//==============================================================================
// The real thing: the main component with the pages and engine in use, in a
// window on the (virtual) display, at two window sizes.
TEST (MainComponentWindow, ShowsTheTabBarAndHeaderAndWritesScreenshots)
{
    // A real window needs a display. An empty variable counts the same as one that is not set.
    if (std::getenv ("DISPLAY") == nullptr || *std::getenv ("DISPLAY") == '\0')
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    SettingsTestFolder settings;
    // A plain pointer, because the window takes ownership just below and deletes the component. It
    // must not be used after the window's content is cleared.
    auto* main = new MainComponent();
    {
        dialog_test::HostWindow window ({ 60, 60, 1200, 805 });
        // The false keeps the window from resizing itself to fit the component, so the window's
        // size decides the layout.
        window.setContentOwned (main, false);
        window.setSize (1200, 805);
        ASSERT_TRUE (dialog_test::drainPostedMessages());

        EXPECT_TRUE (main->isShowing());
        EXPECT_TRUE (main->getTabBar().isShowing());
        EXPECT_TRUE (main->getTabBar().getSampleMapButton().getToggleState());
        EXPECT_TRUE (main->getProjectNameHeader().isShowing());
        EXPECT_TRUE (main->getProjectInfoDisplay().isShowing());
        EXPECT_EQ (main->getProjectInfoDisplay().fileText, "NO FILE");

        const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("main-component");
        ASSERT_TRUE (test_scratch::expectFolder (folder));
        // The first size is near the design ratio and the second is much wider, so one picture
        // shows the layout with free space at the sides.
        for (auto [w, h] : { std::pair { 1200, 805 }, std::pair { 1800, 760 } })
        {
            // The layout follows the size at once; the picture is painted from the
            // components, so nothing on the screen needs to have drawn yet.
            window.setSize (w, h);
            ASSERT_TRUE (dialog_test::drainPostedMessages());
            ASSERT_EQ (main->getWidth(), w);

            // A scale of 1 gives one picture pixel for each component pixel, so the image has the
            // size that its file name states.
            const auto image = main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile ("main-component-" + juce::String (w) + "x" + juce::String (h) + ".png");
            // FileOutputStream writes on at the end of an existing file, so a picture from an
            // earlier run has to go first or the new data would be added behind it.
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;
            ASSERT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream)) << file.getFullPathName();
        }

        // Called twice with the real pages and engine as well, since the earlier test could show
        // only for the fakes that a second call does no harm.
        main->prepareForShutdown();
        main->prepareForShutdown();
        // Deletes the component while the window still exists. What it had posted runs in the
        // drain after the block, when both are gone.
        window.clearContentComponent();
    }
    EXPECT_TRUE (dialog_test::drainPostedMessages());
}
} // namespace
