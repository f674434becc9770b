// A tuned region plays at one pitch in every format an export writes: SFZ and SoundFont
// 2 keep the tune as a number, the arranger-native map (which has no tune field) in its
// root key and the embedded file's rate. The pitch is measured on a sine source: for
// SoundFont 2 as FluidSynth plays the bank, for SFZ and the native map as a sampler
// plays the imported region (the file's frames at its rate, shifted by key, root and
// tune as the import reads them).

#include "TestScratchFolder.h"
#include "export/CorvaneExporter.h"
#include "export/CorvanePerrowNativeTuning.h"
#include "export/ExportTestSupport.h"
#include "import/CorvanePerrowNativeImporter.h"
#include "import/CorvaneSfzImporter.h"
#include "project/CacheTestSupport.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace tuning = corvane::perrow_native_tuning;

constexpr int sourceRate = 44100;
constexpr double sourceHz = 441.0;

std::vector<float> sine (int64_t frames, double hz, int rate)
{
    std::vector<float> samples ((size_t) frames);
    for (int64_t i = 0; i < frames; ++i)
        samples[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate));
    return samples;
}

// Cycles per frame of a sine, from its rising zero crossings (each placed between two
// frames by linear interpolation) over frames first..last.
double cyclesPerFrame (const std::function<float (int64_t)>& sampleAt, int64_t first, int64_t last)
{
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;

    for (int64_t i = first; i < last; ++i)
    {
        const double a = sampleAt (i), b = sampleAt (i + 1);
        if (a < 0.0 && b >= 0.0)
        {
            const double at = (double) i + a / (a - b);
            if (crossings == 0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) / (lastCrossing - firstCrossing);
}

double centsFrom (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

// The key's frequency as FluidSynth plays the bank's first preset.
double fluidSynthHz (const juce::File& bank, int key)
{
    for (const auto level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
        fluid_set_log_function (level, nullptr, nullptr);
    auto* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", sourceRate);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    auto* synth = new_fluid_synth (settings);
    const int font = fluid_synth_sfload (synth, bank.getFullPathName().toRawUTF8(), 1);
    double hz = 0.0;

    if (font != FLUID_FAILED)
    {
        fluid_synth_noteon (synth, 0, key, 127);
        std::vector<float> left (sourceRate), right (sourceRate);
        fluid_synth_write_float (synth, sourceRate, left.data(), 0, 1, right.data(), 0, 1);
        hz = sourceRate * cyclesPerFrame ([&left] (int64_t i)
                                          { return left[(size_t) i]; },
                                          sourceRate / 10, sourceRate - 2);
    }

    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    return hz;
}

// The key's frequency as a sampler plays the imported region: the frames of its file at
// the file's rate (both as libsndfile reads them), shifted by the key's distance from
// the root and by the tune.
double importedRegionHz (const SampleMapImportedSampleInfo& info, int key)
{
    const auto file = export_test::readWithSndfile<float> (info.file.existsAsFile() ? info.file : juce::File (info.source.cacheFilePath));
    if (! file.opened || file.info.frames < 1000)
        return 0.0;

    const double fileHz = file.info.samplerate * cyclesPerFrame ([&file] (int64_t i)
                                                                 { return file.sample (i, 0); },
                                                                 100, file.info.frames - 2);
    const int cents = 100 * info.tune.value_or (0) + info.fineTune.value_or (0);
    return fileHz * std::pow (2.0, (key - info.rootNote.value_or (60)) / 12.0 + cents / 1200.0);
}

const SampleMapImportedSampleInfo* infoPlaying (const juce::Array<SampleMapImportedSampleInfo>& infos, int key)
{
    for (const auto& info : infos)
        if (key >= info.keyLow.value_or (0) && key <= info.keyHigh.value_or (127))
            return &info;
    return nullptr;
}

juce::File onlyFileBelow (const juce::File& folder, const juce::String& pattern)
{
    const auto found = folder.findChildFiles (juce::File::findFiles, true, pattern);
    EXPECT_EQ (found.size(), 1) << pattern;
    return found.isEmpty() ? juce::File() : found.getFirst();
}
} // namespace

//==============================================================================
// Whole semitones go to the root key, the rest (within 50 cents) to the rate. Rates
// worked out by hand: rate * 2^(cents / 1200), rounded (to tens of Hz above 65535 Hz).
TEST (PerrowNativeTuning, TheRootTakesTheSemitonesAndTheRateTheRest)
{
    const struct
    {
        int root, cents, rate;
        int expectedRoot, expectedRate;
        bool exact;
    } cases[] = {
        { 60, 0, 44100, 60, 44100, true },
        { 60, 49, 44100, 60, 45366, true },
        { 60, 149, 44100, 59, 45366, true },    // a semitone up: the root a key down
        { 60, 51, 44100, 59, 42869, true },     // nearer the next semitone: 100 up, 49 down
        { 60, -50, 44100, 61, 45392, true },    // half a semitone rounds away from zero
        { 60, 1230, 48000, 48, 48839, true },   // an octave and 30 cents at 48 kHz
        { 60, 30, 96000, 60, 97680, true },     // 97678.1 Hz: above 65535 Hz in tens of Hz
        { 5, 4800, 44100, 0, 528600, true },    // the root stops at 0: 43 semitones in the rate
        { 5, 4800, 96000, 0, 96000, false },    // 1,150,700 Hz: beyond what a file holds
        { 120, -4800, 44100, 127, 4130, true }, // the root stops at 127: 41 semitones down
        { 127, 0, 44100, 127, 44100, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.root) + " " + juce::String (c.cents) + " at " + juce::String (c.rate));
        const auto p = tuning::place (c.root, c.cents, c.rate);
        EXPECT_EQ (p.rootKey, c.expectedRoot);
        EXPECT_EQ (p.sampleRate, c.expectedRate);
        EXPECT_EQ (p.exact, c.exact);
    }
}

// A file written under another rate keeps every frame, its channels, depth and loop;
// libsndfile reads it at the new rate. The tuning that the rate now carries is gone from
// its sampler chunk, whose root is the new one.
TEST (PerrowNativeTuning, AFileAtAnotherRateKeepsItsFrames)
{
    const auto folder = test_scratch::freshFolder ("retune");
    const auto source = folder.getChildFile ("Source.wav");
    ASSERT_TRUE (export_test::writeWav (source, export_test::rampChannels (2, 3000), sourceRate, 24));

    juce::MemoryBlock wav;
    ASSERT_TRUE (source.loadFileAsData (wav));

    const struct
    {
        int type;
        const char* extension;
    } formats[] = { { 0, ".wav" }, { 1, ".aiff" }, { 2, ".flac" } };

    const auto original = export_test::readWithSndfile<int> (source);
    ASSERT_TRUE (original.opened);

    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.extension);
        // The source in the format under test, written by JUCE's own writer.
        juce::MemoryBlock input;
        if (f.type == 0)
        {
            input = wav;
        }
        else
        {
            std::unique_ptr<juce::AudioFormat> format;
            if (f.type == 1)
                format = std::make_unique<juce::AiffAudioFormat>();
            else
                format = std::make_unique<juce::FlacAudioFormat>();
            juce::WavAudioFormat wavFormat;
            std::unique_ptr<juce::AudioFormatReader> reader (wavFormat.createReaderFor (new juce::MemoryInputStream (wav, false), true));
            ASSERT_NE (reader, nullptr);
            auto stream = std::make_unique<juce::MemoryOutputStream> (input, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sourceRate, 2, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            (void) stream.release(); // the writer owns it now
            ASSERT_TRUE (writer->writeFromAudioReader (*reader, 0, -1));
        }

        juce::MemoryBlock output;
        ASSERT_TRUE (tuning::writeAtRate (input, f.type, 45366, 59, 5, output));
        const auto written = folder.getChildFile (juce::String ("Retuned") + f.extension);
        ASSERT_TRUE (written.replaceWithData (output.getData(), output.getSize()));

        const auto read = export_test::readWithSndfile<int> (written);
        ASSERT_TRUE (read.opened);
        EXPECT_EQ (read.info.samplerate, 45366);
        EXPECT_EQ (read.info.channels, 2);
        EXPECT_EQ (read.info.frames, 3000);
        EXPECT_EQ (read.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
        EXPECT_EQ (read.interleaved, original.interleaved);
    }

    // Nothing that isn't a sample file, and no rate a file can't hold.
    juce::MemoryBlock output;
    const char junk[] = "not a sample file at all";
    EXPECT_FALSE (tuning::writeAtRate (juce::MemoryBlock (junk, sizeof (junk)), 0, 45366, 60, 5, output));
    EXPECT_FALSE (tuning::writeAtRate (wav, 2, tuning::maximumSampleRate + 1, 60, 5, output));
    EXPECT_FALSE (tuning::writeAtRate (wav, 3, 45366, 60, 5, output));
}

// The map's tuned regions, exported as SFZ, SoundFont 2 and native maps in each sample
// format, play within a cent of the source region in all of them; the native map
// imported again does too.
TEST (PerrowNativeTuning, TheThreeFormatsOfOneExportPlayAtOnePitch)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("export");
    const auto source = folder.getChildFile ("sources").getChildFile ("Sine.wav");
    ASSERT_TRUE (export_test::writeWav (source, { sine (2 * sourceRate, sourceHz, sourceRate) }, sourceRate, 24));

    // Keys, root, tune and fine tune; the pitch at the root worked out by hand.
    const struct
    {
        int low, high, root, tune, fine;
    } regions[] = {
        { 55, 63, 60, 0, 49 },  // the flute's tune=49
        { 64, 70, 67, 0, 31 },  // and tune=31
        { 40, 50, 48, 2, -70 }, // 130 cents up: the root a key down, 30 cents in the rate
        { 71, 80, 76, -1, -20 } // 120 cents down
    };

    CorvaneProjectDocument::Data data;
    data.projectName = "Flute";
    data.sampleMap.layers.add (export_test::layer (1, "Flute"));
    for (const auto& r : regions)
    {
        auto region = export_test::regionFor (source, r.root);
        region.lowNote = r.low;
        region.highNote = r.high;
        region.tune = r.tune;
        region.fineTune = r.fine;
        data.sampleMap.regions.add (region);
    }

    for (const int audioFormat : { 0, 1, 2 })
    {
        SCOPED_TRACE ("sample format " + juce::String (audioFormat));
        const auto target = folder.getChildFile ("target " + juce::String (audioFormat));
        const auto sampleMaps = target.getChildFile ("SampleMaps");

        corvane::export_settings::Settings settings;
        settings.exportSmp = false;
        settings.exportSfz = true;
        settings.exportSf2 = true;
        settings.exportPerrowNative = true;
        settings.audioFileFormat = audioFormat;
        settings.sampleRate = sourceRate;
        settings.bitDepth = 24;

        juce::String error;
        ASSERT_TRUE (CorvaneExporter::exportProject (target, "Flute", data, settings, sampleMaps, {}, nullptr, error)) << error;
        EXPECT_EQ (CorvaneExporter::describeNativeTuningLost (data, settings), juce::String());

        const auto sfz = corvane::sfz_import::importFile (onlyFileBelow (target, "*.sfz"));
        ASSERT_EQ (sfz.samples.size(), 4) << sfz.error;
        const auto native = CorvanePerrowNativeImporter::importFiles ({ onlyFileBelow (sampleMaps, "*.msamp") });
        ASSERT_EQ (native.samples.size(), 4) << native.error << native.warnings;
        const auto sf2 = onlyFileBelow (target, "*.sf2");

        for (const auto& r : regions)
        {
            for (const int key : { r.root, r.low })
            {
                SCOPED_TRACE ("key " + juce::String (key));
                const double expectedHz = sourceHz * std::pow (2.0, (key - r.root) / 12.0 + (100 * r.tune + r.fine) / 1200.0);
                const auto* fromSfz = infoPlaying (sfz.samples, key);
                const auto* fromNative = infoPlaying (native.samples, key);
                ASSERT_NE (fromSfz, nullptr);
                ASSERT_NE (fromNative, nullptr);

                EXPECT_NEAR (centsFrom (fluidSynthHz (sf2, key), expectedHz), 0.0, 1.0) << "SoundFont 2";
                EXPECT_NEAR (centsFrom (importedRegionHz (*fromSfz, key), expectedHz), 0.0, 1.0) << "SFZ";
                EXPECT_NEAR (centsFrom (importedRegionHz (*fromNative, key), expectedHz), 0.0, 1.0) << "native";
            }
        }
    }
}

// A tuning no rate can carry (the root at 0, 43 semitones left at 96 kHz) is named in
// the export's closing sentence; regions of note-off layers, which the native maps
// leave out, are not.
TEST (PerrowNativeTuning, ARegionWhosePitchCantBePlacedIsNamed)
{
    CorvaneProjectDocument::Data data;
    data.sampleMap.layers.add (export_test::layer (1, "Keys"));
    auto release = export_test::layer (2, "Release");
    release.noteOffTrigger = true;
    data.sampleMap.layers.add (release);

    const auto region = [] (const juce::String& name, int root, int tune, int layer)
    {
        SampleMapRegionProjectState r;
        r.name = name;
        r.rootNote = root;
        r.tune = tune;
        r.layerId = layer;
        r.sampleRate = 96000;
        return r;
    };

    data.sampleMap.regions.add (region ("Low", 5, 48, 1));
    data.sampleMap.regions.add (region ("Tuned", 60, 48, 1));
    data.sampleMap.regions.add (region ("Tail", 5, 48, 2));

    corvane::export_settings::Settings settings;
    settings.exportPerrowNative = true;
    settings.sampleRate = 0; // each region at its own rate

    EXPECT_EQ (CorvaneExporter::describeNativeTuningLost (data, settings),
               "The Perrow sample map can't hold the tuning of the region Low, so it plays off its pitch there.");

    data.sampleMap.regions.add (region ("Lower", 2, 48, 1));
    EXPECT_EQ (CorvaneExporter::describeNativeTuningLost (data, settings),
               "The Perrow sample map can't hold the tuning of 2 regions, so they play off their pitch there: Low, Lower.");

    settings.sampleRate = 44100; // at most 628,618 Hz: every pitch placed
    EXPECT_EQ (CorvaneExporter::describeNativeTuningLost (data, settings), juce::String());

    settings.sampleRate = 0;
    settings.exportPerrowNative = false;
    EXPECT_EQ (CorvaneExporter::describeNativeTuningLost (data, settings), juce::String());
}
