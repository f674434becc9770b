#include "project/ProjectDocumentTestSupport.h"
#include "TestScratchFolder.h"

#include "model/AtomicFileReplacement.h"
#include "support/FullDiskTestSupport.h"
#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using corvane::test::projectBytes;
using corvane::test::projectFixture;
using corvane::test::richProjectData;
using Data = CorvaneProjectDocument::Data;

namespace
{
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (test_scratch::uniqueTemporaryFolder ("corvane-project-test"))
    {
        folder.createDirectory();
    }
    ~TemporaryFolder()
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }
    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::String bytesAsText (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 ((const char*) block.getData(), (int) block.getSize());
}

const juce::XmlElement* child (const juce::XmlElement& parent, const char* path)
{
    const juce::XmlElement* element = &parent;
    for (const auto& tag : juce::StringArray::fromTokens (path, "/", ""))
        if (element != nullptr)
            element = element->getChildByName (tag);
    return element;
}

//==============================================================================
// The golden files were written once and read through by hand against the layout:
// declaration, blank line, attributes in table order, lines wrapped at 60 columns,
// CR LF line ends and one after the root's closing tag.
TEST (ProjectFileGolden, DefaultProjectMatchesTheGoldenFileByteForByte)
{
    const auto golden = fileBytes (projectFixture ("default.SMP"));
    ASSERT_GT (golden.getSize(), 0u);

    EXPECT_EQ (bytesAsText (projectBytes (*CorvaneProjectDocument::createXml (Data(), {}))), bytesAsText (golden));
    // The default project has no path, so serialise and save write the same text.
    EXPECT_EQ (CorvaneProjectDocument::serialise (Data()), bytesAsText (golden));

    TemporaryFolder folder;
    const auto target = folder.get().getChildFile ("Default.SMP");
    juce::String error = "stale";
    ASSERT_TRUE (CorvaneProjectDocument::save (target, Data(), error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (fileBytes (target), golden);
}

TEST (ProjectFileGolden, RichProjectMatchesTheGoldenFileByteForByte)
{
    const auto golden = fileBytes (projectFixture ("rich.SMP"));
    ASSERT_GT (golden.getSize(), 0u);

    // Paths relative to a fixed project folder, so the file does not depend on where
    // the test runs.
    const auto root = CorvaneProjectDocument::createXml (richProjectData(), juce::File ("/songs/Song"));
    EXPECT_EQ (bytesAsText (projectBytes (*root)), bytesAsText (golden));
}

TEST (ProjectFileGolden, SerialiseOfTheRichProjectMatchesItsGoldenFile)
{
    const auto golden = fileBytes (projectFixture ("rich-serialised.SMP"));
    ASSERT_GT (golden.getSize(), 0u);

    const auto text = CorvaneProjectDocument::serialise (richProjectData());
    EXPECT_EQ (text, bytesAsText (golden));
    EXPECT_FALSE (text.contains ("relative"));
    EXPECT_EQ (CorvaneProjectDocument::serialise (richProjectData()), text);
}

TEST (ProjectFileGolden, SaveWritesTheTreeForTheTargetsFolder)
{
    TemporaryFolder folder;
    const auto target = folder.get().getChildFile ("Rich.SMP");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (target, richProjectData(), error));

    const auto expected = projectBytes (*CorvaneProjectDocument::createXml (richProjectData(), folder.get()));
    EXPECT_EQ (fileBytes (target), expected);
    EXPECT_TRUE (bytesAsText (expected).contains ("relativeFilePath"));

    // The same Data saved again gives the same bytes.
    ASSERT_TRUE (CorvaneProjectDocument::save (target, richProjectData(), error));
    EXPECT_EQ (fileBytes (target), expected);
}

//==============================================================================
// Worked out from the real-number rule: scientific notation at or beyond 1e6 and at
// or below 1e-5 (shortened), one decimal for whole numbers, else up to 10..20 digits
// after the point with trailing zeros removed. Floats are widened first.
TEST (ProjectFileTextForms, RealNumbersAreWrittenInTheirTextForm)
{
    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 0.0, "0.0" },
        { 7.0, "7.0" },
        { -30.0, "-30.0" },
        { 128.0, "128.0" },
        { 0.5, "0.5" },
        { 2.5, "2.5" },
        { 48.5, "48.5" },
        { (double) -3.7f, "-3.700000047683716" }, // 15 digits below 10
        { (double) 0.8f, "0.800000011920929" },   // 16 digits below 1, trailing zeros go
        { 0.000001, "1.0e-6" },
        { 0.00001, "1.0e-5" }, // "at most 0.00001" is scientific
        { 2500000.0, "2.5e6" },
        { 1000000.0, "1.0e6" },
        { -1234567.0, "-1.234567e6" },
        { 999999.5, "999999.5" }, // below 1e6: 10 digits, zeros removed
        { 123.456, "123.456" },   // 13 digits: 123.4560000000000
        { 0.001, "0.001" },       // 18 digits below 0.01
    };

    for (const auto& c : cases)
    {
        Data data;
        data.sampleMap.visibleNotes = c.value;
        const auto root = CorvaneProjectDocument::createXml (data, {});
        EXPECT_EQ (root->getChildByName ("SampleMap")->getStringAttribute ("visibleNotes"), c.text) << c.value;
    }
}

TEST (ProjectFileTextForms, RootAndCreatorValuesAreLimitedOnTheWayOut)
{
    struct Case
    {
        int selectedTab;
        const char* tabText;
        int channel;
        const char* channelText;
        const char* name;
        const char* nameText;
    };
    const Case cases[] = {
        { 0, "sampleMap", 0, "1", "Piano", "Piano" },
        { 1, "creator", 17, "16", "   ", "New Project" },
        { 2, "sampleMap", 16, "16", "Drums.0123456789abcdef0123456789ABCDEF", "Drums" },
        { -1, "sampleMap", -5, "1", "", "New Project" },
    };

    for (const auto& c : cases)
    {
        Data data;
        data.selectedTab = c.selectedTab;
        data.creator.onlineMidiChannel = c.channel;
        data.projectName = c.name;
        const auto root = CorvaneProjectDocument::createXml (data, {});
        EXPECT_EQ (root->getStringAttribute ("selectedTab"), c.tabText);
        EXPECT_EQ (root->getChildByName ("Creator")->getStringAttribute ("onlineMidiChannel"), c.channelText);
        EXPECT_EQ (root->getStringAttribute ("projectName"), c.nameText);
    }
}

//==============================================================================
// Relative companions for the project folder /Users/a/Song (which need not exist).
TEST (ProjectFilePathPairs, RelativeCompanionFollowsThePathPairRule)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    struct Case
    {
        juce::String path;
        juce::File base;
        juce::String relative; // empty: not written
    };
    const Case cases[] = {
        { "/Users/a/Song/kick.wav", juce::File ("/Users/a/Song"), "kick.wav" },
        { "/Users/a/Samples/kick.wav", juce::File ("/Users/a/Song"), "../Samples/kick.wav" },
        { "/Users/a/Song/Drums/kick.wav", juce::File ("/Users/a/Song"), "Drums/kick.wav" },
        { "Samples/kick.wav", juce::File ("/Users/a/Song"), "Samples/kick.wav" }, // not absolute: copied
        { "", juce::File ("/Users/a/Song"), "" },                                 // empty path: none
        { "/Users/a/Song/kick.wav", juce::File(), "" },                           // no base folder: none
        { "~/Song/kick.wav", home, "Song/kick.wav" },                             // "~" is the home folder
        // Nothing in common but the root: up three folders from /Users/a/Song, then down.
        { "/Volumes/Disk/kick.wav", juce::File ("/Users/a/Song"), "../../../Volumes/Disk/kick.wav" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (CorvaneProjectDocument::relativePathText (c.path, c.base), c.relative) << c.path;

        Data data;
        data.creator.filePath = c.path;
        const auto root = CorvaneProjectDocument::createXml (data, c.base);
        const auto* creator = root->getChildByName ("Creator");
        EXPECT_EQ (creator->getStringAttribute ("filePath"), c.path);
        EXPECT_EQ (creator->hasAttribute ("relativeFilePath"), c.relative.isNotEmpty()) << c.path;
        EXPECT_EQ (creator->getStringAttribute ("relativeFilePath"), c.relative);
    }
}

// For absolute paths the companion is the text of juce::File::getRelativePathFrom,
// which serves here as the independent reference.
TEST (ProjectFilePathPairs, RelativeCompanionOfAnAbsolutePathIsJucesRelativePath)
{
    const juce::File existingFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::File bases[] = { juce::File ("/Users/a/Song"), juce::File ("/Users/a/Song/"), juce::File ("/"),
                                 juce::File ("/Users"), existingFolder };
    const char* paths[] = { "/Users/a/Song/kick.wav", "/Users/a/Song", "/Users/a/Songs/kick.wav", "/Users/ab/kick.wav",
                            "/Users/a/Song/x/y/z.wav", "/kick.wav", "/Users/a/Song/../b.wav", "/tmp/a/b.wav", "/Users/a/Song/Ä ö.wav" };

    for (const auto& base : bases)
        for (const auto* path : paths)
            EXPECT_EQ (CorvaneProjectDocument::relativePathText (path, base), juce::File (path).getRelativePathFrom (base))
                << path << " from " << base.getFullPathName();
}

TEST (ProjectFilePathPairs, SerialiseWritesNoRelativePathWhileSaveDoes)
{
    const auto serialised = CorvaneProjectDocument::serialise (richProjectData());
    for (const auto* name : { "relativeFilePath", "relativeSourceFilePath", "relativeCacheFilePath" })
        EXPECT_FALSE (serialised.contains (name)) << name;

    const auto saved = bytesAsText (projectBytes (*CorvaneProjectDocument::createXml (richProjectData(), juce::File ("/songs/Song"))));
    for (const auto* name : { "relativeFilePath=\"Samples/piano D4.wav\"",
                              "relativeSourceFilePath=\"Samples/piano C4.wav\"",
                              "relativeCacheFilePath=\"../Cache/piano D4.wav\"" })
        EXPECT_TRUE (saved.contains (name)) << name;
}

//==============================================================================
TEST (ProjectFileStructure, OptionalElementsAreWrittenOnlyWhenTheyHoldSomething)
{
    const auto root = CorvaneProjectDocument::createXml (richProjectData(), {});

    // The chain 5-2-1 nests Source > ParentSource > ParentSource; the kind-0 parent below stops it.
    const auto* piano = child (*root, "SampleMap/Regions/Region");
    ASSERT_NE (piano, nullptr);
    EXPECT_EQ (child (*piano, "Source")->getIntAttribute ("kind"), 5);
    EXPECT_EQ (child (*piano, "Source/ParentSource")->getIntAttribute ("kind"), 2);
    EXPECT_EQ (child (*piano, "Source/ParentSource/ParentSource")->getIntAttribute ("kind"), 1);
    EXPECT_EQ (child (*piano, "Source/ParentSource/ParentSource/ParentSource"), nullptr);
    EXPECT_NE (child (*piano, "Source/RenderClipPoints"), nullptr);
    EXPECT_EQ (child (*piano, "Source/ParentSource/RenderClipPoints"), nullptr);
    EXPECT_NE (child (*piano, "sourceClipPoints"), nullptr);
    EXPECT_NE (child (*piano, "clipPointsOverride"), nullptr);
    EXPECT_EQ (child (*piano, "PendingSplitMarkers")->getNumChildElements(), 2);

    // Kind 0 writes no Source; a false flag writes no clip points; no markers, no element.
    const auto* kick = piano->getNextElement();
    EXPECT_EQ (kick->getNumChildElements(), 0);
    EXPECT_EQ (kick->getStringAttribute ("hasSourceClipPoints"), "0");

    // Captured entries: 1 has a name; -1 and 7 (beyond the name list) have an index only.
    const auto* captured = child (*root, "Creator/Workspace/CapturedRegions");
    ASSERT_EQ (captured->getNumChildElements(), 3);
    EXPECT_EQ (captured->getChildElement (0)->getStringAttribute ("displayName"), "C1 v127 rr1");
    EXPECT_FALSE (captured->getChildElement (1)->hasAttribute ("displayName"));
    EXPECT_FALSE (captured->getChildElement (2)->hasAttribute ("displayName"));

    // The keyed template has its key, names (the empty one included) and segments; the bare one none.
    const auto* keyed = child (*root, "SampleMap/PerrowNativeTemplate/LayerTemplates/LayerTemplate");
    EXPECT_EQ (keyed->getStringAttribute ("sourceLayerKey"), "3");
    EXPECT_EQ (child (*keyed, "EmbeddedWaveNames")->getNumChildElements(), 2);
    EXPECT_EQ (child (*keyed, "MsplSegments")->getNumChildElements(), 1);
    const auto* bare = keyed->getNextElement();
    EXPECT_FALSE (bare->hasAttribute ("sourceLayerKey"));
    EXPECT_EQ (bare->getNumChildElements(), 0);

    // No templates, no PerrowNativeTemplate.
    EXPECT_EQ (child (*CorvaneProjectDocument::createXml (Data(), {}), "SampleMap/PerrowNativeTemplate"), nullptr);
}

TEST (ProjectFileStructure, ACircularParentChainIsWrittenOnlyToTheDepthThatIsRead)
{
    // Only a fault elsewhere could make one, but writing must still end.
    auto descriptor = std::make_shared<SampleMapSourceDescriptor>();
    descriptor->kind = 2;
    descriptor->parent = descriptor;

    Data data;
    SampleMapRegionProjectState region;
    region.source = *descriptor;
    data.sampleMap.regions.add (region);

    const auto root = CorvaneProjectDocument::createXml (data, {});
    int levels = 0;
    for (auto* level = child (*root, "SampleMap/Regions/Region/Source/ParentSource"); level != nullptr;
         level = level->getChildByName ("ParentSource"))
        ++levels;
    EXPECT_EQ (levels, CorvaneProjectDocument::Limits::maximumParentSourceDepth);
    descriptor->parent.reset(); // break the cycle
}

//==============================================================================
// A project saved onto a device, a FIFO or a socket, or onto a link to one, is refused
// with a sentence that names the file, and the thing stays as it was (the save never
// opens it, so a FIFO nobody reads does not hold the save).
TEST (ProjectFileSave, ASaveOntoSomethingOtherThanAFileIsRefusedWithASentence)
{
    using test_support::NonRegularFile;
    TemporaryFolder folder;

    struct Row
    {
        NonRegularFile kind;
        bool throughLink;
        const char* sentenceEnd;
    };
    const Row rows[] = {
        { NonRegularFile::device, false, " is a device, not a file, so nothing was written there." },
        { NonRegularFile::device, true, " leads to a device, not a file, so nothing was written there." },
        { NonRegularFile::fifo, false, " is a named pipe, not a file, so nothing was written there." },
        { NonRegularFile::fifo, true, " leads to a named pipe, not a file, so nothing was written there." },
        { NonRegularFile::socket, true, " leads to a socket, not a file, so nothing was written there." },
    };

    int index = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (test_support::nameOf (row.kind)) + (row.throughLink ? " through a link" : ""));
        const auto thing = folder.get().getChildFile ("p" + juce::String (index++) + ".SMP");
        if (const auto why = test_support::makeNonRegularFile (row.kind, thing); ! why.empty())
        {
            ASSERT_EQ (row.kind, NonRegularFile::device) << why;
            std::printf ("[  SKIPPED ] a %s row: %s\n", test_support::nameOf (row.kind), why.c_str());
            continue;
        }

        auto name = thing;
        if (row.throughLink)
        {
            name = folder.get().getChildFile ("Song" + juce::String (index) + ".SMP");
            ASSERT_EQ (::symlink (thing.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8()), 0);
        }
        const auto before = test_support::identityOf (thing);

        juce::String error;
        EXPECT_FALSE (CorvaneProjectDocument::save (name, richProjectData(), error));
        EXPECT_EQ (error, name.getFullPathName().quoted() + row.sentenceEnd);
        EXPECT_EQ (test_support::identityOf (thing), before);
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, ".*.tmp-*"), 0) << "no temporary file is left";
    }
}

//==============================================================================
TEST (ProjectFileSave, FailuresReportASentenceAndLeaveExistingFilesAlone)
{
    TemporaryFolder folder;
    const juce::String directoryError = "Project path points to a directory.";
    const juce::String writeError = "Couldn't write the .SMP project file.";

    // A directory: refused before anything is written.
    {
        const auto directory = folder.get().getChildFile ("Folder.SMP");
        ASSERT_TRUE (directory.createDirectory());
        juce::String error;
        EXPECT_FALSE (CorvaneProjectDocument::save (directory, Data(), error));
        EXPECT_EQ (error, directoryError);
        EXPECT_TRUE (directory.isDirectory());
        EXPECT_EQ (directory.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    }

    // A folder that does not exist.
    {
        juce::String error;
        EXPECT_FALSE (CorvaneProjectDocument::save (folder.get().getChildFile ("missing/Song.SMP"), Data(), error));
        EXPECT_EQ (error, writeError);
        EXPECT_FALSE (folder.get().getChildFile ("missing").exists());
    }

    // A replacement that is refused (as a read-only folder refuses it): the old bytes stay
    // and no temporary file is left.
    {
        const auto target = folder.get().getChildFile ("Old.SMP");
        ASSERT_TRUE (target.replaceWithText ("old bytes"));
        juce::String error;
        {
            AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
            EXPECT_FALSE (CorvaneProjectDocument::save (target, richProjectData(), error));
        }
        EXPECT_EQ (error, writeError);
        EXPECT_EQ (target.loadFileAsString(), "old bytes");
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, ".Old.SMP.tmp-*"), 0);
    }

    // A real read-only folder (only meaningful without root's override of permissions).
    if (::geteuid() != 0)
    {
        const auto readOnly = folder.get().getChildFile ("ReadOnly");
        ASSERT_TRUE (readOnly.createDirectory());
        const auto target = readOnly.getChildFile ("Song.SMP");
        ASSERT_TRUE (target.replaceWithText ("old bytes"));
        ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0555), 0);
        juce::String error;
        EXPECT_FALSE (CorvaneProjectDocument::save (target, Data(), error));
        EXPECT_EQ (error, writeError);
        EXPECT_EQ (target.loadFileAsString(), "old bytes");
        ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);
    }

    // Success empties an earlier error.
    {
        juce::String error = writeError;
        EXPECT_TRUE (CorvaneProjectDocument::save (folder.get().getChildFile ("New.SMP"), Data(), error));
        EXPECT_TRUE (error.isEmpty());
    }
}
// A disk that fills up while the project is written (8 kB of room for a larger
// project): the old project byte for byte, no temporary file, and the failure said.
// A read-only project is left alone unless the save was told to replace it; a linked
// project is written where the link points, and a private one stays private.
TEST (ProjectFileSave, AFullDiskOrAReadOnlyFileKeepsTheOldProject)
{
    TemporaryFolder folder;
    const auto target = folder.get().getChildFile ("Song.smp");
    const std::string old (40000, 'o');
    ASSERT_TRUE (target.replaceWithData (old.data(), old.size()));
    const auto data = richProjectData();
    ASSERT_GT (CorvaneProjectDocument::serialise (data).getNumBytesAsUTF8(), (size_t) 8192);

    juce::String error;
    {
        test_support::ScopedFileSizeLimit full (8192);
        ASSERT_TRUE (full.isActive());
        EXPECT_FALSE (CorvaneProjectDocument::save (target, data, error));
    }
    EXPECT_EQ (error, "Couldn't write the .SMP project file.");
    EXPECT_EQ (test_scratch::bytesOf (target), old);
    EXPECT_EQ (test_support::temporaryFilesIn (folder.get()), juce::StringArray());

    // Read-only: refused with its own sentence, then replaced when allowed; the mode stays.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_FALSE (CorvaneProjectDocument::save (target, data, error));
    EXPECT_EQ (error, "The project file is read-only.");
    EXPECT_EQ (test_scratch::bytesOf (target), old);
    EXPECT_TRUE (CorvaneProjectDocument::save (target, data, error, true));
    EXPECT_NE (test_scratch::bytesOf (target), old);
    struct stat info
    {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0444u);

    // Through a link, a private project: the file it names is saved, 0600 kept.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.get().getChildFile ("Link.smp");
    ASSERT_EQ (::symlink ("Song.smp", link.getFullPathName().toRawUTF8()), 0);
    const int syncs = AtomicFileReplacement::getSyncCountForTesting();
    EXPECT_TRUE (CorvaneProjectDocument::save (link, Data(), error)) << error;
    EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - syncs, 1);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (test_scratch::bytesOf (target), test_scratch::bytesOf (link));
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
}
} // namespace

//==============================================================================
// SoundFont's velocity response of a map made from an SF2 bank is saved as one
// attribute of the instrument element, only while it is set, and read back; a file
// without it (every file written before it existed) reads as a map playing its
// sensitivity, and a map without it saves byte for byte as before.
TEST (ProjectFileTextForms, SoundFontVelocityResponseIsSavedOnlyWhileSet)
{
    TemporaryFolder folder;
    const auto target = folder.get().getChildFile ("Bank.SMP");
    juce::String error;

    auto data = richProjectData();
    const auto without = CorvaneProjectDocument::serialise (data);
    EXPECT_FALSE (without.contains ("soundFontVelocityResponse"));

    data.sampleMap.soundFontVelocityResponse = true;
    const auto with = CorvaneProjectDocument::serialise (data);
    EXPECT_TRUE (with.contains ("soundFontVelocityResponse=\"1\"")) << with;
    EXPECT_EQ (with.replace (" soundFontVelocityResponse=\"1\"", ""), without);

    for (const bool set : { true, false })
    {
        data.sampleMap.soundFontVelocityResponse = set;
        ASSERT_TRUE (CorvaneProjectDocument::save (target, data, error)) << error;
        Data loaded;
        ASSERT_TRUE (CorvaneProjectDocument::load (target, loaded, error)) << error;
        EXPECT_EQ (loaded.sampleMap.soundFontVelocityResponse, set);
        EXPECT_EQ (loaded.sampleMap.velocitySensitivityDb, data.sampleMap.velocitySensitivityDb);
    }
}
