// A map with a held layer and a release layer on one key goes the user's road: exported
// as SFZ, the file imported again by the Sample Map page, the page's map exported as
// SoundFont 2. The page plays the held layer at note-on and the release layer at
// note-off, as the first map did. The bank sounds the held layer alone at note-on
// (FluidSynth, voice by voice) and starts nothing at note-off: SoundFont 2 cannot start
// a zone there, so the export leaves the release layer out and says so, as it does for
// the first map.

#include "TestScratchFolder.h"
#include "audio/FakeAudioDeviceType.h"
#include "export/CorvaneExporter.h"
#include "export/ExportTestSupport.h"
#include "project/CacheTestSupport.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "support/FluidSynthVoiceProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
constexpr int rate = 44100;
constexpr int key = 60;

// One second of a 441 Hz sine (whole periods in every half) or, for the release, half a
// second of a 882 Hz sine dying away.
std::vector<float> heldTone()
{
    std::vector<float> samples ((size_t) rate);
    for (int i = 0; i < rate; ++i)
        samples[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate));
    return samples;
}

std::vector<float> releaseTone()
{
    std::vector<float> samples ((size_t) rate / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) (0.4 * std::exp (-8.0 * (double) i / rate) * std::sin (2.0 * juce::MathConstants<double>::pi * 882.0 * (double) i / rate));
    return samples;
}

// Both regions loop, as Auto Find Loop over a selection of both layers leaves them.
CorvaneProjectDocument::Data heldAndReleaseMap (const juce::File& sources)
{
    const auto held = sources.getChildFile ("Held.wav");
    const auto tail = sources.getChildFile ("Tail.wav");
    EXPECT_TRUE (export_test::writeWav (held, { heldTone() }, rate, 24));
    EXPECT_TRUE (export_test::writeWav (tail, { releaseTone() }, rate, 24));

    CorvaneProjectDocument::Data data;
    data.projectName = "Piano";
    data.sampleMap.layers.add (export_test::layer (1, "Held"));
    auto releaseLayer = export_test::layer (2, "Release");
    releaseLayer.noteOffTrigger = true;
    data.sampleMap.layers.add (releaseLayer);

    auto heldRegion = export_test::regionFor (held, key, 1);
    heldRegion.hasClipPointsOverride = true;
    heldRegion.clipPointsOverride = { 0, rate - 1, rate / 2, rate - 1, 0, 0, 0 };
    data.sampleMap.regions.add (heldRegion);

    auto tailRegion = export_test::regionFor (tail, key, 2);
    tailRegion.hasClipPointsOverride = true;
    tailRegion.clipPointsOverride = { 0, rate / 2 - 1, rate / 4, rate / 2 - 1, 0, 0, 0 };
    data.sampleMap.regions.add (tailRegion);
    return data;
}

corvane::export_settings::Settings exportOf (bool sfz, bool sf2)
{
    corvane::export_settings::Settings settings;
    settings.exportSmp = false;
    settings.exportSfz = sfz;
    settings.exportSf2 = sf2;
    settings.sampleRate = rate;
    settings.bitDepth = 24;
    return settings;
}

bool exportNow (const CorvaneProjectDocument::Data& data, const juce::File& target, const corvane::export_settings::Settings& settings,
                juce::StringArray& notices)
{
    juce::String error;
    const bool ok = CorvaneExporter::exportProject (target, "Piano", data, settings, {}, {}, nullptr, error, &notices);
    EXPECT_TRUE (ok) << error;
    return ok;
}

// The Sample Map page on a started fake device, played from MIDI by the test thread.
struct PlayedPage
{
    audio_engine_test::FakeDeviceScript script;
    audio_engine_test::FakeDeviceProbe probe;
    std::unique_ptr<SampleMapView> page = sample_map_page_test::makePage();
    std::unique_ptr<audio_engine_test::FakeAudioIODevice> device;
    std::set<std::pair<int, const SampleMapSampleData*>> seen;

    PlayedPage()
    {
        script.sampleRate = rate;
        device = std::make_unique<audio_engine_test::FakeAudioIODevice> ("Fake", script, probe);
        sampler().audioDeviceAboutToStart (device.get());
    }

    ~PlayedPage() { sampler().audioDeviceStopped(); }

    SampleMapSamplerEngine& sampler() { return page->getPreview().getSamplerEngine(); }

    // Sends the message and runs one block, so the sampler applies it.
    void play (const juce::MidiMessage& message)
    {
        sampler().handleIncomingMidiMessage (nullptr, message);
        std::vector<float> left (64), right (64);
        float* outputs[2] = { left.data(), right.data() };
        sampler().audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 64, {});
    }

    // The voices that appeared since the last call: whether each plays at note-off.
    std::vector<bool> newVoices()
    {
        std::vector<bool> started;
        for (int i = 0; i < sampler().getNumVoices(); ++i)
        {
            const auto& voice = sampler().getVoice (i);
            if (seen.insert ({ voice.voiceId, voice.data.get() }).second)
                started.push_back (voice.releaseTrigger);
        }
        return started;
    }
};

// The ids of the voices FluidSynth plays.
std::set<unsigned int> playingVoiceIds (fluid_synth_t* synth)
{
    std::vector<fluid_voice_t*> listed (257, nullptr);
    fluid_synth_get_voicelist (synth, listed.data(), 256, -1);
    std::set<unsigned int> ids;
    for (auto* voice : listed)
    {
        if (voice == nullptr)
            break;
        if (fluid_voice_is_playing (voice))
            ids.insert (fluid_voice_get_id (voice));
    }
    return ids;
}

// How many voices the bank's first preset starts at the key's note-on, and how many
// more at its note-off a tenth of a second later.
std::pair<size_t, size_t> voicesAtNoteOnAndOff (const juce::File& bank)
{
    fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function (FLUID_INFO, nullptr, nullptr);
    auto* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", rate);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    auto* synth = new_fluid_synth (settings);
    const int font = fluid_synth_sfload (synth, bank.getFullPathName().toRawUTF8(), 1);
    std::pair<size_t, size_t> counts { 0, 0 };

    if (font != FLUID_FAILED)
    {
        std::vector<float> left (rate / 10), right (rate / 10);
        const auto run = [&]
        { fluid_synth_write_float (synth, (int) left.size(), left.data(), 0, 1, right.data(), 0, 1); };

        fluid_synth_noteon (synth, 0, key, 100);
        run();
        const auto atNoteOn = playingVoiceIds (synth);
        fluid_synth_noteoff (synth, 0, key);
        run();
        size_t started = 0;
        for (const auto id : playingVoiceIds (synth))
            started += atNoteOn.count (id) == 0 ? 1 : 0;
        counts = { atNoteOn.size(), started };
    }

    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    return counts;
}
} // namespace

TEST (ReleaseLayerRoundTrip, AnSfzExportImportedAgainPlaysItsReleaseLayerAtNoteOff)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("release-round-trip");
    const auto original = heldAndReleaseMap (folder.getChildFile ("sources"));

    // The first export: SFZ, and the SF2 bank the map itself gives.
    juce::StringArray firstNotices;
    ASSERT_TRUE (exportNow (original, folder.getChildFile ("first"), exportOf (true, true), firstNotices));
    const auto sfz = folder.getChildFile ("first").getChildFile ("Piano.sfz");
    ASSERT_TRUE (sfz.existsAsFile());

    // The page imports the SFZ file: one layer plays at note-on, the other at note-off.
    PlayedPage played;
    juce::StringArray messages;
    played.page->showMessage = [&messages] (const juce::String& title, const juce::String& text)
    { messages.add (title + ": " + text); };
    ASSERT_TRUE (sample_map_page_test::importInstrumentNow (*played.page, sfz)) << messages.joinIntoString (" / ");
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" / ");

    CorvaneProjectDocument::Data imported;
    imported.projectName = "Piano";
    imported.sampleMap = played.page->captureProjectState();
    ASSERT_EQ (imported.sampleMap.layers.size(), 2);
    EXPECT_EQ (imported.sampleMap.layers[0].name, "Held");
    EXPECT_FALSE (imported.sampleMap.layers[0].noteOffTrigger);
    EXPECT_EQ (imported.sampleMap.layers[1].name, "Release");
    EXPECT_TRUE (imported.sampleMap.layers[1].noteOffTrigger);

    played.page->getPreview().publishPlayableMap();
    played.play (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100));
    EXPECT_EQ (played.newVoices(), std::vector<bool> { false }) << "the note-on starts the held layer alone";
    played.play (juce::MidiMessage::noteOff (1, key));
    EXPECT_EQ (played.newVoices(), std::vector<bool> { true }) << "the note-off starts the release layer";

    // The bank of the imported map sounds as the first one: the held layer's looped
    // voice alone at note-on, nothing more at note-off; the release layer is left out
    // with the same word.
    juce::StringArray secondNotices;
    ASSERT_TRUE (exportNow (imported, folder.getChildFile ("second"), exportOf (false, true), secondNotices));
    EXPECT_EQ (CorvaneExporter::describeLeftOutNoteOffLayers (imported, exportOf (false, true)),
               "The SF2 file leaves out the release layer \"Release\", which SoundFont 2 cannot trigger at note-off.");

    const auto firstBank = folder.getChildFile ("first").getChildFile ("Piano.sf2");
    const auto secondBank = folder.getChildFile ("second").getChildFile ("Piano.sf2");

    std::vector<fluidsynth_probe::Voice> heldVoices;

    for (const auto& bank : { firstBank, secondBank })
    {
        SCOPED_TRACE (bank.getFullPathName().toStdString());
        fluidsynth_probe::VoiceProbe probe (bank);
        ASSERT_TRUE (probe.loaded()) << probe.loadProblem();
        const auto voices = probe.voicesOfEveryPreset (key, 100);
        ASSERT_TRUE (voices.problem.empty()) << voices.problem;
        ASSERT_EQ (voices.voices.size(), 1u);
        EXPECT_TRUE (voices.voices[0].loops());
        // The held layer's second of audio, and the eight points SoundFont 2 asks for
        // after a loop that ends with its sample.
        EXPECT_EQ (voices.voices[0].frames, (uint32_t) rate + 8);
        EXPECT_EQ (voices.voices[0].loopStart, rate / 2);
        EXPECT_EQ (voices.voices[0].loopEnd, rate);
        heldVoices.push_back (voices.voices[0]);

        EXPECT_EQ (voicesAtNoteOnAndOff (bank), (std::pair<size_t, size_t> { 1, 0 }));
    }

    EXPECT_TRUE (heldVoices[0].sameSound (heldVoices[1])) << describe (heldVoices[0]) << "\n"
                                                          << describe (heldVoices[1]);
}
