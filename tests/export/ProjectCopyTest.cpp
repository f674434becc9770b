/*
 * Checks how a project is exported as a copy that plays rendered samples instead of its sources.
 * One test runs the full path: it builds a map from two written WAV files, exports it, loads the
 * saved project back and compares its regions, layers and Creator state with the rendered files as
 * libsndfile reads them. Another calls the cleaner directly on hand-made data, so what it keeps
 * and replaces shows without any rendering. The last one blocks the project file's path and looks
 * at the error and at what remains on disk.
 */
#include "export/ExportTestSupport.h"

#include "export/CorvaneExporter.h"
#include "export/CorvaneRenderedProjectCleaner.h"

#include <gtest/gtest.h>

using export_test::writeWav;
namespace es = corvane::export_settings;
using Data = CorvaneProjectDocument::Data;

namespace
{
// Two layers, one of them tilted and levelled, a third one without a region,
// regions with pitch correction, gains, a channel mode and clip points.
Data makeProject (const juce::File& sources)
{
    const auto piano = sources.getChildFile ("Piano.wav");
    const auto pad = sources.getChildFile ("Pad.wav");
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // so don't compile in a function that returns Data.
    EXPECT_TRUE (writeWav (piano, export_test::rampChannels (2, 3000), 44100));
    EXPECT_TRUE (writeWav (pad, export_test::rampChannels (1, 2000), 48000));

    Data data;
    data.projectName = "Song";
    data.selectedTab = 1;
    auto& map = data.sampleMap;
    map.instrumentVolumeDb = -6;
    map.envelope.releaseMs = 400;

    auto keys = export_test::layer (1, "Keys");
    // The tilt, anchor and leveling values differ from the neutral ones the copy is expected to
    // hold (0, 60, off, 0 to 100), so a setting carried over by mistake shows up. Mute, solo and
    // the note-off trigger must survive.
    keys.tiltDb = 6;
    keys.anchorNote = 30;
    keys.levelingEnabled = true;
    keys.levelingScanStartPercent = 10.0;
    keys.levelingScanEndPercent = 50.0;
    keys.mute = true;
    auto pads = export_test::layer (2, "Pads");
    pads.solo = true;
    pads.noteOffTrigger = true;
    map.layers.add (keys);
    // Sits between the two used layers and has no region, so dropping it must also close the gap:
    // ids 1, 3, 2 become 1, 2.
    map.layers.add (export_test::layer (3, "Empty"));
    map.layers.add (pads);

    auto a = export_test::regionFor (piano, 60, 1);
    a.lowNote = 55;
    a.highNote = 64;
    a.lowVelocity = 10;
    a.highVelocity = 100;
    a.tune = -2;
    // Together with the 30 cents of correction below this makes 110, past the 100 that the copy is
    // expected to hold.
    a.fineTune = 80;
    a.pitchCorrectionCents = 30;
    a.pitchCorrectionEnabled = true;
    a.volume = -3;
    a.pan = 20;
    a.crossfadeCurveId = 3;
    a.processGainDb = -1.0f;
    a.normalizeGainDb = 2.0f;
    a.normalizeModeId = 2;
    a.channelModeId = 2;
    a.hasSourceClipPoints = true;
    // The clip is narrower than the 3000-frame file, so a render that ignored it would show in the
    // length: about 3265 frames at 48000 Hz instead of about 3048.
    a.sourceClipPoints = { 100, 2899, 1100, 2099, 50, 10, 10 };
    a.pendingSplitMarkers.add (500);
    map.regions.add (a);

    auto b = export_test::regionFor (pad, 48, 2);
    b.name = "Warm Pad";
    b.lowVelocity = 0;
    b.highVelocity = 127;
    map.regions.add (b);
    return data;
}

TEST (ProjectCopy, TheCopyOpensWithTheRenderedFilesAndItsRanges)
{
    // Runs once for WAV (0) and once for FLAC (2), since the loop, length and file names must come
    // out the same apart from the extension.
    for (int format : { 0, 2 })
    {
        SCOPED_TRACE (format);
        const auto root = test_scratch::freshFolder ("copy");
        const auto target = root.getChildFile ("out");
        const auto data = makeProject (root.getChildFile ("sources"));

        es::Settings settings; // the project copy only, its samples kept beside it
        settings.audioFileFormat = format;
        settings.sampleRate = 48000;
        juce::String error;
        // The name argument is empty, so the file and folder names checked below, "Song.SMP" and
        // "Song Samples", have to come from data.projectName.
        ASSERT_TRUE (CorvaneExporter::exportProject (target, "", data, settings, {}, {}, nullptr, error)) << error;

        const auto extension = format == 2 ? juce::String (".flac") : juce::String (".wav");
        const auto pianoFile = target.getChildFile ("Song Samples").getChildFile ("Piano" + extension);
        const auto padFile = target.getChildFile ("Song Samples").getChildFile ("Pad" + extension);

        Data loaded;
        // A value the export never writes, so a load that left the name untouched would fail the
        // check below.
        loaded.projectName = "unset";
        ASSERT_TRUE (CorvaneProjectDocument::load (target.getChildFile ("Song.SMP"), loaded, error)) << error;
        EXPECT_EQ (loaded.projectName, "Song");
        EXPECT_EQ (loaded.selectedTab, 1);
        EXPECT_EQ (loaded.sampleMap.instrumentVolumeDb, -6);
        EXPECT_EQ (loaded.sampleMap.envelope.releaseMs, 400);

        const auto& regions = loaded.sampleMap.regions;
        // Fatal on a wrong count, because the references taken below would otherwise index past
        // the end of the array.
        ASSERT_EQ (regions.size(), 2);

        const auto& a = regions.getReference (0);
        EXPECT_EQ (juce::File (a.filePath), pianoFile);
        EXPECT_EQ (a.name, "Piano"); // the rendered file's name, not the region's
        EXPECT_EQ (a.layerId, 1);
        EXPECT_EQ (a.lowNote, 55);
        EXPECT_EQ (a.highNote, 64);
        EXPECT_EQ (a.lowVelocity, 10);
        EXPECT_EQ (a.highVelocity, 100);
        EXPECT_EQ (a.rootNote, 60);
        EXPECT_EQ (a.tune, -2);
        // The sum of 110 is held at 100, and the excess is not moved into the semitones: tune
        // stays at -2.
        EXPECT_EQ (a.fineTune, 100); // 80 + 30 cents of pitch correction
        EXPECT_FALSE (a.pitchCorrectionEnabled);
        EXPECT_EQ (a.pitchCorrectionCents, 0);
        EXPECT_EQ (a.volume, -3);
        EXPECT_EQ (a.pan, 20);
        EXPECT_EQ (a.crossfadeCurveId, 3);
        EXPECT_EQ (a.sampleRate, 48000);
        EXPECT_TRUE (a.cameFromMetadata);
        // Gains, normalizing and channel mode belong to the render, so the copy holds their
        // neutral values; left set, they would act a second time on the rendered audio. Volume and
        // pan stay region settings and keep their numbers.
        EXPECT_EQ (a.processGainDb, 0.0f);
        EXPECT_EQ (a.normalizeGainDb, 0.0f);
        EXPECT_EQ (a.normalizeModeId, 1);
        EXPECT_EQ (a.channelModeId, 1);
        // The old clip points count frames of the source at its own rate and would mark the wrong
        // places in the trimmed, resampled file.
        EXPECT_FALSE (a.hasSourceClipPoints);
        EXPECT_FALSE (a.hasClipPointsOverride);
        EXPECT_TRUE (a.pendingSplitMarkers.isEmpty());
        EXPECT_EQ (a.source.kind, 0);

        const auto& b = regions.getReference (1);
        EXPECT_EQ (juce::File (b.filePath), padFile);
        // The region was called "Warm Pad", so this check tells the file's name from the region's;
        // for the piano the two could be equal.
        EXPECT_EQ (b.name, "Pad");
        EXPECT_EQ (b.layerId, 2);
        EXPECT_EQ (b.lowNote, 48);

        // The layer without a rendered region is gone; the others lost tilt and leveling.
        const auto& layers = loaded.sampleMap.layers;
        ASSERT_EQ (layers.size(), 2);
        EXPECT_EQ (layers[0].id, 1);
        EXPECT_EQ (layers[0].name, "Keys");
        EXPECT_TRUE (layers[0].mute);
        EXPECT_EQ (layers[0].tiltDb, 0);
        EXPECT_EQ (layers[0].anchorNote, 60);
        EXPECT_FALSE (layers[0].levelingEnabled);
        EXPECT_EQ (layers[0].levelingScanStartPercent, 0.0);
        EXPECT_EQ (layers[0].levelingScanEndPercent, 100.0);
        EXPECT_EQ (layers[1].id, 2);
        EXPECT_TRUE (layers[1].solo);
        EXPECT_TRUE (layers[1].noteOffTrigger);

        // The Creator shows the first rendered file with its loop. Clip 100..2899 with the
        // loop 1100..2099 at 44100 Hz, rendered at 48000 Hz: 2800 frames -> 3047.6, the
        // loop (1000..1999 in the clip) starts at 1088.43 -> 1088 and its 1000 frames
        // make 1088.43 -> 1088, so 1088..2175.
        const auto view = export_test::readWithSndfile (pianoFile);
        ASSERT_TRUE (view.opened);
        EXPECT_EQ (view.info.samplerate, 48000);
        EXPECT_EQ (view.info.channels, 1); // the left channel only
        // One frame of tolerance leaves the resampler free to round 3047.6 either way.
        EXPECT_NEAR ((double) view.info.frames, 3048.0, 1.0);
        EXPECT_EQ ((view.info.format & SF_FORMAT_TYPEMASK), format == 2 ? SF_FORMAT_FLAC : SF_FORMAT_WAV);
        EXPECT_TRUE (loaded.creator.hasLoadedFile);
        EXPECT_EQ (juce::File (loaded.creator.filePath), pianoFile);
        EXPECT_EQ (loaded.creator.clipPoints.sampleStart, 0);
        // Sample ends are inclusive, so the last index is the frame count less one. It is compared
        // with the real file, as the length above may vary by a frame.
        EXPECT_EQ (loaded.creator.clipPoints.sampleEnd, view.info.frames - 1);
        EXPECT_EQ (loaded.creator.clipPoints.loopStart, 1088);
        EXPECT_EQ (loaded.creator.clipPoints.loopEnd, 2175);

        // The pad was already at 48000 Hz: its length is unchanged.
        const auto padView = export_test::readWithSndfile (padFile);
        ASSERT_TRUE (padView.opened);
        EXPECT_EQ (padView.info.frames, 2000);
    }
}

TEST (ProjectCopy, TheCleanerKeepsEverythingElse)
{
    Data data;
    data.creator.hasLoadedFile = false;
    data.creator.filePath = "/old.wav";
    // Seven different numbers, so each field in the results below can be traced to its origin.
    data.creator.clipPoints = { 1, 2, 3, 4, 5, 6, 7 };
    data.creator.channelModeId = 3;
    data.sampleMap.drumsPercussionMode = true;
    data.sampleMap.velocitySensitivityDb = -12.0f;
    data.sampleMap.selectedLayerId = 4;
    data.sampleMap.layers.add (export_test::layer (4, "Four"));
    data.sampleMap.regions.add (export_test::regionFor (juce::File ("/x/a.wav"), 60, 4));

    // No rendered region: no region, no layer, the Creator as it was.
    auto empty = corvane::rendered_project_cleaner::makeRenderedProject (data, {});
    EXPECT_TRUE (empty.sampleMap.regions.isEmpty());
    EXPECT_TRUE (empty.sampleMap.layers.isEmpty());
    EXPECT_FALSE (empty.creator.hasLoadedFile);
    EXPECT_EQ (empty.creator.clipPoints, (WaveformClipPoints { 1, 2, 3, 4, 5, 6, 7 }));

    // A rendered file that no basic format opens leaves the Creator's sample end alone.
    CorvaneSmpWriter::RenderedRegion rendered;
    rendered.renderedFile = juce::File ("/nowhere/a.wav");
    rendered.name = "a";
    // Matches the layer "Four"; a layer stays only when a rendered region names its id.
    rendered.layerId = 4;
    rendered.loopStart = 7;
    rendered.loopEnd = 9;
    const auto copy = corvane::rendered_project_cleaner::makeRenderedProject (data, { rendered });
    EXPECT_TRUE (copy.creator.hasLoadedFile);
    EXPECT_EQ (copy.creator.filePath, "/nowhere/a.wav");
    // Start becomes 0 and the loop 7 and 9 come from the rendered region. The end keeps its old 2,
    // as no length can be read from the missing file, and the last three values pass through.
    EXPECT_EQ (copy.creator.clipPoints, (WaveformClipPoints { 0, 2, 7, 9, 5, 6, 7 }));
    // Unlike a region's channel mode, which goes back to 1, the Creator's own is left as it was.
    EXPECT_EQ (copy.creator.channelModeId, 3);
    EXPECT_TRUE (copy.sampleMap.drumsPercussionMode);
    EXPECT_EQ (copy.sampleMap.velocitySensitivityDb, -12.0f);
    EXPECT_EQ (copy.sampleMap.selectedLayerId, 4);
    ASSERT_EQ (copy.sampleMap.layers.size(), 1);
    ASSERT_EQ (copy.sampleMap.regions.size(), 1);
    EXPECT_EQ (copy.sampleMap.regions[0].filePath, "/nowhere/a.wav");
}

TEST (ProjectCopy, AFailedSaveEndsTheExportWithItsSentence)
{
    const auto root = test_scratch::freshFolder ("copy-fails");
    const auto target = root.getChildFile ("out");
    const auto data = makeProject (root.getChildFile ("sources"));
    // A folder where the project file should go.
    ASSERT_TRUE (target.getChildFile ("Song.SMP").createDirectory().wasOk());

    juce::String error;
    EXPECT_FALSE (CorvaneExporter::exportProject (target, "Song", data, es::Settings {}, {}, {}, nullptr, error));
    EXPECT_EQ (error, "Project path points to a directory.");
    // The rendered samples stay.
    EXPECT_TRUE (target.getChildFile ("Song Samples").getChildFile ("Piano.wav").existsAsFile());
}
} // namespace
