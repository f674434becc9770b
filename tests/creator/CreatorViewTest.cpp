// The Creator page as a component, without the application: what it shows after
// construction, its layout in the main component's design space, the capture marks
// of a run, the keyboard's audition, arrows and Delete, the played-note indicators,
// the workspace a project applies and captures, and the plan drawn on its canvas
// (screenshot in test-output/creator/, its cell colours checked).

#include "creator/CreatorView.h"
#include "model/SampleMapRegionConversion.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "ui/LookTestImages.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Row = CreatorSamplePropertiesPanel::Row;
using Mode = CreatorInstrumentPanel::SourceMode;

// The page at its design size, with its test notes recorded.
struct Page
{
    // The callbacks capture this Page by pointer, so a Page must stay where it was built: a copied
    // or moved one would still record into the old object. The size is set first, so each test
    // starts from a page already laid out at 1500 by 964.
    Page()
    {
        view.setBounds (0, 0, 1500, 964);
        view.onTestNoteOn = [this] (int note, int velocity)
        { notesOn.emplace_back (note, velocity); };
        view.onTestNoteOff = [this] (int note)
        { notesOff.push_back (note); };
        view.onPlanStateChanged = [this]
        { ++planStateChanges; };
        view.onCreateRequested = [this]
        { ++createRequests; };
    }

    // Calls the key handler directly, without keyboard focus or a window. The result tells whether
    // the page consumed the key; false means it left the key for others, and several tests check
    // just that.
    bool press (int keyCode, juce::ModifierKeys modifiers = {})
    {
        return view.keyPressed (juce::KeyPress (keyCode, modifiers, 0));
    }

    CreatorView view;
    std::vector<std::pair<int, int>> notesOn;
    std::vector<int> notesOff;
    int planStateChanges = 0;
    int createRequests = 0;
};

// Goes through getLocalArea rather than the child's own bounds, so the result is in page
// coordinates even for a component nested deeper than a direct child.
juce::Rectangle<int> boundsIn (CreatorView& view, juce::Component& child)
{
    return view.getLocalArea (&child, child.getLocalBounds());
}

// Returns a copy, a snapshot of the panel at the time of the call. Take a new one after each
// change; a test may also alter the copy and send it back as an edit.
CreatorSamplePropertiesPanel::State panelState (CreatorView& view)
{
    return view.getSamplePropertiesPanel().getState();
}
} // namespace

TEST (CreatorView, AfterConstructionShowsTheDefaultPlanWithTheFirstCellSelected)
{
    Page page;
    auto& view = page.view;

    // 60 cells are 15 key zones of 4 keys (36..95) times 4 velocity layers. Cell 0 is the lowest
    // zone's softest layer: keys 36..39, root 37, velocities 0..50.
    EXPECT_EQ (view.getNumPlanCells(), 60);
    EXPECT_EQ (view.getCapturePlan().size(), 60);
    EXPECT_EQ (view.getSelectedPlanCells(), juce::Array<int> { 0 });
    EXPECT_EQ (view.getPrimarySelectedPlanCell(), 0);

    const auto state = panelState (view);
    EXPECT_TRUE (state.hasSelection);
    EXPECT_EQ (state.rootKey.value, 37);
    EXPECT_EQ (state.lowKey.value, 36);
    EXPECT_EQ (state.highKey.value, 39);
    EXPECT_EQ (state.lowVelocity.value, 0);
    EXPECT_EQ (state.highVelocity.value, 50);
    EXPECT_EQ (view.getSamplePropertiesPanel().getRow (Row::rootKey).getShownText(), "37");
    EXPECT_EQ (view.getSamplePropertiesPanel().getRow (Row::rootKey).getAccentColour(), juce::Colour (0xffe14646u));

    EXPECT_EQ (view.getCapturePreview().emptyMessage, "Offline Mode");
    EXPECT_FALSE (view.getCapturePreview().showHandleFlags);
    EXPECT_FALSE (view.getCapturePreview().contextMenuEnabled);
    EXPECT_EQ (view.getCreateButtonPanel().getCreateButton().getButtonText(), "Create");
    EXPECT_EQ (view.getInstrumentPanel().getSourceMode(), Mode::Offline);

    // The six children in order.
    ASSERT_EQ (view.getNumChildComponents(), 6);
    // The child order is also the drawing order, with later children in front, so adding or
    // reordering a child changes these indices.
    EXPECT_EQ (view.getChildComponent (0), &view.getPlanCanvas());
    EXPECT_EQ (view.getChildComponent (1), &view.getCapturePreview());
    EXPECT_EQ (view.getChildComponent (2), &view.getAutosamplingPanel());
    EXPECT_EQ (view.getChildComponent (3), &view.getSamplePropertiesPanel());
    EXPECT_EQ (view.getChildComponent (4), &view.getInstrumentPanel());
    EXPECT_EQ (view.getChildComponent (5), &view.getCreateButtonPanel());
}

TEST (CreatorView, LayoutAtTheDesignSize)
{
    Page page;
    auto& view = page.view;
    // The arithmetic behind the numbers: an 8 pixel margin all round and a 4 pixel gap between the
    // columns, 8 + 1188 + 4 = 1200 and 1200 + 292 + 8 = 1500. Down the left column, 8 + 648 + 4 =
    // 660, 660 + 176 + 4 = 840 and 840 + 116 + 8 = 964. On the right the properties and instrument
    // panels touch at 146, and the 4 pixel gap comes after the instrument panel, at 316.
    EXPECT_EQ (boundsIn (view, view.getPlanCanvas()), juce::Rectangle<int> (8, 8, 1188, 648));
    EXPECT_EQ (boundsIn (view, view.getCapturePreview()), juce::Rectangle<int> (8, 660, 1188, 176));
    EXPECT_EQ (boundsIn (view, view.getAutosamplingPanel()), juce::Rectangle<int> (8, 840, 1188, 116));
    EXPECT_EQ (boundsIn (view, view.getSamplePropertiesPanel()), juce::Rectangle<int> (1200, 8, 292, 138));
    EXPECT_EQ (boundsIn (view, view.getInstrumentPanel()), juce::Rectangle<int> (1200, 146, 292, 170));
    EXPECT_EQ (boundsIn (view, view.getCreateButtonPanel()), juce::Rectangle<int> (1200, 320, 292, 636));

    // A page too small for its columns gives them no room rather than negative sizes.
    view.setBounds (0, 0, 200, 10);
    // 200 pixels is less than the 292 of the right column alone, and 10 is less than the two
    // margins together, so plain subtraction would go below zero in both directions.
    for (int i = 0; i < view.getNumChildComponents(); ++i)
    {
        EXPECT_GE (view.getChildComponent (i)->getWidth(), 0) << i;
        EXPECT_GE (view.getChildComponent (i)->getHeight(), 0) << i;
    }
}

TEST (CreatorView, CaptureMarksFollowARun)
{
    Page page;
    auto& view = page.view;
    // The test writes no audio into this folder; marking a cell needs the path alone.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("creator-view-run");

    view.setCaptureRunning (true);
    EXPECT_TRUE (view.isCaptureRunning());
    EXPECT_EQ (view.getCreateButtonPanel().getCreateButton().getButtonText(), "Creating...");
    // Calling onClick directly skips whatever the button itself would do with a mouse click, so
    // the refusal while running has to come from the handler.
    view.getCreateButtonPanel().getCreateButton().onClick();
    EXPECT_EQ (page.createRequests, 0) << "a click while running does nothing";

    view.setCapturePreviewSelection (5);
    EXPECT_EQ (view.getSelectedPlanCells(), juce::Array<int> { 5 });
    EXPECT_EQ (view.getPrimarySelectedPlanCell(), 5);

    // The last two arguments are the channel count and the sample rate, as the checks on cell 5
    // below show: 1 channel and 44100.
    view.markCaptureRegionCompleted (5, folder.getChildFile ("Piano_C3_v1.wav"), {}, 1, 44100);
    view.markCaptureRegionCompleted (5, folder.getChildFile ("Piano_C3_v1.wav"), {}, 1, 44100);
    view.markCaptureRegionCompleted (6, folder.getChildFile ("b.wav"), "Loud One", 2, 1);
    EXPECT_EQ (view.getCapturedRegionIndices(), (juce::Array<int> { 5, 6 })) << "the same cell is listed once";
    EXPECT_EQ (view.getCapturedRegionName (5), "Piano_C3_v1") << "an empty name gives the file name";
    EXPECT_EQ (view.getCapturedRegionName (6), "Loud One");
    EXPECT_EQ (view.getPlanCell (6).captureName, "Loud One");

    const auto& five = view.getPlanRegions().getReference (5);
    EXPECT_EQ (five.filePath, folder.getChildFile ("Piano_C3_v1.wav").getFullPathName());
    EXPECT_TRUE (five.cameFromMetadata);
    EXPECT_EQ (five.sampleRate, 44100);
    EXPECT_EQ (five.sourceNumChannels, 1);
    // The mode ids run against the channel counts: one channel gives id 2, two channels give id 1.
    EXPECT_EQ (five.channelModeId, 2) << "one channel";
    const auto& six = view.getPlanRegions().getReference (6);
    EXPECT_EQ (six.channelModeId, 1) << "two channels";
    EXPECT_EQ (six.sampleRate, 1) << "a rate below 2 becomes 1";

    // Indices outside the plan change nothing.
    for (const int index : { -1, 60 })
    {
        // With 60 cells, -1 and 60 are the nearest indices outside 0..59. Both calls must leave
        // the marks, the selection and the cells as they were, without failing.
        view.markCaptureRegionCompleted (index, folder.getChildFile ("x.wav"), "x", 2, 48000);
        view.setCapturePreviewSelection (index);
    }
    EXPECT_EQ (view.getCapturedRegionIndices(), (juce::Array<int> { 5, 6 }));
    EXPECT_EQ (view.getSelectedPlanCells(), juce::Array<int> { 5 });

    // The end of the run: no marks, but the cells keep what the run wrote.
    view.setCaptureRunning (false);
    // The list of captured cells and their names belong to the run and go with it; the file path
    // is part of the region and outlives it.
    EXPECT_TRUE (view.getCapturedRegionIndices().isEmpty());
    EXPECT_TRUE (view.getCapturedRegionName (5).isEmpty());
    EXPECT_EQ (view.getPlanRegions().getReference (5).filePath, folder.getChildFile ("Piano_C3_v1.wav").getFullPathName());
    EXPECT_EQ (view.getCreateButtonPanel().getCreateButton().getButtonText(), "Create");
    view.getCreateButtonPanel().getCreateButton().onClick();
    EXPECT_EQ (page.createRequests, 1);
}

TEST (CreatorView, SourceModeChangesThePreviewCaption)
{
    Page page;
    auto& view = page.view;
    int reports = 0;
    view.onSourceModeChanged = [&]
    { ++reports; };

    // The second argument asks for a report, so each of these two calls counts once. The caption
    // follows the mode in either case, as the silent call further down shows.
    view.getInstrumentPanel().setSourceMode (Mode::Online, true);
    EXPECT_EQ (view.getCapturePreview().emptyMessage, "Waiting for Audio");
    view.getInstrumentPanel().setSourceMode (Mode::Offline, true);
    EXPECT_EQ (view.getCapturePreview().emptyMessage, "Offline Mode");
    EXPECT_EQ (reports, 2);

    // The owner's own setting, without a report.
    view.setSourceMode (1, false);
    EXPECT_EQ (view.getCapturePreview().emptyMessage, "Waiting for Audio");
    EXPECT_EQ (reports, 2);
}

TEST (CreatorView, ReturnAndSpaceAuditionTheSelectedCellOnce)
{
    Page page;
    auto& view = page.view;

    EXPECT_FALSE (page.press (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier)) << "Shift+Return is not the page's";
    EXPECT_TRUE (page.notesOn.empty());

    EXPECT_TRUE (page.press (juce::KeyPress::returnKey));
    ASSERT_EQ (page.notesOn.size(), 1u);
    // The audition plays the cell's root key, 37, at the velocity that tops its layer, 50.
    EXPECT_EQ (page.notesOn[0], std::make_pair (37, 50));
    EXPECT_TRUE (view.isAuditionActive());
    EXPECT_EQ (view.getActivePlayedNote(), 37);
    EXPECT_EQ (view.getActivePlayedVelocity(), 50);
    // The canvas keyboard shows the note on MIDI channel 1, so a check on another channel would
    // not see it.
    EXPECT_TRUE (view.getPlanCanvas().getContent().getKeyboardState().isNoteOn (1, 37));

    EXPECT_TRUE (page.press (juce::KeyPress::spaceKey)) << "consumed while one is held";
    EXPECT_EQ (page.notesOn.size(), 1u) << "no second audition";

    // The keys go up (no key is down in this test process).
    EXPECT_TRUE (view.keyStateChanged (false));
    // One note-off for the one note-on: the held audition ends when its keys are found up, and the
    // second call returns false and sends nothing more.
    EXPECT_EQ (page.notesOff, std::vector<int> { 37 });
    EXPECT_FALSE (view.isAuditionActive());
    EXPECT_FALSE (view.getPlanCanvas().getContent().getKeyboardState().isNoteOn (1, 37));
    EXPECT_FALSE (view.keyStateChanged (false)) << "nothing held";
    EXPECT_EQ (page.notesOff.size(), 1u);

    // Nothing selected: consumed, nothing played.
    view.getCanvasController().clearCanvasSelection();
    // Return stays the page's key even when there is nothing to play. Delete with nothing selected
    // differs: it is left unconsumed.
    EXPECT_TRUE (page.press (juce::KeyPress::returnKey));
    EXPECT_EQ (page.notesOn.size(), 1u);
}

TEST (CreatorView, ArrowsAndDeleteEditTheSelection)
{
    Page page;
    auto& view = page.view;

    // Cells are numbered zone by zone, softest layer first: index = zone * 4 + layer, both from 0.
    // Right or left therefore steps by 4 and up or down by 1: 0 to 4, 4 to 5, 5 to 1, 1 to 0.
    EXPECT_TRUE (page.press (juce::KeyPress::rightKey));
    EXPECT_EQ (view.getPrimarySelectedPlanCell(), 4);
    EXPECT_TRUE (page.press (juce::KeyPress::upKey));
    EXPECT_EQ (view.getPrimarySelectedPlanCell(), 5);
    EXPECT_EQ (panelState (view).rootKey.value, 41);
    EXPECT_TRUE (page.press (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (view.getPrimarySelectedPlanCell(), 1) << "arrows take any modifiers";
    EXPECT_TRUE (page.press (juce::KeyPress::downKey));
    EXPECT_EQ (view.getPrimarySelectedPlanCell(), 0);
    EXPECT_FALSE (page.press (juce::KeyPress::downKey)) << "layer 1 has nothing below";
    EXPECT_FALSE (page.press (juce::KeyPress::leftKey)) << "the lowest zone";

    // Three cells selected and deleted; the later cells move down.
    auto& canvas = view.getCanvasController();
    // These look the cell up anew on each call, because the deletion below gives the later cells
    // new indices.
    const auto rootOf = [&] (int i)
    { return view.getPlanRegions().getReference (i).rootNote; };
    const auto layerOf = [&] (int i)
    { return view.getPlanRegions().getReference (i).layerId; };
    // The first call replaces the selection; the true in the next two adds to it, which gives 1, 4
    // and 9 together.
    canvas.setCanvasPrimarySelection (1, false, false);
    canvas.setCanvasPrimarySelection (4, true, false);
    canvas.setCanvasPrimarySelection (9, true, false);
    EXPECT_EQ (view.getSelectedPlanCells(), (juce::Array<int> { 1, 4, 9 }));
    // With Shift the key is refused and the selection survives, so the plain Delete that follows
    // still has three cells to remove.
    EXPECT_FALSE (page.press (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (page.press (juce::KeyPress::deleteKey));
    // The three indices count in the plan as it was before the deletion. Removing 1, 4 and 9 one
    // after another without allowing for the shift would take the wrong cells. An old index drops
    // by the number of removed cells below it: old 2 is now 1, old 5 is now 3, old 10 is now 7.
    EXPECT_EQ (view.getNumPlanCells(), 57);
    EXPECT_EQ (view.getCapturePlan().size(), 57);
    EXPECT_TRUE (view.getSelectedPlanCells().isEmpty());
    EXPECT_EQ (view.getPrimarySelectedPlanCell(), -1);
    EXPECT_FALSE (panelState (view).hasSelection);
    // Left: old cells 0, 2, 3 (root 37, layers 1, 3, 4), 5, 6, 7 (root 41, layers 2..4),
    // 8, 10, 11 (root 45, layers 1, 3, 4).
    EXPECT_EQ (std::make_pair (rootOf (1), layerOf (1)), std::make_pair (37, 3));
    EXPECT_EQ (std::make_pair (rootOf (3), layerOf (3)), std::make_pair (41, 2));
    EXPECT_EQ (std::make_pair (rootOf (7), layerOf (7)), std::make_pair (45, 3));
    EXPECT_FALSE (page.press (juce::KeyPress::deleteKey)) << "nothing selected";
}

TEST (CreatorView, PanelEditsAndRootDragReachTheCells)
{
    Page page;
    auto& view = page.view;
    auto& canvas = view.getCanvasController();

    // Cells 0 (root 37) and 4 (root 41): the root dragged by +100 stops at 127 - 41.
    canvas.setCanvasPrimarySelection (4, true, false);
    // The drag works from the root keys at its start, passed as cell and root, and the whole group
    // shares one limited step. The highest root allows 127 - 41 = 86, so 37 becomes 123 and 41
    // becomes 127, and the distance of 4 between them is kept. Limiting each cell by itself would
    // put both on 127.
    canvas.applyCanvasRootKeyDrag (100, { { 0, 37 }, { 4, 41 } });
    EXPECT_EQ (view.getPlanRegions().getReference (0).rootNote, 123);
    EXPECT_EQ (view.getPlanRegions().getReference (4).rootNote, 127);
    EXPECT_TRUE (canvas.isCanvasSelectedRootKey (123));
    // Cell 4 was selected last and is the primary one, so its root 127 counts as primary while 123
    // is merely selected.
    EXPECT_TRUE (canvas.isCanvasPrimarySelectedRootKey (127));
    EXPECT_FALSE (canvas.isCanvasPrimarySelectedRootKey (123));

    // A typed high velocity of 200 on both.
    const int changesBefore = page.planStateChanges;
    // The edit goes the way the panel sends it: the state as shown, with the changed field flagged
    // as edited, handed to onStateChanged. It applies to both selected cells, and 200 is held to
    // 127 in the cells and in what the panel shows afterwards.
    auto edit = panelState (view);
    edit.highVelocity.edited = true;
    edit.highVelocity.value = 200;
    view.getSamplePropertiesPanel().onStateChanged (edit);
    EXPECT_EQ (view.getPlanRegions().getReference (0).highVelocity, 127);
    EXPECT_EQ (view.getPlanRegions().getReference (4).highVelocity, 127);
    EXPECT_EQ (panelState (view).highVelocity.value, 127);
    EXPECT_GT (page.planStateChanges, changesBefore);

    // An Alt-drag moves the cells: no copies appear.
    canvas.beginCanvasEditGesture (true);
    // Copies of the regions as they are before the drag; the step is measured from these. Two keys
    // up and no velocity change take the low keys from 36 to 38 and from 40 to 42.
    SampleMapDragStartRegions starts { { 0, view.getPlanRegions()[0] }, { 4, view.getPlanRegions()[4] } };
    canvas.applyCanvasSelectionDrag (SampleMapDragMode::move, 2, 0, starts);
    EXPECT_EQ (view.getNumPlanCells(), 60);
    EXPECT_EQ (view.getPlanRegions().getReference (0).lowNote, 38);
    EXPECT_EQ (view.getPlanRegions().getReference (4).lowNote, 42);
}

TEST (CreatorView, PlayedNoteIndicators)
{
    Page page;
    auto& view = page.view;
    // A reference to the live keyboard state, so the later checks see each change without fetching
    // it again.
    const auto& keys = view.getPlanCanvas().getContent().getKeyboardState();

    view.handleHostedInstrumentMidiNoteOn (64, 0);
    EXPECT_EQ (view.getActivePlayedNote(), 64);
    EXPECT_EQ (view.getActivePlayedVelocity(), 1) << "velocity 0 shows as 1";
    EXPECT_TRUE (keys.isNoteOn (1, 64));
    view.handleHostedInstrumentMidiNoteOn (200, 90);
    EXPECT_EQ (view.getActivePlayedNote(), 64) << "a note outside 0..127 is ignored";
    // With the indicator gone the active note reads -1, the value for no note, and the key on the
    // canvas is released too.
    view.clearPlayedVelocityIndicator (64);
    EXPECT_EQ (view.getActivePlayedNote(), -1);
    EXPECT_FALSE (keys.isNoteOn (1, 64));

    // The audition's own note coming back updates the audition indicator.
    ASSERT_TRUE (page.press (juce::KeyPress::returnKey));
    // The audition began at velocity 50. The same note coming in with 99 replaces that velocity,
    // and the active note stays 37.
    view.handleHostedInstrumentMidiNoteOn (37, 99);
    EXPECT_EQ (view.getActivePlayedNote(), 37);
    EXPECT_EQ (view.getActivePlayedVelocity(), 99);
    view.handleHostedInstrumentMidiNoteOn (40, 70);
    EXPECT_EQ (view.getActivePlayedNote(), 40) << "the input indicator wins while it has a velocity";

    // The audition note's note-off releases its key but leaves the audition held.
    view.handleHostedInstrumentMidiNoteOff (37);
    EXPECT_TRUE (view.isAuditionActive());
    EXPECT_FALSE (keys.isNoteOn (1, 37));
    view.handleHostedInstrumentMidiNoteOff (40);
    // The display does not fall back to 37 once 40 is released, since the note-off for 37 has
    // already come.
    EXPECT_EQ (view.getActivePlayedNote(), -1);
}

TEST (CreatorView, ProjectStatesApplyAndCaptureTheWorkspace)
{
    Page page;
    auto& view = page.view;

    // hasState false: nothing changes, not even a held audition.
    ASSERT_TRUE (page.press (juce::KeyPress::returnKey));
    CreatorView::ProjectState nothing;
    // An anchor other than the default 36, so that a state applied by mistake would show.
    nothing.rootAnchorNote = 100;
    view.applyProjectState (nothing);
    EXPECT_TRUE (view.isAuditionActive());
    EXPECT_EQ (view.getRootAnchorNote(), 36);

    // No regions: the default plan of the settings and anchor, the first cell selected,
    // whatever indices are listed; the audition ends and a run is left.
    view.setCaptureRunning (true);
    CreatorView::ProjectState fresh;
    fresh.hasState = true;
    fresh.rootAnchorNote = 200;
    fresh.planSettings.fileSampleRate = 44100;
    fresh.selectedRegionIndices = { 3, 4 };
    fresh.selectedRegionIndex = 4;
    fresh.capturedRegionIndices = { 1 };
    // Without regions, the listed indices refer to a plan that does not exist here, so the
    // selection of 3 and 4 and the mark on 1 are dropped. The anchor 200 is held to 127, and the
    // file sample rate of 44100 reads 0 afterwards.
    view.applyProjectState (fresh);
    EXPECT_FALSE (view.isAuditionActive());
    EXPECT_EQ (page.notesOff, std::vector<int> { 37 });
    EXPECT_FALSE (view.isCaptureRunning());
    EXPECT_EQ (view.getCreateButtonPanel().getCreateButton().getButtonText(), "Create");
    EXPECT_EQ (view.getRootAnchorNote(), 127);
    EXPECT_EQ (view.getPlanSettings().fileSampleRate, 0);
    EXPECT_EQ (view.getSelectedPlanCells(), juce::Array<int> { 0 });
    EXPECT_TRUE (view.getCapturedRegionIndices().isEmpty());

    // The other end of the same range: -5 is held to 0, so the anchor stays within 0..127.
    fresh.rootAnchorNote = -5;
    view.applyProjectState (fresh);
    EXPECT_EQ (view.getRootAnchorNote(), 0);

    // Saved regions come back exactly, with their marks and names.
    CreatorView::ProjectState saved;
    saved.hasState = true;
    saved.planSettings.velocityLayers = 2;
    saved.rootAnchorNote = 48;
    for (int i = 0; i < 5; ++i)
    {
        // Five single-key regions, roots 50..54, with velocities 0..5, 10..15 and so on up to
        // 40..45. No plan made from the settings has this shape, so a rebuilt plan could not pass
        // for the saved one.
        SampleMapRegion region;
        region.lowNote = 50 + i;
        region.highNote = 50 + i;
        region.rootNote = 50 + i;
        region.lowVelocity = 10 * i;
        region.highVelocity = 10 * i + 5;
        region.layerId = 1;
        if (i == 3)
            region.filePath = "/captures/take 3.wav";
        saved.regions.add (sample_map_region_conversion::toProjectState (region));
    }
    // The repeated 3 must be kept once and 99 dropped, as there are five cells. The names are
    // listed by cell index, so the one at 6 has no cell either.
    saved.capturedRegionIndices = { 3, 3, 99 };
    saved.capturedRegionDisplayNames = { "", "", "", "Take 3", "", "", "Beyond" };
    saved.selectedRegionIndices = { 1 };
    // There is no cell 7, so the primary selection falls back to the selected cell 1, whose root
    // is 50 + 1 = 51.
    saved.selectedRegionIndex = 7;
    view.applyProjectState (saved);

    ASSERT_EQ (view.getNumPlanCells(), 5);
    EXPECT_EQ (view.getPlanRegions().getReference (2).lowVelocity, 20);
    EXPECT_EQ (view.getPlanRegions().getReference (3).filePath, "/captures/take 3.wav");
    EXPECT_EQ (view.getPlanSettings().velocityLayers, 2);
    EXPECT_EQ (view.getRootAnchorNote(), 48);
    EXPECT_EQ (view.getCapturedRegionIndices(), juce::Array<int> { 3 });
    EXPECT_EQ (view.getCapturedRegionName (3), "Take 3");
    EXPECT_TRUE (view.getCapturedRegionName (6).isEmpty());
    EXPECT_EQ (view.getSelectedPlanCells(), juce::Array<int> { 1 });
    EXPECT_EQ (view.getPrimarySelectedPlanCell(), 1);
    EXPECT_EQ (panelState (view).rootKey.value, 51);

    // What a save takes: the same workspace, one name per cell.
    const auto captured = view.captureProjectWorkspace();
    EXPECT_TRUE (captured.hasState);
    EXPECT_EQ (captured.rootAnchorNote, 48);
    EXPECT_EQ (captured.planSettings.velocityLayers, 2);
    EXPECT_EQ (captured.regions.size(), 5);
    EXPECT_EQ (captured.regions[4].lowVelocity, 40);
    EXPECT_EQ (captured.capturedRegionIndices, juce::Array<int> { 3 });
    // The seven names given come back as five, one per cell, with empty text for cells without a
    // mark. The capture holds the cleaned workspace, so the primary index is likewise 1 and not
    // the 7 that was applied.
    EXPECT_EQ (captured.capturedRegionDisplayNames, (juce::StringArray { "", "", "", "Take 3", "" }));
    EXPECT_EQ (captured.selectedRegionIndices, juce::Array<int> { 1 });
    EXPECT_EQ (captured.selectedRegionIndex, 1);

    // And a second page given that workspace shows the same plan.
    Page other;
    // A round trip: what one page captures must be enough for another to show the same regions and
    // marks, with nothing carried over from the first page.
    other.view.applyProjectWorkspace (captured);
    EXPECT_EQ (other.view.getNumPlanCells(), 5);
    EXPECT_EQ (other.view.getPlanRegions().getReference (3).filePath, "/captures/take 3.wav");
    EXPECT_EQ (other.view.getCapturedRegionName (3), "Take 3");
}

TEST (CreatorView, ScreenshotShowsThePlanInItsCellColours)
{
    Page page;
    auto& view = page.view;
    // The marks last as long as the run, so the page must still be running when the picture is
    // taken. Cell 0 is selected, cell 8 captured and cell 4 neither, one for each colour checked
    // below.
    view.setCaptureRunning (true);
    view.setCapturePreviewSelection (0);
    view.markCaptureRegionCompleted (8, juce::File ("/tmp/c.wav"), "c", 2, 44100);

    // At scale 1 an image pixel is a page pixel, which lets the checks below use component
    // coordinates directly.
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("creator");
    folder.createDirectory();
    const auto file = folder.getChildFile ("creator-page.png");
    // A JUCE file output stream appends to a file that exists, so without this an earlier run's
    // picture would stay at the front.
    file.deleteFile();
    {
        // The inner block closes the stream, and so finishes the file, before the colours are
        // checked.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
    }

    EXPECT_TRUE (look_test::coloursNear (image.getPixelAt (4, 4), juce::Colour (0xff141414u), 2)) << "the page's margin";

    // A cell's inside, in page pixels: the canvas draws keys over the content's width and
    // velocities over its map area.
    auto& content = view.getPlanCanvas().getContent();
    // Built from the velocity range the canvas shows at the moment, so that the cell boxes
    // computed here fall where the canvas draws them.
    const auto window = sample_map_canvas_geometry::makeVelocityWindow (content.getVisibleLowVelocity(), content.getVisibleHighVelocity());
    const auto inside = [&] (int index)
    {
        const auto box = sample_map_canvas_geometry::getRegionBounds (view.getPlanRegions()[index], content.getKeyWidth(),
                                                                      content.getMapArea(), window);
        // The box is in the content's coordinates and is moved into the page's. Taking 3 pixels
        // off each side keeps the cell's edges out of the count.
        return view.getLocalArea (&content, box.toNearestInt()).reduced (3);
    };
    const auto share = [&] (juce::Rectangle<int> area, juce::Colour expected)
    {
        // Counts the pixels within 6 of the expected colour and returns their share of the area, 0
        // to 1. An empty area gives 0 instead of a division by zero, so a cell that is not visible
        // fails its check.
        int near = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                near += look_test::channelDistance (image.getPixelAt (x, y), expected) <= 6 ? 1 : 0;
        return area.isEmpty() ? 0.0 : (double) near / (double) (area.getWidth() * area.getHeight());
    };

    // The empty canvas left of the plan (key 10, velocities 48..63) is what the cells
    // are drawn over.
    const auto emptyArea = view.getLocalPoint (&content, juce::Point<float> (content.getKeyWidth() * 10.5f,
                                                                             (float) content.getMapArea().getHeight() * 0.56f));
    // The 10.5 aims at the middle of key 10, well below the plan's lowest key 36. With the whole
    // velocity range in view, 0.56 of the height from the top is about 0.44 * 128 = 56, inside the
    // 48..63 band.
    const auto background = image.getPixelAt (juce::roundToInt (emptyArea.x), juce::roundToInt (emptyArea.y));

    // The cell colours are translucent, with alpha 0x59 of 0xff or about 35 percent here and 0x94
    // or about 58 percent for the planned cell, so the expected colour is the blend over the
    // background measured above. Asking for more than 60 percent leaves room for other things
    // drawn inside a cell.
    EXPECT_GT (share (inside (0), background.overlaidWith (juce::Colour (0x59c88c46u))), 0.6) << "the selected cell";
    EXPECT_GT (share (inside (8), background.overlaidWith (juce::Colour (0x594678b4u))), 0.6) << "the captured cell";
    EXPECT_GT (share (inside (4), background.overlaidWith (juce::Colour (0x945c242cu))), 0.6) << "a planned cell";
}

// The audio-input picker: the offered inputs by name; a chosen input the device does not
// offer now stays shown, chosen and marked unavailable; choosing it again reports it.
TEST (CreatorView, TheInputPickerShowsAnUnavailableChosenInput)
{
    namespace options = corvane::creator_source_options;
    CreatorView page;
    juce::String reported;
    CreatorPageInterface::PageCallbacks callbacks;
    callbacks.audioInputChanged = [&reported] (const juce::String& id)
    { reported = id; };
    page.setPageCallbacks (std::move (callbacks));

    options::Choices choices;
    choices.inputChannelNames = { "capture_1", "capture_2" };
    // The device offers channel 0 alone, while both channel names are known. That is why the
    // missing pair can still be shown as capture_1 + capture_2.
    choices.audioInputs = options::buildAudioInputOptions ({ 0 }, choices.inputChannelNames);
    options::Selection selection;
    // The ids count channels from 0 and the names from 1, so stereo:0,1 is the pair capture_1 and
    // capture_2.
    selection.unavailableAudioInputId = "stereo:0,1";
    page.showSourceChoices (choices, selection);

    // The reference is kept across the second showSourceChoices, so the test relies on the same
    // combo box being refilled, not replaced.
    auto& picker = page.getSourcePanel()->getAudioInputCombo();
    ASSERT_EQ (picker.getNumItems(), 2);
    EXPECT_EQ (picker.getItemText (0), "capture_1");
    EXPECT_EQ (picker.getText(), "Unavailable: capture_1 + capture_2");
    EXPECT_TRUE (picker.isEnabled());

    // The synchronous notification runs the callback before the next line; an asynchronous one
    // would need a message loop to deliver it.
    picker.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (reported, "mono:0");

    // Offered again: chosen as any other input, nothing marked.
    choices.audioInputs = options::buildAudioInputOptions ({ 0, 1 }, choices.inputChannelNames);
    // The wanted id is passed in by hand, so the mono input picked just above plays no part. With
    // channels 0 and 1 offered the list holds two single inputs and their pair, and the pair is
    // found among them.
    selection = options::reselect (choices, {}, 1, "stereo:0,1");
    page.showSourceChoices (choices, selection);
    EXPECT_EQ (picker.getNumItems(), 3);
    EXPECT_EQ (picker.getText(), "capture_1 + capture_2");
}
