/*
 * Puts small SFZ and SF2 files, written to a scratch folder, through the page's import and
 * compares the map before and after. A job reads the file and can be stopped at a progress report,
 * a completion takes its result, a question opens if the map has content, and only then are
 * samples placed and warnings shown. Tests step in between these stages through the page's hooks,
 * which belong to one page and are set again when a test makes a new one. Dialogs close through
 * the message loop, so it is pumped before the outcome is checked.
 */
#include "samplemap/SampleMapPageTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "TestScratchFolder.h"
#include "app/SettingsTestFolder.h"
#include "samplemap/SampleMapInstrumentImportController.h"
#include "import/Sf2BankBuilder.h"
#include "model/SampleFileTestSupport.h"
#include "project/CorvaneImportedAudioCache.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/DialogTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// SFZ and SF2 files into the Sample Map page: the add-or-replace question and each of
// its answers, one undo step that restores a replaced map exactly, the importers'
// errors and warnings under their titles, and what the owner hears (the file and
// whether the map was replaced or empty). The fixtures are small files made here.

using corvane::test::SettingsTestFolder;
using dialog_test::pumpUntil;
using sample_map_page_test::importInstrumentNow;
using sample_map_page_test::makePage;

namespace
{
// Two groups: "Pads" (two regions, keys 60-61 and 62-63) and "Lead" (one region, key 70).
const char* const twoGroupSfz = "<group> group_label=Pads\n"
                                "<region> sample=a.wav lokey=60 hikey=61 pitch_keycenter=60\n"
                                "<region> sample=b.wav lokey=62 hikey=63 pitch_keycenter=62\n"
                                "<group> group_label=Lead\n"
                                "<region> sample=a.wav key=70\n";

// Both WAV files are written beside the SFZ file on each call, so the relative names in the text
// resolve. A text that names any other sample gets a missing file.
juce::File writeSfz (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    for (const auto* sample : { "a.wav", "b.wav" })
        sample_file_test::writeBytes (folder.getChildFile (sample), sample_file_test::simpleWav (1, 44100, 500));

    const auto file = folder.getChildFile (name);
    file.replaceWithText (text);
    return file;
}

// One instrument "Organ" of two zones on one 16-bit sample; with scaleTuning (50) on
// the first zone the importer warns that the map has no field for it.
juce::File writeSf2 (const juce::File& folder, bool withScaleTuning)
{
    using namespace sf2_test;
    Bank bank;
    Sample sample;
    sample.name = "Organ C";
    sample.data.assign (200, 1000);
    bank.samples = { sample };
    // The two zones split the keyboard at key 60, 0 to 59 and 60 to 127, and both point at sample
    // 0. One import therefore yields two regions in one layer.
    Zone first { keyRange (0, 59), sampleId (0) };
    if (withScaleTuning)
        first.insert (first.begin(), scaleTuning (50));
    bank.instruments = { { "Organ", { first, { keyRange (60, 127), sampleId (0) } } } };
    bank.presets = { { "Organ", 0, 0, { { instrument (0) } } } };
    const auto bytes = build (bank).bytes;
    // The two variants have different names, so they can lie in the same folder without one
    // overwriting the other.
    const auto file = folder.getChildFile (withScaleTuning ? "Tuned.sf2" : "Organ.sf2");
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

// A plain copy of what the user sees of the map: regions, layers, both selections, the primary
// region and the active layer. It holds no pointer into the page, so it can still be compared
// after the page has changed. Audio and undo history are not part of it; tests check the stacks
// separately.
struct Snapshot
{
    std::vector<std::tuple<std::string, int, int, int, int>> regions; // name, layer, low, high, root
    std::vector<std::pair<int, std::string>> layers;
    juce::Array<int> selection, selectedLayers;
    // The page reports -1 when no region is primary, so the start value -2 keeps an unfilled
    // snapshot from being equal to one taken from a page without a selection.
    int primary = -2, activeLayer = -2;

    bool operator== (const Snapshot& other) const
    {
        return regions == other.regions && layers == other.layers && selection == other.selection
               && selectedLayers == other.selectedLayers && primary == other.primary && activeLayer == other.activeLayer;
    }
};

// Lets gtest print readable values when a comparison fails. A region reads
// name/layer/low-high@root, so the first region of fillMap() appears as k1/1/40-40@40.
std::ostream& operator<< (std::ostream& out, const Snapshot& s)
{
    out << "regions:";
    for (const auto& [name, layer, low, high, root] : s.regions)
        out << " " << name << "/" << layer << "/" << low << "-" << high << "@" << root;
    out << " layers:";
    for (const auto& [id, name] : s.layers)
        out << " " << id << "=" << name;
    out << " selection: " << s.selection.size() << " primary " << s.primary << " active layer " << s.activeLayer;
    return out;
}

// Holds the page under test and two logs, one for messages and one for finished imports. The hooks
// write to the logs instead of opening windows, so a test can assert that something was not
// reported as easily as that it was.
class SampleMapViewInstrumentImport : public dialog_test::DialogTest
{
protected:
    // The base is set up before the page exists. The hooks capture the fixture and not the page,
    // so they stay valid when a test replaces the page, but the new page has to be given them
    // again.
    void SetUp() override
    {
        DialogTest::SetUp();
        page = makePage();
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        page->getInstrumentImports().onInstrumentFileImported = [this] (const juce::File& file, bool adopt)
        { imported.push_back ({ file, adopt }); };
        folder = test_scratch::freshFolder ("page-instrument-import");
    }

    // Runs in the reverse order of SetUp(): the page goes first, while whatever the base class set
    // up is still there.
    void TearDown() override
    {
        page.reset();
        DialogTest::TearDown();
    }

    // A map with content: layers 1 "Keys" and 5 "Bass", three regions, two selected.
    void fillMap()
    {
        // The gap between ids 1 and 5 is deliberate input for the tests: layers added later must
        // come out as 6 and 7, after the highest id in use, and not fill 2 and 3.
        SampleMapLayerState keys, bass;
        keys.id = 1, keys.name = "Keys";
        bass.id = 5, bass.name = "Bass";
        sample_map_test::mutableLayers (*page) = { keys, bass };

        SampleMapRegionList regions;
        for (const auto& [name, layer, key] : { std::tuple { "k1", 1, 40 }, std::tuple { "k2", 1, 41 }, std::tuple { "b1", 5, 30 } })
        {
            SampleMapRegion region;
            region.name = name;
            region.layerId = layer;
            // Each region covers a single key, which is also its root.
            region.lowNote = region.highNote = region.rootNote = key;
            regions.add (region);
        }
        // Layers and regions are written past the undo history, so a filled page still has empty
        // stacks. The regions must be in place before the selection, because 0 and 2 are indices
        // into them: k1 on layer 1 and b1 on layer 5.
        sample_map_test::mutableRegions (*page) = regions;
        page->setSelectedLayers ({ 1, 5 }, 5);
        page->setSelection ({ 0, 2 }, false);
    }

    // Reads everything through the page's public getters, so a comparison of two snapshots covers
    // what other code can see of the map and not how it is stored.
    Snapshot snapshot() const
    {
        Snapshot s;
        for (const auto& r : page->getRegions())
            s.regions.emplace_back (r.name.toStdString(), r.layerId, r.lowNote, r.highNote, r.rootNote);
        for (const auto& l : page->getLayers())
            s.layers.emplace_back (l.id, l.name.toStdString());
        s.selection = page->getSelectedRegionIndices();
        s.selectedLayers = page->getSelectedLayerIds();
        s.primary = page->getPrimaryRegionIndex();
        s.activeLayer = page->getSelectedLayerId();
        return s;
    }

    // Gives null both when no dialog is open and when the open one is not an AlertWindow. The
    // tests rely on that to assert that no question was asked.
    static juce::AlertWindow* question()
    {
        return dynamic_cast<juce::AlertWindow*> (dialog_test::onlyOpenDialog());
    }

    std::unique_ptr<SampleMapView> page;
    juce::StringArray messages;
    // One entry for each finished import: the file, and whether the owner should adopt its name
    // because the map was empty or has been replaced.
    std::vector<std::pair<juce::File, bool>> imported;
    juce::File folder;
};

TEST_F (SampleMapViewInstrumentImport, AnEmptyMapIsReplacedWithoutAQuestion)
{
    const auto sfz = writeSfz (folder, "Synth.sfz", twoGroupSfz);

    // The new page: one empty layer, no region.
    ASSERT_EQ (page->getLayers().size(), 1);
    EXPECT_TRUE (importInstrumentNow (*page, sfz));
    EXPECT_EQ (question(), nullptr);

    const auto s = snapshot();
    // The layer ids start at 1 again and there are only two layers: the page's empty layer is gone
    // and not kept in front of the imported ones.
    EXPECT_EQ (s.layers, (std::vector<std::pair<int, std::string>> { { 1, "Pads" }, { 2, "Lead" } }));
    ASSERT_EQ (s.regions.size(), 3u);
    EXPECT_EQ (s.regions[0], std::make_tuple (std::string ("a"), 1, 60, 61, 60));
    EXPECT_EQ (s.regions[1], std::make_tuple (std::string ("b"), 1, 62, 63, 62));
    // A single key in the file sets low, high and root alike, hence 70 three times. The region's
    // name comes from the sample file, so two regions are called "a".
    EXPECT_EQ (s.regions[2], std::make_tuple (std::string ("a"), 2, 70, 70, 70));
    EXPECT_EQ (s.selection, juce::Array<int> ({ 0, 1, 2 }));
    // The last new region becomes the primary one, and the last new layer the active one, although
    // all of them are selected.
    EXPECT_EQ (s.primary, 2);
    EXPECT_EQ (s.selectedLayers, juce::Array<int> ({ 1, 2 }));
    EXPECT_EQ (s.activeLayer, 2);
    // Layers, regions and selection arrive as one step, so a single undo takes the whole import
    // back.
    EXPECT_EQ (page->getUndoStack().size(), 1);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n").toStdString();

    ASSERT_EQ (imported.size(), 1u);
    EXPECT_EQ (imported[0].first, sfz);
    EXPECT_TRUE (imported[0].second) << "an empty map takes the file's name";

    // The sampler plays what the page shows.
    EXPECT_EQ (page->getPreview().getPlayableMapPublisher().current()->size(), 3);
}

TEST_F (SampleMapViewInstrumentImport, EachAnswerOfTheAddOrReplaceQuestion)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AlertWindow&)> answer;
        // Layers afterwards; empty: the map as it was.
        std::vector<std::pair<int, std::string>> layers;
        bool adopt;
    };

    // Calls keyPressed() through the Component base, where it is public. The call is virtual, so
    // the window's own handling of Return and Escape still runs.
    const auto press = [] (int key)
    { return [key] (juce::AlertWindow& w)
      { static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (key)); }; };
    // Added layers keep their names and take the ids after 5, the highest in the filled map, while
    // a replaced map counts from 1. Each keyboard case must end exactly like the button it stands
    // for.
    const Case cases[] = {
        { "Add", [] (juce::AlertWindow& w)
          { w.triggerButtonClick ("Add"); },
          { { 1, "Keys" }, { 5, "Bass" }, { 6, "Pads" }, { 7, "Lead" } },
          false },
        { "Return adds", press (juce::KeyPress::returnKey), { { 1, "Keys" }, { 5, "Bass" }, { 6, "Pads" }, { 7, "Lead" } }, false },
        { "Replace", [] (juce::AlertWindow& w)
          { w.triggerButtonClick ("Replace"); },
          { { 1, "Pads" }, { 2, "Lead" } },
          true },
        { "Cancel", [] (juce::AlertWindow& w)
          { w.triggerButtonClick ("Cancel"); },
          {},
          false },
        { "Escape cancels", press (juce::KeyPress::escapeKey), {}, false },
    };

    const auto sfz = writeSfz (folder, "Synth.sfz", twoGroupSfz);

    for (const auto& c : cases)
    {
        // Each case gets a page of its own, so no layers, undo steps or selection carry over from
        // the answer before it.
        SCOPED_TRACE (c.name);
        page = makePage();
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        page->getInstrumentImports().onInstrumentFileImported = [this] (const juce::File& file, bool adopt)
        { imported.push_back ({ file, adopt }); };
        imported.clear();
        fillMap();
        // A redo step, which only an import that happens may clear.
        sample_map_test::recordUndoStep (*page);
        // Undoing the recorded step leaves nothing to undo and one step to redo. An import that
        // happens turns this into one and none; a cancelled one must leave it alone.
        ASSERT_TRUE (page->undo());
        const auto before = snapshot();

        // The importer has run: the samples wait for the answer.
        EXPECT_TRUE (importInstrumentNow (*page, sfz));
        // The safe pointer turns null when the window is deleted. That happens later, from the
        // message loop, and a plain pointer would dangle without the test being able to tell.
        juce::Component::SafePointer<juce::AlertWindow> box (question());
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Import SFZ");
        EXPECT_EQ (snapshot(), before);
        EXPECT_TRUE (imported.empty());

        c.answer (*box);
        ASSERT_TRUE (pumpUntil ([&]
                                { return box == nullptr; }));
        // Work posted while the window was closing gets its turn here. Without this, a late
        // notification after a cancel would be missed and the checks for silence would prove
        // little.
        dialog_test::drainPostedMessages();

        if (c.layers.empty())
        {
            EXPECT_EQ (snapshot(), before);
            EXPECT_EQ (page->getUndoStack().size(), 0);
            EXPECT_EQ (page->getRedoStack().size(), 1);
            EXPECT_TRUE (imported.empty());
            continue;
        }

        const auto after = snapshot();
        // From here on the case is an add or a replace; the cancelled ones have left the loop
        // above.
        EXPECT_EQ (after.layers, c.layers);
        EXPECT_EQ (page->getUndoStack().size(), 1);
        EXPECT_EQ (page->getRedoStack().size(), 0);
        ASSERT_EQ (imported.size(), 1u);
        EXPECT_EQ (imported[0].second, c.adopt);

        // Adding keeps the old regions first and in order; the new ones are selected.
        const int firstNew = c.adopt ? 0 : 3;
        ASSERT_EQ ((int) after.regions.size(), firstNew + 3);
        if (! c.adopt)
        {
            // The round brackets matter: they build a vector from the range, where braces would
            // make a vector of two iterators that cannot be compared with the old regions.
            EXPECT_EQ (std::vector (after.regions.begin(), after.regions.begin() + 3), before.regions);
        }
        EXPECT_EQ (after.selection, juce::Array<int> ({ firstNew, firstNew + 1, firstNew + 2 }));
        EXPECT_EQ (after.primary, firstNew + 2);
        // The file has two groups, so the last two expected layers are the imported ones: 6 and 7
        // after an add, 1 and 2 after a replace.
        EXPECT_EQ (after.selectedLayers, juce::Array<int> ({ c.layers[c.layers.size() - 2].first, c.layers.back().first }));
        EXPECT_EQ (after.activeLayer, c.layers.back().first);
    }
    // The message log is not cleared between cases, so this one check covers all of the answers.
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n").toStdString();
}

TEST_F (SampleMapViewInstrumentImport, ReplaceThenUndoRestoresTheMapAndItsSelection)
{
    const SettingsTestFolder settings; // the SF2 import writes into the imported-audio cache
    fillMap();
    // Taken with two regions and two layers selected, so the undo has to bring back the selection
    // as well as the contents.
    const auto before = snapshot();

    EXPECT_TRUE (importInstrumentNow (*page, writeSf2 (folder, false)));
    juce::Component::SafePointer<juce::AlertWindow> box (question());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Import SF2");
    box->triggerButtonClick ("Replace");
    ASSERT_TRUE (pumpUntil ([&]
                            { return box == nullptr; }));

    const auto replaced = snapshot();
    // Both zones belong to the same instrument, which gives one layer with two regions.
    EXPECT_EQ (replaced.layers, (std::vector<std::pair<int, std::string>> { { 1, "Organ" } }));
    EXPECT_EQ (replaced.regions.size(), 2u);

    ASSERT_TRUE (page->undo());
    EXPECT_EQ (snapshot(), before);
    // The sampler's map must follow the undo too: three regions again, not the two of the bank.
    EXPECT_EQ (page->getPreview().getPlayableMapPublisher().current()->size(), 3);

    ASSERT_TRUE (page->redo());
    EXPECT_EQ (snapshot(), replaced);
}

TEST_F (SampleMapViewInstrumentImport, ErrorsAndWarningsOfEachImporter)
{
    const SettingsTestFolder settings;

    struct Case
    {
        const char* name;
        // The import is stored as a function because the page it runs on does not exist yet when
        // the table is built; the loop makes a new one for each case and calls this afterwards.
        std::function<bool()> run;
        bool imports;
        // Compared as a prefix. Three cases give only the title, and the last one spells out the
        // whole sentence.
        juce::String message; // the one message shown: "title: text"
    };

    const auto garbage = folder.getChildFile ("Broken.sf2");
    garbage.replaceWithText ("not a RIFF file at all");
    const auto regionless = folder.getChildFile ("Empty.sfz");
    regionless.replaceWithText ("// nothing but a comment\n");
    // Only a.wav and b.wav are written, so gone.wav is missing. The region on a.wav still loads,
    // which makes this an import with a warning and not an error.
    const auto oneMissing = writeSfz (folder, "Missing.sfz",
                                      "<region> sample=a.wav key=60\n<region> sample=gone.wav key=61\n");
    const auto tuned = writeSf2 (folder, true);

    const Case cases[] = {
        { "SFZ without regions", [&]
          { return importInstrumentNow (*page, regionless); },
          false, "Import SFZ: " },
        { "SF2 that is no RIFF file", [&]
          { return importInstrumentNow (*page, garbage); },
          false, "Import SF2: " },
        { "SFZ with a missing sample", [&]
          { return importInstrumentNow (*page, oneMissing); },
          true, "SFZ Import Warnings: " },
        { "SF2 with scaleTuning", [&]
          { return importInstrumentNow (*page, tuned); },
          true,
          "SF2 Import Warnings: 1 zone sets scaleTuning, which the sample map has no field for; the regions follow the "
          "keys in semitones." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        page = makePage();
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        page->getInstrumentImports().onInstrumentFileImported = [this] (const juce::File& file, bool adopt)
        { imported.push_back ({ file, adopt }); };
        messages.clear();
        imported.clear();
        fillMap();
        sample_map_test::recordUndoStep (*page);
        ASSERT_TRUE (page->undo());
        const auto before = snapshot();

        // Shared by both branches because the message is due at different times: at once for an
        // error, after the answer for a warning. A failed ASSERT inside leaves only this function,
        // not the test.
        const auto checkTheOneMessage = [&]
        {
            ASSERT_EQ (messages.size(), 1) << messages.joinIntoString ("\n").toStdString();
            EXPECT_TRUE (messages[0].startsWith (c.message)) << messages[0];
            // Cuts off the title and looks at the end of what remains, so a title with no sentence
            // behind it fails even where the case gives only the title.
            EXPECT_TRUE (messages[0].fromFirstOccurrenceOf (": ", false, false).endsWithChar ('.'))
                << "the importer's own sentence follows the title";
        };

        EXPECT_EQ (c.run(), c.imports);
        // Fetched before the branch, since both sides need it: a failed import must not have
        // opened the question, a successful one must have.
        juce::Component::SafePointer<juce::AlertWindow> box (question());
        if (! c.imports)
        {
            // Nothing changed, nothing recorded, nobody told.
            checkTheOneMessage();
            EXPECT_EQ (box, nullptr);
            EXPECT_EQ (snapshot(), before);
            EXPECT_EQ (page->getUndoStack().size(), 0);
            EXPECT_EQ (page->getRedoStack().size(), 1);
            EXPECT_TRUE (imported.empty());
            continue;
        }

        // The warnings wait until the add-or-replace question is answered: they never
        // open over it.
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n").toStdString();
        box->triggerButtonClick ("Add");
        ASSERT_TRUE (pumpUntil ([&]
                                { return box == nullptr; }));
        EXPECT_EQ (imported.size(), 1u);
        // The filled map has three regions. The bank adds its two zones and makes five; the SFZ
        // file adds at least the region whose sample exists.
        EXPECT_GT (page->getRegions().size(), 3);
        checkTheOneMessage();
    }
}

// The warnings of an import answered "Cancel", or whose replace the owner turned down,
// are never shown: nothing was imported. With the real message prompt, the warnings
// box is the only window open after "Add".
TEST_F (SampleMapViewInstrumentImport, ImportWarningsOpenOnlyAfterTheQuestionAndOnlyForPlacedSamples)
{
    const SettingsTestFolder settings;
    const auto tuned = writeSf2 (folder, true);
    const juce::String warning = "1 zone sets scaleTuning, which the sample map has no field for; the regions follow the "
                                 "keys in semitones.";

    struct Case
    {
        const char* name;
        const char* button;
        // What the owner says when asked about giving up the current project. In the "Cancel" case
        // it is true, so only the button can account for the missing warning.
        bool ownerAllowsReplace;
        bool warned;
    };
    const Case cases[] = {
        { "Cancel", "Cancel", true, false },
        { "Replace turned down", "Replace", false, false },
        { "Replace allowed", "Replace", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        page = makePage();
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        // Answers within the call itself, so the owner's decision adds no further dialog to wait
        // for. The reference to the case is good for as long as the loop pass that uses this page.
        page->getInstrumentImports().confirmReplaceProject = [&c] (std::function<void (bool)> answer)
        { answer (c.ownerAllowsReplace); };
        messages.clear();
        fillMap();

        ASSERT_TRUE (importInstrumentNow (*page, tuned));
        juce::Component::SafePointer<juce::AlertWindow> box (question());
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (messages.isEmpty());
        box->triggerButtonClick (c.button);
        ASSERT_TRUE (pumpUntil ([&]
                                { return box == nullptr; }));
        // The warning may come only after the question's window is gone, so the posted messages
        // are run before either outcome is judged.
        dialog_test::drainPostedMessages();

        if (c.warned)
            EXPECT_EQ (messages, juce::StringArray ({ "SF2 Import Warnings: " + warning }));
        else
            EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n").toStdString();
    }

    // The real prompt: while the question is open it is the only window; the warnings
    // box opens once "Add" has closed it.
    page = makePage();
    // This page keeps its own message function, unlike those in the loop, so the warning opens a
    // real window that can be inspected.
    fillMap();
    ASSERT_TRUE (importInstrumentNow (*page, tuned));
    juce::Component::SafePointer<juce::AlertWindow> box (question());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (corvane::ui::dialog_style::getOpenDialogs().size(), 1u);
    box->triggerButtonClick ("Add");
    // Waits for both conditions, because there can be a moment when the question has closed and
    // the warnings box is not yet open.
    ASSERT_TRUE (pumpUntil ([&]
                            { return box == nullptr && dialog_test::onlyOpenDialog() != nullptr; }));
    auto* warnings = dialog_test::onlyOpenDialog();
    auto* prompt = dialog_test::contentOf<corvane::ui::CenteredMessagePromptContent> (warnings);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getTitleLabel().getText(), "SF2 Import Warnings");
    EXPECT_EQ (prompt->getMessageLabel().getText(), warning);
    // Reached only when the window is open and has the expected kind of content, since the
    // assertion before it would have ended the test.
    dialog_test::writeScreenshot (*warnings, "sf2-import-warnings-after-the-question");
}

TEST_F (SampleMapViewInstrumentImport, TheFallbackErrorStandsInForAnEmptyOne)
{
    using Controller = SampleMapInstrumentImportController;
    struct Shown
    {
        juce::String title, message;
    };
    // The static handler is called directly with a null component, so no page, file or dialog is
    // involved and these two lists of calls are all that can happen.
    std::vector<Shown> shown;
    const Controller::ShowMessage show = [&] (juce::Component*, const juce::String& title, const juce::String& message)
    { shown.push_back ({ title, message }); };
    int calls = 0;
    // The handler does not show warnings by itself; it passes a function for that, and the
    // receiver decides when. The page calls it after the question, here it is called at once.
    const Controller::ImportCallback onImported = [&] (const juce::String&, const juce::Array<SampleMapImportedSampleInfo>&,
                                                       const juce::File&, const Controller::ShowWarnings& showWarnings)
    {
        ++calls;
        showWarnings();
    };

    // No samples and no error text: the fallback sentence is shown and the result is false.
    EXPECT_FALSE (Controller::handleImportedProjectResult (
        nullptr, { Controller::sf2Title, Controller::sf2WarningsTitle, Controller::sf2FallbackError, {}, {}, {} }, {}, onImported, show));
    // The importer's own error wins over the fallback. The warning "w" is dropped, because without
    // samples there is no import for it to belong to.
    EXPECT_FALSE (Controller::handleImportedProjectResult (
        nullptr, { Controller::sfzTitle, Controller::sfzWarningsTitle, Controller::sfzFallbackError, {}, "Bad.", "w" }, {}, onImported, show));
    // Samples beside an error: imported, and the error is not shown.
    EXPECT_TRUE (Controller::handleImportedProjectResult (
        nullptr, { Controller::sfzTitle, Controller::sfzWarningsTitle, Controller::sfzFallbackError, { SampleMapImportedSampleInfo {} }, "Bad.", {} },
        {}, onImported, show));

    // Two messages from three calls. The third had samples, so its error was passed over, and its
    // warnings were empty, so showing them opened nothing.
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[0].title, "Import SF2");
    EXPECT_EQ (shown[0].message, "Couldn't import the SF2 file.");
    EXPECT_EQ (shown[1].title, "Import SFZ");
    EXPECT_EQ (shown[1].message, "Bad.");
    EXPECT_EQ (calls, 1);
}
} // namespace

namespace
{
// A map made by an SF2 import plays velocity as SoundFont's default modulator does
// until its sensitivity is edited; undo brings the response back with the old value,
// the project carries it, and a map made from an SFZ file or added to keeps the page's
// own rule.
TEST_F (SampleMapViewInstrumentImport, AnSf2MapKeepsSoundFontsVelocityResponseUntilTheSensitivityIsEdited)
{
    const SettingsTestFolder settings;
    EXPECT_FALSE (page->hasSoundFontVelocityResponse());

    ASSERT_TRUE (importInstrumentNow (*page, writeSf2 (folder, false))); // an empty map: replaced at once
    // The response lives in three places that must agree: the page, the project state it hands out
    // and the engine that plays. The same three are checked again after the edit.
    EXPECT_TRUE (page->hasSoundFontVelocityResponse());
    EXPECT_TRUE (page->captureProjectState().soundFontVelocityResponse);
    EXPECT_TRUE (page->getPreview().getSamplerEngine().soundFontVelocityResponse.load());

    const float before = page->getVelocitySensitivityDb();
    // The new value has to differ from the current one, or there would be no edit to react to: -20
    // is used, unless the value is -20 already, and then -21.
    page->getInstrumentSettings().setVelocitySensitivityDb (before == -20.0f ? -21.0f : -20.0f);
    EXPECT_FALSE (page->hasSoundFontVelocityResponse());
    EXPECT_FALSE (page->captureProjectState().soundFontVelocityResponse);
    EXPECT_FALSE (page->getPreview().getSamplerEngine().soundFontVelocityResponse.load());

    ASSERT_TRUE (page->undo());
    EXPECT_TRUE (page->hasSoundFontVelocityResponse());
    // Value and response come back in the same undo step. Restoring one without the other would
    // make the map sound different from before the edit.
    EXPECT_EQ (page->getVelocitySensitivityDb(), before);
    ASSERT_TRUE (page->redo());
    EXPECT_FALSE (page->hasSoundFontVelocityResponse());
    // Goes back once more so that the state captured next has the SoundFont response switched on.
    ASSERT_TRUE (page->undo());

    // A project made from the state plays the same way again.
    auto state = page->captureProjectState();
    // The new page has never seen the import, so the response it reports can come only from the
    // applied state.
    page = makePage();
    page->applyProjectState (state);
    EXPECT_TRUE (page->hasSoundFontVelocityResponse());

    // An SFZ file replacing the map makes it play its sensitivity.
    const auto sfz = writeSfz (folder, "Synth.sfz", twoGroupSfz);
    EXPECT_TRUE (importInstrumentNow (*page, sfz));
    juce::Component::SafePointer<juce::AlertWindow> box (question());
    ASSERT_NE (box, nullptr);
    box->triggerButtonClick ("Replace");
    ASSERT_TRUE (pumpUntil ([&]
                            { return box == nullptr; }));
    // Replacing resets the response although the map had it until now; the file that supplies the
    // new contents decides.
    EXPECT_FALSE (page->hasSoundFontVelocityResponse());

    // Adding an SF2 bank to a map leaves its response as it was.
    EXPECT_TRUE (importInstrumentNow (*page, writeSf2 (folder, false)));
    box = question();
    ASSERT_NE (box, nullptr);
    box->triggerButtonClick ("Add");
    ASSERT_TRUE (pumpUntil ([&]
                            { return box == nullptr; }));
    // It was off before the bank was added, so an add that switched it on, as a replace by the
    // same bank does, would show here.
    EXPECT_FALSE (page->hasSoundFontVelocityResponse());
}
} // namespace

namespace
{
// Four zones, each on a mono sample of its own of 300 frames: each zone the importer
// reaches writes one cache file, a 16-bit WAV (the bank's depth) of 44 + 300 * 2 = 644
// bytes.
constexpr int64_t fourZoneCacheFileBytes = 644;

juce::File writeFourZoneSf2 (const juce::File& folder)
{
    using namespace sf2_test;
    Bank bank;
    Instrument strings { "Strings", {} };
    for (int i = 0; i < 4; ++i)
    {
        Sample sample;
        sample.name = "Str" + std::to_string (i);
        // A constant level for each sample, 1000, 2000, 3000 and 4000, so no two samples have the
        // same contents.
        sample.data.assign (300, (int16_t) (1000 * (i + 1)));
        bank.samples.push_back (sample);
        // Zone i takes the 32 keys from 32 * i: 0 to 31, 32 to 63, 64 to 95 and 96 to 127, the
        // whole keyboard without overlap.
        strings.zones.push_back ({ keyRange (32 * i, 32 * i + 31), sampleId (i) });
    }
    bank.instruments = { strings };
    bank.presets = { { "Strings", 0, 0, { { instrument (0) } } } };
    const auto bytes = build (bank).bytes;
    const auto file = folder.getChildFile ("Strings.sf2");
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

// Five regions over two sample files.
const char* const fiveRegionSfz = "<region> sample=a.wav key=60\n<region> sample=b.wav key=61\n"
                                  "<region> sample=a.wav key=62\n<region> sample=b.wav key=63\n"
                                  "<region> sample=a.wav key=64\n";

// Every file below the imported-audio cache's root, with its size.
std::vector<std::pair<juce::String, int64_t>> cacheFiles()
{
    // Searches all subfolders and leaves out hidden files. A root that does not exist gives an
    // empty list, so callers may delete it first and still count.
    std::vector<std::pair<juce::String, int64_t>> files;
    const auto root = corvane::imported_audio_cache::getImportedAudioCacheRootDirectory();
    for (const auto& file : root.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*"))
        files.emplace_back (file.getFileName(), file.getSize());
    return files;
}

// The page's imports run inline with a progress function of the test's own.
void launchInlineWith (SampleMapView& page, std::function<bool (double)> progress)
{
    // The job runs to its end on the calling thread and its result goes straight to the
    // completion, so everything up to the question has happened when the import call returns. The
    // progress function can stop the job by returning false. It is copied into the launcher, which
    // outlives this function.
    page.getInstrumentImports().instrumentImportLauncher = [progress] (const juce::String&, SampleMapInstrumentImportController::Job job,
                                                                       SampleMapInstrumentImportController::Completion completion)
    { completion (job (progress)); };
}

// Picks the importer by extension: .sf2 goes to the SoundFont import and everything else to the
// SFZ import. The callback receives true or false once the outcome is known.
void startImport (SampleMapView& page, const juce::File& file, std::function<void (bool)> finished)
{
    if (file.hasFileExtension (".sf2"))
        page.getInstrumentImports().importSf2File (file, std::move (finished));
    else
        page.getInstrumentImports().importSfzFile (file, std::move (finished));
}

TEST_F (SampleMapViewInstrumentImport, ProgressRisesToOneOverTheSamplesOfEachImporter)
{
    const SettingsTestFolder settings;
    juce::String manyRegions;
    // The keys wrap at 128 to stay in the MIDI range: region 127 has key 127, region 128 has key 0
    // again and the last one, 249, has key 121.
    for (int i = 0; i < 250; ++i)
        manyRegions << "<region> sample=a.wav key=" << (i % 128) << "\n";

    struct Case
    {
        const char* name;
        juce::File file;
        std::vector<double> fractions; // empty: a hundred steps, checked below
    };
    // With few items each one is a step larger than a hundredth and is reported: five regions give
    // fifths, four zones give quarters.
    const Case cases[] = {
        { "SFZ of five regions", writeSfz (folder, "Five.sfz", fiveRegionSfz), { 0.2, 0.4, 0.6, 0.8, 1.0 } },
        { "SF2 of four zones", writeFourZoneSf2 (folder), { 0.25, 0.5, 0.75, 1.0 } },
        // 250 regions report at each hundredth they pass: 100 reports, the last 1.
        { "SFZ of 250 regions", writeSfz (folder, "Many.sfz", manyRegions), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        page = makePage();
        std::vector<double> seen;
        // Records each fraction and returns true, which lets the import go on.
        launchInlineWith (*page, [&seen] (double fraction)
                          { seen.push_back (fraction); return true; });
        // Empty until the callback runs, which keeps "never called" apart from "called with
        // false".
        std::optional<bool> finished;
        startImport (*page, c.file, [&finished] (bool ok)
                     { finished = ok; });

        EXPECT_EQ (finished, std::optional<bool> (true));
        if (! c.fractions.empty())
        {
            ASSERT_EQ (seen.size(), c.fractions.size());
            for (size_t i = 0; i < seen.size(); ++i)
                EXPECT_DOUBLE_EQ (seen[i], c.fractions[i]) << "report " << i;
            continue;
        }

        // A hundredth is 2.5 regions here, so reports come after regions 3, 5, 8, 10 and so on up
        // to 250. Each carries the true share, 3 / 250 = 0.012 for the first, and not the rounded
        // hundredth.
        ASSERT_EQ (seen.size(), 100u);
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_LT (seen[i - 1], seen[i]) << "report " << i;
        EXPECT_DOUBLE_EQ (seen.front(), 3.0 / 250.0) << "the first hundredth is passed after the third region";
        EXPECT_DOUBLE_EQ (seen.back(), 1.0);
    }
}

TEST_F (SampleMapViewInstrumentImport, ACancelAfterTheFirstReportLeavesTheMapTheHistoryAndTheCacheAsTheyWere)
{
    const SettingsTestFolder settings;

    struct Case
    {
        const char* name;
        juce::File file;
        // The cache afterwards: the one zone written before the report, whole.
        size_t cacheFilesAfter;
    };
    // The SFZ import leaves no cache file behind. The SF2 import reports after a zone's audio is
    // written, so stopping at the first report leaves exactly one.
    const Case cases[] = {
        { "SFZ", writeSfz (folder, "Five.sfz", fiveRegionSfz), 0 },
        { "SF2", writeFourZoneSf2 (folder), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts from an empty cache in each case, so the files counted at the end come from this
        // import alone.
        corvane::imported_audio_cache::getImportedAudioCacheRootDirectory().deleteRecursively();
        page = makePage();
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        page->getInstrumentImports().onInstrumentFileImported = [this] (const juce::File& file, bool adopt)
        { imported.push_back ({ file, adopt }); };
        messages.clear();
        imported.clear();
        fillMap();
        sample_map_test::recordUndoStep (*page);
        ASSERT_TRUE (page->undo());
        const auto before = snapshot();
        // Compared later with the map then current, to show that the cancelled import did not
        // publish a new one, not even one with the same regions.
        const auto published = page->getPreview().getPlayableMapPublisher().current();

        int reports = 0;
        // Returning false at the first report asks the import to stop. The count must stay at 1,
        // which shows that no further item was reached.
        launchInlineWith (*page, [&reports] (double)
                          { ++reports; return false; });
        std::optional<bool> finished;
        startImport (*page, c.file, [&finished] (bool done)
                     { finished = done; });

        EXPECT_EQ (reports, 1);
        // A cancel is an answer: the callback does run, with false, and no message explains it,
        // because the user asked for it.
        EXPECT_EQ (finished, std::optional<bool> (false));
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n").toStdString();
        EXPECT_EQ (question(), nullptr);
        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (page->getUndoStack().size(), 0);
        EXPECT_EQ (page->getRedoStack().size(), 1);
        EXPECT_EQ (page->getPreview().getPlayableMapPublisher().current(), published);
        EXPECT_TRUE (imported.empty());

        const auto files = cacheFiles();
        ASSERT_EQ (files.size(), c.cacheFilesAfter);
        // A file cut short would have another size. One mono zone of 300 frames at 16 bits gives
        // 600 bytes of audio and a header of 44.
        for (const auto& [name, size] : files)
        {
            EXPECT_TRUE (name.endsWith (".wav")) << name;
            EXPECT_EQ (size, fourZoneCacheFileBytes) << name;
        }
    }
}

// The real progress window over an import held on its worker: the message thread keeps
// running (a timer fires) while the worker waits, and "Cancel" in the window ends the
// import without a word and without a change.
TEST_F (SampleMapViewInstrumentImport, TheWindowStaysResponsiveWhileAnImportRunsAndItsCancelShowsNothing)
{
    const SettingsTestFolder settings;
    const auto sfz = writeSfz (folder, "Five.sfz", fiveRegionSfz);

    // Its callback runs only when the message thread gets round to it, so a rising count proves
    // that the thread is not blocked by the import.
    struct Ticker final : juce::Timer
    {
        int ticks = 0; // message thread
        void timerCallback() override { ++ticks; }
    };

    // The uncancelled pass is the control: it shows that the held import does finish by itself, so
    // in the other pass the button is what ends it.
    for (const bool cancel : { false, true })
    {
        SCOPED_TRACE (cancel ? "cancelled" : "run to the end");
        page = makePage();
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        messages.clear();
        const auto before = snapshot();

        // The worker waits at the gate until the test opens it (with a deadline of its
        // own, so a failing test cannot hang the worker).
        auto gate = std::make_shared<juce::WaitableEvent>();
        // Gate and flags are shared pointers because the worker holds them too. If an assertion
        // ends the test early, the worker still has valid objects to use.
        auto atGate = std::make_shared<std::atomic<bool>> (false);
        // Starts as true, the value that fails the check, so only a job that really ran on another
        // thread can clear it.
        auto onMessageThread = std::make_shared<std::atomic<bool>> (true);
        // Wraps the launcher that opens the real window. Title and completion pass through
        // unchanged; only the job gets a stop in front of it.
        page->getInstrumentImports().instrumentImportLauncher =
            [real = SampleMapInstrumentImportController::progressWindowLauncher (*page), gate, atGate, onMessageThread] (
                const juce::String& title, SampleMapInstrumentImportController::Job job,
                SampleMapInstrumentImportController::Completion completion)
        {
            // The thread flag is written before atGate, and the test reads it only after it has
            // seen atGate, so the value it finds is the worker's.
            real (
                title,
                [job, gate, atGate, onMessageThread] (const std::function<bool (double)>& progress)
                {
                    *onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                    *atGate = true;
                    // The wait ends after 30 seconds even without a signal. The job behind it gets
                    // the window's own progress function, which is how a cancel reaches it.
                    gate->wait (30000);
                    return job (progress);
                },
                std::move (completion));
        };

        std::optional<bool> finished;
        page->getInstrumentImports().importSfzFile (sfz, [&finished] (bool ok)
                                                    { finished = ok; });

        // Once the worker is at the gate the import has begun and cannot finish, so what follows
        // is observed during the import and not before or after it.
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return atGate->load(); }));
        Ticker ticker;
        ticker.startTimer (10);
        // Three ticks at 10 ms need several rounds of the message loop, so one stray callback is
        // not enough.
        const bool ticked = dialog_test::pumpUntil ([&]
                                                    { return ticker.ticks >= 3; });
        auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ticker.stopTimer();
        EXPECT_TRUE (ticked) << "the message thread stood still while the import ran";
        EXPECT_FALSE (finished.has_value());
        EXPECT_FALSE (onMessageThread->load());

        // Without a window there is nothing to cancel. The gate is still opened and the import
        // awaited, so the worker is done before the next pass replaces the page.
        if (window == nullptr)
        {
            gate->signal();
            ADD_FAILURE() << "no progress window";
            ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                                 { return finished.has_value(); },
                                                 30000));
            continue;
        }

        EXPECT_EQ (window->getName(), "Import SFZ");
        if (cancel)
        {
            // triggerClick() only posts the click. The messages must be drained before the gate
            // opens, or the job could run through its five regions before the cancel is noticed.
            for (auto* child : window->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Cancel")
                    button->triggerClick();
            ASSERT_TRUE (dialog_test::drainPostedMessages());
        }
        gate->signal();

        // Allows 30 seconds, because the worker has to read the files and hand its result back to
        // the message thread.
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return finished.has_value(); },
                                             30000));
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "the window is gone before the outcome";
        // True for the run to the end and false for the cancelled one, the same values the inline
        // imports give.
        EXPECT_EQ (*finished, ! cancel);
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n").toStdString();

        if (cancel)
        {
            EXPECT_EQ (snapshot(), before);
            EXPECT_EQ (page->getUndoStack().size(), 0);
        }
        else
        {
            // All five regions of the file are in, in a single undo step, on a page that had none
            // before.
            EXPECT_EQ (page->getRegions().size(), 5);
            EXPECT_EQ (page->getUndoStack().size(), 1);
        }
    }
}

// The page gone while its import runs: the outcome reaches nobody and nothing breaks.
TEST_F (SampleMapViewInstrumentImport, AnImportOutlivingItsPageReportsNothing)
{
    const auto sfz = writeSfz (folder, "Five.sfz", fiveRegionSfz);
    SampleMapInstrumentImportController::Job heldJob;
    SampleMapInstrumentImportController::Completion heldCompletion;
    // Keeps both halves of the import instead of running them, which lets the test decide what
    // happens between the start and the end.
    page->getInstrumentImports().instrumentImportLauncher = [&] (const juce::String&, SampleMapInstrumentImportController::Job job,
                                                                 SampleMapInstrumentImportController::Completion completion)
    {
        heldJob = std::move (job);
        heldCompletion = std::move (completion);
    };

    bool finishedCalled = false;
    page->getInstrumentImports().importSfzFile (sfz, [&finishedCalled] (bool)
                                                { finishedCalled = true; });
    // Makes sure that the import has reached the launcher; otherwise the silence checked below
    // would mean nothing.
    ASSERT_TRUE (heldJob != nullptr);
    // Destroys the page with the import still pending. TearDown() resets the pointer again, which
    // does nothing when it is empty.
    page.reset();

    // Job and completion both run after the page is gone, so neither may touch it. The progress
    // function returns true, so the job is not cancelled and the silence can only come from the
    // missing page.
    heldCompletion (heldJob ([] (double)
                             { return true; }));
    // Even the caller's own callback is dropped, so code that starts an import cannot count on
    // being called back if the page may go away.
    EXPECT_FALSE (finishedCalled);
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (dialog_test::onlyOpenDialog(), nullptr);
}
} // namespace
