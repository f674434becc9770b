/*
 * Runs project exports in scratch folders and checks the entries left on disk, the errors and the
 * progress reported, then checks how a sample map becomes the regions to render. Many tests build
 * a Fixture, pick formats through only() and call run(), which passes the exporter the marker
 * writers of RecordingWriters: the rendering and the project copy are then real, while the SFZ,
 * SoundFont 2 and native steps leave a marker and a record of their call. Tests that need the
 * default writers, empty writers or another target call exportProject themselves. The helpers for
 * the stem, tilt, regions and folder layout are also called directly, without an export.
 */
#include "export/ExportTestSupport.h"

#include "export/CorvaneExporter.h"
#include "model/AtomicFileReplacement.h"
#include "support/WriterProcesses.h"

#include <gtest/gtest.h>

#include <atomic>

using export_test::writeWav;
namespace es = corvane::export_settings;
using Data = CorvaneProjectDocument::Data;

namespace
{
// A failed read is recorded but does not end the test. Without that expectation, two unreadable
// files would compare as equal empty blocks and go unnoticed.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block));
    return block;
}

// A project "Song" with two sources in a folder of its own.
struct Fixture
{
    // Members are initialised in the order they are declared, so root must stay ahead of the two
    // folders derived from it. The target is named here but not created, which leaves that to the
    // export.
    juce::File root = test_scratch::freshFolder ("export");
    juce::File sources = root.getChildFile ("sources");
    juce::File target = root.getChildFile ("target");
    Data data;

    // A constructor can't use the ASSERT_ macros, because they return a value, so a source that
    // can't be written is reported by EXPECT_TRUE and the test carries on.
    Fixture()
    {
        const auto piano = sources.getChildFile ("Piano.wav");
        const auto bass = sources.getChildFile ("Bass.wav");
        EXPECT_TRUE (writeWav (piano, export_test::constantChannels ({ 0.25f, 0.25f }, 600), 44100));
        EXPECT_TRUE (writeWav (bass, export_test::constantChannels ({ 0.5f }, 400), 44100));
        data.projectName = "Song";
        data.sampleMap.layers.add (export_test::layer (1, "Keys"));
        // The order is relied on: tests reach Piano as region 0 and Bass as region 1, and the
        // error for unresolved regions is expected to name them in that order.
        data.sampleMap.regions.add (export_test::regionFor (piano, 60));
        data.sampleMap.regions.add (export_test::regionFor (bass, 36));
    }
};

// Format steps that write one marker file each where the real writers put theirs and
// record what they were given.
struct RecordingWriters
{
    // The steps in the order they ran, plus a "missing" entry for a rendered file that was already
    // gone when the SoundFont 2 step looked. An empty list therefore proves that no format step
    // was reached.
    juce::StringArray calls;
    // Set by the SFZ and SoundFont 2 steps, the later one winning. It is stored before the step
    // can fail, so it can be checked after a failure too.
    juce::File samplesFolderSeen;
    juce::Array<CorvaneExporter::RenderResult> resultsSeen;
    juce::String failIn; // "sfz", "sf2" or "native": that step fails

    // The lambdas capture this, so the recorder must outlive the export that uses them and must
    // not be copied or moved in between. Setting failIn after make() still works, because finish()
    // reads it when the step runs.
    CorvaneExporter::FormatWriters make()
    {
        CorvaneExporter::FormatWriters w;
        // The compact flag goes into the recorded name, so a test can tell the two SFZ forms
        // apart. The marker goes wherever the layout puts the SFZ file, which is inside the stem's
        // folder for the compact form.
        w.sfz = [this] (const CorvaneExporter::SfzOutputLayout& layout, const juce::String&, const Data&, const juce::File& samples,
                        const juce::Array<CorvaneExporter::RenderResult>& results, const es::Settings&, bool compact, juce::String& error)
        {
            calls.add (compact ? "sfz compact" : "sfz");
            samplesFolderSeen = samples;
            resultsSeen = results;
            return finish ("sfz", layout.sfzFile, error);
        };
        w.sf2 = [this] (const juce::File& target, const juce::String& stem, const Data&, const juce::Array<CorvaneExporter::RenderResult>& results,
                        const es::Settings&, juce::String& error, juce::StringArray&)
        {
            calls.add ("sf2");
            resultsSeen = results;
            // This step is not given the samples folder, so it is taken from the first rendered
            // file. With no results the folder stays an empty File, as indexing an empty array
            // would not give a usable one.
            samplesFolderSeen = results.isEmpty() ? juce::File() : results[0].renderedFile.getParentDirectory();
            // The samples are still there while the writer reads them.
            for (const auto& r : results)
                if (! r.renderedFile.existsAsFile())
                    calls.add ("missing " + r.renderedFile.getFileName());
            return finish ("sf2", target.getChildFile (stem + ".sf2"), error);
        };
        // Records no samples folder, so the value left by an earlier SFZ or SoundFont 2 step
        // stays. The marker goes into the native folder passed to the export, not into the target.
        w.perrowNative = [this] (const juce::File& folder, const juce::String& stem, const Data&, const juce::Array<CorvaneExporter::RenderResult>&,
                                 const es::Settings&, bool*, juce::String& error)
        {
            calls.add ("native");
            return finish ("native", folder.getChildFile (stem + ".msamp"), error);
        };
        return w;
    }

    // Ends a marker step. The failure is decided before the disk is touched, so a failing step
    // leaves no file, and its text carries the step's name: failIn "sf2" gives "The sf2 writer
    // failed.". Otherwise the marker holds the step's name as its content.
    bool finish (const juce::String& step, const juce::File& file, juce::String& error)
    {
        if (failIn == step)
        {
            error = "The " + step + " writer failed.";
            return false;
        }

        // The native folder handed to run() is a subfolder of the target that no test creates, so
        // the parent has to be made before the marker can be written.
        file.getParentDirectory().createDirectory();
        return file.replaceWithText (step);
    }
};

// What one export reports. The tests tell a cancel from a failure by the pair of fields: a cancel
// sets cancelled and leaves the error empty, a failure does the reverse.
struct Outcome
{
    bool ok = false;
    bool cancelled = false;
    juce::String error;
};

// Exports the fixture under the stem "Song" with the marker writers. The recorder is taken by
// reference so that the caller can read its calls afterwards. An empty progress function and an
// empty native folder are the defaults, so a test that turns the native format on passes a folder.
Outcome run (const Fixture& f, const es::Settings& settings, RecordingWriters& writers, std::function<bool (double)> progress = {},
             const juce::File& nativeFolder = {})
{
    Outcome o;
    o.cancelled = true; // the export resets it
    o.ok = CorvaneExporter::exportProject (f.target, "Song", f.data, settings, nativeFolder, std::move (progress), &o.cancelled, o.error,
                                           writers.make());
    return o;
}

// Builds settings that hold just the formats a test asks for. The project copy is on in default
// settings, so it is turned off first; set runs afterwards and can turn it on again.
es::Settings only (std::function<void (es::Settings&)> set)
{
    es::Settings s;
    s.exportSmp = false;
    set (s);
    return s;
}

//==============================================================================
TEST (Exporter, EveryOptionCombinationWritesItsEntries)
{
    struct Case
    {
        const char* what;
        es::Settings settings;
        juce::StringArray entries; // below the target afterwards
    };

    const juce::File nativeFolderName ("native");
    // The table pins where the samples end up. Exported alone they go straight into the target;
    // beside another format they go into "Song Samples", or into "Song" for compact SFZ. SoundFont
    // 2 or native without samples leaves none behind.
    const Case cases[] = {
        { "samples only: straight into the target", only ([] (auto& s)
                                                          { s.exportSamples = true; }),
          { "Bass.wav", "Piano.wav" } },
        { "project copy: the samples are kept for it", only ([] (auto& s)
                                                             { s.exportSmp = true; }),
          { "Song Samples", "Song Samples/Bass.wav", "Song Samples/Piano.wav", "Song.SMP" } },
        { "SFZ beside its samples folder", only ([] (auto& s)
                                                 { s.exportSfz = true; }),
          { "Song Samples", "Song Samples/Bass.wav", "Song Samples/Piano.wav", "Song.sfz" } },
        { "compact SFZ: one folder named after the stem", only ([] (auto& s)
                                                                { s.exportSfz = s.unityGuruCompatibleSfz = true; }),
          { "Song", "Song/Bass.wav", "Song/Piano.wav", "Song/Song.sfz" } },
        { "the compact option alone changes nothing", only ([] (auto& s)
                                                            { s.exportSf2 = s.unityGuruCompatibleSfz = s.exportSamples = true; }),
          { "Song Samples", "Song Samples/Bass.wav", "Song Samples/Piano.wav", "Song.sf2" } },
        { "SoundFont 2 alone: samples rendered in a temporary folder", only ([] (auto& s)
                                                                             { s.exportSf2 = true; }),
          { "Song.sf2" } },
        { "SoundFont 2 with samples", only ([] (auto& s)
                                            { s.exportSf2 = s.exportSamples = true; }),
          { "Song Samples", "Song Samples/Bass.wav", "Song Samples/Piano.wav", "Song.sf2" } },
        { "native with samples", only ([] (auto& s)
                                       { s.exportPerrowNative = s.exportSamples = true; }),
          { "Song Samples", "Song Samples/Bass.wav", "Song Samples/Piano.wav", "native", "native/Song.msamp" } },
        { "native alone", only ([] (auto& s)
                                { s.exportPerrowNative = true; }),
          { "native", "native/Song.msamp" } },
        { "everything", only ([] (auto& s)
                              { s.exportSmp = s.exportSfz = s.exportSf2 = s.exportPerrowNative = s.exportSamples = true; }),
          { "Song Samples", "Song Samples/Bass.wav", "Song Samples/Piano.wav", "Song.SMP", "Song.sf2", "Song.sfz", "native", "native/Song.msamp" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new fixture for each case, because the whole target is listed afterwards and files of
        // an earlier case would count as extra entries.
        Fixture f;
        RecordingWriters writers;
        // The native folder is passed in each case, even with the native format off. The cases
        // without it list no "native" entry, so they also show that the folder isn't created
        // needlessly.
        const auto o = run (f, c.settings, writers, {}, f.target.getChildFile ("native"));
        ASSERT_TRUE (o.ok) << o.error;
        EXPECT_FALSE (o.cancelled);
        // The complete listing is compared, subfolders included, so an unexpected file or folder
        // fails the case just as a missing one does.
        EXPECT_EQ (export_test::entriesBelow (f.target), c.entries);

        // Of the cases above, just "SoundFont 2 alone" gets here, and its samples are rendered
        // into a temporary folder. The condition does not look at the project copy or SFZ, which
        // keep their samples, so a case that adds either to SoundFont 2 without samples would need
        // a narrower one.
        if (c.settings.exportSf2 && ! c.settings.exportSamples)
        {
            EXPECT_TRUE (writers.samplesFolderSeen.getFileName().startsWith ("CorvaneExport_"));
            EXPECT_EQ (writers.samplesFolderSeen.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
            // Read together with the next check: no "missing" call means the files were there
            // while the bank was written, and this shows that their folder went once the export
            // was over.
            EXPECT_FALSE (writers.samplesFolderSeen.exists());
            EXPECT_FALSE (writers.calls.joinIntoString (",").contains ("missing"));
        }
    }
}

// An export lists each folder it writes into once, however many samples it renders
// there, and that sweep removes what an export killed while writing left there. Only
// the files the export keeps are synced: the samples of a SoundFont-only export are
// deleted with their render folder and never reach the disk on purpose.
TEST (Exporter, EachFolderIsSweptOnceAndOnlyKeptFilesAreSynced)
{
    struct Case
    {
        const char* what;
        es::Settings settings;
        int syncs;    // regions rendered count one each where they are kept
        int listings; // the folders written into that exist beforehand
        bool samplesFolderWritten;
    };

    constexpr int regions = 12;
    // With 12 regions, kept samples and one format file give 12 + 1 = 13 syncs, samples alone 12
    // and a bank alone 1. Two listings are the target and "Song Samples"; a bank alone lists just
    // the target, since its render folder is new and has nothing to sweep.
    const Case cases[] = {
        { "SoundFont 2 alone", only ([] (auto& s)
                                     { s.exportSf2 = true; }),
          1, 1, false },
        { "SoundFont 2 with samples", only ([] (auto& s)
                                            { s.exportSf2 = s.exportSamples = true; }),
          regions + 1, 2, true },
        { "SFZ beside its samples folder", only ([] (auto& s)
                                                 { s.exportSfz = true; }),
          regions + 1, 2, true },
        { "samples only, into the target", only ([] (auto& s)
                                                 { s.exportSamples = true; }),
          regions, 1, false },
    };

    // Temporary names carry a process id, and that is what separates a leftover from a file still
    // being written. One id belongs to a process that has ended, the other to one that is kept
    // running across all the cases by being declared outside the loop.
    const int ended = test_support::idOfAnEndedProcess();
    test_support::RunningProcess running;
    ASSERT_GT (ended, 0);
    ASSERT_GT (running.pid, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        const auto piano = f.sources.getChildFile ("Piano.wav");
        // Each at a gain of its own, so that each renders a file of its own.
        for (int i = 2; i < regions; ++i)
        {
            // The loop starts at 2 because the fixture already holds regions 0 and 1, so the
            // region added here lands at index i and the map ends up with 12. The gains run from
            // -1.0 dB at i = 2 to -5.5 dB at i = 11.
            f.data.sampleMap.regions.add (export_test::regionFor (piano, 40 + i));
            f.data.sampleMap.regions.getReference (i).processGainDb = -0.5f * (float) i;
        }

        // An earlier export's samples folder, and what a killed export and a running one
        // left in it and in the target.
        const auto samples = f.target.getChildFile ("Song Samples");
        // Creating the samples folder also creates the target above it. Both must exist before the
        // export, or they would not be counted as listings and could not hold the leftovers below.
        ASSERT_TRUE (samples.createDirectory());
        // The checks after the export use these by index: 0 belongs to a sample the export may
        // write again, 1 to a file it doesn't write, and 2 to the SFZ file in the target.
        const juce::File leftovers[] = { samples.getChildFile (test_support::temporaryName ("Piano.wav", ended, 1)),
                                         samples.getChildFile (test_support::temporaryName ("Old.wav", ended, 2)),
                                         f.target.getChildFile (test_support::temporaryName ("Song.sfz", ended, 3)) };
        // Two of the cases write Song.sf2 themselves, so this partial file has a matching name in
        // a swept folder and survives purely because its process is alive.
        const auto beingWritten = f.target.getChildFile (test_support::temporaryName ("Song.sf2", (int) running.pid, 4));

        for (const auto& file : leftovers)
            ASSERT_TRUE (file.replaceWithText ("partial"));
        ASSERT_TRUE (beingWritten.replaceWithText ("partial"));

        // The counters run on for the whole test process, so the differences are compared. They
        // are read after the setup, which keeps the fixture's own writes out of the result.
        const int syncs = AtomicFileReplacement::getSyncCountForTesting();
        const int listings = AtomicFileReplacement::getFolderListingCountForTesting();
        juce::String error;
        // Uses the default writers. The marker writers save with plain JUCE calls, which would
        // leave the bank and the SFZ file out of the sync count.
        ASSERT_TRUE (CorvaneExporter::exportProject (f.target, "Song", f.data, c.settings, {}, {}, nullptr, error)) << error;

        EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - syncs, c.syncs);
        EXPECT_EQ (AtomicFileReplacement::getFolderListingCountForTesting() - listings, c.listings);
        // Song.sfz's leftover goes where the export writes Song.sfz again.
        EXPECT_EQ (leftovers[2].exists(), ! c.settings.exportSfz);
        EXPECT_TRUE (beingWritten.existsAsFile());

        // A folder the export does not write into is not its to sweep, and in one it
        // does, only the leftovers of files it writes again go: Old.wav's stays.
        EXPECT_EQ (leftovers[0].exists(), ! c.samplesFolderWritten);
        EXPECT_TRUE (leftovers[1].exists());
    }
}

TEST (Exporter, TheTemporaryFolderNameIsAFreshUuid)
{
    Fixture f;
    RecordingWriters first, second;
    const auto settings = only ([] (auto& s)
                                { s.exportSf2 = true; });
    ASSERT_TRUE (run (f, settings, first).ok);
    ASSERT_TRUE (run (f, settings, second).ok);

    const auto name = first.samplesFolderSeen.getFileName();
    // "CorvaneExport_" has 14 characters and a UUID without dashes has 32 hexadecimal digits, 46
    // in all. The digits are expected in lower case.
    ASSERT_EQ (name.length(), 14 + 32);
    EXPECT_TRUE (name.substring (14).containsOnly ("0123456789abcdef")) << name;
    // Two exports in a row must not get the same folder, or one running beside another could
    // delete the samples the other is still reading.
    EXPECT_NE (name, second.samplesFolderSeen.getFileName());
}

TEST (Exporter, TheTemporaryFolderGoesAfterAFailureAndACancel)
{
    // A failing SoundFont 2 step.
    {
        Fixture f;
        RecordingWriters writers;
        writers.failIn = "sf2";
        const auto o = run (f, only ([] (auto& s)
                                     { s.exportSf2 = true; }),
                            writers);
        EXPECT_FALSE (o.ok);
        EXPECT_EQ (o.error, "The sf2 writer failed.");
        // The step noted the folder before it failed, so this proves that rendering had used a
        // temporary folder and that the next check is about a real one.
        EXPECT_TRUE (writers.samplesFolderSeen.getFileName().startsWith ("CorvaneExport_"));
        EXPECT_FALSE (writers.samplesFolderSeen.exists());
    }

    // A cancel after the first region, found by the file it rendered.
    {
        Fixture f;
        // The system's temporary folder is shared, and other exports may have folders there with
        // the same prefix. A unique source name, which the rendered file keeps, identifies the
        // folder of this export.
        const auto probeName = "Probe-" + juce::Uuid().toString();
        const auto probe = f.sources.getChildFile (probeName + ".wav");
        ASSERT_TRUE (writeWav (probe, export_test::constantChannels ({ 0.1f }, 300), 44100));
        // Inserted at the front so that the probe is rendered first and is already on disk at the
        // first progress value above 0.
        f.data.sampleMap.regions.insert (0, export_test::regionFor (probe, 50));

        juce::File temporary;
        RecordingWriters writers;
        const auto o = run (f, only ([] (auto& s)
                                     { s.exportSf2 = true; }),
                            writers,
                            [&] (double p)
                            {
                                // Progress 0 comes before anything is rendered, so it lets the
                                // export go on. The next call finds the folder while it still
                                // exists and then cancels by returning false.
                                if (p <= 0.0)
                                    return true;

                                for (const auto& entry : juce::RangedDirectoryIterator (juce::File::getSpecialLocation (juce::File::tempDirectory), false,
                                                                                        "CorvaneExport_*", juce::File::findDirectories))
                                    if (entry.getFile().getChildFile (probeName + ".wav").existsAsFile())
                                        temporary = entry.getFile();

                                return false;
                            });
        EXPECT_FALSE (o.ok);
        EXPECT_TRUE (o.cancelled);
        EXPECT_TRUE (o.error.isEmpty());
        // Without this the next check would prove nothing, since an empty File doesn't exist
        // either.
        ASSERT_NE (temporary, juce::File());
        EXPECT_FALSE (temporary.exists());
        EXPECT_TRUE (writers.calls.isEmpty());
    }
}

TEST (Exporter, CancellingWhileRenderingWritesNoFormatFile)
{
    Fixture f;
    RecordingWriters writers;
    const auto settings = only ([] (auto& s)
                                { s.exportSmp = s.exportSfz = s.exportSf2 = s.exportPerrowNative = true; });
    // Rendering takes progress up to 0.8 and the formats follow, so refusing the first value of
    // 0.3 or more stops the export before a format is written. That covers the project copy too,
    // which the recorder doesn't see and which is checked on disk.
    const auto o = run (
        f, settings, writers, [] (double p)
        { return p < 0.3; },
        f.target.getChildFile ("native"));
    EXPECT_FALSE (o.ok);
    EXPECT_TRUE (o.cancelled);
    EXPECT_TRUE (o.error.isEmpty());
    EXPECT_TRUE (writers.calls.isEmpty());
    EXPECT_FALSE (f.target.getChildFile ("Song.SMP").exists());
    EXPECT_FALSE (f.target.getChildFile ("Song.sfz").exists());
    EXPECT_FALSE (f.target.getChildFile ("Song.sf2").exists());
}

TEST (Exporter, ProgressRunsToOneAndACancelAfterTheCopyKeepsIt)
{
    Fixture f;
    RecordingWriters writers;
    std::vector<double> seen;
    const auto settings = only ([] (auto& s)
                                { s.exportSmp = s.exportSfz = s.exportSf2 = s.exportPerrowNative = true; });
    const auto o = run (
        f, settings, writers, [&] (double p)
        { seen.push_back (p); return true; },
        f.target.getChildFile ("native"));
    ASSERT_TRUE (o.ok) << o.error;
    // The project copy is written by the exporter itself and so is not in this list. The order
    // matters to the cancel further down, which expects the copy to be finished before the first
    // of these steps.
    EXPECT_EQ (writers.calls, juce::StringArray ({ "sfz", "sf2", "native" }));
    // Guards the tail below: with fewer than five values, seen.end() - 5 would point before the
    // start of the vector.
    ASSERT_GE (seen.size(), 5u);
    EXPECT_EQ (seen.front(), 0.0);

    // The four formats after rendering's 0.8.
    const std::vector<double> tail (seen.end() - 5, seen.end());
    // The 0.2 left after rendering is shared evenly by four formats, 0.2 / 4 = 0.05 each, and each
    // value is reported once its format is done.
    const double expected[] = { 0.8, 0.85, 0.9, 0.95, 1.0 };

    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (tail[i], expected[i], 1.0e-12);

    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE (seen[i], seen[i - 1]);

    // Samples only: 1.0 after rendering.
    Fixture g;
    RecordingWriters none;
    // The list is shared with the first export, so its values must go before the second one is
    // recorded.
    seen.clear();
    ASSERT_TRUE (run (g, only ([] (auto& s)
                               { s.exportSamples = true; }),
                      none, [&] (double p)
                      { seen.push_back (p); return true; })
                     .ok);
    EXPECT_EQ (seen.back(), 1.0);
    // With no format to share the last 0.2, progress goes from 0.8 straight to 1.0.
    EXPECT_NEAR (seen[seen.size() - 2], 0.8, 1.0e-12);

    // A cancel at the first format's progress: the project copy stays, nothing follows.
    Fixture h;
    RecordingWriters after;
    // The limit of 0.84 lets 0.8 pass and refuses 0.85, the value reported after the project copy.
    // The export therefore stops with Song.SMP written and the SFZ step not yet called.
    const auto c = run (
        h, settings, after, [] (double p)
        { return p < 0.84; },
        h.target.getChildFile ("native"));
    EXPECT_FALSE (c.ok);
    EXPECT_TRUE (c.cancelled);
    EXPECT_TRUE (h.target.getChildFile ("Song.SMP").existsAsFile());
    EXPECT_TRUE (after.calls.isEmpty());
}

TEST (Exporter, ChecksComeFirstWithTheirSentences)
{
    struct Case
    {
        const char* what;
        // Changes a fresh fixture and default settings just before the export. The project copy is
        // on by default, so the cases about the target and the regions already have a format
        // selected.
        std::function<void (Fixture&, es::Settings&)> prepare;
        const char* error;
    };

    const Case cases[] = {
        { "no format, though the SFZ and layer options are on",
          [] (Fixture&, es::Settings& s)
          {
              // The two options turned on below only shape the output of other formats, so they
              // must not count as a format themselves.
              s.exportSmp = false;
              s.unityGuruCompatibleSfz = s.exportLayersAsSeparateSfzSf2 = true;
          },
          "Select at least one export format." },
        { "no target", [] (Fixture& f, es::Settings&)
          { f.target = juce::File(); },
          "Choose an export folder." },
        { "a file where the target should be", [] (Fixture& f, es::Settings&)
          { f.target.replaceWithText ("x"); },
          "Choose an export folder." },
        { "a target that can't be made",
          [] (Fixture& f, es::Settings&)
          {
              // A path below a plain file can't be made into a folder on any system, which makes
              // this failure independent of permissions.
              f.root.getChildFile ("file").replaceWithText ("x");
              f.target = f.root.getChildFile ("file").getChildFile ("inside");
          },
          "Couldn't create the export folder." },
        { "no region resolves", [] (Fixture& f, es::Settings&)
          { f.sources.deleteRecursively(); },
          "The audio of 2 regions can't be found, so they can't be exported: Piano, Bass." },
        { "no region at all", [] (Fixture& f, es::Settings&)
          { f.data.sampleMap.regions.clear(); },
          "There are no samples to export." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        es::Settings s;
        c.prepare (f, s);
        RecordingWriters writers;
        bool progressed = false;
        const auto o = run (f, s, writers, [&] (double)
                            { progressed = true; return true; });
        EXPECT_FALSE (o.ok);
        EXPECT_FALSE (o.cancelled);
        EXPECT_EQ (o.error, c.error);
        // The checks must come before the first progress call, so a caller never shows progress
        // for an export that is refused.
        EXPECT_FALSE (progressed);
    }

    // The file in the target's place is left as it was.
    Fixture f;
    ASSERT_TRUE (f.target.replaceWithText ("keep me"));
    RecordingWriters writers;
    // The outcome was covered by the table, so it is ignored here and just the file's content
    // matters.
    run (f, es::Settings {}, writers);
    EXPECT_EQ (f.target.loadFileAsString(), "keep me");
}

TEST (Exporter, FormatsWithoutAWriterFailAndSaySo)
{
    struct Case
    {
        std::function<void (es::Settings&)> set;
        const char* error;
        bool inThisBuild; // the default writers write it
    };

    for (const auto& c : { Case { [] (es::Settings& s)
                                  { s.exportSfz = true; },
                                  "SFZ files can't be written yet.", true },
                           Case { [] (es::Settings& s)
                                  { s.exportSf2 = true; },
                                  "SoundFont 2 files can't be written yet.", true },
                           Case { [] (es::Settings& s)
                                  { s.exportPerrowNative = true; },
                                  "Perrow sample maps can't be written yet.", true } })
    {
        SCOPED_TRACE (c.error);
        Fixture f;
        es::Settings s; // with the project copy, which is written first
        c.set (s);
        juce::String error;
        bool cancelled = false;
        // Leaving out the last argument selects the default writers. The project copy is still on
        // in these settings, which is why Song.SMP is expected whatever the format does.
        EXPECT_EQ (CorvaneExporter::exportProject (f.target, "Song", f.data, s, f.root.getChildFile ("native"), {}, &cancelled, error), c.inThisBuild);
        EXPECT_EQ (error, c.inThisBuild ? "" : c.error);
        EXPECT_FALSE (cancelled);
        EXPECT_TRUE (f.target.getChildFile ("Song.SMP").existsAsFile());
        if (s.exportPerrowNative)
        {
            // The default writer puts the map and its payload into the given folder.
            EXPECT_TRUE (f.root.getChildFile ("native").getChildFile ("Song.msamp").existsAsFile());
            EXPECT_TRUE (f.root.getChildFile ("native").getChildFile ("Song.mspl").existsAsFile());
        }

        // Empty functions fail.
        error.clear();
        // An explicit FormatWriters {} is not the same as leaving the argument out: its functions
        // are empty, and the export is expected to return the format's sentence instead of calling
        // one.
        EXPECT_FALSE (CorvaneExporter::exportProject (f.target, "Song", f.data, s, {}, {}, nullptr, error, CorvaneExporter::FormatWriters {}));
        EXPECT_EQ (error, c.error);
    }
}

TEST (Exporter, ASamplesOnlyExportIntoTheSourceFolderNeverOverwritesASource)
{
    Fixture f;
    // The bytes are taken before the export, so the comparison catches a source that was
    // rewritten, not just one that was removed.
    const auto piano = contentsOf (f.sources.getChildFile ("Piano.wav"));
    const auto bass = contentsOf (f.sources.getChildFile ("Bass.wav"));

    auto settings = only ([] (auto& s)
                          { s.exportSamples = true; });
    juce::String error;
    // A samples-only export writes straight into its target, here the source folder, so the
    // rendered Piano.wav would land on the file it is read from. The export has to refuse before
    // it writes anything.
    EXPECT_FALSE (CorvaneExporter::exportProject (f.sources, "Song", f.data, settings, {}, {}, nullptr, error));
    EXPECT_EQ (error, "The export would replace samples that this map plays: Piano.wav");
    EXPECT_EQ (contentsOf (f.sources.getChildFile ("Piano.wav")), piano);
    EXPECT_EQ (contentsOf (f.sources.getChildFile ("Bass.wav")), bass);

    // Generated names don't meet the sources: that export goes ahead.
    settings.namingScheme = 1;
    EXPECT_TRUE (CorvaneExporter::exportProject (f.sources, "Song", f.data, settings, {}, {}, nullptr, error)) << error;
    EXPECT_EQ (contentsOf (f.sources.getChildFile ("Piano.wav")), piano);
    // The two untouched sources plus one generated file for each of the two regions.
    EXPECT_EQ (f.sources.getNumberOfChildFiles (juce::File::findFiles), 4);
}

TEST (Exporter, TheStemComesFromTheProjectName)
{
    struct Case
    {
        juce::String name;
        juce::String ownName;
        juce::String stem;
    };

    // Characters that file names can't hold become underscores, one for one. The project's own
    // name is used just when the given name is empty: "..." loses its dots, ends up empty and
    // gives "Sample", not "Own". A dot with 32 hexadecimal digits at the end is cut off in either
    // case of letters. From "x ." the dot goes and the space stays.
    for (const auto& c : { Case { "A/B:C?", "Own", "A_B_C_" }, Case { "...", "Own", "Sample" }, Case { "", "Own", "Own" },
                           Case { "", "", "New Project" }, Case { "Song.0123456789abcdef0123456789ABCDEF", "", "Song" },
                           Case { "x .", "", "x " } })
    {
        Data data;
        data.projectName = c.ownName;
        EXPECT_EQ (CorvaneExporter::projectStem (c.name, data), c.stem) << c.name;
    }

    Fixture f;
    juce::String error;
    ASSERT_TRUE (CorvaneExporter::exportProject (f.target, "A/B:C?", f.data, es::Settings {}, {}, {}, nullptr, error)) << error;
    // The file and the samples folder must share the cleaned stem, since a slash left in either
    // would point into another folder.
    EXPECT_TRUE (f.target.getChildFile ("A_B_C_.SMP").existsAsFile());
    EXPECT_TRUE (f.target.getChildFile ("A_B_C_ Samples").isDirectory());
}

//==============================================================================
TEST (ExportRegions, TiltRisesToItsValueAtTheEnds)
{
    // From the anchor up, the offset is tilt * (root - anchor) / (127 - anchor); below it, -tilt *
    // (anchor - root) / anchor. It is 0 at the anchor and reaches the full tilt at the ends of the
    // key range.
    struct Case
    {
        int tilt, root, anchor;
        float offset;
    };

    // Anchors 0 and 127 matter most, because each makes one of the two divisors zero. No note lies
    // on that side, so the division must not be reached, even when the root equals the anchor.
    const Case cases[] = {
        // Anchor 0: nothing below it, +tilt at 127; 12 * 64 / 127 = 6.0472.
        { 12, 0, 0, 0.0f },
        { 12, 127, 0, 12.0f },
        { 12, 64, 0, 6.0472441f },
        { -6, 127, 0, -6.0f },
        // Anchor 127: nothing above it, -tilt at 0; -12 * (127 - 64) / 127 = -5.9527559.
        { 12, 127, 127, 0.0f },
        { 12, 0, 127, -12.0f },
        { 12, 64, 127, -5.9527559f },
        { -6, 0, 127, 6.0f },
        // Anchor 60: 6 * (90 - 60) / 67 = 2.6865672; -6 * (60 - 30) / 60 = -3.
        { 6, 90, 60, 2.6865672f },
        { 6, 30, 60, -3.0f },
        { 6, 60, 60, 0.0f },
        { 0, 10, 60, 0.0f },
        // Out of range values are clamped first: tilt 20 -> 12, root 200 -> 127, anchor -5 -> 0.
        { 20, 200, -5, 12.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (CorvaneExporter::layerTiltOffsetDb (c.tilt, c.root, c.anchor), c.offset) << c.tilt << " " << c.root << " " << c.anchor;
}

TEST (ExportRegions, RegionsCarryTheirMappingProcessingAndClip)
{
    Fixture f;
    auto& map = f.data.sampleMap;
    // Drops the fixture's layer so that the three added below are the whole list and their order
    // is known.
    map.layers.clearQuick();
    auto tilted = export_test::layer (2, "");
    tilted.tiltDb = 6;
    tilted.anchorNote = 0;
    map.layers.add (export_test::layer (1, "Keys"));
    map.layers.add (tilted);
    map.layers.add (export_test::layer (2, "Second layer 2")); // only the first of an id counts

    auto& piano = map.regions.getReference (0);
    piano.name = "";
    piano.fineTune = 80;
    piano.pitchCorrectionCents = 30;
    piano.pitchCorrectionEnabled = true;
    piano.processGainDb = -2.0f;
    piano.normalizeGainDb = 1.5f;
    piano.hasSourceClipPoints = true;
    // Both sets of clip points are filled in with different values, so the result shows which one
    // was used.
    piano.sourceClipPoints = { 1, 500, -1, -1, 0, 0, 0 };
    piano.hasClipPointsOverride = true;
    piano.clipPointsOverride = { 10, 400, 100, 300, 20, 5, 6 };
    piano.channelModeId = 3;

    auto& bass = map.regions.getReference (1);
    bass.layerId = 2;
    bass.rootNote = 127;
    bass.fineTune = -90;
    bass.pitchCorrectionCents = -30; // clamped to -100 with the fine tune
    bass.pitchCorrectionEnabled = true;
    bass.hasSourceClipPoints = true;
    bass.sourceClipPoints = { 2, 300, -1, -1, 0, 0, 0 };
    bass.source.kind = (int) SampleMapSourceKind::sfzSample;
    bass.source.sourceFilePath = "/imports/Kit.sfz";
    // The id is text in the map and is expected back as the number 17. Piano, which doesn't come
    // from an SFZ file, is expected to give -1.
    bass.source.sourceId = "17";

    auto missing = export_test::regionFor (f.sources.getChildFile ("Missing.wav"), 70, 9);
    // Adding may move the array's storage, so the references piano and bass must not be used from
    // here on.
    map.regions.add (missing);
    // The map has no layer 5, which tests the made-up layer name, and the region keeps its default
    // processing, so its gain is expected to be 0.
    auto disabled = export_test::regionFor (f.sources.getChildFile ("Piano.wav"), 72, 5);
    disabled.pitchCorrectionCents = 40; // not enabled
    map.regions.add (disabled);

    const auto regions = CorvaneExporter::buildExportRegions (f.data);
    ASSERT_EQ (regions.size(), 3); // the missing file is left out

    const auto& a = regions.getReference (0);
    EXPECT_EQ (a.sourceFile, f.sources.getChildFile ("Piano.wav"));
    EXPECT_EQ (a.name, "Piano"); // from the file, the region's name being empty
    EXPECT_EQ (a.layerName, "Keys");
    EXPECT_EQ (a.fineTune, 100); // 80 + 30 = 110, limited to 100
    // The normalize gain stays in its own field and isn't added in: the two values are -2.0 and
    // 1.5, not -0.5 together.
    EXPECT_FLOAT_EQ (a.gainDb, -2.0f);
    EXPECT_FLOAT_EQ (a.normalizeGainDb, 1.5f);
    EXPECT_TRUE (a.hasClipPoints);
    EXPECT_EQ (a.clipPoints, (WaveformClipPoints { 10, 400, 100, 300, 20, 5, 6 })); // the override wins
    EXPECT_EQ (a.channelModeId, 3);
    EXPECT_EQ (a.sourceRegionIndex, -1);

    const auto& b = regions.getReference (1);
    EXPECT_EQ (b.layerId, 2);
    EXPECT_EQ (b.layerName, "Layer 2"); // the first layer 2 has no name
    EXPECT_EQ (b.fineTune, -100);
    EXPECT_FLOAT_EQ (b.gainDb, 6.0f); // the full tilt at note 127 above anchor 0
    // This region has no override, so the source's own clip points are used.
    EXPECT_EQ (b.clipPoints, (WaveformClipPoints { 2, 300, -1, -1, 0, 0, 0 }));
    EXPECT_EQ (b.sourceSfzFile, "/imports/Kit.sfz");
    EXPECT_EQ (b.sourceRegionIndex, 17);

    const auto& c = regions.getReference (2);
    EXPECT_EQ (c.fineTune, 0);
    EXPECT_EQ (c.layerName, "Layer 5"); // no such layer
    EXPECT_FLOAT_EQ (c.gainDb, 0.0f);
    EXPECT_FALSE (c.hasClipPoints);
}

TEST (ExportRegions, AnEmptyMapFallsBackToTheCreatorsFile)
{
    Fixture f;
    // Just the regions are cleared, so the layer "Keys" with id 1 stays in the map. The first
    // check has no file loaded in the creator and so nothing to fall back to.
    f.data.sampleMap.regions.clearQuick();
    EXPECT_TRUE (CorvaneExporter::buildExportRegions (f.data).isEmpty());

    f.data.creator.hasLoadedFile = true;
    f.data.creator.filePath = f.sources.getChildFile ("Bass.wav").getFullPathName();
    f.data.creator.channelModeId = 2;
    f.data.creator.clipPoints = { 5, 300, 10, 200, 0, 0, 0 };

    const auto regions = CorvaneExporter::buildExportRegions (f.data);
    ASSERT_EQ (regions.size(), 1);
    const auto& r = regions.getReference (0);
    EXPECT_EQ (r.name, "Bass");
    // The single region covers one key, with low, high and root note all at 60.
    EXPECT_EQ (r.lowNote, 60);
    EXPECT_EQ (r.highNote, 60);
    EXPECT_EQ (r.rootNote, 60);
    EXPECT_EQ (r.layerId, 1);
    // The map still has a layer 1 called "Keys", but the fallback region takes the generated name
    // and not that one.
    EXPECT_EQ (r.layerName, "Layer 1");
    EXPECT_EQ (r.channelModeId, 2);
    EXPECT_TRUE (r.hasClipPoints);
    EXPECT_EQ (r.clipPoints, (WaveformClipPoints { 5, 300, 10, 200, 0, 0, 0 }));

    // A folder, a relative path or a missing file gives nothing.
    for (const auto& path : { f.sources.getFullPathName(), juce::String ("Bass.wav"), f.sources.getChildFile ("None.wav").getFullPathName() })
    {
        // hasLoadedFile stays true, so the path alone decides. The relative name matches a real
        // source, which shows that it isn't looked up in some folder.
        f.data.creator.filePath = path;
        EXPECT_TRUE (CorvaneExporter::buildExportRegions (f.data).isEmpty()) << path;
    }
}

TEST (Exporter, SfzLayoutAndSamplesFolderFollowTheOptions)
{
    // These helpers work on paths alone, so the folder needn't exist.
    const juce::File target ("/out");
    es::Settings s;
    s.exportSfz = true;
    s.unityGuruCompatibleSfz = true;
    auto layout = CorvaneExporter::resolveSfzOutputLayout (target, "Song", s);
    EXPECT_EQ (layout.folder.getFullPathName(), "/out/Song");
    EXPECT_EQ (layout.sfzFile.getFullPathName(), "/out/Song/Song.sfz");

    // The compact option stays on while SFZ is turned off, and the layout is expected to return to
    // the normal one: compact counts just together with SFZ. The SFZ path is filled in all the
    // same.
    s.exportSfz = false;
    layout = CorvaneExporter::resolveSfzOutputLayout (target, "Song", s);
    EXPECT_EQ (layout.folder.getFullPathName(), "/out/Song Samples");
    EXPECT_EQ (layout.sfzFile.getFullPathName(), "/out/Song.sfz");

    using Kind = CorvaneExporter::SamplesFolderKind;
    struct Case
    {
        bool samples, smp, sfz, sf2, native;
        Kind kind;
    };

    // Samples requested with no other format go into the target itself. With another format, or
    // when the project copy or SFZ needs them, they go into the layout's folder. SoundFont 2 and
    // native without samples use a temporary one.
    for (const auto& c : { Case { true, true, false, false, false, Kind::layoutFolder }, Case { true, false, false, true, false, Kind::layoutFolder },
                           Case { true, false, false, false, false, Kind::target }, Case { true, false, false, false, true, Kind::layoutFolder },
                           Case { false, true, false, false, false, Kind::layoutFolder }, Case { false, false, true, false, false, Kind::layoutFolder },
                           Case { false, false, false, true, true, Kind::temporary }, Case { false, false, false, false, true, Kind::temporary } })
    {
        es::Settings o;
        o.exportSamples = c.samples;
        o.exportSmp = c.smp;
        o.exportSfz = c.sfz;
        o.exportSf2 = c.sf2;
        o.exportPerrowNative = c.native;
        // The flags are printed in the order of the struct's fields, which identifies the failing
        // row.
        EXPECT_EQ (CorvaneExporter::samplesFolderKindFor (o), c.kind) << c.samples << c.smp << c.sfz << c.sf2 << c.native;
    }
}
} // namespace
