#include "samplemap/SampleMapPageTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "TestScratchFolder.h"
#include "app/SettingsTestFolder.h"
#include "import/Sf2BankBuilder.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapFileOperations.h"
#include "msamp/PerrowNativeTestMaps.h"
#include "project/CorvaneProjectDocument.h"
#include "project/ProjectSizeLimits.h"
#include "samplemap/SampleMapInstrumentImportController.h"
#include "samplemap/SampleMapLayerCommands.h"
#include "samplemap/SampleMapMappingCommands.h"
#include "samplemap/SampleMapRegionClipboard.h"
#include "samplemap/SampleMapSplitCommands.h"
#include "support/ProjectLimitCases.h"
#include "support/SampleMapDocumentTestAccess.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// Additions to the map that would leave the project past a limit of its reader's (the
// regions, the layers, the elements of its file) are refused with a sentence before
// anything changes; an addition that takes the project exactly to a limit is made.
// Most of the project is stood in for by what the page is told lies outside its map,
// so the maps stay small; the limits are found by counting what a save writes.

using dialog_test::pumpUntil;
using sample_map_page_test::importInstrumentNow;
using sample_map_page_test::makePage;
using sample_map_page_test::runInstrumentImportsInline;
using Size = project_size_limits::Size;
using Limits = CorvaneProjectDocument::Limits;

namespace
{

enum class Source
{
    project,
    sfz,
    sf2,
    nativeMap,
    samples
};

const char* nameOf (Source source)
{
    switch (source)
    {
        case Source::project:
            return "project";
        case Source::sfz:
            return "SFZ";
        case Source::sf2:
            return "SF2";
        case Source::nativeMap:
            return "native map";
        case Source::samples:
            return "samples";
    }
    return "";
}

// The title the page shows a refusal of that addition under.
juce::String titleOf (Source source)
{
    switch (source)
    {
        case Source::sfz:
            return "Import SFZ: ";
        case Source::sf2:
            return "Import SF2: ";
        case Source::nativeMap:
            return "Import MSAMP: ";
        case Source::samples:
            return "Load Samples: ";
        case Source::project:
            break;
    }
    return {};
}

// Regions, layers and elements of the project with `map` as its sample map, as JUCE's
// reader counts them in the text a save writes.
Size writtenSize (const SampleMapProjectState& map)
{
    CorvaneProjectDocument::Data data;
    data.sampleMap = map;
    const auto root = juce::XmlDocument::parse (CorvaneProjectDocument::serialise (data));
    EXPECT_NE (root, nullptr);
    Size size;
    std::vector<const juce::XmlElement*> open { root.get() };
    while (! open.empty())
    {
        const auto* element = open.back();
        open.pop_back();
        ++size.elements;
        size.regions += element->hasTagName ("Region") ? 1 : 0;
        size.layers += element->hasTagName ("Layer") ? 1 : 0;
        for (const auto* child : element->getChildIterator())
            open.push_back (child);
    }
    return size;
}

class SampleMapViewSizeLimits : public dialog_test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        folder = test_scratch::freshFolder ("page-size-limits");
        const auto wav = sample_file_test::simpleWav (1, 44100, 300);
        for (const auto* name : { "a.wav", "b.wav" })
            sample_file_test::writeBytes (folder.getChildFile (name), wav);

        sfz = folder.getChildFile ("Synth.sfz");
        sfz.replaceWithText ("<group> group_label=Pads\n"
                             "<region> sample=a.wav lokey=60 hikey=61 pitch_keycenter=60 loop_mode=loop_continuous loop_start=10 loop_end=200\n"
                             "<region> sample=b.wav lokey=62 hikey=63 pitch_keycenter=62\n"
                             "<group> group_label=Lead\n"
                             "<region> sample=a.wav key=70\n");
        nativeMap = writeNativeMap ("Strings", { 60, 64 });

        // One instrument of two zones on one sample.
        using namespace sf2_test;
        Bank bank;
        Sample sample;
        sample.name = "Organ C";
        sample.data.assign (200, 1000);
        bank.samples = { sample };
        bank.instruments = { { "Organ", { { keyRange (0, 59), sampleId (0) }, { keyRange (60, 127), sampleId (0) } } } };
        bank.presets = { { "Organ", 0, 0, { { instrument (0) } } } };
        const auto bytes = build (bank).bytes;
        sf2 = folder.getChildFile ("Organ.sf2");
        sf2.replaceWithData (bytes.data(), bytes.size());
    }

    void TearDown() override
    {
        page.reset();
        DialogTest::TearDown();
    }

    juce::File writeNativeMap (const juce::String& stem, const std::vector<int>& roots)
    {
        return perrow_native_test::writeMap (folder, stem, roots);
    }

    // Another project: two layers, three regions on a.wav, one with clip points and
    // split markers.
    SampleMapProjectState otherProject() const
    {
        SampleMapProjectState state;
        for (int id : { 1, 2 })
        {
            SampleMapLayerProjectState layer;
            layer.id = id;
            layer.name = "Other " + juce::String (id);
            state.layers.add (layer);
        }
        for (int i = 0; i < 3; ++i)
        {
            SampleMapRegionProjectState region;
            region.filePath = folder.getChildFile ("a.wav").getFullPathName();
            region.name = "r" + juce::String (i);
            region.layerId = 1 + i % 2;
            region.lowNote = region.highNote = region.rootNote = 50 + i;
            region.hasSourceClipPoints = i == 0;
            region.sourceClipPoints.sampleEnd = 299;
            region.sourceClipPoints.loopStart = 10;
            region.sourceClipPoints.loopEnd = 200;
            if (i == 1)
                region.pendingSplitMarkers = { 100, 200 };
            state.regions.add (region);
        }
        return state;
    }

    struct Outcome
    {
        bool added = false;
        juce::StringArray messages;
        juce::String refusal; // a project's, asked of the page
        bool unchanged = false;
        Size written; // the project with the map afterwards
    };

    // A page with content (two layers, three regions, a selection) told that the project
    // holds `outside` beyond the map, then the addition answered with "Add".
    Outcome add (Source source, Size outside)
    {
        page = makePage();
        runInstrumentImportsInline (*page);
        Outcome o;
        page->showMessage = [&o] (const juce::String& title, const juce::String& text)
        { o.messages.add (title + ": " + text); };
        page->setProjectSizeOutsideMap ([outside]
                                        { return project_size_limits::sizeOutsideMap ({}) + outside; });

        SampleMapLayerState keys, bass;
        keys.id = 1, keys.name = "Keys";
        bass.id = 5, bass.name = "Bass";
        sample_map_test::mutableLayers (*page) = { keys, bass };
        SampleMapRegionList regions;
        for (const auto& [layer, key] : { std::pair { 1, 40 }, std::pair { 1, 41 }, std::pair { 5, 30 } })
        {
            SampleMapRegion region;
            region.name = "own";
            region.layerId = layer;
            region.lowNote = region.highNote = region.rootNote = key;
            regions.add (region);
        }
        sample_map_test::mutableRegions (*page) = regions;
        page->setSelectedLayers ({ 1, 5 }, 5);
        page->setSelection ({ 0, 2 }, false);

        const auto before = CorvaneProjectDocument::serialise ({ {}, 0, {}, page->captureProjectState() });
        const auto undoSteps = page->getUndoStack().size();

        const auto answerAdd = []
        {
            juce::Component::SafePointer<juce::AlertWindow> box (dynamic_cast<juce::AlertWindow*> (dialog_test::onlyOpenDialog()));
            EXPECT_NE (box, nullptr);
            if (box == nullptr)
                return;
            box->triggerButtonClick ("Add");
            EXPECT_TRUE (pumpUntil ([&]
                                    { return box == nullptr; }));
            dialog_test::drainPostedMessages();
        };

        switch (source)
        {
            case Source::project:
                o.refusal = page->refusalToAddProjectLayers (otherProject());
                o.added = page->importProjectStateLayers (otherProject(), folder.getChildFile ("Other.SMP"));
                break;
            case Source::sfz:
                EXPECT_TRUE (importInstrumentNow (*page, sfz));
                answerAdd();
                break;
            case Source::sf2:
                EXPECT_TRUE (importInstrumentNow (*page, sf2));
                answerAdd();
                break;
            case Source::samples:
            {
                // As "Load Samples" hands them on once they are read.
                juce::Array<SampleMapImportedSampleInfo> samples;
                for (const auto* name : { "a.wav", "b.wav" })
                    if (const auto info = sample_map_file_operations::readImportedSampleInfo (folder.getChildFile (name), false,
                                                                                              sample_map_file_operations::readFileMetadata))
                        samples.add (*info);
                EXPECT_EQ (samples.size(), 2);
                page->getInstrumentImports().importSampleInfos (samples, "Load Samples");
                break;
            }
            case Source::nativeMap:
                EXPECT_TRUE (page->getInstrumentImports().importPerrowNativeSampleMapFiles ({ nativeMap }));
                answerAdd();
                break;
        }

        const auto after = page->captureProjectState();
        o.unchanged = CorvaneProjectDocument::serialise ({ {}, 0, {}, after }) == before && page->getUndoStack().size() == undoSteps;
        if (source != Source::project)
            o.added = ! o.unchanged;
        o.written = writtenSize (after);
        return o;
    }

    const corvane::test::SettingsTestFolder settings;
    juce::File folder, sfz, sf2, nativeMap;
    std::unique_ptr<SampleMapView> page;
};

TEST_F (SampleMapViewSizeLimits, AnAdditionPastEachLimitIsRefusedWithASentenceAndTheMapUnchanged)
{
    const auto limits = project_limit_test::additionLimits();

    for (const auto source : { Source::project, Source::sfz, Source::sf2, Source::nativeMap, Source::samples })
    {
        SCOPED_TRACE (nameOf (source));

        // With nothing outside the map: what the project holds after the addition.
        const auto plain = add (source, {});
        ASSERT_TRUE (plain.added);
        EXPECT_TRUE (plain.messages.isEmpty()) << plain.messages.joinIntoString ("\n");
        const auto afterPlain = plain.written;

        for (const auto& limit : limits)
        {
            SCOPED_TRACE (limit.limit);

            // Exactly to the limit: added, and the file written then holds the limit.
            Size toTheLimit;
            toTheLimit.*limit.count = limit.maximum - afterPlain.*limit.count;
            const auto at = add (source, toTheLimit);
            EXPECT_TRUE (at.added);
            EXPECT_TRUE (at.messages.isEmpty()) << at.messages.joinIntoString ("\n");
            EXPECT_EQ (at.written.*limit.count + toTheLimit.*limit.count, limit.maximum);

            // One past it: refused with the sentence, the map and its history unchanged.
            Size pastTheLimit = toTheLimit;
            ++(pastTheLimit.*limit.count);
            const auto past = add (source, pastTheLimit);
            EXPECT_FALSE (past.added);
            EXPECT_TRUE (past.unchanged);
            if (source == Source::project)
            {
                EXPECT_EQ (past.refusal, limit.sentence);
            }
            else
            {
                EXPECT_EQ (past.messages, juce::StringArray (titleOf (source) + limit.sentence));
            }
        }
    }
}
} // namespace

namespace
{
// The page's own commands that add to the map. Each goes through the document's one
// commit, which holds it to the limits whatever its own checks.
enum class Command
{
    paste,
    duplicateLayer,
    mapSplits,
    synthesis,
};

const char* nameOf (Command command)
{
    switch (command)
    {
        case Command::paste:
            return "Paste";
        case Command::duplicateLayer:
            return "Duplicate Layer";
        case Command::mapSplits:
            return "Map Splits";
        case Command::synthesis:
            return "Advanced Synthesis";
    }
    return "";
}

class SampleMapViewCommandSizeLimits : public dialog_test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        folder = test_scratch::freshFolder ("page-command-limits");
        sample = folder.getChildFile ("a.wav");
        sample_file_test::writeBytes (sample, sample_file_test::simpleWav (1, 44100, 4410));
    }

    void TearDown() override
    {
        page.reset();
        DialogTest::TearDown();
    }

    struct Outcome
    {
        juce::StringArray messages;
        bool unchanged = false;
        Size before, after; // the project with the map before and after
    };

    // A page holding one layer of two regions on a.wav (the second with two split
    // markers), told that the project holds `outside` beyond the map; then the command.
    Outcome run (Command command, Size outside)
    {
        page = makePage();
        Outcome o;
        page->showMessage = [&o] (const juce::String& title, const juce::String& text)
        { o.messages.add (title + ": " + text); };
        page->setProjectSizeOutsideMap ([outside]
                                        { return project_size_limits::sizeOutsideMap ({}) + outside; });

        SampleMapLayerState keys;
        keys.id = 1, keys.name = "Keys";
        sample_map_test::mutableLayers (*page) = { keys };
        SampleMapRegionList regions;
        for (const int key : { 60, 72 })
        {
            const auto info = sample_map_file_operations::readImportedSampleInfo (sample, false, sample_map_file_operations::readFileMetadata);
            EXPECT_TRUE (info.has_value());
            SampleMapRegion region;
            region.name = "own";
            region.filePath = sample.getFullPathName();
            region.layerId = 1;
            region.lowNote = region.highNote = region.rootNote = key;
            if (info.has_value())
                region.sampleData = info->sampleData;
            if (key == 72)
                region.pendingSplitMarkers = { 1000, 2000 };
            regions.add (region);
        }
        sample_map_test::mutableRegions (*page) = regions;
        page->setSelectedLayers ({ 1 }, 1);
        page->setSelection ({ 0, 1 }, false);

        const auto map = [this]
        { return page->captureProjectState(); };
        const auto before = CorvaneProjectDocument::serialise ({ {}, 0, {}, map() });
        o.before = writtenSize (map());
        const auto undoSteps = page->getUndoStack().size();

        switch (command)
        {
            case Command::paste:
                EXPECT_TRUE (page->getRegionClipboardCommands().copySelectedRegions());
                page->getRegionClipboardCommands().pasteRegions();
                break;
            case Command::duplicateLayer:
                page->getLayerCommands().duplicateLayer (1);
                break;
            case Command::mapSplits:
                page->setSelection ({ 1 }, false);
                sample_map_split_commands::mapSelectedSplits (*page);
                break;
            case Command::synthesis:
            {
                // Both regions at once, each with its whole room; the page lands the
                // made samples once the progress window's work is done.
                const auto regionsBefore = page->getRegions().size();
                EXPECT_TRUE (page->getMappingCommands().advancedSynthesis ({ 0, 1 }));
                EXPECT_TRUE (pumpUntil ([&]
                                        { return page->getRegions().size() != regionsBefore || ! o.messages.isEmpty(); }));
                dialog_test::drainPostedMessages();
                break;
            }
        }

        o.unchanged = CorvaneProjectDocument::serialise ({ {}, 0, {}, map() }) == before && page->getUndoStack().size() == undoSteps;
        o.after = writtenSize (map());
        return o;
    }

    const corvane::test::SettingsTestFolder settings;
    juce::File folder, sample;
    std::unique_ptr<SampleMapView> page;
};

TEST_F (SampleMapViewCommandSizeLimits, ACommandPastEachLimitItGrowsIsRefusedWithOneSentenceAndTheMapUnchanged)
{
    const auto limits = project_limit_test::additionLimits();

    for (const auto command : { Command::paste, Command::duplicateLayer, Command::mapSplits, Command::synthesis })
    {
        SCOPED_TRACE (nameOf (command));

        const auto plain = run (command, {});
        ASSERT_FALSE (plain.unchanged);
        EXPECT_TRUE (plain.messages.isEmpty()) << plain.messages.joinIntoString ("\n");

        for (const auto& limit : limits)
        {
            // A count the command does not grow is no limit of the command's. The
            // samples synthesis makes have their audio read afterwards, which gives each
            // its source clip points: the elements written then are more than the
            // command's own.
            if (plain.after.*limit.count <= plain.before.*limit.count
                || (command == Command::synthesis && limit.count == &Size::elements))
                continue;
            SCOPED_TRACE (limit.limit);

            // Exactly to the limit: made.
            Size toTheLimit;
            toTheLimit.*limit.count = limit.maximum - plain.after.*limit.count;
            const auto at = run (command, toTheLimit);
            EXPECT_FALSE (at.unchanged);
            EXPECT_TRUE (at.messages.isEmpty()) << at.messages.joinIntoString ("\n");
            EXPECT_EQ (at.after.*limit.count + toTheLimit.*limit.count, limit.maximum);

            // One past it: one sentence, the map and its history as they were.
            ++(toTheLimit.*limit.count);
            const auto past = run (command, toTheLimit);
            EXPECT_TRUE (past.unchanged);
            EXPECT_EQ (past.messages, juce::StringArray ("Sample Map: " + limit.sentence));
        }
    }
}
} // namespace
