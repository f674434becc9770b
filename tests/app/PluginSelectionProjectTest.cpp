// The Creator's plug-in choices through the main component, with the real audio
// engine and the real load probe: an instrument and two effects are chosen (each
// probed in a child process with the state it gets), saved into a project and
// restored from it by a second main component. The editors open as windows, so the
// test runs on a display of its own.

#include "MessageLoopTestSupport.h"
#include "TestScratchFolder.h"
#include "app/MainComponent.h"
#include "app/SettingsTestFolder.h"
#include "audio/AudioEngine.h"
#include "creator/CreatorPagePlaceholder.h"
#include "plugins/LoadProbeTestSupport.h"
#include "project/CorvaneProjectDocument.h"
#include "ui/CorvaneDialogStyle.h"

#include <gtest/gtest.h>

using namespace load_probe_test;
using message_loop_test::pumpUntil;

namespace
{
struct Window
{
    explicit Window (const juce::File& testFolder)
    {
        MainComponentParts parts;
        auto creatorPage = std::make_unique<CreatorPagePlaceholder>();
        creator = creatorPage.get();
        parts.creatorPage = std::move (creatorPage);
        auto audioEngine = std::make_unique<AudioEngine> ([]
                                                          { return juce::File(); },
                                                          nullptr, [] (const juce::String&) {});
        engine = audioEngine.get();
        parts.audioEngine = std::move (audioEngine);
        main = std::make_unique<MainComponent> (std::move (parts));
        main->setPluginLoadProbeOptions (probeOptions (testFolder));

        auto& known = main->getPluginCatalog().getKnownPluginList();
        known.addType (instrument());
        known.addType (effect());
        main->refreshPluginInventoryUi();
    }

    ~Window()
    {
        main->prepareForShutdown();
        main.reset();
    }

    // The gain (dB) the effect in a slot holds now, read from the state it saves.
    double slotGain (int slot) const
    {
        const auto plugin = engine->getProcessingRack().getSlot (slot).plugin;
        if (plugin == nullptr)
            return -1000.0;
        juce::MemoryBlock block;
        plugin->getStateInformation (block);
        const auto xml = pluginChunkOf (block);
        return xml != nullptr ? xml->getDoubleAttribute ("Gain", -2000.0) : -3000.0;
    }

    // Plays note 69 at velocity 127 on the live instrument and renders 4 blocks of 512
    // frames through the engine's callback, as a device would (no device runs here).
    juce::AudioBuffer<float> playA440()
    {
        engine->audioDeviceAboutToStart (nullptr);
        engine->setHostedInstrumentLive (true);
        engine->triggerHostedInstrumentNote (69, 127);

        constexpr int block = 512;
        juce::AudioBuffer<float> result (2, 4 * block);
        std::vector<float> left ((size_t) block), right ((size_t) block);
        float* outputs[] { left.data(), right.data() };
        for (int start = 0; start < result.getNumSamples(); start += block)
        {
            engine->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, block, {});
            result.copyFrom (0, start, left.data(), block);
            result.copyFrom (1, start, right.data(), block);
        }
        engine->setHostedInstrumentLive (false);
        return result;
    }

    CreatorPagePlaceholder* creator = nullptr;
    AudioEngine* engine = nullptr;
    std::unique_ptr<MainComponent> main;
};

juce::String levelInState (const juce::String& base64)
{
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (base64))
        return "undecodable";
    const auto xml = pluginChunkOf (block);
    return xml != nullptr ? xml->getStringAttribute ("Level", "none") : "no chunk";
}
} // namespace

TEST (PluginSelectionProject, AnInstrumentAndTwoEffectsComeBackFromTheProjectOnADisplayOfItsOwn)
{
    corvane::test::SettingsTestFolder settings;
    const auto folder = test_scratch::freshFolder ("PluginSelectionProject");
    const auto instrumentId = instrument().createIdentifierString();
    const auto effectId = effect().createIdentifierString();
    const auto projectFile = folder.getChildFile ("Plugins.smp");
    juce::String savedLevel;

    {
        Window first (folder);
        EXPECT_EQ (first.creator->getInstrumentPicker().getText(), "None");

        // The instrument: loaded one message after the choice, its editor 300 ms later.
        first.main->setSelectedInstrumentPluginId (instrumentId);
        ASSERT_TRUE (pumpUntil ([&]
                                { return first.main->getHostedPluginSelection().getLoadedInstrumentId() == instrumentId; }));
        EXPECT_TRUE (first.engine->hasHostedInstrument());
        EXPECT_EQ (first.creator->getInstrumentPicker().getText(), "CorvaneTestInstrument (VST)");
        ASSERT_TRUE (pumpUntil ([&]
                                { return first.main->getHostedInstrumentEditorWindow() != nullptr; }));

        // A note played on it: the instrument's sine at 0.5 x 127 / 127 after its 100
        // frames of latency.
        const auto played = first.playA440();
        EXPECT_NEAR (played.getMagnitude (0, 200, 1800), 0.5, 0.002);
        EXPECT_LT (played.getMagnitude (0, 0, 100), 1.0e-6f);

        // Its level moved to 3/4 of -60..+12 dB, -6 dB, as a user would in its editor.
        const auto hosted = first.engine->getHostedInstrument();
        ASSERT_NE (hosted, nullptr);
        ASSERT_FALSE (hosted->getParameters().isEmpty());
        hosted->getParameters()[0]->setValueNotifyingHost (0.75f);
        savedLevel = levelInState (first.main->getHostedPluginSelection().captureInstrumentState());
        EXPECT_NEAR (savedLevel.getDoubleValue(), -6.0, 1.0e-4);

        // Two effects with saved states, checked side by side; the second slot bypassed.
        first.main->setCreatorProcessingSlotPluginId (0, effectId, effectStateWithGain (-6.0));
        first.main->setCreatorProcessingSlotPluginId (5, effectId, effectStateWithGain (3.0));
        first.main->getHostedPluginSelection().setSlotBypassed (5, true);
        ASSERT_TRUE (pumpUntil ([&]
                                {
            const auto& chosen = first.main->getHostedPluginSelection();
            return chosen.getLoadedSlotId (0) == effectId && chosen.getLoadedSlotId (5) == effectId; }));
        EXPECT_DOUBLE_EQ (first.slotGain (0), -6.0);
        EXPECT_DOUBLE_EQ (first.slotGain (5), 3.0);
        EXPECT_EQ (first.creator->getProcessingSlotRow (0).getPluginComboBox().getText(), "CorvaneTestEffect (VST)");
        EXPECT_EQ (first.creator->getProcessingSlotRow (0).getLatencyLabel().getText(), "50 smp");
        ASSERT_NE (first.main->getProcessingSlotEditorWindow(), nullptr);

        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::save (projectFile, first.main->captureProjectData(), error)) << error;
    }

    Window second (folder);
    CorvaneProjectDocument::Data data;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (projectFile, data, error)) << error;
    auto& catalogue = second.main->getPluginCatalog();
    catalogue.waitForKnownList();
    const auto listVersion = catalogue.getKnownListVersion();
    second.main->applyLoadedProjectData (projectFile, data);

    // The plug-ins are checked in the background: none is loaded yet, and the project
    // counts as saved before and after they are.
    auto& selection = second.main->getHostedPluginSelection();
    EXPECT_TRUE (selection.getLoadedInstrumentId().isEmpty());
    EXPECT_EQ (selection.getCheckingInstrumentId(), instrumentId);
    EXPECT_EQ (selection.getCheckingSlotId (0), effectId);
    EXPECT_FALSE (second.main->isProjectDirty());
    ASSERT_TRUE (pumpUntil ([&]
                            { return selection.getLoadedInstrumentId() == instrumentId && selection.getLoadedSlotId (0) == effectId
                                     && selection.getLoadedSlotId (5) == effectId; }));
    EXPECT_FALSE (second.main->isProjectDirty());
    // Checking three plug-ins only reads the list: the pickers keep their menus.
    EXPECT_EQ (catalogue.getKnownListVersion(), listVersion);
    EXPECT_EQ (selection.getLoadedInstrumentId(), instrumentId);
    EXPECT_EQ (levelInState (selection.captureInstrumentState()), savedLevel);
    EXPECT_EQ (second.creator->getInstrumentPicker().getText(), "CorvaneTestInstrument (VST)");

    EXPECT_EQ (selection.getLoadedSlotId (0), effectId);
    EXPECT_EQ (selection.getLoadedSlotId (5), effectId);
    EXPECT_DOUBLE_EQ (second.slotGain (0), -6.0);
    EXPECT_DOUBLE_EQ (second.slotGain (5), 3.0);
    EXPECT_FALSE (selection.isSlotBypassed (0));
    EXPECT_TRUE (selection.isSlotBypassed (5));
    EXPECT_TRUE (second.engine->getProcessingRack().getSlot (5).bypassed);
    for (const int empty : { 1, 2, 3, 4, 6, 7 })
        EXPECT_EQ (second.engine->getProcessingRack().getSlot (empty).plugin, nullptr) << empty;
    // The editor of the last slot that loaded is open.
    ASSERT_NE (second.main->getProcessingSlotEditorWindow(), nullptr);
    EXPECT_EQ (second.main->getProcessingSlotEditorWindow()->getName(), "CorvaneTestEffect");

    // A note through the restored chain: the instrument at -6 dB, then the first slot at
    // -6 dB (the bypassed slot passes it on unchanged): 0.5 x 0.501187 x 0.501187.
    const auto restored = second.playA440();
    EXPECT_NEAR (restored.getMagnitude (0, 300, 1700), 0.125594, 0.002);

    // A blacklisted plug-in chosen for a slot is refused at once, without a probe or a
    // prompt: the slot is empty again and nothing is being checked.
    second.main->getPluginCatalog().getKnownPluginList().addToBlacklist (effect().fileOrIdentifier);
    const auto dialogsBefore = corvane::ui::dialog_style::getOpenDialogs().size();
    second.main->setCreatorProcessingSlotPluginId (1, effectId, effectStateWithGain (-3.0));
    EXPECT_TRUE (selection.getSlotId (1).isEmpty());
    EXPECT_TRUE (selection.getCheckingSlotId (1).isEmpty());
    EXPECT_TRUE (selection.getLoadedSlotId (1).isEmpty());
    EXPECT_EQ (second.engine->getProcessingRack().getSlot (1).plugin, nullptr);
    EXPECT_EQ (corvane::ui::dialog_style::getOpenDialogs().size(), dialogsBefore);
}
