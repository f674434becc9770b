// The page played while its threads really run side by side: MIDI on a thread of its
// own and the audio callbacks on a marked audio thread, while the message thread
// edits and republishes the map, starts, edits and stops the single-region preview.
// The audio thread must neither allocate nor free; the thread sanitizer build runs
// these for data races.

#include "samplemap/SampleMapPageTestSupport.h"
#include "samplemap/SampleMapPreviewTestSupport.h"

#include "app/MainComponent.h"
#include "audio/FakeAudioDeviceType.h"
#include "app/SettingsTestFolder.h"
#include "support/AudioThreadAllocationCheck.h"
#include "support/AudioThreadRunner.h"

#include "MessageLoopTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using corvane::test::SettingsTestFolder;
using namespace audio_thread_allocation_check;

namespace
{
SampleMapRegion constantRegion (int layerId, int lowNote, int highNote, float value)
{
    SampleMapRegion r;
    r.name = "r" + juce::String (lowNote) + "-" + juce::String (layerId);
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.sampleRate = 48000;
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (2, std::vector<float> (4800, value));
    r.sampleData = std::move (data);
    return r;
}
} // namespace

TEST (SampleMapViewThreaded, MidiPlaysWhileThePageEditsAndRepublishesTheMap)
{
    SettingsTestFolder settings;
    auto page = sample_map_page_test::makePage();
    auto& layers = sample_map_test::mutableLayers (*page);
    SampleMapLayerState second;
    second.id = 2;
    second.name = "Layer 2";
    layers.add (second);
    for (int key = 48; key < 72; ++key)
    {
        sample_map_test::mutableRegions (*page).add (constantRegion (1, key, key, 0.1f));
        sample_map_test::mutableRegions (*page).add (constantRegion (2, key, key, 0.05f));
    }
    page->getStackFilter().noteRegionsReplaced();
    page->getPreview().publishPlayableMap();
    page->setSelectRegionsWithMidiEnabled (true);

    auto& sampler = page->getPreview().getSamplerEngine();
    audio_engine_test::FakeDeviceScript script;
    audio_engine_test::FakeDeviceProbe probe;
    audio_engine_test::FakeAudioIODevice device ("Fake", script, probe);
    sampler.audioDeviceAboutToStart (&device);

    std::array<float, 64> left {}, right {};
    std::atomic<float> loudest { 0.0f };
    constexpr int notes = 3000;
    std::atomic<int> sent { 0 };
    std::atomic<bool> midiDone { false };
    std::atomic<int> drains { 0 }; // turns of the message thread's loop
    {
        ExpectNoAudioThreadAllocations check ("the page's sampler");
        AudioThreadRunner audio ([&]
                                 {
            float* outputs[2] = { left.data(), right.data() };
            sampler.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 64, {});
            float peak = loudest.load();
            for (size_t i = 0; i < left.size(); ++i)
                peak = std::max (peak, std::abs (left[i]));
            loudest.store (peak); });

        std::thread midi ([&]
                          {
            for (int i = 0; i < notes; ++i)
            {
                const int note = 48 + (i * 7) % 24;
                sampler.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + i % 127)));
                sampler.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (1, note));
                sent.fetch_add (1);
                // Every 50 notes the audio thread and the message thread catch up, so
                // neither the command queue nor the notification queue can fill.
                if (i % 50 == 49)
                {
                    ASSERT_TRUE (audio.waitForBlocks (1));
                    const int seen = drains.load();
                    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);
                    while (drains.load() < seen + 2)
                    {
                        ASSERT_LT (std::chrono::steady_clock::now(), giveUp) << "the message thread stopped";
                        std::this_thread::yield();
                    }
                }
            }
            midiDone.store (true); });

        // The message thread meanwhile mutes, solos, changes the envelope and
        // republishes, and takes the sampler's notifications (selection, indicator).
        // (A failed assertion ends the MIDI thread early: the deadline ends this loop.)
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        for (int step = 0; ! midiDone.load() && juce::Time::getMillisecondCounter() < deadline; ++step)
        {
            page->getLayerCommands().setLayerMute (2, step % 3 == 0);
            page->getLayerCommands().setLayerSolo (1, step % 5 == 0);
            page->getInstrumentSettings().setInstrumentEnvelope ({ step % 7, 0, 500, 80, step % 11 });
            page->getPreview().publishPlayableMap();
            sampler.processMessageThreadWork();
            if (! message_loop_test::drainPostedMessages())
            {
                ADD_FAILURE() << "the message loop stopped handling what was posted";
                break;
            }
            drains.fetch_add (1);
            // One turn per audio block at most, so the command queue cannot fill.
            if (! audio.waitForBlocks (1))
            {
                ADD_FAILURE() << "the audio thread stopped rendering";
                break;
            }
        }
        midi.join();
        ASSERT_TRUE (audio.waitForBlocks (4));
        audio.stop();
    }
    sampler.processMessageThreadWork();
    sampler.audioDeviceStopped();

    EXPECT_GT (loudest.load(), 0.0f);
    EXPECT_EQ (sampler.getDroppedCommandCount(), 0u);
    // Every note-on selected a region: the last one is selected now.
    EXPECT_EQ (page->getSelectedRegionIndices().size(), 1);
}

TEST (SampleMapViewThreaded, ThePreviewStartsFollowsEditsAndStopsWhileTheAudioThreadPlaysIt)
{
    SettingsTestFolder settings;
    MainComponentParts parts;
    auto view = sample_map_page_test::makePage();
    auto* page = view.get();
    parts.sampleMapPage = std::move (view);
    auto previewEngine = std::make_unique<sample_map_preview_test::PreviewEngine>();
    auto& source = previewEngine->source;
    parts.audioEngine = std::move (previewEngine);
    auto main = std::make_unique<MainComponent> (std::move (parts));
    source.prepareToPlay (64, 48000.0);

    sample_map_test::mutableRegions (*page).add (sample_map_preview_test::loopedRegion());
    page->setSelection ({ 0 }, false);
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    ASSERT_EQ (page->getWaveformMirror().totalFrames, 1000);

    juce::AudioBuffer<float> buffer (2, 64);
    std::atomic<float> loudest { 0.0f };
    {
        ExpectNoAudioThreadAllocations check ("the single-region preview");
        AudioThreadRunner audio ([&]
                                 {
            buffer.clear();
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 64));
            loudest.store (std::max (loudest.load(), buffer.getMagnitude (0, 0, 64))); });

        const juce::KeyPress space (juce::KeyPress::spaceKey);
        const juce::KeyPress shiftSpace (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0);
        for (int round = 0; round < 20; ++round)
        {
            ASSERT_TRUE (page->onUnhandledKeyPress (round % 2 == 0 ? space : shiftSpace));
            ASSERT_TRUE (audio.waitForBlocks (3));
            // Edits while it plays: the gain, then the loop (one undo step each).
            sample_map_test::mutableRegions (*page).getReference (0).processGainDb = (float) (round % 4) - 2.0f;
            page->getPreview().syncSelectedRegionPreviewProcessGain();
            page->getWaveformMirror().onClipPointsChanged ({ 0, 999, 200 + round, 599, 0, 0, 0 });
            page->timerCallback();
            ASSERT_TRUE (audio.waitForBlocks (3));
            ASSERT_TRUE (page->onUnhandledKeyPress (space)); // stop
            ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                                       { return ! source.isPlaying(); }));
            source.releaseRetiredRequests();
        }
        audio.stop();
    }

    EXPECT_GT (loudest.load(), 0.1f);
    EXPECT_EQ (page->getPreview().getPreviewMode(), 0);
    main->prepareForShutdown();
    main.reset();
}
