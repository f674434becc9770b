// The one keep list of the sampled-audio cache: which run folders stay for what the
// window holds, for the projects it knows, for the projects each run records as saved
// with it, and for projects that can't be read now.

#include "project/CacheTestSupport.h"
#include "project/CorvaneProjectDocument.h"
#include "project/CorvaneSampledAudioCache.h"
#include "project/SampledAudioKeepList.h"

#include <gtest/gtest.h>

namespace
{
namespace cache = corvane::sampled_audio_cache;
using corvane::test::CacheTestSettings;

juce::File makeRun (const juce::String& name)
{
    const auto run = cache::getRootDirectory().getChildFile (name);
    EXPECT_TRUE (run.createDirectory());
    EXPECT_TRUE (run.getChildFile ("C4.wav").replaceWithText ("RIFF"));
    return run;
}

CorvaneProjectDocument::Data projectPlaying (const juce::File& file)
{
    CorvaneProjectDocument::Data data;
    SampleMapLayerProjectState layer;
    layer.id = 1;
    data.sampleMap.layers.add (layer);
    SampleMapRegionProjectState region;
    region.filePath = file.getFullPathName();
    region.layerId = 1;
    region.rootNote = 60;
    data.sampleMap.regions.add (region);
    return data;
}

juce::File save (const juce::File& target, const CorvaneProjectDocument::Data& data)
{
    juce::String error;
    EXPECT_TRUE (CorvaneProjectDocument::save (target, data, error, false)) << error;
    return target;
}

TEST (SampledAudioKeepList, ASavedProjectKeepsItsRunsWhereverItIsListedAndWhileItCantBeRead)
{
    CacheTestSettings settings;
    const auto work = settings.folder().getBase().getChildFile ("work");
    const auto drive = settings.folder().getBase().getChildFile ("drive");
    ASSERT_TRUE (work.createDirectory() && drive.createDirectory());

    const auto held = makeRun ("10000000000000000000000000000001");
    const auto recent = makeRun ("20000000000000000000000000000002");
    const auto recordedOnly = makeRun ("30000000000000000000000000000003");
    const auto onDrive = makeRun ("40000000000000000000000000000004");
    const auto deletedProjects = makeRun ("50000000000000000000000000000005");
    const auto unused = makeRun ("60000000000000000000000000000006");
    const auto resaved = makeRun ("70000000000000000000000000000007");

    const auto recentProject = save (work.getChildFile ("Recent.smp"), projectPlaying (recent.getChildFile ("C4.wav")));
    // Saved, then no longer among the recent projects: its run records it.
    save (work.getChildFile ("Elsewhere.smp"), projectPlaying (recordedOnly.getChildFile ("C4.wav")));
    save (drive.getChildFile ("OnDrive.smp"), projectPlaying (onDrive.getChildFile ("C4.wav")));
    save (work.getChildFile ("Deleted.smp"), projectPlaying (deletedProjects.getChildFile ("C4.wav"))).deleteFile();
    // Saved with one run, then saved again playing another: the first run is left to go.
    const auto again = save (work.getChildFile ("Again.smp"), projectPlaying (resaved.getChildFile ("C4.wav")));
    save (again, projectPlaying (recent.getChildFile ("C4.wav")));

    EXPECT_EQ (cache::readRunRecord (recordedOnly.getFileName()).projects,
               juce::Array<juce::File> { work.getChildFile ("Elsewhere.smp") });
    EXPECT_EQ (cache::readRunRecord (unused.getFileName()).projects.size(), 0);

    // The drive is not mounted now.
    const auto unmounted = settings.folder().getBase().getChildFile ("unmounted");
    ASSERT_TRUE (drive.moveFileTo (unmounted));

    cache::KeepListInputs inputs;
    inputs.present = cache::listRunFolders();
    ASSERT_EQ (inputs.present.size(), 7u);
    inputs.held = { held.getFileName() };
    inputs.projects = { recentProject };
    const auto decision = cache::decideKeepList (inputs);

    EXPECT_EQ (decision.kept, (std::set<juce::String> { held.getFileName(), recent.getFileName(), recordedOnly.getFileName(),
                                                        onDrive.getFileName() }));
    EXPECT_EQ (decision.going, (std::set<juce::String> { deletedProjects.getFileName(), unused.getFileName(),
                                                         resaved.getFileName() }));
    EXPECT_TRUE (decision.unreadableProjects.isEmpty());

    // A recent project that can't be read now keeps the runs that record nothing (made
    // before runs kept records), since it may name them.
    inputs.projects.add (drive.getChildFile ("OnDrive.smp"));
    const auto withUnreadable = cache::decideKeepList (inputs);
    EXPECT_EQ (withUnreadable.unreadableProjects, juce::Array<juce::File> { drive.getChildFile ("OnDrive.smp") });
    EXPECT_EQ (withUnreadable.going, (std::set<juce::String> { deletedProjects.getFileName(), resaved.getFileName() }));

    // A stopped decision lets nothing go.
    const auto stopped = cache::decideKeepList (inputs, []
                                                { return true; });
    EXPECT_TRUE (stopped.going.empty());
    EXPECT_EQ (stopped.kept, inputs.present);
}

TEST (SampledAudioKeepList, ARecordPastItsBoundOrUnreadableKeepsItsRun)
{
    CacheTestSettings settings;
    const auto work = settings.folder().getBase().getChildFile ("work");
    ASSERT_TRUE (work.createDirectory());
    const auto run = makeRun ("80000000000000000000000000000008");
    const auto damaged = makeRun ("90000000000000000000000000000009");

    // A record holding as many projects as it may (each path ending in a zero byte),
    // and one more saved: the record keeps only that it is full.
    juce::MemoryOutputStream entries;
    for (int i = 0; i < cache::maximumRecordedProjects; ++i)
    {
        entries << work.getChildFile ("P" + juce::String (i) + ".smp").getFullPathName();
        entries.writeByte (0);
    }
    ASSERT_TRUE (run.getChildFile (cache::recordFileName).replaceWithData (entries.getData(), entries.getDataSize()));
    EXPECT_EQ (cache::readRunRecord (run.getFileName()).projects.size(), cache::maximumRecordedProjects);
    cache::recordProjectSavedWith (work.getChildFile ("Last.smp"), projectPlaying (run.getChildFile ("C4.wav")));
    const auto record = cache::readRunRecord (run.getFileName());
    EXPECT_TRUE (record.full);
    EXPECT_TRUE (record.projects.isEmpty());
    // A record that is not a regular file can't be read, and is not replaced with less.
    ASSERT_TRUE (damaged.getChildFile (cache::recordFileName).createDirectory());
    cache::recordProjectSavedWith (work.getChildFile ("Q.smp"), projectPlaying (damaged.getChildFile ("C4.wav")));
    EXPECT_TRUE (damaged.getChildFile (cache::recordFileName).isDirectory());
    EXPECT_TRUE (cache::readRunRecord (damaged.getFileName()).full);

    cache::KeepListInputs inputs;
    inputs.present = cache::listRunFolders();
    const auto decision = cache::decideKeepList (inputs);
    EXPECT_TRUE (decision.going.empty());
    EXPECT_EQ (decision.kept.size(), 2u);
}
} // namespace
