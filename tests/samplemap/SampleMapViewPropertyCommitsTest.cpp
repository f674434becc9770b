/*
 * Drives the two region-property panels of a real page the way a user would and reads back the
 * regions, layers, labels and undo count. Hand-built regions go straight into the page's list
 * without an undo step, so the undo count in a test comes from the edits it makes. Typed values,
 * box choices and button callbacks take effect before the call returns and can be checked on the
 * next line. A trim is different: it runs as a job behind a modal window, and its result lands
 * only once the test pumps the message loop. The trim tests therefore host the page in a window
 * and wait before they check.
 */
#include "../ui/DialogTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "../ui/LookTestImages.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The page's side of the region-properties panels: what the rows, boxes and buttons do
// to the selected regions and layer, the undo steps they take, the trim job behind its
// progress window, and screenshots of both layouts with a multiple selection.
namespace
{
using P = SampleMapRegionProperty;
using dialog_test::pumpUntil;

// Fills every channel with one constant level, so a threshold passes either at the first frame or
// nowhere. The data sits behind a shared pointer: copies of a region share it, and writing through
// one shows in the others.
SampleMapSampleDataPtr audio (int frames, int channels, float level = 0.25f)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign ((size_t) channels, std::vector<float> ((size_t) frames, level));
    return data;
}

SampleMapRegion region (int lowNote, int highNote, int channels = 1)
{
    // The root equals the low note and the imported end is 9999, the last of the 10000 frames,
    // because clip ends are inclusive. The two -1 values stand for no loop.
    SampleMapRegion r;
    r.filePath = "/Samples/n" + juce::String (lowNote) + ".wav";
    r.name = "n" + juce::String (lowNote);
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.sampleRate = 44100;
    r.sourceNumChannels = channels;
    r.sampleData = audio (10000, channels);
    r.sourceClipPoints = WaveformClipPoints { 0, 9999, -1, -1, 0, 0, 0 };
    return r;
}

// Silence, burst, silence: quiet (-66 dB) except frames 3000..6999 at -6 dB.
SampleMapRegion burstRegion (const juce::String& path)
{
    auto r = region (60, 60, 2);
    r.filePath = path;
    // Replaces the even 0.25 fill with a buffer made for this region alone, so that writing the
    // burst below touches no other region's audio.
    r.sampleData = audio (10000, 2, 0.0005f);
    for (auto& channel : r.sampleData->channels)
        for (int i = 3000; i < 7000; ++i)
            channel[(size_t) i] = 0.5f;
    return r;
}

void setRegions (SampleMapView& page, const SampleMapRegionList& regions, const juce::Array<int>& selection)
{
    // Writes the list directly, which takes no undo step. The filter must hear of the new list,
    // and the selection comes last because its indices refer to the new regions. The last index
    // given becomes the primary region.
    sample_map_test::mutableRegions (page) = regions;
    page.getStackFilter().noteRegionsReplaced();
    page.setSelection (selection, false);
}

// A drag on a row: pointer down at y 500, then each listed y, then up.
void dragRow (SampleMapRegionPropertiesPanel& panel, P property, std::initializer_list<int> ys)
{
    // Rows count 5 px as one unit and a larger y lowers the value, so 500 to 495 is +1 and 500 to
    // 600 is -20. The moves between press and release belong to one gesture, hence to one undo
    // step at most.
    auto& row = *panel.getRow (property);
    row.beginDrag (500);
    for (const int y : ys)
        row.dragTo (y);
    row.endDrag();
}

void type (SampleMapRegionPropertiesPanel& panel, P property, const juce::String& text)
{
    // The synchronous notification runs the label's handlers inside this call, so the edit is
    // committed, or the trim job started, when it returns.
    panel.getRow (property)->valueLabel.setText (text, juce::sendNotificationSync);
}

juce::AlertWindow* progressWindow()
{
    // The cast also gives nullptr when the modal component is of another type, so callers can use
    // it as a plain test for "no progress window".
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

corvane::ui::CenteredMessagePromptContent* openPrompt()
{
    // Tests that expect a message poll this until it is non-null, since the prompt need not be up
    // at the moment the progress window goes.
    return dialog_test::contentOf<corvane::ui::CenteredMessagePromptContent> (dialog_test::onlyOpenDialog());
}

// Both panels are of the same type and their rows are looked up by the same property ids, so a
// test has to pick the panel that carries the row. The region accessor returns a reference into
// the page's live list; fetch it again after an edit instead of keeping it.
class SampleMapViewPropertyCommits : public dialog_test::DialogTest
{
protected:
    std::unique_ptr<SampleMapView> page = std::make_unique<SampleMapView>();
    SampleMapRegionPropertiesPanel& column() { return page->getRegionPropertiesPanel(); }
    SampleMapRegionPropertiesPanel& strip() { return page->getProcessPropertiesPanel(); }
    const SampleMapRegion& at (int i) { return page->getRegions().getReference (i); }
};

// The trim tests put the page in a window: the progress window and the prompts centre on it.
class SampleMapViewTrim : public SampleMapViewPropertyCommits
{
protected:
    dialog_test::HostWindow host;

    void SetUp() override
    {
        SampleMapViewPropertyCommits::SetUp();
        // The window only borrows the page, which the base fixture owns. Passing false means the
        // window does not follow the page's size, so the page is sized by hand.
        host.setContentNonOwned (page.get(), false);
        page->setSize (1200, 800);
    }

    void TearDown() override
    {
        // Detach the page before anything is torn down, so the window never holds a pointer to a
        // page that has been destroyed.
        host.clearContentComponent();
        SampleMapViewPropertyCommits::TearDown();
    }

    // Waits until no progress window is left; its completion has then run.
    bool waitForTrim()
    {
        // This also holds when no job was ever started, so a test that must prove the start checks
        // the progress window before waiting.
        return pumpUntil ([]
                          { return progressWindow() == nullptr; },
                          20000);
    }
};
} // namespace

TEST_F (SampleMapViewPropertyCommits, BothPanelsShowTheSelectionWithMulWhereItDiffers)
{
    auto a = region (36, 40), b = region (40, 44);
    b.volume = -6;
    a.crossfadeHiCutStartHz = b.crossfadeHiCutStartHz = 1500;
    setRegions (*page, { a, b }, { 0, 1 });
    EXPECT_EQ (column().getRow (P::lowNote)->valueLabel.getText(), "MUL");
    // Behind "MUL" the row still carries a number for drags to start from: here a's 36, not the 40
    // of b, the primary region.
    EXPECT_EQ (column().getRow (P::lowNote)->value, 36);
    EXPECT_EQ (column().getRow (P::volume)->valueLabel.getText(), "MUL");
    EXPECT_EQ (column().getRow (P::sampleEnd)->valueLabel.getText(), "9999 smp");
    EXPECT_EQ (strip().getRow (P::filter)->valueLabel.getText(), "1.5 kHz");
    // The trim threshold belongs to the page and the anchor to the layer, so neither can read
    // "MUL" however many regions are selected.
    EXPECT_EQ (strip().getRow (P::trimIn)->valueLabel.getText(), "-60 dB");
    EXPECT_EQ (strip().getRow (P::anchor)->valueLabel.getText(), "60");
    EXPECT_TRUE (strip().getRow (P::tilt)->enabled);

    // One region: its own values.
    page->setSelection ({ 1 }, false);
    EXPECT_EQ (column().getRow (P::lowNote)->valueLabel.getText(), "40");
    EXPECT_EQ (column().getRow (P::volume)->valueLabel.getText(), "-6");

    // None: disabled.
    page->setSelection ({}, false);
    EXPECT_FALSE (column().getRow (P::lowNote)->enabled);
    EXPECT_FALSE (strip().getRow (P::xfade)->enabled);
    EXPECT_TRUE (strip().getRow (P::tilt)->enabled); // the layer is still there
}

TEST_F (SampleMapViewPropertyCommits, ARelativeDragOnThreeRegionsSharesOneClampedDeltaAndIsOneUndoStep)
{
    setRegions (*page, { region (10, 12), region (40, 41), region (60, 70) }, { 0, 1, 2 });
    // The low notes 10, 40 and 60 differ, so the drag has to work as a shared offset and not as
    // one absolute value.
    ASSERT_TRUE (column().getRow (P::lowNote)->mixed);

    // 100 px down asks for -20 notes: the first region stops at 0, so all move by -10.
    // Then 25 px up from the press asks for +25 from there: the second region's high
    // note 41 allows only +11 (30 -> 41).
    dragRow (column(), P::lowNote, { 600, 475 });
    // After the first move the lows are 0, 30 and 50. Going up, their high notes allow 12, 11 and
    // 20; the smallest wins, giving 11, 41 and 61 with the original spacing of 30 and 20 intact.
    EXPECT_EQ (at (0).lowNote, 11);
    EXPECT_EQ (at (1).lowNote, 41);
    EXPECT_EQ (at (2).lowNote, 61);
    EXPECT_EQ (page->getUndoStack().size(), 1);
    // The entry holds the state from before the drag, not one of the positions passed on the way.
    EXPECT_EQ (page->getUndoStack().getFirst().regions[0].lowNote, 10);
    // Releasing the row must close the gesture; if it stayed open, the next drag would be merged
    // into this step.
    EXPECT_FALSE (page->getRegionPropertyCommits().isRegionPropertyGestureActive());
    // Roots stay where they were.
    EXPECT_EQ (at (0).rootNote, 10);

    // The next drag is a step of its own.
    dragRow (column(), P::rootKey, { 495 });
    EXPECT_EQ (page->getUndoStack().size(), 2);
}

TEST_F (SampleMapViewPropertyCommits, TypedValuesAreAbsoluteClampedAndOneUndoStepEach)
{
    setRegions (*page, { region (10, 12), region (40, 41) }, { 0, 1 });
    type (column(), P::rootKey, "200");
    EXPECT_EQ (at (0).rootNote, 127);
    EXPECT_EQ (at (1).rootNote, 127);
    type (column(), P::highNote, "11");
    // 11 is above the first region's low note 10 and is taken as typed. Each region is clamped
    // against its own limits, unlike a drag, where one limit holds back the whole selection.
    EXPECT_EQ (at (0).highNote, 11);
    EXPECT_EQ (at (1).highNote, 40);   // below its low note: the low note
    type (column(), P::volume, "1-2"); // not a number: nothing
    EXPECT_EQ (at (0).volume, 0);
    type (column(), P::volume, "-80");
    EXPECT_EQ (at (1).volume, -60);
    // Root, high note and the -80 dB entry count; the text that is not a number leaves neither a
    // change nor a step.
    EXPECT_EQ (page->getUndoStack().size(), 3);

    // Sample points are typed from the imported start and keep the loop inside the clip.
    auto looped = region (50, 50);
    looped.sourceClipPoints = WaveformClipPoints { 1000, 9000, 2000, 3000, 400, 0, 0 };
    setRegions (*page, { looped }, { 0 });
    EXPECT_EQ (column().getRow (P::sampleStart)->valueLabel.getText(), "0 smp");
    type (column(), P::sampleStart, "1500");
    // 1500 counts from the imported start 1000, so the new start is frame 2500. That lies past the
    // loop start 2000, which is pushed along to 2500, while the loop end stays. The 400-frame
    // crossfade still fits and is kept.
    EXPECT_EQ (*at (0).clipPointsOverride, (WaveformClipPoints { 2500, 9000, 2500, 3000, 400, 0, 0 }));
    EXPECT_EQ (column().getRow (P::sampleStart)->valueLabel.getText(), "1500 smp");
    // The start row shows its distance from the imported start, 2500 - 1000 = 1500, whereas this
    // row shows the stored frame itself.
    EXPECT_EQ (column().getRow (P::loopStart)->valueLabel.getText(), "2500 smp");
    type (strip(), P::xfade, "50000");
    // The crossfade is limited to the loop's length with both ends counted: 3000 - 2500 + 1 = 501.
    EXPECT_EQ (at (0).clipPointsOverride->crossfadeLength, 501);
    // Edits go into the override only. The imported points must stay as they were, because the
    // start row measures from them.
    EXPECT_EQ (at (0).sourceClipPoints, (WaveformClipPoints { 1000, 9000, 2000, 3000, 400, 0, 0 }));
}

TEST_F (SampleMapViewPropertyCommits, EachBoxActsOnEverySelectedRegionAsOneUndoStep)
{
    // The middle region is left out of the selection and acts as the control in each case.
    setRegions (*page, { region (10, 12, 2), region (40, 41, 2), region (60, 70, 2) }, { 0, 2 });
    struct Case
    {
        juce::ComboBox* box;
        int id;
        std::function<int (const SampleMapRegion&)> read;
        int expected;
    };
    const Case cases[] = {
        { &strip().loopModeBox, 3, [] (const SampleMapRegion& r)
          { return r.loopModeId; },
          3 },
        { &strip().crossfadeCurveBox, 1, [] (const SampleMapRegion& r)
          { return r.crossfadeCurveId; },
          1 },
        { &strip().hiCutCurveBox, 2, [] (const SampleMapRegion& r)
          { return r.crossfadeHiCutCurveMode; },
          2 },
        { &strip().channelModeBox, 4, [] (const SampleMapRegion& r)
          { return r.channelModeId; },
          4 },
    };
    int steps = 0;
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.box->isEnabled());
        const auto unselectedBefore = c.read (at (1));
        // A JUCE combo box notifies only when the id differs from its current one, so each id in
        // the table has to differ from what the regions start with, or the step count would not
        // rise.
        c.box->setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (c.read (at (0)), c.expected);
        EXPECT_EQ (c.read (at (2)), c.expected);
        EXPECT_EQ (c.read (at (1)), unselectedBefore);
        EXPECT_EQ (page->getUndoStack().size(), ++steps);
    }
}

TEST_F (SampleMapViewPropertyCommits, PitchCorrectionAndRemoveActOnThePrimaryRegion)
{
    auto a = region (10, 12), b = region (40, 41);
    b.fineTune = 12;
    // Only the last selected region carries an offset, so the button's state shows that it follows
    // the primary region and not the first one.
    setRegions (*page, { a, b }, { 0, 1 }); // primary: 1
    ASSERT_TRUE (strip().pitchCorrectionButton.isEnabled());
    EXPECT_TRUE (strip().pitchCorrectionButton.getToggleState()); // 12 cents of offset

    strip().onPitchCorrectionClicked();
    // Switching off moves the 12 cents from the fine tune into the stored correction and leaves
    // that disabled. The amount is kept, which is what lets the next click bring it back.
    EXPECT_EQ (at (1).fineTune, 0);
    EXPECT_EQ (at (1).pitchCorrectionCents, 12);
    EXPECT_FALSE (at (1).pitchCorrectionEnabled);
    EXPECT_FALSE (strip().pitchCorrectionButton.getToggleState());
    strip().onPitchCorrectionClicked();
    EXPECT_TRUE (at (1).pitchCorrectionEnabled);
    EXPECT_EQ (column().getRow (P::fineTune)->valueLabel.getText(), "MUL"); // 0 and 12 cents
    EXPECT_EQ (page->getUndoStack().size(), 2);

    strip().onRemoveClicked();
    EXPECT_EQ (at (1).pitchCorrectionCents, 0);
    EXPECT_FALSE (at (1).pitchCorrectionEnabled);
    // Disabling the button does not stop a direct call to its callback, as made next, so the
    // command itself has to notice that there is nothing to remove.
    EXPECT_FALSE (strip().removeButton.isEnabled());
    EXPECT_EQ (page->getUndoStack().size(), 3);
    // Nothing left to remove: no further step.
    strip().onRemoveClicked();
    EXPECT_EQ (page->getUndoStack().size(), 3);
    EXPECT_EQ (at (0).fineTune, 0);
}

TEST_F (SampleMapViewPropertyCommits, TiltAndAnchorChangeTheSelectedLayer)
{
    setRegions (*page, { region (10, 12) }, { 0 });
    type (strip(), P::tilt, "20");
    // 20 is above the tilt's upper limit of 12 and is clamped, not rejected.
    EXPECT_EQ (page->getLayers()[0].tiltDb, 12);
    EXPECT_TRUE (strip().getRow (P::tilt)->highlighted);
    type (strip(), P::anchor, "48");
    EXPECT_EQ (page->getLayers()[0].anchorNote, 48);
    EXPECT_EQ (page->getUndoStack().size(), 2);

    // A drag past the top keeps the tilt at its limit: no step.
    dragRow (strip(), P::tilt, { 490, 480 });
    EXPECT_EQ (page->getLayers()[0].tiltDb, 12);
    // A gesture that changes nothing must leave no entry, or the user's next undo would appear to
    // do nothing.
    EXPECT_EQ (page->getUndoStack().size(), 2);
    // A drag: one step, and the stacks follow when it ends.
    dragRow (strip(), P::tilt, { 510, 520, 600 });
    EXPECT_EQ (page->getLayers()[0].tiltDb, -8); // 12 - 100 / 5 = -8
    EXPECT_EQ (page->getUndoStack().size(), 3);
}

TEST_F (SampleMapViewPropertyCommits, NormalisingSwitchesOffAndTheLevelAndPitchControlsAreEnabled)
{
    auto a = region (10, 12), b = region (40, 41);
    setRegions (*page, { a, b }, { 0, 1 });
    // Nothing normalised: the controls that start the level analysis are there, and
    // the pitch scan needs only a primary region.
    EXPECT_TRUE (strip().normalizeButton.isEnabled());
    EXPECT_TRUE (strip().normalizeModeBox.isEnabled());
    EXPECT_TRUE (strip().getRow (P::level)->enabled);
    EXPECT_TRUE (strip().levelingButton.isEnabled());
    EXPECT_TRUE (strip().scanPitchButton.isEnabled());

    // Both normalised (as a loaded project may have them): the button switches it off.
    a.normalizeModeId = b.normalizeModeId = 3;
    a.normalizeGainDb = b.normalizeGainDb = 4.5f;
    a.normalizeTargetTenthDbfs = b.normalizeTargetTenthDbfs = -30;
    // Loading the normalised pair takes no undo step, so the single step counted below is the
    // switch-off alone.
    setRegions (*page, { a, b }, { 0, 1 });
    ASSERT_TRUE (strip().normalizeButton.isEnabled());
    EXPECT_TRUE (strip().normalizeButton.getToggleState());
    strip().onNormalizeToggled (false);
    for (int i : { 0, 1 })
    {
        // Mode and gain go back to their neutral values, but the target of -30 is kept.
        EXPECT_EQ (at (i).normalizeModeId, 1);
        EXPECT_EQ (at (i).normalizeGainDb, 0.0f);
        EXPECT_EQ (at (i).normalizeTargetTenthDbfs, -30);
    }
    EXPECT_EQ (page->getUndoStack().size(), 1);
    EXPECT_FALSE (strip().normalizeButton.getToggleState());
    EXPECT_TRUE (strip().normalizeButton.isEnabled());
}

TEST_F (SampleMapViewTrim, TrimInAndOutLandOnTheBurstAsOneUndoStepEach)
{
    setRegions (*page, { burstRegion ("/Samples/a.wav"), burstRegion ("/Samples/b.wav") }, { 0, 1 });

    // A drag on "Trim In" (-60 -> -59 -> -58) only records the trim; the job starts
    // when the drag ends.
    auto& trimIn = *strip().getRow (P::trimIn);
    trimIn.beginDrag (500);
    trimIn.dragTo (495);
    trimIn.dragTo (490);
    EXPECT_EQ (page->getRegionPropertyCommits().getTrimInThresholdDb(), -58);
    EXPECT_EQ (trimIn.valueLabel.getText(), "-58 dB");
    EXPECT_EQ (progressWindow(), nullptr);
    EXPECT_FALSE (at (0).clipPointsOverride.has_value());
    trimIn.endDrag();
    // The window must be up as soon as the drag ends, before the message loop has run again.
    EXPECT_NE (progressWindow(), nullptr);
    ASSERT_TRUE (waitForTrim());
    for (int i : { 0, 1 })
    {
        // The floor of about -66 dB is under the -58 dB threshold and the burst at -6 dB is over
        // it, so the start lands on the burst's first frame while the end stays.
        EXPECT_EQ (at (i).clipPointsOverride->sampleStart, 3000) << i;
        EXPECT_EQ (at (i).clipPointsOverride->sampleEnd, 9999) << i;
    }
    EXPECT_EQ (page->getUndoStack().size(), 1);
    // The undo entry was taken before the trim was written, so its clip points differ from the
    // current ones.
    EXPECT_FALSE (at (0).clipPointsOverride == page->getUndoStack().getLast().regions[0].clipPointsOverride);

    type (strip(), P::trimOut, "-50");
    ASSERT_TRUE (waitForTrim());
    // Frame 6999 is the last loud one (3000 + 4000 - 1), as the end is inclusive. A typed
    // threshold starts the job at once, with no drag end to wait for.
    EXPECT_EQ (at (0).clipPointsOverride->sampleEnd, 6999);
    EXPECT_EQ (at (1).clipPointsOverride->sampleEnd, 6999);
    EXPECT_EQ (page->getUndoStack().size(), 2);
    EXPECT_EQ (column().getRow (P::sampleStart)->valueLabel.getText(), "3000 smp");
    EXPECT_EQ (column().getRow (P::sampleEnd)->valueLabel.getText(), "6999 smp");
}

TEST_F (SampleMapViewTrim, ALoweredTrimInThresholdCanBringTheStartBackEarlier)
{
    setRegions (*page, { burstRegion ("/Samples/a.wav") }, { 0 });
    type (strip(), P::trimIn, "-40");
    ASSERT_TRUE (waitForTrim());
    EXPECT_EQ (at (0).clipPointsOverride->sampleStart, 3000);

    // -70 dB is below the -66 dB floor, and below the previous -40 dB: the search
    // restarts before the imported start (frame 0) and stops at once.
    type (strip(), P::trimIn, "-70");
    ASSERT_TRUE (waitForTrim());
    // A search that only went forward from the current start, 3000, could never reach an earlier
    // frame; this result depends on the restart.
    EXPECT_EQ (at (0).clipPointsOverride->sampleStart, 0);

    // Raised again, the search starts where the start is.
    type (strip(), P::trimIn, "-20");
    ASSERT_TRUE (waitForTrim());
    EXPECT_EQ (at (0).clipPointsOverride->sampleStart, 3000);
    EXPECT_EQ (page->getUndoStack().size(), 3);
}

TEST_F (SampleMapViewTrim, AnEditMadeWhileTheTrimRunsSurvives)
{
    setRegions (*page, { burstRegion ("/Samples/a.wav"), burstRegion ("/Samples/b.wav") }, { 0 });
    type (strip(), P::trimIn, "-40");
    // The job works on its copy; the completion runs from the message loop, so these
    // edits land while it runs.
    sample_map_test::mutableRegions (*page).getReference (0).volume = -9;
    // This region is not part of the trim, so its edit shows whether the completion leaves
    // unselected regions alone.
    sample_map_test::mutableRegions (*page).getReference (1).lowNote = 20;
    ASSERT_TRUE (waitForTrim());
    EXPECT_EQ (at (0).clipPointsOverride->sampleStart, 3000);
    // The completion may write only the clip points. Putting back the job's whole copy of the
    // region would reset the volume to 0.
    EXPECT_EQ (at (0).volume, -9);
    EXPECT_EQ (at (1).lowNote, 20);
    EXPECT_FALSE (at (1).clipPointsOverride.has_value());
    EXPECT_EQ (page->getUndoStack().size(), 1);
}

TEST_F (SampleMapViewTrim, AMapThatChangedShapeKeepsItsRegionsAndTheUserIsTold)
{
    setRegions (*page, { burstRegion ("/Samples/a.wav"), burstRegion ("/Samples/b.wav") }, { 1 });
    type (strip(), P::trimIn, "-40");
    auto& regions = sample_map_test::mutableRegions (*page);
    // The selected region moves from index 1 to 0, so the indices the job started with no longer
    // name the regions it scanned. Applying by index would miss or hit the wrong one.
    regions.remove (0);
    page->getStackFilter().noteRegionsReplaced();
    ASSERT_TRUE (waitForTrim());
    ASSERT_TRUE (pumpUntil ([]
                            { return openPrompt() != nullptr; }));
    EXPECT_EQ (openPrompt()->getTitleLabel().getText(), "Trimming");
    EXPECT_EQ (openPrompt()->getMessageLabel().getText(), "The sample map changed while trimming, so the trim was not applied.");
    EXPECT_FALSE (at (0).clipPointsOverride.has_value());
    EXPECT_TRUE (page->getUndoStack().isEmpty());
}

TEST_F (SampleMapViewTrim, AFailedTrimChangesNothingAndShowsWhy)
{
    auto missing = burstRegion ("/no/such/folder/gone.wav");
    // With no audio in memory and a path that does not exist, the region's data can come from
    // nowhere and the load has to fail.
    missing.sampleData.reset();
    missing.name = "Gone";
    setRegions (*page, { burstRegion ("/Samples/a.wav"), missing }, { 0, 1 });
    type (strip(), P::trimOut, "-40");
    ASSERT_TRUE (waitForTrim());
    ASSERT_TRUE (pumpUntil ([]
                            { return openPrompt() != nullptr; }));
    EXPECT_EQ (openPrompt()->getMessageLabel().getText(), "Couldn't load sample data for Gone.");
    // The first region could have been trimmed, yet it stays as it was: one failure drops the
    // whole batch, so no half-applied trim is left.
    EXPECT_FALSE (at (0).clipPointsOverride.has_value());
    EXPECT_TRUE (page->getUndoStack().isEmpty());
}

TEST_F (SampleMapViewTrim, CancelLeavesEveryRegionUnchanged)
{
    // 400 regions sharing 1.5 million silent stereo frames at -1 dB: the scan reads every
    // frame of each, far longer than the cancel takes to arrive.
    auto shared = audio (1500000, 2, 0.0f);
    SampleMapRegionList regions;
    juce::Array<int> all;
    for (int i = 0; i < 400; ++i)
    {
        auto r = region (i % 128, i % 128);
        r.filePath = "/Samples/long" + juce::String (i) + ".wav";
        // One buffer serves all the regions, so memory stays at about 12 MB (1.5 million frames, 2
        // channels, 4 bytes) while the scan still covers it 400 times.
        r.sampleData = shared;
        // Without this the imported range 0..9999 would confine the scan to 10000 frames and the
        // job could finish before the cancel.
        r.sourceClipPoints.reset();
        regions.add (r);
        all.add (i);
    }
    setRegions (*page, regions, all);
    type (strip(), P::trimIn, "-1");
    auto* window = progressWindow();
    ASSERT_NE (window, nullptr);
    juce::TextButton* cancel = nullptr;
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            cancel = button;
    ASSERT_NE (cancel, nullptr);
    // Calls the handler directly instead of simulating a mouse click, so the test does not depend
    // on where the button lies.
    cancel->onClick();
    ASSERT_TRUE (waitForTrim());
    // Delivers whatever the job posted late, so a wrongly applied trim or a stray prompt would
    // show up in the checks below.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (dialog_test::onlyOpenDialog(), nullptr);
    for (int i = 0; i < 400; ++i)
        ASSERT_FALSE (at (i).clipPointsOverride.has_value()) << i;
    EXPECT_TRUE (page->getUndoStack().isEmpty());
}

TEST_F (SampleMapViewPropertyCommits, ScreenshotsOfBothLayoutsWithAMultipleSelection)
{
    auto a = region (36, 47, 2), b = region (48, 59, 2), c = region (60, 71, 2);
    a.volume = -3;
    // The loop 4000..8000 spans 4001 frames, so the crossfade of 4000 fits. Region a keeps its
    // imported points with no crossfade, which is what makes the crossfade row read "MUL".
    b.clipPointsOverride = WaveformClipPoints { 1200, 9000, 4000, 8000, 4000, 500, 1500 };
    c.clipPointsOverride = WaveformClipPoints { 0, 9999, 4000, 8000, 4000, 500, 1500 };
    b.crossfadeHiCutStartHz = c.crossfadeHiCutStartHz = 4500;
    b.crossfadeHiCutCurve = c.crossfadeHiCutCurve = -30;
    b.fineTune = 14;
    setRegions (*page, { a, b, c }, { 0, 1, 2 });
    // This fixture gives the page no size of its own; unless it is laid out first, the panels
    // would have empty bounds and the snapshots nothing to show.
    page->setSize (1280, 860);

    look_test::Gallery gallery ("region-properties-multiple-selection");
    for (auto* panel : { &column(), &strip() })
    {
        // Drawn at twice the size for legibility. The pixels are not compared with a reference;
        // the label checks at the end cover the content.
        auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 2.0f);
        EXPECT_GT (image.getWidth(), 0);
        gallery.add (panel->layoutMode == 0 ? "Mapping column (three regions)" : "Processing strip (three regions)", image);
    }
    const auto file = gallery.write ("sample-map");
    EXPECT_TRUE (file.existsAsFile());

    look_test::Gallery whole ("sample-map-page-multiple-selection");
    whole.add ("Sample Map page", page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f));
    EXPECT_TRUE (whole.write ("sample-map").existsAsFile());

    // What the pictures show.
    EXPECT_EQ (column().getRow (P::lowNote)->valueLabel.getText(), "MUL");
    EXPECT_EQ (strip().getRow (P::xfade)->valueLabel.getText(), "MUL");
    EXPECT_EQ (strip().getRow (P::filter)->valueLabel.getText(), "MUL");
    EXPECT_EQ (strip().channelModeBox.getText(), "Stereo");
}
