/*
 * Runs hand-made key and value text through the metadata readers, from the plain integer parse,
 * through key lookup, loops and clip points, to the values an import takes. The metadata is built
 * in memory by one helper, so no sample file on disk is needed. Most tests are tables: a row holds
 * the metadata and the expected result, and its name is printed when it fails. The layers differ
 * in strictness, which the rows pin down: integer text saturates, key lookup skips unusable
 * values, the loop reader passes odd numbers on, and the clip point reader then bounds or drops
 * them.
 */
#include "model/files/SampleFileMetadata.h"
#include "model/MetadataIntegerText.h"
#include "model/files/SampleFileMetadataKeys.h"
#include "model/SampleMapFileOperations.h"
#include "model/files/WaveformFileIO.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Keys compare without regard to case unless `ignoreCase` is false. Rows that hold keys differing
// only in case need false: otherwise "FADEIN" and "fadeIn" would be one entry, and the second
// value would replace the first.
juce::StringPairArray metadataOf (std::initializer_list<std::pair<const char*, const char*>> pairs, bool ignoreCase = true)
{
    juce::StringPairArray m (ignoreCase);

    // Pairs go in one by one in the order written, so a key given twice keeps only its last value.
    for (const auto& [k, v] : pairs)
        m.set (k, v);

    return m;
}

TEST (SampleFileMetadata, IntegerTextReadsAsAtollAndSaturates)
{
    using metadata_integer_text::toInt;
    using metadata_integer_text::toInt64;

    // Reading stops at the first character that cannot continue the number, so "12-3" gives 12,
    // and text with no leading number gives 0 rather than an error.
    EXPECT_EQ (toInt64 ("42"), 42);
    EXPECT_EQ (toInt64 ("  -17"), -17);
    EXPECT_EQ (toInt64 ("+8"), 8);
    EXPECT_EQ (toInt64 ("12-3"), 12);
    EXPECT_EQ (toInt64 ("-"), 0);
    EXPECT_EQ (toInt64 (""), 0);
    EXPECT_EQ (toInt64 ("abc"), 0);
    EXPECT_EQ (toInt64 ("99999999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ (toInt64 ("-99999999999999999999999"), std::numeric_limits<int64_t>::min());
    // The lowest value is exact here, not saturated. Its magnitude is one more than the highest
    // int64_t, so a parser that builds the positive number first and then negates it would
    // overflow.
    EXPECT_EQ (toInt64 ("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    // 4294967296 is 2^32, whose low 32 bits are all zero: cutting the 64-bit result down to int
    // would give 0, so this tells saturation from truncation.
    EXPECT_EQ (toInt ("4294967296"), std::numeric_limits<int>::max());
    EXPECT_EQ (toInt ("-4294967296"), std::numeric_limits<int>::min());
}

TEST (SampleFileMetadata, FindMetadataIntTriesKeysInOrderAndSkipsUnusableValues)
{
    using waveform_file_io::findMetadataInt;

    struct Case
    {
        const char* name;
        juce::StringPairArray metadata;
        // The list does not own its names. Its backing array lives as long as `cases` because the
        // rows are aggregate-initialised in place; filling rows through a constructor or a
        // push_back would leave it dangling.
        std::initializer_list<const char*> keys;
        // Empty means that no key held a usable value, which differs from a value that reads as 0,
        // such as "" or "-".
        std::optional<int64_t> expected;
    };

    // Two steps show in these rows: a value must first pass a check of its characters, then it is
    // read as integer text. "12a" and "1.5" fail the check although their leading digits could be
    // read, while "12-3" passes and stops at 12. A failed value sends the search on to the next
    // key; an empty one does not, since it counts as 0.
    const Case cases[] = {
        { "blanks around the value", metadataOf ({ { "FadeIn", " 42 " } }), { "FadeIn" }, 42 },
        { "a blank inside fails, next key", metadataOf ({ { "FadeIn", "4 2" }, { "fadeIn2", "7" } }), { "FadeIn", "fadeIn2" }, 7 },
        { "12-3 passes and reads 12", metadataOf ({ { "A", "12-3" } }), { "A" }, 12 },
        { "a lone minus reads 0", metadataOf ({ { "A", "-" } }), { "A" }, 0 },
        { "an empty value reads 0", metadataOf ({ { "A", "" } }), { "A" }, 0 },
        { "12a does not pass", metadataOf ({ { "A", "12a" } }), { "A" }, std::nullopt },
        { "1.5 does not pass", metadataOf ({ { "A", "1.5" } }), { "A" }, std::nullopt },
        { "no key", metadataOf ({ { "B", "3" } }), { "A" }, std::nullopt },
        { "first key of the list wins", metadataOf ({ { "RootNote", "62" }, { "MidiUnityNote", "60" } }), { "MidiUnityNote", "RootNote" }, 60 },
        { "a case-sensitive array falls back to ignoring case",
          metadataOf ({ { "fadein", "5" } }, false),
          { "FadeIn" },
          5 },
        { "the case-insensitive scan skips a bad entry",
          metadataOf ({ { "FADEIN", "x" }, { "fadeIn", "9" } }, false),
          { "FadeIn" },
          9 },
        { "a negative value is kept", metadataOf ({ { "Tune", "-12" } }), { "Tune" }, -12 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findMetadataInt (c.metadata, c.keys), c.expected) << c.name;
}

TEST (SampleFileMetadata, LoopFromSamplerKeysOrMarkers)
{
    using audio_file_loop_info::readFromMetadata;
    using Loop = std::pair<int64_t, int64_t>;

    struct Case
    {
        const char* name;
        juce::StringPairArray metadata;
        // Start frame and last frame, the last one included in the loop; -1 stands for a side that
        // was not found.
        Loop expected;
    };

    // Only an end marker is moved back by one, so markers at 500 and 900 give 500 to 899. At the
    // lowest int64_t that subtraction would overflow, hence the row expecting -1. In the row with
    // Cue127 and Cue128, the start comes from Cue127 (600 replaces 500) but the end stays -1,
    // because Cue128 is past the markers looked at. With equal identifiers the start takes the
    // match and the end gets none.
    const Case cases[] = {
        { "sampler keys", metadataOf ({ { "Loop0Start", "100" }, { "Loop0End", "900" } }), { 100, 900 } },
        { "sampler keys unchecked", metadataOf ({ { "Loop0Start", "x" }, { "Loop0End", "-4" } }), { 0, -4 } },
        { "an empty end falls back to markers; none gives no loop", metadataOf ({ { "Loop0Start", "100" }, { "Loop0End", "" } }), { -1, -1 } },
        // An AIFF marker lies between frames; the loop runs up to its end marker, so its
        // last frame is the one before it. The sampler keys above keep their last frame.
        { "markers", metadataOf ({ { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "500" }, { "Cue1Identifier", "2" }, { "Cue1Offset", "900" } }), { 500, 899 } },
        { "end marker listed first, other identifiers",
          metadataOf ({ { "Loop0StartIdentifier", "7" }, { "Loop0EndIdentifier", "3" }, { "Cue0Identifier", "3" }, { "Cue0Offset", "10000" }, { "Cue1Identifier", "7" }, { "Cue1Offset", "1000" } }),
          { 1000, 9999 } },
        { "one frame from frame 0", metadataOf ({ { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "0" }, { "Cue1Identifier", "2" }, { "Cue1Offset", "1" } }), { 0, 0 } },
        { "an end marker at 0 ends before any frame",
          metadataOf ({ { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "0" }, { "Cue1Identifier", "2" }, { "Cue1Offset", "0" } }),
          { 0, -1 } },
        { "so does the lowest negative end marker",
          metadataOf ({ { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "0" }, { "Cue1Identifier", "2" }, { "Cue1Offset", "-9223372036854775808" } }),
          { 0, -1 } },
        { "a later marker with the same identifier wins",
          metadataOf ({ { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "500" }, { "Cue127Identifier", "1" }, { "Cue127Offset", "600" }, { "Cue128Identifier", "2" }, { "Cue128Offset", "700" } }),
          { 600, -1 } },
        { "equal identifiers find only the start",
          metadataOf ({ { "Loop0StartIdentifier", "3" }, { "Loop0EndIdentifier", "3" }, { "Cue4Identifier", "3" }, { "Cue4Offset", "10" } }),
          { 10, -1 } },
        { "nothing", metadataOf ({}), { -1, -1 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readFromMetadata ({}, c.metadata), c.expected) << c.name;
}

TEST (SampleFileMetadata, ClipPointsFromMetadataStayInsideTheFile)
{
    using waveform_file_io::readClipPointsFromMetadata;

    struct Case
    {
        const char* name;
        juce::StringPairArray metadata;
        // Length of the file in frames. The last valid frame is one less, so 1000 gives a clip end
        // of 999; with 0 frames both clip ends are 0, not -1.
        int64_t frames;
        // In order: clip start and end, loop start and end, a value that is 0 in all these rows,
        // then fade in and fade out. A loop of -1, -1 means none.
        WaveformClipPoints expected;
    };

    // A loop is judged before it is pulled into the clip: a start of -1 drops it, where clamping
    // first would have made it a loop from 0 to 400. A valid loop is then clamped at both ends, so
    // 850 to 900 in a clip ending at 800 becomes 800 to 800. Two markers at 500 give a last frame
    // of 499, below the start, and so no loop. Fades are not bounded by the clip.
    const Case cases[] = {
        { "nothing: the whole file", metadataOf ({}), 1000, { 0, 999, -1, -1, 0, 0, 0 } },
        { "one frame", metadataOf ({ { "Loop0Start", "0" }, { "Loop0End", "5" } }), 1, { 0, 0, 0, 0, 0, 0, 0 } },
        { "no frame", metadataOf ({}), 0, { 0, 0, -1, -1, 0, 0, 0 } },
        { "negative start, no end", metadataOf ({ { "SampleStart", "-5" } }), 1000, { 0, 999, -1, -1, 0, 0, 0 } },
        { "end before start", metadataOf ({ { "SampleStart", "20" }, { "SampleEnd", "10" } }), 1000, { 20, 20, -1, -1, 0, 0, 0 } },
        { "start and end beyond the file", metadataOf ({ { "ClipStart", "5000" }, { "trimEnd", "7000" } }), 1000, { 999, 999, -1, -1, 0, 0, 0 } },
        { "fades unchecked", metadataOf ({ { "FadeInSamples", "-3" }, { "fadeOut", "123456" } }), 1000, { 0, 999, -1, -1, 0, -3, 123456 } },
        { "loop pulled into the clip", metadataOf ({ { "SampleStart", "100" }, { "SampleEnd", "800" }, { "Loop0Start", "50" }, { "Loop0End", "900" } }), 1000, { 100, 800, 100, 800, 0, 0, 0 } },
        { "loop start beyond the clip end", metadataOf ({ { "SampleEnd", "800" }, { "Loop0Start", "850" }, { "Loop0End", "900" } }), 1000, { 0, 800, 800, 800, 0, 0, 0 } },
        { "loop end below start: no loop", metadataOf ({ { "Loop0Start", "500" }, { "Loop0End", "400" } }), 1000, { 0, 999, -1, -1, 0, 0, 0 } },
        { "negative loop start: no loop", metadataOf ({ { "Loop0Start", "-1" }, { "Loop0End", "400" } }), 1000, { 0, 999, -1, -1, 0, 0, 0 } },
        // AIFF markers lie between frames: one at the frame count ends the loop on the
        // last frame; two at the same place enclose no frame.
        { "end marker at the frame count", metadataOf ({ { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "100" }, { "Cue1Identifier", "2" }, { "Cue1Offset", "1000" } }), 1000, { 0, 999, 100, 999, 0, 0, 0 } },
        { "markers at the same frame: no loop", metadataOf ({ { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "500" }, { "Cue1Identifier", "2" }, { "Cue1Offset", "500" } }), 1000, { 0, 999, -1, -1, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readClipPointsFromMetadata (c.metadata, c.frames), c.expected) << c.name;
}

TEST (SampleFileMetadata, ImportedMappingValuesTakeTheirRanges)
{
    using namespace sample_map_file_operations;

    // Values outside their ranges are mixed with valid ones. Each is clamped by itself: the low
    // key 200 becomes 127 and the high key -3 becomes 0, and the crossed pair is neither swapped
    // nor rejected. Both root keys are present to show that "MidiUnityNote" wins over "RootNote".
    const auto metadata = metadataOf ({ { "LowNote", "200" }, { "HighNote", "-3" }, { "velocityLow", "64" }, { "hiVel", "1000" }, { "MidiUnityNote", "60" }, { "RootNote", "62" }, { "Tune", "-12" }, { "tuneFine", "33" }, { "Volume", "-80" }, { "Pan", "-50" }, { "CrossfadeCurve", "3" }, { "CrossfadeHiCutStartHz", "20000" }, { "crossfadeHiCutCurveMode", "2" }, { "CrossfadeHiCutCurve", "-70" }, { "Loop0Start", "10" }, { "Loop0End", "20" }, { "FadeIn", "4" } });

    SampleMapImportedSampleInfo info;
    fillFromMetadata (info, metadata, 100, readFileMetadata);
    EXPECT_EQ (info.keyLow, 127);
    EXPECT_EQ (info.keyHigh, 0);
    EXPECT_EQ (info.lowVelocity, 64);
    EXPECT_EQ (info.highVelocity, 127);
    EXPECT_EQ (info.rootNote, 60);
    EXPECT_EQ (info.tune, -12);
    EXPECT_EQ (info.fineTune, 33);
    EXPECT_EQ (info.volume, -60);
    EXPECT_EQ (info.pan, -50);
    EXPECT_EQ (info.crossfadeCurve, 3);
    EXPECT_EQ (info.crossfadeHiCutStartHz, 20000);
    EXPECT_EQ (info.crossfadeHiCutCurveMode, 2);
    EXPECT_EQ (info.crossfadeHiCutCurve, -70);
    EXPECT_EQ (info.clipPoints, (WaveformClipPoints { 0, 99, 10, 20, 0, 4, 0 }));

    // A new object, so that the checks for empty fields below cannot be met or spoiled by values
    // from the first fill. Volume 20 tests the upper limit, 12, as -80 tested the lower one, -60.
    SampleMapImportedSampleInfo loud;
    fillFromMetadata (loud, metadataOf ({ { "volume", "20" }, { "root key", "61" }, { "LowNote", "x" }, { "keyLow", "5" } }), 100, readFileMetadata);
    EXPECT_EQ (loud.volume, 12);
    EXPECT_EQ (loud.rootNote, 61) << "\"root key\" with its blank is a root-key name";
    EXPECT_EQ (loud.keyLow, 5) << "a non-numeric value is skipped for the next key";
    EXPECT_FALSE (loud.keyHigh.has_value());
    EXPECT_FALSE (loud.tune.has_value());

    SampleMapImportedSampleInfo ignored;
    fillFromMetadata (ignored, metadata, 100, ignoreFileMetadata);
    // The clip still covers the whole file, 0 to 99, because that comes from the frame count; the
    // loop and fade in the same metadata are left out.
    EXPECT_EQ (ignored.clipPoints, (WaveformClipPoints { 0, 99, -1, -1, 0, 0, 0 }));
    EXPECT_FALSE (ignored.keyLow.has_value());
    EXPECT_FALSE (ignored.rootNote.has_value());
    EXPECT_FALSE (ignored.volume.has_value());
    EXPECT_FALSE (ignored.crossfadeHiCutCurve.has_value());
}

// The standard chunks' fields: the instrument chunk's detune and gain (as the audio
// library names them) come last in the fine tune and volume lists; the WAV sampler
// chunk's pitch fraction counts only when no fine tune key holds a value.
TEST (SampleFileMetadata, InstrumentAndSamplerChunkFieldsGiveFineTuneAndVolume)
{
    struct Case
    {
        const char* name;
        juce::StringPairArray metadata;
        // An empty value expects the field to stay unset. A pitch fraction of 0 must leave the
        // fine tune empty, not set it to 0.
        std::optional<int> fineTune, volume;
    };

    // The fraction above 2^31 has to be read as 64 bits: saturated to int it would be 2147483647,
    // about half a semitone, and give about -50 instead of -99. Gain shares the lower volume
    // limit, so -80 becomes -60.
    const Case cases[] = {
        { "detune and gain", metadataOf ({ { "Detune", "-25" }, { "Gain", "-6" } }), -25, -6 },
        { "gain beyond the range", metadataOf ({ { "Gain", "-80" } }), std::nullopt, -60 },
        { "fine tune key first", metadataOf ({ { "Detune", "7" }, { "FineTune", "12" }, { "Volume", "3" }, { "Gain", "-3" } }), 12, 3 },
        // 2^30 / 2^32 of a semitone is 25 cents above the root: played 25 cents lower.
        { "pitch fraction", metadataOf ({ { "MidiPitchFraction", "1073741824" } }), -25, std::nullopt },
        // 0.99 x 2^32 = 4252017623: 99 cents.
        { "pitch fraction above 2^31", metadataOf ({ { "MidiPitchFraction", "4252017623" } }), -99, std::nullopt },
        { "zero pitch fraction", metadataOf ({ { "MidiPitchFraction", "0" } }), std::nullopt, std::nullopt },
        { "detune before pitch fraction", metadataOf ({ { "MidiPitchFraction", "1073741824" }, { "Detune", "-20" } }), -20, std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto record = sample_file_metadata::read (c.metadata, 100);
        EXPECT_EQ (record.fineTune, c.fineTune) << c.name;
        EXPECT_EQ (record.volume, c.volume) << c.name;
    }
}
} // namespace
