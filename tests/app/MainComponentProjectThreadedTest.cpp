#include "app/CorvaneMainWindow.h"
#include "app/CorvaneMenuCommands.h"
#include "app/MainComponent.h"
#include "app/MainComponentFakes.h"
#include "app/PaintProbe.h"
#include "app/SettingsTestFolder.h"
#include "audio/AudioEnginePlaceholder.h"
#include "creator/CreatorPagePlaceholder.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapMissingAudio.h"
#include "msamp/PerrowNativeTestMaps.h"
#include "project/CorvaneImportedAudioCacheClear.h"
#include "project/CorvaneRecentProjects.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "samplemap/SampleMapView.h"
#include "ui/DialogTestSupport.h"
#include "ui/SampleFileChooserSlot.h"
#include "ui/SampleFilePromptTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <sys/stat.h>
#include <vector>

// The project flows of the main component on the real Sample Map page: capture and
// apply of the whole project, open with Add, Replace and the unsaved question, New,
// Save and Save As, and the search for moved samples. Choosers and prompts are the
// test's own, answered as a user would.
namespace
{
using sample_map_import_export_ui::FileChooserRequest;
using sample_map_import_export_ui::FileChooserSlot;
using Answer = main_component_actions::UnsavedProjectPrompt::Answer;
using main_component_test::FakeUnsavedPrompt;

using FakeChooser = sample_prompt_test::RecordingChooserSlot;

class MainComponentProjectThreadedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = settings.getBase().getChildFile ("work");
        ASSERT_TRUE (folder.createDirectory());
        samples = folder.getChildFile ("Samples");
        ASSERT_TRUE (samples.createDirectory());
        for (const juce::String name : { "Pad C3.wav", "Pad C4.wav", "Pad C5.wav" })
            ASSERT_TRUE (sample_file_test::writeBytes (samples.getChildFile (name), sample_file_test::simpleWav (1, 44100, 400))
                             .existsAsFile());

        MainComponentParts parts;
        auto placeholder = std::make_unique<CreatorPagePlaceholder>();
        creatorPage = placeholder.get();
        parts.creatorPage = std::move (placeholder);
        auto page = std::make_unique<SampleMapView>();
        page->showMessage = [this] (const juce::String& title, const juce::String& message)
        {
            messages.add (title + ": " + message);
        };
        sampleMap = page.get();
        // Instrument imports report before openRecentFile returns: the questions that
        // follow them are the subject here.
        sample_map_page_test::runInstrumentImportsInline (*sampleMap);
        parts.sampleMapPage = std::move (page);
        parts.audioEngine = std::make_unique<AudioEnginePlaceholder>();

        parts.projectActions.prompts.projectChooser = projectChooser;
        parts.projectActions.prompts.locateChooser = locateChooser;
        parts.projectActions.prompts.unsavedPrompt = unsavedPrompt;
        parts.projectActions.prompts.askAddOrReplace = [this] (const juce::String& title, const juce::String&,
                                                               std::function<void()> onAdd, std::function<void()> onReplace)
        {
            questions.add (title);
            addOrReplace = { std::move (onAdd), std::move (onReplace) };
        };
        parts.projectActions.prompts.showMessage = [this] (const juce::String& title, const juce::String& message)
        {
            messages.add (title + ": " + message);
        };
        parts.projectActions.prompts.askToReplaceFile = [this] (const juce::String& title, const juce::String& message,
                                                                std::function<void (bool)> answer)
        {
            replaceQuestions.add (title + ": " + message);
            replaceAnswer = std::move (answer);
        };

        main = std::make_unique<MainComponent> (std::move (parts));

        // The plug-ins the projects name are known here (no engine hosts them, so they
        // stay chosen without being loaded); an unknown one would turn into "None".
        auto& known = main->getPluginCatalog().getKnownPluginList();
        known.addType (knownType ("Tone", true));
        known.addType (knownType ("Gain", false));
        known.addType (knownType ("First", false));
        main->refreshPluginInventoryUi();
    }

    static juce::PluginDescription knownType (const juce::String& name, bool instrument)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/plugins/" + name + ".vst3";
        d.uniqueId = name.hashCode();
        d.isInstrument = instrument;
        return d;
    }

    static juce::String pluginId (const juce::String& name, bool instrument)
    {
        return knownType (name, instrument).createIdentifierString();
    }

    void TearDown() override
    {
        main.reset();
        EXPECT_TRUE (dialog_test::drainPostedMessages());
    }

    // A project of the given sample files on one layer "Pads", a region a key.
    CorvaneProjectDocument::Data projectOf (const juce::StringArray& names, const juce::File& sampleFolder)
    {
        CorvaneProjectDocument::Data data;
        data.projectName = "Stored Name";
        SampleMapLayerState layer;
        layer.name = "Pads";
        data.sampleMap.layers.add (layer);
        data.sampleMap.selectedLayerId = 1;
        data.sampleMap.selectedLayerIds.add (1);
        int key = 48;
        for (const auto& name : names)
        {
            SampleMapRegionProjectState region;
            region.filePath = sampleFolder.getChildFile (name).getFullPathName();
            region.layerId = 1;
            region.lowNote = region.highNote = region.rootNote = key++;
            data.sampleMap.regions.add (region);
        }
        return data;
    }

    juce::File write (const juce::String& fileName, const CorvaneProjectDocument::Data& data)
    {
        const auto file = folder.getChildFile (fileName);
        juce::String error;
        EXPECT_TRUE (CorvaneProjectDocument::save (file, data, error)) << error;
        return file;
    }

    int regionCount() const { return sampleMap->getRegions().size(); }

    // The project's text without what the user looks at, which is no part of what is saved.
    static juce::String textWithoutView (CorvaneProjectDocument::Data data)
    {
        const CorvaneProjectDocument::Data defaults;
        data.selectedTab = defaults.selectedTab;
        data.creator.selectedRegionIndex = defaults.creator.selectedRegionIndex;
        data.creator.selectedRegionIndices = defaults.creator.selectedRegionIndices;
        auto& map = data.sampleMap;
        map.selectedLayerId = defaults.sampleMap.selectedLayerId;
        map.selectedLayerIds = defaults.sampleMap.selectedLayerIds;
        map.selectedRegionIndex = defaults.sampleMap.selectedRegionIndex;
        map.selectedRegionIndices = defaults.sampleMap.selectedRegionIndices;
        map.visibleNotes = defaults.sampleMap.visibleNotes;
        map.viewPositionX = defaults.sampleMap.viewPositionX;
        map.visibleLowVelocity = defaults.sampleMap.visibleLowVelocity;
        map.visibleHighVelocity = defaults.sampleMap.visibleHighVelocity;
        return CorvaneProjectDocument::serialise (data);
    }

    // The whole comparison the unsaved mark stands for: the project's text against the
    // text of the file it was last saved to, as read back from that file.
    bool wholeTextDiffers() const
    {
        CorvaneProjectDocument::Data stored;
        juce::String error;
        if (! CorvaneProjectDocument::load (main->getCurrentProjectFile(), stored, error))
            ADD_FAILURE() << error;
        return textWithoutView (main->captureProjectData()) != textWithoutView (stored);
    }

    // Sets the volume of one region as its properties panel does.
    void setRegionVolume (int region, int db)
    {
        sampleMap->setSelection ({ region }, false);
        sampleMap->getRegionPropertyCommits().commitRegionPropertySelection (SampleMapRegionProperty::volume, db, false, 0);
    }

    corvane::test::SettingsTestFolder settings;
    juce::File folder, samples;
    std::shared_ptr<FakeChooser> projectChooser = std::make_shared<FakeChooser>();
    std::shared_ptr<FakeChooser> locateChooser = std::make_shared<FakeChooser>();
    std::shared_ptr<FakeUnsavedPrompt> unsavedPrompt = std::make_shared<FakeUnsavedPrompt>();
    std::pair<std::function<void()>, std::function<void()>> addOrReplace;
    juce::StringArray questions, messages, replaceQuestions;
    std::function<void (bool)> replaceAnswer;

    void answerReplace (bool replace)
    {
        auto answer = std::exchange (replaceAnswer, nullptr);
        ASSERT_NE (answer, nullptr) << "no replace question is open";
        answer (replace);
    }
    SampleMapView* sampleMap = nullptr;
    CreatorPagePlaceholder* creatorPage = nullptr;
    std::unique_ptr<MainComponent> main;
};

//==============================================================================
TEST_F (MainComponentProjectThreadedTest, AFreshApplicationIsCleanAndCapturesTheDefaults)
{
    EXPECT_FALSE (main->isProjectDirty());
    const auto data = main->captureProjectData();
    EXPECT_EQ (data.projectName, "New Project");
    EXPECT_EQ (data.selectedTab, 0);
    EXPECT_TRUE (data.creator.hasExtendedState);
    EXPECT_EQ (data.creator.planSettings.fileSampleRate, 0);
    ASSERT_EQ (data.creator.processingSlots.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (data.creator.processingSlots[i].index, i);
        EXPECT_TRUE (data.creator.processingSlots[i].pluginId.isEmpty());
    }
}

TEST_F (MainComponentProjectThreadedTest, OpeningIntoAnEmptyCleanMapAppliesAtOnceUnderTheFileName)
{
    const auto file = write ("Pads.SMP", projectOf ({ "Pad C3.wav", "Pad C4.wav" }, samples));

    EXPECT_TRUE (main->openRecentFile (file));
    EXPECT_EQ (unsavedPrompt->shown, 0);
    EXPECT_TRUE (questions.isEmpty());
    EXPECT_EQ (regionCount(), 2);
    // The file's name wins over the stored "Stored Name".
    EXPECT_EQ (main->getProjectName(), "Pads");
    EXPECT_EQ (main->getCurrentProjectFile(), file);
    EXPECT_EQ (main->getRecentProjects().getFirst(), file);
    EXPECT_FALSE (main->isProjectDirty());
    EXPECT_FALSE (sampleMap->canUndo());

    // The audio read afterwards on the page's worker changes nothing the project saves.
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! sampleMap->getPreview().isLoadingRegionAudio() && sampleMap->getRegions()[1].sampleData != nullptr; }));
    EXPECT_FALSE (main->isProjectDirty());
}

TEST_F (MainComponentProjectThreadedTest, OpeningReportsSuccessOnlyWhenSomethingOpens)
{
    const auto broken = folder.getChildFile ("Broken.smp");
    ASSERT_TRUE (broken.replaceWithText ("not a project"));
    const auto deleted = write ("Gone.SMP", projectOf ({ "Pad C3.wav" }, samples));
    ASSERT_TRUE (deleted.deleteFile());

    EXPECT_FALSE (main->openRecentFile (deleted));
    EXPECT_TRUE (messages.isEmpty());

    EXPECT_FALSE (main->openRecentFile (broken));
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Open Project: ")) << messages[0];
    EXPECT_EQ (main->getCurrentProjectFile(), juce::File());
    EXPECT_EQ (main->getProjectName(), "New Project");

    EXPECT_FALSE (main->openRecentFile (folder.getChildFile ("notes.txt")));
}

TEST_F (MainComponentProjectThreadedTest, ReplaceAsksTheUnsavedQuestionFirst)
{
    ASSERT_TRUE (main->openRecentFile (write ("First.SMP", projectOf ({ "Pad C3.wav" }, samples))));
    sampleMap->getLayerCommands().addLayer(); // an unsaved change
    ASSERT_TRUE (main->isProjectDirty());

    const auto second = write ("Second.SMP", projectOf ({ "Pad C4.wav", "Pad C5.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (second));
    ASSERT_EQ (questions, juce::StringArray { "Open Project" });

    // Replace, then Cancel at the unsaved question: nothing changes.
    addOrReplace.second();
    ASSERT_EQ (unsavedPrompt->shown, 1);
    unsavedPrompt->answer (Answer::Cancel);
    EXPECT_EQ (main->getProjectName(), "First");
    EXPECT_EQ (sampleMap->getLayers().size(), 2);

    // Replace, then No: the second project replaces the first without saving it.
    ASSERT_TRUE (main->openRecentFile (second));
    addOrReplace.second();
    unsavedPrompt->answer (Answer::No);
    EXPECT_EQ (main->getProjectName(), "Second");
    EXPECT_EQ (main->getCurrentProjectFile(), second);
    EXPECT_EQ (regionCount(), 2);
    EXPECT_EQ (sampleMap->getLayers().size(), 1);
    // Right after Replace: clean, and nothing to undo into the replaced project.
    EXPECT_FALSE (main->isProjectDirty());
    EXPECT_FALSE (sampleMap->canUndo());
    EXPECT_FALSE (sampleMap->canRedo());
}

TEST_F (MainComponentProjectThreadedTest, AddAppendsTheLayersAsOneUndoStepAndKeepsTheProject)
{
    const auto first = write ("First.SMP", projectOf ({ "Pad C3.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (first));
    const auto other = write ("Other.SMP", projectOf ({ "Pad C4.wav", "Pad C5.wav" }, samples));

    main->setSelectedTab (SampleEditorTabBar::creator);
    ASSERT_TRUE (main->openRecentFile (other));
    ASSERT_EQ (questions.size(), 1);
    addOrReplace.first();

    EXPECT_EQ (unsavedPrompt->shown, 0);
    EXPECT_EQ (main->getSelectedTab(), SampleEditorTabBar::sampleMap);
    EXPECT_EQ (regionCount(), 3);
    ASSERT_EQ (sampleMap->getLayers().size(), 2);
    EXPECT_EQ (sampleMap->getLayers()[1].name, "Pads 2");
    EXPECT_EQ (main->getCurrentProjectFile(), first);
    EXPECT_EQ (main->getProjectName(), "First");
    EXPECT_EQ (main->getRecentProjects().getFirst(), other);
    EXPECT_TRUE (main->isProjectDirty());

    ASSERT_TRUE (sampleMap->undo());
    EXPECT_EQ (regionCount(), 1);
    EXPECT_FALSE (sampleMap->canUndo());
}

TEST_F (MainComponentProjectThreadedTest, WithoutTheExtendedStateTheCreatorStaysButTheMapFileAndNameChange)
{
    // A project with the Creator's settings sets them ...
    auto withCreator = projectOf ({ "Pad C3.wav" }, samples);
    withCreator.creator.hasExtendedState = true;
    withCreator.creator.sourceModeId = 1;
    withCreator.creator.onlineMidiOutputId = "synth-out";
    withCreator.creator.onlineMidiChannel = 5;
    withCreator.creator.hostedInstrumentPluginId = pluginId ("Tone", true);
    withCreator.creator.hostedInstrumentStateBase64 = "AAEC";
    withCreator.creator.processingSlots.add ({ 3, pluginId ("Gain", false), true, "BBBB" });
    withCreator.creator.hasState = true;
    withCreator.creator.planSettings.startMidiNote = 40;
    withCreator.creator.rootAnchorNote = 41;
    main->applyLoadedProjectData (folder.getChildFile ("WithCreator.SMP"), withCreator);
    const auto creatorBefore = main->captureProjectData().creator;
    EXPECT_EQ (creatorBefore.onlineMidiChannel, 5);
    EXPECT_EQ (creatorBefore.processingSlots[3].pluginId, pluginId ("Gain", false));

    // ... one without them leaves them as they are.
    auto mapOnly = projectOf ({ "Pad C4.wav", "Pad C5.wav" }, samples);
    mapOnly.creator.hasExtendedState = false;
    mapOnly.creator.onlineMidiChannel = 9;
    mapOnly.creator.processingSlots.add ({ 3, "VST3-Other", false, {} });
    mapOnly.selectedTab = 1;
    const auto file = folder.getChildFile ("MapOnly.SMP");
    main->applyLoadedProjectData (file, mapOnly);

    const auto after = main->captureProjectData();
    EXPECT_EQ (CorvaneProjectDocument::serialise ({ "x", 0, after.creator, {} }),
               CorvaneProjectDocument::serialise ({ "x", 0, creatorBefore, {} }));
    EXPECT_EQ (after.sampleMap.regions.size(), 2);
    EXPECT_EQ (after.selectedTab, 1);
    EXPECT_EQ (main->getCurrentProjectFile(), file);
    EXPECT_EQ (main->getProjectName(), "MapOnly");
}

TEST_F (MainComponentProjectThreadedTest, AProjectWithoutAWorkspaceKeepsThePlan)
{
    CorvaneProjectDocument::Data withPlan;
    withPlan.creator.hasExtendedState = true;
    withPlan.creator.hasState = true;
    withPlan.creator.planSettings.startMidiNote = 40;
    withPlan.creator.rootAnchorNote = 41;
    main->applyLoadedProjectData (folder.getChildFile ("Plan.SMP"), withPlan);

    CorvaneProjectDocument::Data withoutPlan;
    withoutPlan.creator.hasExtendedState = true;
    withoutPlan.creator.hasState = false;
    withoutPlan.creator.onlineMidiChannel = 3;
    main->applyLoadedProjectData (folder.getChildFile ("NoPlan.SMP"), withoutPlan);

    const auto creator = main->captureProjectData().creator;
    EXPECT_EQ (creator.onlineMidiChannel, 3);
    EXPECT_EQ (creator.planSettings.startMidiNote, 40);
    EXPECT_EQ (creator.rootAnchorNote, 41);
}

TEST_F (MainComponentProjectThreadedTest, LoadedCreatorValuesAreBroughtIntoTheirRanges)
{
    struct Case
    {
        float gain;
        int channel, renderChannels;
        float expectedGain;
        int expectedChannel, expectedRenderChannels;
        double expectedLevelDb; // the Recording Level slider
    };

    // Levels: 20 log10 (4) = 12.04 dB, kept at the slider's top of 12; a gain of 0 is
    // taken as 0.00001 (-100 dB), kept at its bottom of -24; unity is 0 dB.
    const Case cases[] = { { 10.0f, 0, 5, 4.0f, 1, 2, 12.0 },
                           { -1.0f, 17, 0, 0.0f, 16, 1, -24.0 },
                           { 1.0f, 16, 1, 1.0f, 16, 1, 0.0 } };

    for (const auto& c : cases)
    {
        CorvaneProjectDocument::Data data;
        data.creator.hasExtendedState = true;
        data.creator.processingMonitorGainLinear = c.gain;
        data.creator.onlineMidiChannel = c.channel;
        data.creator.offlineRenderChannelCount = c.renderChannels;
        // Slot 2 twice and a slot 9: only the first entry for slot 2 counts.
        data.creator.processingSlots.add ({ 2, pluginId ("First", false), true, "AAAA" });
        data.creator.processingSlots.add ({ 2, "Second", false, "BBBB" });
        data.creator.processingSlots.add ({ 9, "Nine", true, "CCCC" });
        main->applyLoadedProjectData (folder.getChildFile ("Ranges.SMP"), data);

        EXPECT_FLOAT_EQ (main->getRecordingGainLinear(), c.expectedGain) << c.gain;
        EXPECT_DOUBLE_EQ (creatorPage->getRecordingLevelDb(), c.expectedLevelDb) << c.gain;
        const auto captured = main->captureProjectData().creator;
        EXPECT_EQ (captured.onlineMidiChannel, c.expectedChannel);
        EXPECT_EQ (captured.offlineRenderChannelCount, c.expectedRenderChannels);

        ASSERT_EQ (captured.processingSlots.size(), 8);
        for (int i = 0; i < 8; ++i)
        {
            const auto& slot = captured.processingSlots[i];
            EXPECT_EQ (slot.pluginId, i == 2 ? pluginId ("First", false) : juce::String()) << i;
            EXPECT_EQ (slot.bypassed, i == 2) << i;
            EXPECT_EQ (slot.stateBase64, i == 2 ? juce::String ("AAAA") : juce::String()) << i;
        }
    }
}

TEST_F (MainComponentProjectThreadedTest, TheCreatorPartRoundTripsThroughAFileUnchanged)
{
    auto data = projectOf ({ "Pad C3.wav" }, samples);
    auto& creator = data.creator;
    creator.hasExtendedState = true;
    creator.sourceModeId = 1;
    creator.onlineMidiOutputId = "out-3";
    creator.onlineMidiChannel = 7;
    creator.onlineAudioInputId = "stereo:2,3";
    creator.offlineRenderChannelCount = 1;
    creator.processingMonitorGainLinear = 0.5f;
    creator.hostedInstrumentPluginId = pluginId ("Tone", true);
    creator.hostedInstrumentStateBase64 = "SGVsbG8=";
    for (int i = 0; i < 8; ++i)
        creator.processingSlots.add ({ i, i % 2 == 0 ? pluginId ("Gain", false) : juce::String(), i == 4,
                                       i % 2 == 0 ? "U3RhdGU=" : "" });
    creator.hasState = true;
    creator.planSettings.startMidiNote = 24;
    creator.planSettings.velocityLayers = 3;
    creator.rootAnchorNote = 30;
    creator.selectedRegionIndex = 1;
    creator.selectedRegionIndices = { 0, 1 };
    SampleMapRegionProjectState planned;
    planned.name = "C1";
    creator.regions = { planned, planned };
    creator.capturedRegionIndices = { 1 };
    creator.capturedRegionDisplayNames = { "", "Take C1" };

    const auto file = write ("Creator.SMP", data);
    ASSERT_TRUE (main->openRecentFile (file));
    const auto savedText = CorvaneProjectDocument::serialise (main->captureProjectData());

    // Saved again and opened in a fresh application: the same project text.
    const auto again = folder.getChildFile ("Again.SMP");
    ASSERT_TRUE (main->saveProjectToFile (again));
    CorvaneProjectDocument::Data reloaded;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (again, reloaded, error)) << error;
    EXPECT_EQ (CorvaneProjectDocument::serialise ({ "x", 0, reloaded.creator, {} }),
               CorvaneProjectDocument::serialise ({ "x", 0, main->captureProjectData().creator, {} }));
    EXPECT_EQ (reloaded.creator.hostedInstrumentStateBase64, "SGVsbG8=");
    EXPECT_EQ (reloaded.creator.processingSlots[4].bypassed, true);
    EXPECT_EQ (reloaded.creator.capturedRegionDisplayNames, (juce::StringArray { "", "Take C1" }));
    EXPECT_EQ (reloaded.creator.planSettings.velocityLayers, 3);
    EXPECT_FALSE (savedText.isEmpty());
}

TEST_F (MainComponentProjectThreadedTest, NewProjectResetsToOneLayerAndIsClean)
{
    auto data = projectOf ({ "Pad C3.wav", "Pad C4.wav" }, samples);
    data.creator.hasExtendedState = true;
    data.creator.hostedInstrumentPluginId = pluginId ("Tone", true);
    data.creator.processingSlots.add ({ 0, pluginId ("Gain", false), true, "AAAA" });
    ASSERT_TRUE (main->openRecentFile (write ("Pads.SMP", data)));
    sampleMap->getLayerCommands().addLayer();
    ASSERT_TRUE (main->isProjectDirty());

    // Dirty: "Cancel" keeps everything, "No" resets without saving.
    main->newProject();
    unsavedPrompt->answer (Answer::Cancel);
    EXPECT_EQ (regionCount(), 2);
    main->newProject();
    unsavedPrompt->answer (Answer::No);

    EXPECT_EQ (regionCount(), 0);
    ASSERT_EQ (sampleMap->getLayers().size(), 1);
    EXPECT_EQ (sampleMap->getLayers()[0].id, 1);
    EXPECT_EQ (sampleMap->getLayers()[0].name, "Layer 1");
    EXPECT_EQ (sampleMap->getSelectedLayerId(), 1);
    EXPECT_FALSE (sampleMap->canUndo());
    EXPECT_EQ (main->getProjectName(), "New Project");
    EXPECT_EQ (main->getCurrentProjectFile(), juce::File());
    EXPECT_FALSE (main->isProjectDirty());

    const auto creator = main->captureProjectData().creator;
    EXPECT_TRUE (creator.hostedInstrumentPluginId.isEmpty());
    for (const auto& slot : creator.processingSlots)
    {
        EXPECT_TRUE (slot.pluginId.isEmpty());
        EXPECT_FALSE (slot.bypassed);
    }
    EXPECT_EQ (creator.planSettings, corvane::creator::PlanSettings {});
    EXPECT_EQ (creator.rootAnchorNote, 36);

    // Clean: New asks nothing.
    main->newProject();
    EXPECT_EQ (unsavedPrompt->shown, 2);
}

namespace
{
// A left click on the page's canvas at (x, y) of its content.
void clickCanvas (SampleMapView& page, float x, float y)
{
    auto& content = page.getCanvasContent();
    const juce::Point<float> at (x, y);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::ModifierKeys mods)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &content, &content, now,
                                 at, now, 1, false);
    };
    content.mouseDown (event (left));
    content.mouseUp (event (left));
}
} // namespace

TEST_F (MainComponentProjectThreadedTest, TheTitleMarksEditsOfTheMapButNotAnOpenOrAClickOnARegion)
{
    int titleChanges = 0;
    main->onWindowTitleChanged = [&titleChanges]
    { ++titleChanges; };

    const auto file = write ("Pads.SMP", projectOf ({ "Pad C3.wav", "Pad C4.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (file));
    EXPECT_GT (titleChanges, 0);
    EXPECT_EQ (CorvaneMainWindow::composeTitle ("Corvane", main->getProjectName(), main->hasUnsavedMark()), "Pads - Corvane");
    // The audio the page reads afterwards is no edit either.
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! sampleMap->getPreview().isLoadingRegionAudio() && sampleMap->getRegions()[1].sampleData != nullptr; }));
    EXPECT_FALSE (main->hasUnsavedMark());

    // A click on the second region (key 49): with a key width of 10 it spans x 490..500
    // over the whole height of a 400-unit map.
    sampleMap->getCanvasContent().setSize (1280, 496);
    clickCanvas (*sampleMap, 495.0f, 200.0f);
    ASSERT_EQ (sampleMap->getSelectedRegionIndices(), juce::Array<int> ({ 1 }));
    EXPECT_FALSE (main->hasUnsavedMark());
    EXPECT_FALSE (main->isProjectDirty());
    // Quitting now asks nothing.
    int quits = 0;
    main->quitApplication = [&quits]
    { ++quits; };
    main->requestQuit();
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (unsavedPrompt->shown, 0);

    // An edit of the map sets the mark a moment later, and the window hears of it.
    const int toldBefore = titleChanges;
    ASSERT_TRUE (sampleMap->getMappingCommands().remapSelectedBySemitones (1));
    EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                         { return main->hasUnsavedMark(); }));
    EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                         { return titleChanges > toldBefore; }));
    EXPECT_EQ (CorvaneMainWindow::composeTitle ("Corvane", main->getProjectName(), main->hasUnsavedMark()), "*Pads - Corvane");

    // A save clears it; a new name in the header sets it again.
    ASSERT_TRUE (main->saveProjectToFile (file));
    EXPECT_FALSE (main->hasUnsavedMark());
    main->getProjectNameHeader().nameEditor.setText ("Strings", juce::sendNotification);
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return main->getProjectName() == "Strings"; }));
    EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                         { return main->hasUnsavedMark(); }));

    // Renamed back as saved: the comparison finds nothing, so the mark goes.
    main->getProjectNameHeader().nameEditor.setText ("Pads", juce::sendNotification);
    EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                         { return ! main->hasUnsavedMark(); }));
}

// The mark against the whole comparison it stands for: at each step of a walk through
// edits, undos, redos, saves and changes of the settings beside the map, the project
// is unsaved exactly when its whole text, the view left out, differs from the text of
// the file it was last saved to, as read back from that file.
TEST_F (MainComponentProjectThreadedTest, TheMarkAgreesWithTheWholeTextAtEveryStep)
{
    const auto file = write ("Pads.SMP", projectOf ({ "Pad C3.wav", "Pad C4.wav", "Pad C5.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (file));
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! sampleMap->getPreview().isLoadingRegionAudio(); }));
    // Saved once as the program writes it, so that the file is the program's own text.
    main->saveProject();
    ASSERT_TRUE (replaceQuestions.isEmpty());

    const auto setVolume = [this] (int region, int db)
    { setRegionVolume (region, db); };
    const auto rename = [this] (const juce::String& name)
    {
        main->getProjectNameHeader().nameEditor.setText (name, juce::sendNotification);
        EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                             { return main->getProjectName() == name; }));
    };
    const int channel = main->captureProjectData().creator.onlineMidiChannel;

    struct Step
    {
        const char* what;
        std::function<void()> run;
        bool unsaved;
    };
    const Step steps[] = {
        { "saved", [] {}, false },
        { "a region's volume", [&]
          { setVolume (0, -3); },
          true },
        { "undone", [this]
          { ASSERT_TRUE (sampleMap->undo()); },
          false },
        { "redone", [this]
          { ASSERT_TRUE (sampleMap->redo()); },
          true },
        { "saved with the volume", [this]
          { main->saveProject(); },
          false },
        { "a layer muted", [this]
          { sampleMap->getLayerCommands().setLayerMute (1, true); },
          true },
        { "the mute undone", [this]
          { ASSERT_TRUE (sampleMap->undo()); },
          false },
        { "the saved volume undone", [this]
          { ASSERT_TRUE (sampleMap->undo()); },
          true },
        { "the volume redone", [this]
          { ASSERT_TRUE (sampleMap->redo()); },
          false },
        { "another region selected", [this]
          { sampleMap->setSelection ({ 2 }, false); },
          false },
        { "the Creator's MIDI channel", [&]
          { main->handleCreatorMidiChannelChanged (channel == 5 ? 6 : 5); },
          true },
        { "the channel set back", [&]
          { main->handleCreatorMidiChannelChanged (channel); },
          false },
        { "the project renamed", [&]
          { rename ("Strings"); },
          true },
        { "the name set back", [&]
          { rename ("Pads"); },
          false },
        { "the recording gain", [this]
          { main->handleCreatorRecordingGainChanged (0.5f); },
          true },
        { "saved with the gain", [this]
          { main->saveProject(); },
          false },
        { "two edits", [&]
          { setVolume (1, -6); setVolume (2, -9); },
          true },
        { "both undone", [this]
          { ASSERT_TRUE (sampleMap->undo()); ASSERT_TRUE (sampleMap->undo()); },
          false },
        { "one redone", [this]
          { ASSERT_TRUE (sampleMap->redo()); },
          true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.run();
        ASSERT_EQ (wholeTextDiffers(), step.unsaved) << "the walk's expectation";
        EXPECT_EQ (main->isProjectDirty(), step.unsaved);
        EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                             { return main->hasUnsavedMark() == step.unsaved; }));
    }
    EXPECT_TRUE (replaceQuestions.isEmpty());
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
}

// The same agreement where the file and the project part without an edit of the map:
// Save Samples rewrites a file that steps of the history read, and points those steps
// (in the undo history, the redo history, an instrument gesture's pending step) at the
// kept copy of its earlier audio; and the project changes while a background save
// writes it, so the file holds the project as the save captured it.
TEST_F (MainComponentProjectThreadedTest, TheMarkAgreesWithTheWholeTextWhenStoredStepsChangeAndDuringABackgroundSave)
{
    // Large enough to be saved in the background; the three pads, each the only reader
    // of its file, are what Save Samples writes.
    ASSERT_TRUE (sample_file_test::writeBytes (samples.getChildFile ("Filler.wav"), sample_file_test::simpleWav (1, 44100, 400))
                     .existsAsFile());
    auto data = projectOf ({ "Pad C3.wav", "Pad C4.wav", "Pad C5.wav" }, samples);
    for (int i = data.sampleMap.regions.size(); i < ProjectSaveQueue::backgroundRegions; ++i)
    {
        SampleMapRegionProjectState region;
        region.filePath = samples.getChildFile ("Filler.wav").getFullPathName();
        region.layerId = 1;
        region.lowNote = region.highNote = region.rootNote = 60 + i % 60;
        region.lowVelocity = region.highVelocity = (i / 60) % 128;
        data.sampleMap.regions.add (region);
    }
    const auto file = write ("Pads.SMP", data);
    ASSERT_TRUE (main->openRecentFile (file));
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! sampleMap->getPreview().isLoadingRegionAudio(); }));

    // Background saves are written when the test says, on a worker.
    ProjectSaveQueue::Job job;
    ProjectSaveQueue::Completion completion;
    main->getProjectSave().runInBackground = [&job, &completion] (ProjectSaveQueue::Job j, ProjectSaveQueue::Completion c)
    {
        job = std::move (j);
        completion = std::move (c);
    };
    const auto finishSave = [&job, &completion]
    {
        ASSERT_NE (job, nullptr) << "no save went to the background";
        ProjectSaveQueue::Outcome outcome;
        std::thread worker ([&]
                            { outcome = job(); });
        worker.join();
        job = nullptr;
        ASSERT_TRUE (outcome.written) << outcome.error;
        std::exchange (completion, nullptr) (outcome);
    };
    const auto save = [&]
    {
        main->saveProject();
        finishSave();
    };
    const auto saveSamples = [this] (int region)
    {
        sampleMap->setSelection ({ region }, false);
        sampleMap->saveSelectedSamples();
    };
    const auto undo = [this]
    { ASSERT_TRUE (sampleMap->undo()); };
    const auto redo = [this]
    { ASSERT_TRUE (sampleMap->redo()); };
    const int channel = main->captureProjectData().creator.onlineMidiChannel;
    const int otherChannel = channel == 5 ? 6 : 5;

    // Saved once as the program writes it, so that the file is the program's own text.
    save();

    struct Step
    {
        const char* what;
        std::function<void()> run;
        bool unsaved;
    };
    const Step steps[] = {
        { "saved", [] {}, false },
        { "a pad's volume", [this]
          { setRegionVolume (0, -3); },
          true },
        { "Save Samples on it", [&]
          { saveSamples (0); },
          true },
        { "the volume undone: the pad reads the kept copy of its earlier audio", undo, true },
        { "redone", redo, true },
        { "saved", save, false },
        { "undone past the saved file", undo, true },
        { "redone", redo, false },

        // A redo step that is the saved map, rewritten.
        { "another pad's volume", [this]
          { setRegionVolume (1, -6); },
          true },
        { "saved with it", save, false },
        { "undone", undo, true },
        { "Save Samples on that pad", [&]
          { saveSamples (1); },
          true },
        { "the saved volume redone onto the kept copy", redo, true },
        { "saved", save, false },

        // An instrument gesture's pending step, rewritten.
        { "Save Samples within an instrument gesture", [&]
          {
              auto& instrument = sampleMap->getInstrumentSettings();
              instrument.beginInstrumentEditGesture();
              saveSamples (2);
              instrument.setInstrumentVolumeDb (-4);
              instrument.endInstrumentEditGesture();
          },
          true },
        { "the gesture undone onto the kept copy", undo, true },
        { "redone", redo, true },
        { "saved", save, false },

        // What changes while a background save writes is not in the file.
        { "the MIDI channel changed while a save writes", [&]
          {
              main->saveProject();
              main->handleCreatorMidiChannelChanged (otherChannel);
              finishSave();
          },
          true },
        { "the channel set back", [&]
          { main->handleCreatorMidiChannelChanged (channel); },
          false },
        { "a volume set while a save of another volume writes", [&]
          {
              setRegionVolume (0, -12);
              main->saveProject();
              setRegionVolume (1, -12);
              finishSave();
          },
          true },
        { "the later volume undone", undo, false },
        { "the saved volume undone", undo, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.run();
        ASSERT_EQ (wholeTextDiffers(), step.unsaved) << "the walk's expectation";
        EXPECT_EQ (main->isProjectDirty(), step.unsaved);
        EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                             { return main->hasUnsavedMark() == step.unsaved; }));
    }
    EXPECT_TRUE (replaceQuestions.isEmpty());
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    main->getProjectSave().runInBackground = nullptr;
}

// The mark and the unsaved question are one comparison: switching pages and zooming
// (what the file keeps, but only the view) mark nothing and Quit asks nothing; an edit
// marks the title and Quit asks.
TEST_F (MainComponentProjectThreadedTest, ViewChangesMarkNothingAndAnEditMarksAndAsks)
{
    int quits = 0;
    main->quitApplication = [&quits]
    { ++quits; };
    const auto file = write ("Pads.SMP", projectOf ({ "Pad C3.wav", "Pad C4.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (file));
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! sampleMap->getPreview().isLoadingRegionAudio(); }));

    // Until the check of the mark that the view change asked for has run: what would
    // set the mark.
    const auto settle = [this]
    {
        message_loop_test::drainPostedMessages();
        return dialog_test::pumpUntil ([this]
                                       { return main->isUnsavedMarkCurrent(); });
    };
    const auto expectClean = [&] (const char* after)
    {
        EXPECT_TRUE (settle()) << after;
        EXPECT_FALSE (main->hasUnsavedMark()) << after;
        EXPECT_FALSE (main->isProjectDirty()) << after;
        const int before = quits;
        main->requestQuit();
        EXPECT_EQ (quits, before + 1) << after;
        EXPECT_EQ (unsavedPrompt->shown, 0) << after;
    };

    main->setSelectedTab (SampleEditorTabBar::creator);
    expectClean ("the Creator page");
    main->setSelectedTab (SampleEditorTabBar::sampleMap);
    expectClean ("back on the Sample Map page");

    const auto notesBefore = sampleMap->captureProjectState().visibleNotes;
    sampleMap->getCanvasPanel().zoomKeysBy (-12.0);
    sampleMap->getCanvasPanel().zoomVelocitiesBy (-16);
    ASSERT_NE (sampleMap->captureProjectState().visibleNotes, notesBefore) << "the zoom changed nothing the project keeps";
    expectClean ("zoomed");

    // An edit: the mark comes, and Quit asks.
    sampleMap->getLayerCommands().addLayer();
    EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                         { return main->hasUnsavedMark(); }));
    main->requestQuit();
    EXPECT_EQ (unsavedPrompt->shown, 1);
    unsavedPrompt->answer (Answer::Cancel);
}

TEST_F (MainComponentProjectThreadedTest, QuitIsCtrlQAndAsksAboutUnsavedWorkAsClosingTheWindowDoes)
{
    const auto* command = corvane::menu_commands::findCommand (corvane::menu_commands::quit);
    ASSERT_NE (command, nullptr);
    EXPECT_EQ (juce::String (command->name), "Quit");
    EXPECT_EQ (juce::String (command->category), "File");
    ASSERT_EQ (command->defaultKeys.size(), 1u);
    EXPECT_EQ (command->defaultKeys.front(), juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0));

    int quits = 0;
    main->quitApplication = [&quits]
    { ++quits; };
    ASSERT_TRUE (main->openRecentFile (write ("Pads.SMP", projectOf ({ "Pad C3.wav" }, samples))));
    sampleMap->getLayerCommands().addLayer(); // unsaved work

    // "Cancel" keeps the application running, "No" quits without saving.
    EXPECT_TRUE (corvane::menu_commands::perform (corvane::menu_commands::quit, main.get()));
    ASSERT_EQ (unsavedPrompt->shown, 1);
    unsavedPrompt->answer (Answer::Cancel);
    EXPECT_EQ (quits, 0);

    EXPECT_TRUE (corvane::menu_commands::perform (corvane::menu_commands::quit, main.get()));
    ASSERT_EQ (unsavedPrompt->shown, 2);
    unsavedPrompt->answer (Answer::No);
    EXPECT_EQ (quits, 1);
}

TEST_F (MainComponentProjectThreadedTest, SaveAsAppendsTheExtensionAndRenamesTheProjectAfterTheFile)
{
    ASSERT_TRUE (main->openRecentFile (write ("Pads.SMP", projectOf ({ "Pad C3.wav" }, samples))));
    sampleMap->getLayerCommands().addLayer();

    main->saveProjectAs();
    ASSERT_EQ (projectChooser->requests.size(), 1u);
    EXPECT_EQ (projectChooser->requests[0].title, "Save project as...");
    EXPECT_EQ (projectChooser->requests[0].initialLocation, folder.getChildFile ("Pads.SMP"));
    projectChooser->answer ({ folder.getChildFile ("Strings.txt") });

    const auto target = folder.getChildFile ("Strings.txt.SMP");
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_EQ (main->getCurrentProjectFile(), target);
    EXPECT_EQ (main->getProjectName(), "Strings.txt");
    EXPECT_FALSE (main->isProjectDirty());
    EXPECT_EQ (main->getRecentProjects().getFirst(), target);

    // The file holds the name the project has once saved there, the file's (read as the
    // attribute stands: the reader would name it after the file anyway).
    const auto root = juce::parseXML (target);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("projectName"), "Strings.txt");
    CorvaneProjectDocument::Data stored;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (target, stored, error));
    EXPECT_EQ (stored.sampleMap.layers.size(), 2);

    // Save with a file saves in place without a chooser.
    sampleMap->getLayerCommands().addLayer();
    main->saveProject();
    EXPECT_EQ (projectChooser->requests.size(), 1u);
    EXPECT_FALSE (main->isProjectDirty());
}

// Save As "Strings" writes "Strings.SMP": the chooser warned about "Strings", so the
// save asks before it replaces an existing "Strings.SMP"; a name given exactly is not
// asked about again. A read-only project is asked about on every save, also through
// the unsaved-project question; "Cancel" leaves the file and the project as they were.
TEST_F (MainComponentProjectThreadedTest, SavingOverAFileNotNamedExactlyOrReadOnlyAsksFirst)
{
    ASSERT_TRUE (main->openRecentFile (write ("Pads.SMP", projectOf ({ "Pad C3.wav" }, samples))));
    const auto strings = folder.getChildFile ("Strings.SMP");
    ASSERT_TRUE (strings.replaceWithText ("old strings"));
    sampleMap->getLayerCommands().addLayer();

    const juce::String unnamedQuestion = "Save Project: There's already a file called \"Strings.SMP\".\n\nDo you want to replace it?";
    const juce::String readOnlyQuestion = "Save Project: The file \"Strings.SMP\" is read-only.\n\nDo you want to replace it?";

    main->saveProjectAs();
    projectChooser->answer ({ folder.getChildFile ("Strings") });
    ASSERT_EQ (replaceQuestions, juce::StringArray (unnamedQuestion));
    answerReplace (false);
    EXPECT_EQ (strings.loadFileAsString(), "old strings");
    EXPECT_EQ (main->getCurrentProjectFile(), folder.getChildFile ("Pads.SMP"));
    EXPECT_TRUE (main->isProjectDirty());

    main->saveProjectAs();
    projectChooser->answer ({ folder.getChildFile ("Strings") });
    ASSERT_EQ (replaceQuestions.size(), 2);
    answerReplace (true);
    EXPECT_EQ (main->getCurrentProjectFile(), strings);
    EXPECT_FALSE (main->isProjectDirty());
    EXPECT_NE (strings.loadFileAsString(), "old strings");

    // Named exactly: the chooser asked; nothing more.
    sampleMap->getLayerCommands().addLayer();
    main->saveProjectAs();
    projectChooser->answer ({ strings });
    EXPECT_EQ (replaceQuestions.size(), 2);
    EXPECT_FALSE (main->isProjectDirty());

    // Read-only: "Save Project" asks; "Cancel" keeps the bytes, "Replace" keeps the mode.
    ASSERT_EQ (::chmod (strings.getFullPathName().toRawUTF8(), 0444), 0);
    sampleMap->getLayerCommands().addLayer();
    const auto before = strings.loadFileAsString();
    main->saveProject();
    ASSERT_EQ (replaceQuestions.size(), 3);
    EXPECT_EQ (replaceQuestions[2], readOnlyQuestion);
    answerReplace (false);
    EXPECT_EQ (strings.loadFileAsString(), before);
    EXPECT_TRUE (main->isProjectDirty());
    EXPECT_TRUE (messages.isEmpty());

    main->saveProject();
    answerReplace (true);
    EXPECT_FALSE (main->isProjectDirty());
    struct stat info
    {};
    ASSERT_EQ (::stat (strings.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0444u);

    // Through the unsaved-project question: "Yes", then "Cancel" stops the guarded action.
    sampleMap->getLayerCommands().addLayer();
    std::optional<bool> mayGoOn;
    main->promptToSaveDirtyProject ([&] (bool answer)
                                    { mayGoOn = answer; });
    unsavedPrompt->answer (Answer::Yes);
    EXPECT_EQ (replaceQuestions.size(), 5);
    EXPECT_FALSE (mayGoOn.has_value());
    answerReplace (false);
    ASSERT_TRUE (mayGoOn.has_value());
    EXPECT_FALSE (*mayGoOn);
    EXPECT_TRUE (main->isProjectDirty());
}

// A project of the size that saves in the background: the project is captured at once,
// its text made and written by the job on a worker, and the save finishes on the
// message thread. Meanwhile the unsaved question and an open wait for it, so the
// project cannot change under the save; afterwards they see the saved project.
TEST_F (MainComponentProjectThreadedTest, ALargeSaveRunsOnAWorkerAndWhatWouldChangeTheProjectWaitsForIt)
{
    auto data = projectOf ({}, samples);
    data.sampleMap.regions.ensureStorageAllocated (ProjectSaveQueue::backgroundRegions);
    for (int i = 0; i < ProjectSaveQueue::backgroundRegions; ++i)
    {
        SampleMapRegionProjectState region;
        region.filePath = samples.getChildFile ("Pad C3.wav").getFullPathName();
        region.layerId = 1;
        region.lowNote = region.highNote = region.rootNote = i % 128;
        region.lowVelocity = region.highVelocity = (i / 128) % 128;
        data.sampleMap.regions.add (region);
    }
    const auto large = write ("Large.SMP", data);
    ASSERT_TRUE (main->openRecentFile (large));
    ASSERT_EQ (regionCount(), ProjectSaveQueue::backgroundRegions);
    sampleMap->getLayerCommands().addLayer(); // the edit to save
    ASSERT_TRUE (main->isProjectDirty());
    juce::MemoryBlock before;
    ASSERT_TRUE (large.loadFileAsData (before));

    ProjectSaveQueue::Job job;
    ProjectSaveQueue::Completion completion;
    main->getProjectSave().runInBackground = [&] (ProjectSaveQueue::Job j, ProjectSaveQueue::Completion c)
    {
        job = std::move (j);
        completion = std::move (c);
    };

    main->saveProject();
    ASSERT_NE (job, nullptr) << "the save did not go to the background";
    EXPECT_TRUE (main->isProjectDirty()) << "saved only once the save has finished";
    juce::MemoryBlock during;
    ASSERT_TRUE (large.loadFileAsData (during));
    EXPECT_TRUE (during == before) << "nothing is written on the message thread";

    std::optional<bool> mayGoOn;
    main->promptToSaveDirtyProject ([&mayGoOn] (bool answer)
                                    { mayGoOn = answer; });
    const auto other = write ("Other.SMP", projectOf ({ "Pad C4.wav" }, samples));
    EXPECT_TRUE (main->openRecentFile (other)) << "the open is taken up, to go on after the save";
    EXPECT_FALSE (mayGoOn.has_value());
    EXPECT_EQ (unsavedPrompt->shown, 0);
    EXPECT_TRUE (questions.isEmpty());
    EXPECT_EQ (regionCount(), ProjectSaveQueue::backgroundRegions);

    ProjectSaveQueue::Outcome outcome;
    std::thread worker ([&]
                        { outcome = job(); });
    worker.join();
    ASSERT_TRUE (outcome.written) << outcome.error;
    completion (outcome);
    EXPECT_FALSE (main->isProjectDirty());

    CorvaneProjectDocument::Data stored;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (large, stored, error)) << error;
    EXPECT_EQ (stored.sampleMap.regions.size(), ProjectSaveQueue::backgroundRegions);
    EXPECT_EQ (stored.sampleMap.layers.size(), 2);
    EXPECT_EQ (main->getCurrentProjectFile(), large);

    // The question saw a saved project and asked nothing; the open then asked Add or
    // Replace, as over any map with content.
    EXPECT_EQ (mayGoOn, std::optional<bool> (true));
    EXPECT_EQ (unsavedPrompt->shown, 0);
    EXPECT_EQ (questions.size(), 1);
}

TEST_F (MainComponentProjectThreadedTest, AFailedSaveIsShownAndChangesNothing)
{
    ASSERT_TRUE (main->openRecentFile (write ("Pads.SMP", projectOf ({ "Pad C3.wav" }, samples))));
    sampleMap->getLayerCommands().addLayer();

    const auto blocked = folder.getChildFile ("Blocked.SMP");
    ASSERT_TRUE (blocked.createDirectory());
    EXPECT_FALSE (main->saveProjectToFile (blocked));
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Save Project: ")) << messages[0];
    EXPECT_EQ (main->getProjectName(), "Pads");
    EXPECT_EQ (main->getCurrentProjectFile(), folder.getChildFile ("Pads.SMP"));
    EXPECT_TRUE (main->isProjectDirty());

    // Through the unsaved question a failed save stops the guarded action.
    std::optional<bool> answer;
    main->promptToSaveDirtyProject ([&] (bool mayGoOn)
                                    { answer = mayGoOn; });
    ASSERT_TRUE (blocked.deleteRecursively());
    ASSERT_TRUE (folder.getChildFile ("Pads.SMP").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("Pads.SMP").createDirectory());
    unsavedPrompt->answer (Answer::Yes);
    ASSERT_TRUE (answer.has_value());
    EXPECT_FALSE (*answer);
}

TEST_F (MainComponentProjectThreadedTest, MovedSamplesAreFoundAndTheProjectOpens)
{
    const auto file = write ("Pads.SMP", projectOf ({ "Pad C3.wav", "Pad C4.wav" }, samples));
    const auto moved = folder.getChildFile ("Moved").getChildFile ("Library");
    ASSERT_TRUE (moved.getParentDirectory().createDirectory());
    ASSERT_TRUE (samples.moveFileTo (moved));

    EXPECT_TRUE (main->openRecentFile (file));
    ASSERT_EQ (locateChooser->requests.size(), 1u);
    EXPECT_EQ (locateChooser->requests[0].title, "Locate Samples...");
    // The chooser opens in the project's folder.
    EXPECT_EQ (locateChooser->requests[0].initialLocation, folder);
    EXPECT_EQ (regionCount(), 0);

    locateChooser->answer ({ folder.getChildFile ("Moved") });
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return regionCount() == 2; }));
    EXPECT_EQ (sampleMap->getRegions()[0].filePath, moved.getChildFile ("Pad C3.wav").getFullPathName());
    EXPECT_EQ (main->getCurrentProjectFile(), file);
    EXPECT_FALSE (main->isProjectDirty());
}
// Two samples cannot be found and one is no audio file: the search finds the one it
// can, the project opens with all four regions, one message names the three without
// audio, and a save writes those three exactly as the project stored them.
// A slice whose saved cache path lies outside the cache and is gone: it is made again
// in the cache, not at that path, the region plays it from there, and the project
// opens unsaved until a save records the new place.
TEST_F (MainComponentProjectThreadedTest, DerivedAudioMadeAgainInTheCacheLeavesTheProjectUnsaved)
{
    auto stored = projectOf ({ "Pad C3.wav" }, samples);
    auto& region = stored.sampleMap.regions.getReference (0);
    const auto elsewhere = folder.getChildFile ("Elsewhere");
    SampleMapSourceDescriptor parent;
    parent.kind = 1;
    parent.sourceFilePath = region.filePath;
    parent.displayName = "Pad C3";
    region.source.kind = 2;
    region.source.displayName = "Pad";
    region.source.cacheFilePath = elsewhere.getChildFile ("Pad_0_199.wav").getFullPathName();
    region.source.hasRenderClipPoints = true;
    region.source.renderClipPoints = { 0, 199, -1, -1, 0, 0, 0 };
    region.source.parent = std::make_shared<SampleMapSourceDescriptor> (parent);
    region.filePath = region.source.cacheFilePath;
    const auto file = write ("Pads.SMP", stored);

    EXPECT_TRUE (main->openRecentFile (file));
    ASSERT_EQ (regionCount(), 1);
    const auto played = sampleMap->getRegions()[0].filePath;
    EXPECT_FALSE (sample_map_missing_audio::isMissing (sampleMap->getRegions()[0]));
    EXPECT_TRUE (corvane::imported_audio_cache::isInsideCache (juce::File (played))) << played;
    EXPECT_FALSE (elsewhere.exists());
    EXPECT_TRUE (main->isProjectDirty());
    EXPECT_TRUE (main->hasUnsavedMark());

    ASSERT_TRUE (main->saveProjectToFile (file));
    EXPECT_FALSE (main->isProjectDirty());
    EXPECT_FALSE (main->hasUnsavedMark());
    CorvaneProjectDocument::Data saved;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, saved, error)) << error;
    ASSERT_EQ (saved.sampleMap.regions.size(), 1);
    EXPECT_EQ (saved.sampleMap.regions[0].source.cacheFilePath, played);
}

TEST_F (MainComponentProjectThreadedTest, RegionsWithoutTheirAudioStayAreNamedOnceAndAreSavedUnchanged)
{
    ASSERT_TRUE (samples.getChildFile ("Broken.wav").replaceWithText ("not a sample"));
    auto stored = projectOf ({ "Pad C3.wav", "Pad C4.wav", "Pad C5.wav", "Broken.wav" }, samples);
    stored.sampleMap.regions.getReference (2).name = "Soft Pad";
    stored.sampleMap.regions.getReference (2).crossfadeHiCutCurveMode = 9; // out of range as stored
    stored.sampleMap.regions.getReference (3).sampleRate = 0;
    const auto file = write ("Pads.SMP", stored);

    CorvaneProjectDocument::Data asRead;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, asRead, error)) << error;

    // Pad C3 moves where the search looks; Pad C4 and Pad C5 go where it does not.
    const auto found = folder.getChildFile ("Moved");
    const auto away = settings.getBase().getChildFile ("away");
    ASSERT_TRUE (found.createDirectory() && away.createDirectory());
    ASSERT_TRUE (samples.getChildFile ("Pad C3.wav").moveFileTo (found.getChildFile ("Pad C3.wav")));
    ASSERT_TRUE (samples.getChildFile ("Pad C4.wav").moveFileTo (away.getChildFile ("Pad C4.wav")));
    ASSERT_TRUE (samples.getChildFile ("Pad C5.wav").moveFileTo (away.getChildFile ("Pad C5.wav")));

    EXPECT_TRUE (main->openRecentFile (file));
    ASSERT_EQ (locateChooser->requests.size(), 1u);
    locateChooser->answer ({ found });
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return regionCount() == 4; }));

    const auto& regions = sampleMap->getRegions();
    EXPECT_FALSE (sample_map_missing_audio::isMissing (regions[0]));
    EXPECT_EQ (regions[0].filePath, found.getChildFile ("Pad C3.wav").getFullPathName());
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_TRUE (sample_map_missing_audio::isMissing (regions[i])) << i;
        EXPECT_EQ (regions[i].filePath, asRead.sampleMap.regions[i].filePath) << i;
    }

    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! messages.isEmpty(); }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (messages, juce::StringArray ("Missing Samples: These regions play silence because their sample files are "
                                            "missing or are not audio files: Pad C4.wav, Soft Pad, Broken.wav."));
    EXPECT_FALSE (main->isProjectDirty());

    ASSERT_TRUE (main->saveProjectToFile (file));
    CorvaneProjectDocument::Data saved;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, saved, error)) << error;
    ASSERT_EQ (saved.sampleMap.regions.size(), 4);

    // Each region without audio is written as it was read, value for value.
    for (int i = 1; i < 4; ++i)
    {
        CorvaneProjectDocument::Data one, other;
        one.sampleMap.regions.add (asRead.sampleMap.regions[i]);
        other.sampleMap.regions.add (saved.sampleMap.regions[i]);
        EXPECT_EQ (CorvaneProjectDocument::serialise (other), CorvaneProjectDocument::serialise (one)) << i;
    }
    EXPECT_EQ (saved.sampleMap.regions[0].filePath, found.getChildFile ("Pad C3.wav").getFullPathName());
}
} // namespace

namespace
{
// The application as it starts: the default parts, shown on the desktop at its size.
// Nothing the start-up does afterwards (layout, the audio start-up, the page's first
// paint) counts as a change, so closing it asks nothing.
TEST (MainComponentProjectThreaded, AFreshApplicationOnTheDesktopStaysClean)
{
    corvane::test::SettingsTestFolder settings;
    MainComponent main;
    const auto before = CorvaneProjectDocument::serialise (main.captureProjectData());

    main.setSize (1500, 1006);
    const app_test::PaintProbe painted (main);
    main.addToDesktop (0);
    main.setVisible (true);

    // The audio start-up the constructor posted has run, and the window has drawn.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return painted.getPaintCount() > 0; }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    EXPECT_EQ (CorvaneProjectDocument::serialise (main.captureProjectData()), before);
    EXPECT_FALSE (main.isProjectDirty());
    main.removeFromDesktop();
}
} // namespace

namespace
{
//==============================================================================
// SFZ instruments imported over an open project. The page's add-or-replace box is
// the real one, answered by its buttons.
class InstrumentOverProjectThreadedTest : public MainComponentProjectThreadedTest
{
protected:
    void TearDown() override
    {
        corvane::ui::dialog_style::closeTrackedDialogs();
        MainComponentProjectThreadedTest::TearDown();
    }

    juce::File writeSfz (const juce::String& name)
    {
        sample_file_test::writeBytes (folder.getChildFile ("strings.wav"), sample_file_test::simpleWav (1, 44100, 300));
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("<region> sample=strings.wav key=70\n"));
        return file;
    }

    void answerImportQuestion (const juce::String& button)
    {
        juce::AlertWindow* box = nullptr;
        ASSERT_TRUE (dialog_test::pumpUntil ([&box]
                                             {
            box = dynamic_cast<juce::AlertWindow*> (dialog_test::onlyOpenDialog());
            return box != nullptr; }))
            << "no add-or-replace question";
        box->triggerButtonClick (button);
        ASSERT_TRUE (dialog_test::pumpUntil ([]
                                             { return dialog_test::onlyOpenDialog() == nullptr; }));
        ASSERT_TRUE (dialog_test::drainPostedMessages());
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        return bytes;
    }
};

TEST_F (InstrumentOverProjectThreadedTest, ReplacingTheMapStartsANewProjectThatSaveAsksToName)
{
    const auto first = write ("First.SMP", projectOf ({ "Pad C3.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (first));
    const auto before = bytesOf (first);
    const auto sfz = writeSfz ("Strings.sfz");

    ASSERT_TRUE (main->openRecentFile (sfz));
    answerImportQuestion ("Replace");

    // Nothing was unsaved, so nothing was asked; the map is the instrument's.
    EXPECT_EQ (unsavedPrompt->shown, 0);
    ASSERT_EQ (regionCount(), 1);
    EXPECT_EQ (sampleMap->getRegions()[0].lowNote, 70);
    EXPECT_EQ (main->getCurrentProjectFile(), juce::File());
    EXPECT_EQ (main->getProjectName(), "Strings");
    EXPECT_TRUE (main->isProjectDirty());

    // Save asks for a file; cancelling it writes nothing, and the project that was
    // open is byte for byte as it was.
    main->saveProject();
    ASSERT_EQ (projectChooser->requests.size(), 1u);
    EXPECT_EQ (projectChooser->requests[0].title, "Save project as...");
    EXPECT_EQ (projectChooser->requests[0].initialLocation.getFileName(), "Strings.SMP");
    projectChooser->answer ({});
    EXPECT_TRUE (bytesOf (first) == before);
    EXPECT_EQ (main->getCurrentProjectFile(), juce::File());

    // Saving under a new name writes there only.
    main->saveProject();
    ASSERT_EQ (projectChooser->requests.size(), 2u);
    projectChooser->answer ({ folder.getChildFile ("Strings.SMP") });
    EXPECT_EQ (main->getCurrentProjectFile(), folder.getChildFile ("Strings.SMP"));
    EXPECT_TRUE (bytesOf (first) == before);
    EXPECT_FALSE (main->isProjectDirty());
}

// Several arranger maps imported in one go over a saved, clean project (File > Import >
// MSAMP with two files): "Replace" leaves the project without a file, under the name it
// had, so Save asks for a file and the project's own file keeps its bytes; undo gives
// the project and its file back. "Add" keeps the project and its file.
TEST_F (InstrumentOverProjectThreadedTest, SeveralMapsReplacingTheProjectLeaveItsFileAlone)
{
    for (const bool replace : { true, false })
    {
        SCOPED_TRACE (replace ? "Replace" : "Add");
        main->newProject(); // clean: nothing is asked
        const auto first = write ("First.SMP", projectOf ({ "Pad C3.wav" }, samples));
        ASSERT_TRUE (main->openRecentFile (first));
        ASSERT_FALSE (main->isProjectDirty());
        const auto before = bytesOf (first);
        const auto requestsBefore = projectChooser->requests.size();
        const juce::Array<juce::File> maps { perrow_native_test::writeMap (folder, "Pads", { 50 }),
                                             perrow_native_test::writeMap (folder, "Lead", { 74 }) };

        ASSERT_TRUE (sampleMap->getInstrumentImports().importPerrowNativeSampleMapFiles (maps));
        answerImportQuestion (replace ? "Replace" : "Add");
        EXPECT_EQ (unsavedPrompt->shown, 0);
        ASSERT_EQ (regionCount(), replace ? 2 : 3);
        EXPECT_EQ (main->getProjectName(), "First");
        EXPECT_TRUE (main->isProjectDirty());

        main->saveProject();
        if (! replace)
        {
            // Adding keeps the project: Save writes its own file, the maps added.
            EXPECT_EQ (main->getCurrentProjectFile(), first);
            EXPECT_EQ (projectChooser->requests.size(), requestsBefore);
            CorvaneProjectDocument::Data stored;
            juce::String error;
            ASSERT_TRUE (CorvaneProjectDocument::load (first, stored, error)) << error;
            EXPECT_EQ (stored.sampleMap.regions.size(), 3);
            continue;
        }

        EXPECT_EQ (main->getCurrentProjectFile(), juce::File());
        ASSERT_EQ (projectChooser->requests.size(), requestsBefore + 1) << "Save asks for a file";
        EXPECT_EQ (projectChooser->requests.back().title, "Save project as...");
        EXPECT_EQ (projectChooser->requests.back().initialLocation.getFileName(), "First.SMP");
        projectChooser->answer ({});
        EXPECT_TRUE (bytesOf (first) == before) << "the project's file is unchanged";
        EXPECT_TRUE (main->isProjectDirty());

        // Undo gives back the project that was open, with its file, and clean.
        ASSERT_TRUE (sampleMap->undo());
        EXPECT_EQ (regionCount(), 1);
        EXPECT_EQ (main->getCurrentProjectFile(), first);
        EXPECT_EQ (main->getProjectName(), "First");
        EXPECT_FALSE (main->isProjectDirty());
    }
}

// Undo after a Replace gives back the project that was open: its map, file and name,
// no mark (the same comparison every unsaved question makes) and the undo steps it had
// before; redo gives back the instrument's project without a file, unsaved.
TEST_F (InstrumentOverProjectThreadedTest, UndoingTheReplaceGivesBackTheProjectWithItsFileAndItsSteps)
{
    const auto first = write ("First.SMP", projectOf ({ "Pad C3.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (first));
    // An edit saved into the project: one step that undo reaches after the import's.
    sampleMap->getLayerCommands().addLayer();
    main->saveProject();
    ASSERT_TRUE (projectChooser->requests.empty());
    ASSERT_FALSE (main->isProjectDirty());
    ASSERT_EQ (sampleMap->getUndoStack().size(), 1);
    juce::StringArray titles;
    main->onWindowTitleChanged = [&]
    { titles.add ((main->hasUnsavedMark() ? "*" : "") + main->getProjectName()); };

    ASSERT_TRUE (main->openRecentFile (writeSfz ("Strings.sfz")));
    answerImportQuestion ("Replace");
    ASSERT_EQ (regionCount(), 1);
    ASSERT_EQ (sampleMap->getRegions()[0].lowNote, 70);
    EXPECT_EQ (main->getProjectName(), "Strings");
    EXPECT_EQ (main->getCurrentProjectFile(), juce::File());
    EXPECT_TRUE (main->hasUnsavedMark());

    struct Step
    {
        const char* name;
        std::function<bool()> move;
        int lowNote, layers;
        juce::File file;
        const char* projectName;
        bool unsaved;
        bool acrossTheImport;
    };
    const Step steps[] = {
        { "undo the import", [this]
          { return sampleMap->undo(); },
          48, 2, first, "First", false, true },
        { "redo the import", [this]
          { return sampleMap->redo(); },
          70, 1, juce::File(), "Strings", true, true },
        { "undo the import again", [this]
          { return sampleMap->undo(); },
          48, 2, first, "First", false, true },
        { "undo the edit before it", [this]
          { return sampleMap->undo(); },
          48, 1, first, "First", true, false },
        { "redo the edit", [this]
          { return sampleMap->redo(); },
          48, 2, first, "First", false, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        ASSERT_TRUE (step.move());
        ASSERT_EQ (regionCount(), 1);
        EXPECT_EQ (sampleMap->getRegions()[0].lowNote, step.lowNote);
        EXPECT_EQ (sampleMap->getLayers().size(), step.layers);
        EXPECT_EQ (main->getCurrentProjectFile(), step.file);
        EXPECT_EQ (main->getProjectName(), step.projectName);
        EXPECT_EQ (main->getProjectNameHeader().nameEditor.getText(), step.projectName);
        EXPECT_EQ (main->isProjectDirty(), step.unsaved);
        // Across the import at once; within the project a moment later, as after any edit.
        if (step.acrossTheImport)
        {
            EXPECT_EQ (main->hasUnsavedMark(), step.unsaved);
        }
        EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                             { return main->hasUnsavedMark() == step.unsaved; }));
    }
    // The title heard every change of name or mark, once each.
    EXPECT_EQ (titles, juce::StringArray ({ "*Strings", "First", "*Strings", "First", "*First", "First" }))
        << titles.joinIntoString (", ");

    // Save writes the project's own file, with an edit made now, without a chooser.
    sampleMap->getLayerCommands().addLayer();
    main->saveProject();
    EXPECT_TRUE (projectChooser->requests.empty());
    CorvaneProjectDocument::Data stored;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (first, stored, error)) << error;
    EXPECT_EQ (stored.sampleMap.layers.size(), 3);
    EXPECT_EQ (stored.sampleMap.regions.size(), 1);
    EXPECT_FALSE (main->isProjectDirty());
}

// Each side keeps what happened to it: the instrument's project saved under a name of
// its own comes back so on redo; unsaved edits dropped at the Replace ("No") come back
// on undo, marked as unsaved against the file as it was saved.
TEST_F (InstrumentOverProjectThreadedTest, EachSideOfTheReplaceComesBackAsItWasLeft)
{
    const auto first = write ("First.SMP", projectOf ({ "Pad C3.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (first));
    sampleMap->getLayerCommands().addLayer(); // unsaved
    const auto before = bytesOf (first);

    ASSERT_TRUE (main->openRecentFile (writeSfz ("Strings.sfz")));
    answerImportQuestion ("Replace");
    ASSERT_EQ (unsavedPrompt->shown, 1);
    unsavedPrompt->answer (Answer::No);
    ASSERT_EQ (sampleMap->getRegions()[0].lowNote, 70);

    main->saveProject();
    ASSERT_EQ (projectChooser->requests.size(), 1u);
    const auto strings = folder.getChildFile ("Strings.SMP");
    projectChooser->answer ({ strings });
    ASSERT_EQ (main->getCurrentProjectFile(), strings);
    ASSERT_FALSE (main->isProjectDirty());

    ASSERT_TRUE (sampleMap->undo());
    EXPECT_EQ (sampleMap->getLayers().size(), 2);
    EXPECT_EQ (main->getCurrentProjectFile(), first);
    EXPECT_EQ (main->getProjectName(), "First");
    EXPECT_TRUE (main->hasUnsavedMark()) << "the added layer was never saved";
    EXPECT_TRUE (bytesOf (first) == before);

    ASSERT_TRUE (sampleMap->redo());
    EXPECT_EQ (main->getCurrentProjectFile(), strings);
    EXPECT_EQ (main->getProjectName(), "Strings");
    EXPECT_FALSE (main->hasUnsavedMark());
}

TEST_F (InstrumentOverProjectThreadedTest, AddingKeepsTheProjectFile)
{
    const auto first = write ("First.SMP", projectOf ({ "Pad C3.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (first));

    ASSERT_TRUE (main->openRecentFile (writeSfz ("Strings.sfz")));
    answerImportQuestion ("Add");

    EXPECT_EQ (unsavedPrompt->shown, 0);
    EXPECT_EQ (regionCount(), 2);
    EXPECT_EQ (main->getCurrentProjectFile(), first);
    EXPECT_EQ (main->getProjectName(), "First");

    // Save writes the project's own file, with the added layer, without a chooser.
    main->saveProject();
    EXPECT_TRUE (projectChooser->requests.empty());
    CorvaneProjectDocument::Data stored;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (first, stored, error)) << error;
    EXPECT_EQ (stored.sampleMap.regions.size(), 2);
}

TEST_F (InstrumentOverProjectThreadedTest, ReplacingWithUnsavedEditsAsksFirst)
{
    const auto first = write ("First.SMP", projectOf ({ "Pad C3.wav" }, samples));
    ASSERT_TRUE (main->openRecentFile (first));
    sampleMap->getLayerCommands().addLayer(); // an unsaved change
    const auto before = bytesOf (first);
    const auto undoDepth = sampleMap->getUndoStack().size();
    const auto sfz = writeSfz ("Strings.sfz");

    // Cancel at the unsaved question: the map, the undo history, the project file and
    // its name stay as they were.
    ASSERT_TRUE (main->openRecentFile (sfz));
    answerImportQuestion ("Replace");
    ASSERT_EQ (unsavedPrompt->shown, 1);
    unsavedPrompt->answer (Answer::Cancel);
    EXPECT_EQ (regionCount(), 1);
    EXPECT_EQ (sampleMap->getRegions()[0].lowNote, 48);
    EXPECT_EQ (sampleMap->getLayers().size(), 2);
    EXPECT_EQ (sampleMap->getUndoStack().size(), undoDepth);
    EXPECT_EQ (main->getCurrentProjectFile(), first);
    EXPECT_EQ (main->getProjectName(), "First");
    EXPECT_TRUE (bytesOf (first) == before);

    // Yes: the edits are saved into the open project first, then the map is replaced
    // and the project has no file.
    ASSERT_TRUE (main->openRecentFile (sfz));
    answerImportQuestion ("Replace");
    ASSERT_EQ (unsavedPrompt->shown, 2);
    unsavedPrompt->answer (Answer::Yes);
    CorvaneProjectDocument::Data stored;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (first, stored, error)) << error;
    EXPECT_EQ (stored.sampleMap.layers.size(), 2);
    EXPECT_EQ (stored.sampleMap.regions.size(), 1);
    ASSERT_EQ (regionCount(), 1);
    EXPECT_EQ (sampleMap->getRegions()[0].lowNote, 70);
    EXPECT_EQ (main->getCurrentProjectFile(), juce::File());
    EXPECT_EQ (main->getProjectName(), "Strings");
}
} // namespace
