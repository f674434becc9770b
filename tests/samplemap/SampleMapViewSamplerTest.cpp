// The Sample Map page played from MIDI through its sampler on a fake device: the
// layer, solo, mute, stack and release rules on the voices started, select-with-MIDI,
// the played-note indicator, and the instrument settings that reach the sampler.

#include "samplemap/SampleMapPageTestSupport.h"

#include "audio/FakeAudioDeviceType.h"
#include "app/SettingsTestFolder.h"
#include "model/ImportedSampleTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using corvane::test::SettingsTestFolder;

namespace
{
constexpr double deviceRate = 48000.0;

// A region of one second of constant audio; each region gets its own data so a
// voice tells which region it plays.
SampleMapRegion region (const juce::String& name, int layerId, int lowNote, int highNote, int lowVelocity = 0, int highVelocity = 127)
{
    SampleMapRegion r;
    r.name = name;
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.sampleRate = 48000;
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> (48000, 0.25f));
    r.sampleData = std::move (data);
    return r;
}

using import_test::layer;

// The page on a started fake device; the test thread stands in for the MIDI and the
// audio thread in turn, so the order of events is the script's.
struct PlayedPage
{
    SettingsTestFolder settings;
    std::unique_ptr<SampleMapView> page = sample_map_page_test::makePage();
    audio_engine_test::FakeDeviceScript script;
    audio_engine_test::FakeDeviceProbe probe;
    std::unique_ptr<audio_engine_test::FakeAudioIODevice> device;
    std::set<std::pair<int, const SampleMapSampleData*>> seenVoices;

    PlayedPage()
    {
        script.sampleRate = deviceRate;
        device = std::make_unique<audio_engine_test::FakeAudioIODevice> ("Fake", script, probe);
        page->getPreview().getSamplerEngine().audioDeviceAboutToStart (device.get());
    }

    ~PlayedPage() { page->getPreview().getSamplerEngine().audioDeviceStopped(); }

    SampleMapSamplerEngine& sampler() { return page->getPreview().getSamplerEngine(); }

    void midi (const juce::MidiMessage& message) { sampler().handleIncomingMidiMessage (nullptr, message); }

    // One block, so the queued commands are applied.
    void block (int frames = 64)
    {
        std::vector<float> left ((size_t) frames), right ((size_t) frames);
        float* outputs[2] = { left.data(), right.data() };
        sampler().audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, frames, {});
    }

    // The names of the regions whose voices appeared since the last call.
    std::multiset<std::string> newVoices()
    {
        std::multiset<std::string> names;
        for (int i = 0; i < sampler().getNumVoices(); ++i)
        {
            const auto& voice = sampler().getVoice (i);
            const auto key = std::make_pair (voice.voiceId, voice.data.get());
            if (! seenVoices.insert (key).second)
                continue;
            for (const auto& r : page->getRegions())
                if (r.sampleData.get() == voice.data.get())
                    names.insert (r.name.toStdString());
        }
        return names;
    }
};

// The map every script plays: layers 1 and 2 play at note-on, layer 3 at note-off.
// A, B and R lie on key 60; S1 (64..65) and S2 (65) overlap on key 65 and so form two
// stacks; V (soft) and W (hard) split key 67 by velocity.
void fillMap (SampleMapView& page)
{
    auto& layers = sample_map_test::mutableLayers (page);
    layers.clear();
    layers.add (layer (1));
    layers.add (layer (2));
    layers.add (layer (3));
    layers.getReference (2).noteOffTrigger = true;

    auto& regions = sample_map_test::mutableRegions (page);
    regions.add (region ("A", 1, 60, 60));
    regions.add (region ("B", 2, 60, 60));
    regions.add (region ("R", 3, 60, 60));
    regions.add (region ("S1", 1, 64, 65));
    regions.add (region ("S2", 1, 65, 65));
    regions.add (region ("V", 1, 67, 67, 0, 63));
    regions.add (region ("W", 1, 67, 67, 64, 127));
    regions.add (region ("Lost", 9, 69, 69)); // names no layer
    page.getStackFilter().noteRegionsReplaced();
}

struct Event
{
    bool on;
    int note;
    int velocity;
    std::multiset<std::string> started; // the voices this event starts
};

struct Script
{
    const char* name;
    std::function<void (SampleMapView&)> setUp;
    std::vector<Event> events;
};
} // namespace

TEST (SampleMapViewSampler, MidiPlaysTheMapUnderTheLayerSoloMuteStackAndReleaseRules)
{
    const std::vector<Script> scripts {
        { "every note-on layer sounds; the release layer at note-off",
          nullptr,
          { { true, 60, 100, { "A", "B" } }, { false, 60, 0, { "R" } } } },
        { "a muted layer is silent",
          [] (SampleMapView& p)
          { p.getLayerCommands().setLayerMute (2, true); },
          { { true, 60, 100, { "A" } }, { false, 60, 0, { "R" } } } },
        { "a solo silences the other layers, the release layer too",
          [] (SampleMapView& p)
          { p.getLayerCommands().setLayerSolo (2, true); },
          { { true, 60, 100, { "B" } }, { false, 60, 0, {} } } },
        { "a soloed release layer plays only at note-off",
          [] (SampleMapView& p)
          { p.getLayerCommands().setLayerSolo (3, true); },
          { { true, 60, 90, {} }, { false, 60, 0, { "R" } } } },
        { "a muted release layer never sounds",
          [] (SampleMapView& p)
          { p.getLayerCommands().setLayerMute (3, true); },
          { { true, 60, 100, { "A", "B" } }, { false, 60, 0, {} } } },
        { "overlapping regions both sound without a stack filter",
          nullptr,
          { { true, 65, 100, { "S1", "S2" } }, { false, 65, 0, {} } } },
        { "the first stack plays only its region",
          [] (SampleMapView& p)
          { p.setActiveStack (1); },
          { { true, 65, 100, { "S1" } }, { false, 65, 0, {} } } },
        { "the second stack plays only its region",
          [] (SampleMapView& p)
          { p.setActiveStack (2); },
          { { true, 65, 100, { "S2" } } } },
        { "velocity picks the layer of the split",
          nullptr,
          { { true, 67, 30, { "V" } }, { false, 67, 0, {} }, { true, 67, 100, { "W" } } } },
        { "a region whose layer does not exist never sounds; an empty key neither",
          nullptr,
          { { true, 69, 100, {} }, { true, 100, 100, {} } } },
        { "a note-on of velocity 0 is a note-off",
          nullptr,
          { { true, 60, 100, { "A", "B" } }, { true, 60, 0, { "R" } } } },
    };

    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.name);
        PlayedPage played;
        fillMap (*played.page);
        if (script.setUp)
            script.setUp (*played.page);
        played.page->getPreview().publishPlayableMap();

        for (size_t i = 0; i < script.events.size(); ++i)
        {
            const auto& event = script.events[i];
            SCOPED_TRACE ("event " + std::to_string (i));
            played.midi (event.on ? juce::MidiMessage::noteOn (1, event.note, (juce::uint8) event.velocity)
                                  : juce::MidiMessage::noteOff (1, event.note));
            played.block();
            EXPECT_EQ (played.newVoices(), event.started);
        }
    }
}

TEST (SampleMapViewSampler, AReleaseRegionPlaysWithTheVelocityOfItsNoteOn)
{
    // Sensitivity -60 dB: velocity 127 plays at full gain, softer notes lower; the
    // release voice of a soft note-on must be softer than that of a hard one.
    auto releaseGainAfter = [] (int velocity)
    {
        PlayedPage played;
        fillMap (*played.page);
        played.page->getInstrumentSettings().setVelocitySensitivityDb (-60.0f);
        played.page->getPreview().publishPlayableMap();
        played.midi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocity));
        played.block();
        played.newVoices();
        played.midi (juce::MidiMessage::noteOff (1, 60));
        played.block();
        for (int i = 0; i < played.sampler().getNumVoices(); ++i)
            if (played.sampler().getVoice (i).releaseTrigger)
                return played.sampler().getVoice (i).gain;
        return -1.0f;
    };

    const float soft = releaseGainAfter (20);
    const float hard = releaseGainAfter (127);
    ASSERT_GT (soft, 0.0f);
    EXPECT_LT (soft, hard);
}

TEST (SampleMapViewSampler, MidiSelectsTheRegionAndMovesThePlayedNoteIndicator)
{
    PlayedPage played;
    auto& page = *played.page;
    fillMap (page);
    page.getPreview().publishPlayableMap();

    int changed = 0, cleared = 0;
    page.onPrimarySelectionChanged = [&] (const SampleMapPrimarySelectionPayload&)
    { ++changed; };
    page.onPrimarySelectionCleared = [&]
    { ++cleared; };

    // Off: the note plays and shows, but selects nothing.
    played.midi (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100));
    played.block();
    page.getPreview().getSamplerEngine().processMessageThreadWork();
    EXPECT_EQ (page.getPreview().getPlayedNote(), 67);
    EXPECT_EQ (page.getPreview().getPlayedVelocity(), 100);
    EXPECT_TRUE (page.getKeyboardState().isNoteOn (1, 67));
    EXPECT_TRUE (page.getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (changed, 0);

    page.setSelectRegionsWithMidiEnabled (true);
    struct Case
    {
        int note, velocity;
        juce::Array<int> selection;
    };
    const std::vector<Case> cases {
        { 67, 100, { 6 } }, // W holds note and velocity
        { 67, 30, { 5 } },  // V
        { 65, 100, { 3 } }, // S1 comes first in the array
        { 60, 100, { 0 } }, // A: the first playable at note-on (R's layer plays at note-off)
        { 69, 100, {} },    // "Lost" names no layer: the selection empties
        { 100, 100, {} },   // no region: the selection empties
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (c.note) + " velocity " + std::to_string (c.velocity));
        played.midi (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) c.velocity));
        played.block();
        page.getPreview().getSamplerEngine().processMessageThreadWork();
        EXPECT_EQ (page.getSelectedRegionIndices(), c.selection);
        EXPECT_EQ (page.getPrimaryRegionIndex(), c.selection.isEmpty() ? -1 : c.selection.getFirst());
        EXPECT_EQ (page.getPreview().getPlayedNote(), c.note);
    }
    EXPECT_GE (cleared, 2);

    // A velocity the key's regions do not hold selects by the note alone.
    sample_map_test::mutableRegions (page).getReference (5).highVelocity = 40;
    sample_map_test::mutableRegions (page).getReference (6).lowVelocity = 100;
    page.getPreview().publishPlayableMap();
    played.midi (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 70));
    played.block();
    page.getPreview().getSamplerEngine().processMessageThreadWork();
    EXPECT_EQ (page.getSelectedRegionIndices(), juce::Array<int> { 5 });

    // Only the shown note's note-off clears the indicator.
    played.midi (juce::MidiMessage::noteOff (1, 60));
    played.block();
    page.getPreview().getSamplerEngine().processMessageThreadWork();
    EXPECT_EQ (page.getPreview().getPlayedNote(), 67);
    played.midi (juce::MidiMessage::noteOff (1, 67));
    played.block();
    page.getPreview().getSamplerEngine().processMessageThreadWork();
    EXPECT_EQ (page.getPreview().getPlayedNote(), -1);
    EXPECT_FALSE (page.getKeyboardState().isNoteOn (1, 67));
}

TEST (SampleMapViewSampler, EnvelopeVolumeAndSensitivityFromThePanelReachTheSampler)
{
    PlayedPage played;
    auto& page = *played.page;
    fillMap (page);
    page.getPreview().publishPlayableMap();
    auto& panel = page.getInstrumentPanel();

    // Envelope: attack 100 ms, hold 20 ms, decay 50 ms, sustain 130 % (stored 100),
    // release 12000 ms (stored 10000). At 48 kHz: 4800, 960, 2400 and 480000 frames.
    panel.onEnvelopeChanged ({ 100, 20, 50, 130, 12000 });
    EXPECT_TRUE (page.getInstrumentEnvelope() == (SampleMapInstrumentEnvelopeSettings { 100, 20, 50, 100, 10000 }));
    played.block();
    played.midi (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 127));
    played.block();
    ASSERT_EQ (played.sampler().getNumVoices(), 1);
    const auto& voice = played.sampler().getVoice (0);
    EXPECT_EQ (voice.attackFrames, 4800);
    EXPECT_EQ (voice.holdFrames, 960);
    EXPECT_EQ (voice.decayFrames, 2400);
    EXPECT_EQ (voice.releaseFrames, 480000);
    EXPECT_FLOAT_EQ (voice.sustainLevel, 1.0f);

    // Volume +5 dB is stored as 0, -75 dB sensitivity as -60.
    panel.onInstrumentVolumeChanged (-12);
    EXPECT_EQ (played.sampler().instrumentVolumeDb.load(), -12);
    panel.onInstrumentVolumeChanged (5);
    EXPECT_EQ (played.sampler().instrumentVolumeDb.load(), 0);
    panel.onVelocitySensitivityChanged (-75.0f);
    EXPECT_EQ (played.sampler().velocitySensitivityDb.load(), -60.0f);
    panel.onVelocitySensitivityChanged (-12.5f);
    EXPECT_EQ (played.sampler().velocitySensitivityDb.load(), -12.5f);
}

TEST (SampleMapViewSampler, TheSensitivitySliderWritesTheSettingsOnceAGesture)
{
    SettingsTestFolder settings;
    int saves = 0;
    SampleMapView::Services services;
    services.uiSettings = sample_map_page_test::appStorage();
    services.uiSettings.saveSection = [&saves] (const juce::XmlElement& section)
    {
        ++saves;
        return corvane::app_settings_store::saveSection (section);
    };
    SampleMapView page (std::move (services));
    auto& panel = page.getInstrumentPanel();

    // A drag of ten steps: one write, at its end, with the last value.
    panel.onEditGestureStarted();
    for (int step = 1; step <= 10; ++step)
        panel.onVelocitySensitivityChanged (-30.0f + (float) step);
    EXPECT_EQ (saves, 0);
    panel.onEditGestureEnded();
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (page.getUiSettings().velocitySensitivityDb, -20.0f);
    EXPECT_EQ (page.getUndoStack().size(), 1);

    // A change outside a gesture (the keys) writes at once; an unchanged value never.
    panel.onVelocitySensitivityChanged (-40.0f);
    EXPECT_EQ (saves, 2);
    panel.onVelocitySensitivityChanged (-40.0f);
    EXPECT_EQ (saves, 2);

    // The preview toggles write once a click, and nothing when the value stays.
    auto& strip = page.getProcessPropertiesPanel();
    strip.onZeroCrossingChanged (false);
    EXPECT_EQ (saves, 3);
    strip.onZeroCrossingChanged (false);
    EXPECT_EQ (saves, 3);
    strip.onZoomWaveformChanged (true);
    EXPECT_EQ (saves, 4);
}
