/*
 * Drives the properties panel through its rows, boxes and callbacks and checks the texts, bounds
 * and reports that come back. The formatting, drag and parse functions are checked from tables
 * without a panel; the drag and typing tests then go through RecordingPanel, whose callbacks
 * append to vectors that the tests index, so a test with several gestures clears the reports
 * between them. The sync tests build regions with the helpers below, hand a selection of indices
 * or a prepared state to a sync function and read the result off the controls. Button clicks need
 * a pumped message loop, and mouse clicks on a label need a window on the desktop.
 */
#include "../ui/DialogTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapRegionPropertiesPanel.h"
#include "samplemap/SampleMapRegionPropertiesSync.h"
#include "ui/ComboBoxCaption.h"

#include <gtest/gtest.h>

// The region-properties panel on its own: the rows' formatting, drag and parse rules,
// what a row reports, both layouts, and the sync from a selection of regions.
namespace
{
using Panel = SampleMapRegionPropertiesPanel;
using P = SampleMapRegionProperty;

// The arguments of one onValueChanged call. RecordingPanel fills it by aggregate initialisation,
// so the fields have to stay in the order of the callback's parameters.
struct Report
{
    P property;
    // The row's resulting value, filled in for relative reports too.
    int value;
    bool relative;
    // The step since the previous report, not since the start of the drag: going 100, 400, 200
    // gives 300 and then -200. An absolute report carries 0.
    int delta;
};

// A panel that records what it reports.
struct RecordingPanel
{
    Panel panel;
    std::vector<Report> reports;
    // Values from the "Level" row in tenths of a dBFS, so -32 stands for -3.2 dBFS.
    std::vector<int> levels;
    int gestureStarts = 0, gestureEnds = 0;

    // The lambdas capture this, so the object has to stay where it was constructed; a moved copy
    // would still report into the old one.
    RecordingPanel()
    {
        panel.onValueChanged = [this] (P p, int v, bool r, int d)
        { reports.push_back ({ p, v, r, d }); };
        panel.onLevelChanged = [this] (int v)
        { levels.push_back (v); };
        panel.onEditGestureStarted = [this]
        { ++gestureStarts; };
        panel.onEditGestureEnded = [this]
        { ++gestureEnds; };
    }

    // The pointer from getRow is dereferenced without a check, so p must be a property that has a
    // row.
    Panel::EditorRow& row (P p) { return *panel.getRow (p); }
    juce::String text (P p) { return row (p).valueLabel.getText(); }
};

// Silence is enough here, because the tests depend on the number of frames and channels and not on
// the sample values.
SampleMapSampleDataPtr audio (int frames, int channels)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign ((size_t) channels, std::vector<float> ((size_t) frames, 0.0f));
    return data;
}

// Whether the label shows its text at its font without squeezing or cutting it; the
// failure says what the text needs and what it has.
::testing::AssertionResult fitsWhole (const juce::Label& label)
{
    // The text has only the area inside the label's border, so measuring against the full label
    // width would accept a text that is already cut.
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto needed = label.getFont().getStringWidthFloat (label.getText());
    if (needed <= (float) area.getWidth())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << label.getText() << "\" needs " << needed << " px and has "
                                         << area.getWidth() << " (label " << label.getWidth() << ")";
}

// A loop over frames 100..1500 of the imported audio.
void giveLoop (SampleMapRegion& r)
{
    WaveformClipPoints points;
    points.sampleStart = 0;
    // The last frame of the 2000-frame audio that region() builds; clip ends are inclusive.
    points.sampleEnd = 1999;
    points.loopStart = 100;
    points.loopEnd = 1500;
    // The loop goes into the imported points and no override is set, so it counts as a loop that
    // came with the sample.
    r.sourceClipPoints = points;
}

// All key values follow from lowNote: 36 gives the range 36..40 with root 38. Two regions made
// with the same number therefore agree in every key row, and different numbers make those rows
// mixed. No clip points are set, so such a region has no loop until giveLoop adds one.
SampleMapRegion region (int lowNote, int channels = 1)
{
    SampleMapRegion r;
    r.lowNote = lowNote;
    r.highNote = lowNote + 4;
    r.rootNote = lowNote + 2;
    r.sampleData = audio (2000, channels);
    // Has to match the channel count of the audio above, so that the region describes one
    // consistent mono or stereo sample.
    r.sourceNumChannels = channels;
    return r;
}
} // namespace

// The unit and the scale depend on the row, while the mixed flag overrides both: a mixed row reads
// "MUL" whatever its value.
TEST (SampleMapRegionPropertiesPanel, ValuesAreFormattedByRow)
{
    struct Case
    {
        P property;
        int value;
        bool mixed;
        const char* text;
    };
    // Frame counts are shortened from a magnitude of 10000, with one decimal that is dropped when
    // it is zero: 9999 stays whole, 12000 is "12K", 12345 is "12.3K". Frequencies change unit at
    // 1000 Hz and keep their decimal, as in "1.0 kHz". "Level" values are tenths, so -120 reads
    // "-12.0 dBFS". For the curve the sign picks the word and only the magnitude is printed.
    const Case cases[] = {
        { P::sampleStart, 1500, false, "1500 smp" },
        { P::loopEnd, -3, false, "-3 smp" },
        { P::fadeIn, 12000, false, "12K smp" },
        { P::fadeIn, 12345, false, "12.3K smp" },
        { P::fadeOut, 10000, false, "10K smp" },
        { P::xfade, 9999, false, "9999 smp" },
        { P::xfade, -12000, false, "-12K smp" },
        { P::filter, 999, false, "999 Hz" },
        { P::filter, 1000, false, "1.0 kHz" },
        { P::filter, 1500, false, "1.5 kHz" },
        { P::filter, 20000, false, "20.0 kHz" },
        { P::curve, 0, false, "Linear" },
        { P::curve, -30, false, "Expo 30" },
        { P::curve, 45, false, "Log 45" },
        { P::trimIn, -60, false, "-60 dB" },
        { P::tilt, 3, false, "3 dB" },
        { P::level, -1, false, "-0.1 dBFS" },
        { P::level, -120, false, "-12.0 dBFS" },
        { P::level, 0, false, "0.0 dBFS" },
        { P::rootKey, 60, false, "60" },
        { P::anchor, 48, false, "48" },
        { P::pan, -100, false, "-100" },
        { P::tune, 7, true, "MUL" },
        { P::filter, 20000, true, "MUL" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Panel::formatValueText (c.property, c.value, c.mixed), c.text) << c.text;
}

TEST (SampleMapRegionPropertiesPanel, DragsStepByRowAndTruncateTowardsZero)
{
    struct Case
    {
        P property;
        // The value at mouse down, the distance in pixels with upward positive, and the value the
        // row should then have.
        int start, dy, expected;
    };
    // Key, tune and dB rows such as the trims move one unit per 5 px, frame rows 100 frames per px
    // and the curve one unit per 2 px. Whole units are cut towards zero: 14 px on a key is 2.8, so
    // 60 becomes 62, and -3 px on the curve is -1.5, so 0 becomes -1 where rounding down would
    // give -2. The row's limits apply after the step: "Trim In" at -3 plus 4 would be 1 and ends
    // at -1.
    const Case cases[] = {
        { P::rootKey, 60, -4, 60 },
        { P::rootKey, 60, -5, 59 },
        { P::rootKey, 60, 14, 62 },
        { P::tune, -5, 10, -3 },
        { P::sampleStart, 100, 3, 400 },
        { P::fadeIn, 0, -2, -200 },
        { P::xfade, 50, 1, 150 },
        { P::trimIn, -60, 10, -58 },
        { P::trimIn, -3, 20, -1 }, // clamped
        { P::trimOut, -118, -20, -120 },
        { P::tilt, 11, 10, 12 },
        { P::anchor, 1, -10, 0 },
        { P::level, -1, 10, 0 },
        { P::level, -100, -200, -120 },
        { P::curve, 0, 7, 3 },
        { P::curve, 90, 40, 100 },
        { P::curve, 0, -3, -1 },
        // Filter: 200 px cover 20 Hz .. 20 kHz, 1 kHz in the middle.
        { P::filter, 1000, 100, 20000 },
        { P::filter, 1000, -100, 20 },
        { P::filter, 1000, 0, 1000 },
        { P::filter, 5, 100, 1000 }, // from 20 Hz, half the travel
        // 50 px up from 1 kHz: p = 0.75, 1000 x 20^0.5 = 4472.1 Hz.
        { P::filter, 1000, 50, 4472 },
        // 50 px down: p = 0.25, 20 x 50^0.5 = 141.4 Hz.
        { P::filter, 1000, -50, 141 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Panel::dragValue (c.property, c.start, c.dy), c.expected)
            << Panel::labelFor (c.property) << " from " << c.start << " by " << c.dy;
}

// The whole text has to be a number. A unit is accepted only as "dBFS" on the "Level" row, so the
// displayed "12 smp" does not parse, and the editor must open with the bare number. Parsing does
// not apply the row's range: "-7" is accepted for a key as -7. A number too large for an int
// saturates instead of failing.
TEST (SampleMapRegionPropertiesPanel, TypedTextIsParsedStrictly)
{
    struct Case
    {
        P property;
        const char* text;
        bool accepted;
        int value;
    };
    // The quarters in the "Level" cases are exact in binary, so they are true ties once scaled to
    // tenths: -3.25 gives -32.5 and rounds to the even -32, -0.75 gives -7.5 and rounds to -8,
    // -0.25 gives -2.5 and rounds to -2. Rounding halves away from zero would turn the first into
    // -33.
    const Case cases[] = {
        { P::rootKey, "12", true, 12 },
        { P::rootKey, "  -7 ", true, -7 },
        { P::sampleEnd, "0", true, 0 },
        { P::rootKey, "1-2", false, 0 },
        { P::rootKey, "-", false, 0 },
        { P::rootKey, ".", false, 0 },
        { P::rootKey, "", false, 0 },
        { P::rootKey, "3.5", false, 0 },
        { P::rootKey, "+4", false, 0 },
        { P::rootKey, "12 smp", false, 0 },
        { P::rootKey, "--3", false, 0 },
        { P::rootKey, "abc", false, 0 },
        { P::sampleStart, "99999999999", true, std::numeric_limits<int>::max() },
        // Level: dB with one decimal, in tenths rounded half to even.
        { P::level, "-3.25 dBFS", true, -32 },
        { P::level, "-6.5", true, -65 },
        { P::level, "-0.75", true, -8 },
        { P::level, "-0.25", true, -2 },
        { P::level, "-12", true, -120 },
        { P::level, "dBFS", false, 0 },
        { P::level, "abc", false, 0 },
        { P::level, "6 dB", false, 0 },
        { P::level, ".", false, 0 },
        { P::level, "-", false, 0 },
        { P::level, "1.2.3", false, 0 },
        { P::level, "1-2", false, 0 },
        { P::level, "-.5", true, -5 },
    };
    for (const auto& c : cases)
    {
        int value = 0;
        EXPECT_EQ (Panel::parseTypedValue (c.property, c.text, value), c.accepted) << "\"" << c.text << "\"";
        // The output is checked only for accepted text; what it holds after a rejection is not
        // part of the contract tested here.
        if (c.accepted)
        {
            EXPECT_EQ (value, c.value) << "\"" << c.text << "\"";
        }
    }
}

// A relative report lets each selected region keep its own offset, while an absolute one gives all
// of them the same value. Which of the two a drag sends depends on the row and on whether its
// values differ.
TEST (SampleMapRegionPropertiesPanel, AMixedClipRowDragsRelativelyAndAnyOtherRowAbsolutely)
{
    RecordingPanel rp;
    auto& start = rp.row (P::sampleStart);

    // Mixed: deltas from the last sent value, and "MUL" stays.
    rp.panel.setValueState (P::sampleStart, { true, true, 100, 100 });
    // Positions are y coordinates, so smaller numbers lie further up and raise the value.
    start.beginDrag (500);
    start.dragTo (497); // 3 px up: 100 + 300
    start.dragTo (499); // 1 px up: 100 + 100
    start.dragTo (500); // back at the start: nothing
    start.endDrag();
    ASSERT_EQ (rp.reports.size(), 2u);
    EXPECT_EQ (rp.reports[0].value, 400);
    EXPECT_TRUE (rp.reports[0].relative);
    EXPECT_EQ (rp.reports[0].delta, 300);
    EXPECT_EQ (rp.reports[1].value, 200);
    // The value is computed from the start of the drag, 100 + 1 x 100 = 200, and the delta from
    // the last report, 200 - 400 = -200. A receiver that adds up the deltas gets 300 - 200 = 100,
    // which is the distance from the starting value.
    EXPECT_EQ (rp.reports[1].delta, -200);
    // Shifting all regions by one delta leaves them different, so no single number would be right
    // for the row.
    EXPECT_EQ (rp.text (P::sampleStart), "MUL");
    // Several movements belong to one gesture, so the start and the end are each reported once.
    EXPECT_EQ (rp.gestureStarts, 1);
    EXPECT_EQ (rp.gestureEnds, 1);

    // One value: absolute values, shown with their unit.
    rp.reports.clear();
    // The same drag on the same numbers as above; only the mixed flag differs, and that alone
    // switches the reports to absolute.
    rp.panel.setValueState (P::sampleStart, { true, false, 100, 100 });
    start.beginDrag (500);
    start.dragTo (497);
    start.endDrag();
    ASSERT_EQ (rp.reports.size(), 1u);
    EXPECT_EQ (rp.reports[0].value, 400);
    EXPECT_FALSE (rp.reports[0].relative);
    EXPECT_EQ (rp.reports[0].delta, 0);
    EXPECT_EQ (rp.text (P::sampleStart), "400 smp");

    // A mixed "Tune" row drags absolutely from the smallest value of the selection.
    rp.reports.clear();
    rp.panel.setValueState (P::tune, { true, true, -5, -5 });
    rp.row (P::tune).beginDrag (300);
    rp.row (P::tune).dragTo (290);
    rp.row (P::tune).endDrag();
    ASSERT_EQ (rp.reports.size(), 1u);
    // 10 px up is two steps of 5 px: -5 + 2 = -3. The row leaves "MUL" because an absolute value
    // makes the selection agree.
    EXPECT_EQ (rp.reports[0].value, -3);
    EXPECT_FALSE (rp.reports[0].relative);
    EXPECT_EQ (rp.text (P::tune), "-3");

    // A small movement reports the unchanged value (and starts the gesture).
    rp.reports.clear();
    rp.panel.setValueState (P::rootKey, { true, false, 60, 60 });
    rp.row (P::rootKey).beginDrag (0);
    // 4 px down is less than one step, so the value is still 60, but the movement counts as a drag
    // and is reported. A receiver therefore has to cope with a report that changes nothing.
    rp.row (P::rootKey).dragTo (4);
    rp.row (P::rootKey).dragTo (5);
    rp.row (P::rootKey).endDrag();
    ASSERT_EQ (rp.reports.size(), 2u);
    EXPECT_EQ (rp.reports[0].value, 60);
    EXPECT_EQ (rp.reports[1].value, 59);
}

TEST (SampleMapRegionPropertiesPanel, AClickWithoutMovementAndADisabledRowReportNothing)
{
    RecordingPanel rp;
    rp.panel.setValueState (P::volume, { true, false, 0, 0 });
    rp.row (P::volume).beginDrag (100);
    rp.row (P::volume).endDrag();
    // The start callback waits for the first movement, so pressing and releasing in place sends
    // neither a start nor an end.
    EXPECT_EQ (rp.gestureStarts, 0);
    EXPECT_EQ (rp.gestureEnds, 0);
    EXPECT_TRUE (rp.reports.empty());

    // A disabled row has to ignore both ways of editing, so the drag and the typed text below both
    // run against it.
    rp.panel.setValueState (P::volume, { false, false, 0, 0 });
    EXPECT_FALSE (rp.row (P::volume).valueLabel.isEnabled());
    rp.row (P::volume).beginDrag (100);
    rp.row (P::volume).dragTo (50);
    rp.row (P::volume).endDrag();
    rp.row (P::volume).commitTypedText ("5");
    EXPECT_EQ (rp.gestureStarts, 0);
    EXPECT_TRUE (rp.reports.empty());
}

TEST (SampleMapRegionPropertiesPanel, TypingReportsAbsoluteValuesAndRejectsOtherText)
{
    RecordingPanel rp;
    rp.panel.setValueState (P::sampleEnd, { true, true, 800, 800 });
    auto& label = rp.row (P::sampleEnd).valueLabel;

    // Through the label, as Return in its editor does.
    for (const auto* rejected : { "1-2", "-", ".", "12.5", "abc" })
    {
        // The synchronous notification runs the commit before setText returns; without it the next
        // line could read the typed text before the row has restored its own.
        label.setText (rejected, juce::sendNotificationSync);
        EXPECT_EQ (label.getText(), "MUL") << rejected;
    }
    EXPECT_TRUE (rp.reports.empty());

    label.setText ("1200", juce::sendNotificationSync);
    ASSERT_EQ (rp.reports.size(), 1u);
    EXPECT_EQ (rp.reports[0].value, 1200);
    // Typing is absolute even on a mixed clip row, where a drag would be relative.
    EXPECT_FALSE (rp.reports[0].relative);
    EXPECT_EQ (label.getText(), "1200 smp");
    EXPECT_EQ (rp.gestureStarts, 0); // typing opens no gesture

    // The trim rows clamp what is typed; "Level" reports tenths through its own callback.
    rp.panel.setValueState (P::trimIn, { true, false, -60, -60 });
    rp.row (P::trimIn).commitTypedText ("-200");
    // Typed text skips the limits of a drag, so the commit has to apply them itself: -200 is
    // reported as -120.
    EXPECT_EQ (rp.reports.back().value, -120);
    rp.panel.setValueState (P::level, { true, false, -1, -1 });
    rp.row (P::level).commitTypedText ("-3.25 dBFS");
    rp.row (P::level).commitTypedText ("6 dB");
    rp.row (P::level).commitTypedText ("5");
    // Three commits leave two entries: "-3.25 dBFS" gives -32, "6 dB" is rejected without a
    // report, and "5" parses as 50 tenths and is limited to 0.
    EXPECT_EQ (rp.levels, (std::vector<int> { -32, 0 }));
    EXPECT_EQ (rp.text (P::level), "0.0 dBFS");
    // The editor text carries no unit, so text that is committed unchanged parses again.
    EXPECT_EQ (Panel::editorText (P::level, -32), "-3.2");
    EXPECT_EQ (Panel::editorText (P::sampleEnd, 1200), "1200");
}

// Layout 0 is the column and layout 1 the strip. Switching only changes which controls are
// visible; the same panel and rows serve both.
TEST (SampleMapRegionPropertiesPanel, EachLayoutShowsItsOwnControls)
{
    Panel panel;
    for (const int mode : { 0, 1 })
    {
        panel.setLayoutMode (mode);
        // The strip's own rows begin at index 13 of editorRows, so a row inserted before that
        // point moves this bound.
        for (int i = 0; i < Panel::propertyCount; ++i)
            EXPECT_EQ (panel.editorRows[i]->isVisible(), (i >= 13) == (mode == 1)) << "row " << i << " mode " << mode;
        for (juce::Component* c : { (juce::Component*) &panel.fadeTrimLabel, (juce::Component*) &panel.loopModeBox,
                                    (juce::Component*) &panel.normalizeModeBox, (juce::Component*) &panel.removeButton,
                                    (juce::Component*) &panel.levelingButton })
            EXPECT_EQ (c->isVisible(), mode == 1);
        // The two toggles belong to both layouts, unlike the controls above.
        EXPECT_TRUE (panel.zeroCrossingToggle.isVisible());
        EXPECT_TRUE (panel.zoomWaveformToggle.isVisible());
    }

    // Items of the boxes and their first selections.
    EXPECT_EQ (panel.loopModeBox.getSelectedId(), 1);
    // Id 0 is JUCE's answer for a box with nothing selected, so this box starts empty while the
    // others start on an item.
    EXPECT_EQ (panel.crossfadeCurveBox.getSelectedId(), 0);
    EXPECT_EQ (panel.hiCutCurveBox.getSelectedId(), 1);
    // The first item has id 3, so a position in this box must not be used as an id or the other
    // way round.
    EXPECT_EQ (panel.normalizeModeBox.getItemId (0), 3);
    EXPECT_EQ (panel.normalizeModeBox.getItemText (0), "By Group");
    EXPECT_EQ (panel.channelModeBox.getItemText (3), "L+R");
    // The normalise button keeps a state between clicks, while remove is a plain push button.
    EXPECT_TRUE (panel.normalizeButton.getClickingTogglesState());
    EXPECT_FALSE (panel.removeButton.getClickingTogglesState());
    // Rows stay disabled until the first sync.
    EXPECT_FALSE (panel.getRow (P::rootKey)->enabled);
}

// The expected positions follow from fixed sizes: a 16 px margin, two columns of 240, four of 108
// and another 16 px margin add up to 944. Each 240 px column holds two halves of 118 with 4
// between them. Three 26 px lines with gaps of 6 need 90 px, and half of what is left over moves
// them down from y 8.
TEST (SampleMapRegionPropertiesPanel, TheStripSharesItsSpareWidthBetweenItsSixColumns)
{
    Panel panel;
    panel.setLayoutMode (1);

    // 944 wide: no spare width; the separators sit on the column boundaries.
    panel.setSize (944, 100);
    // H = 84, e = (84 - 90) / 2 = -3: rows at 5, 37 and 69.
    EXPECT_EQ (panel.fadeTrimLabel.getBounds(), juce::Rectangle<int> (16, 5, 240, 26));
    EXPECT_EQ (panel.getRow (P::fadeOut)->getBounds(), juce::Rectangle<int> (138, 37, 118, 26));
    EXPECT_EQ (panel.getRow (P::trimIn)->getBounds(), juce::Rectangle<int> (16, 69, 118, 26));
    EXPECT_EQ (panel.loopModeBox.getBounds(), juce::Rectangle<int> (256, 5, 118, 26));
    EXPECT_EQ (panel.crossfadeCurveBox.getX(), 378);
    EXPECT_EQ (panel.getRow (P::curve)->getBounds(), juce::Rectangle<int> (378, 69, 118, 26));
    EXPECT_EQ (panel.normalizeButton.getBounds(), juce::Rectangle<int> (496, 5, 108, 26));
    EXPECT_EQ (panel.getRow (P::level)->getBounds(), juce::Rectangle<int> (496, 69, 108, 26));
    EXPECT_EQ (panel.getRow (P::tilt)->getBounds(), juce::Rectangle<int> (604, 37, 108, 26));
    EXPECT_EQ (panel.removeButton.getBounds(), juce::Rectangle<int> (712, 69, 108, 26));
    EXPECT_EQ (panel.zeroCrossingToggle.getBounds(), juce::Rectangle<int> (820, 69, 108, 26));
    // Each separator lies on the left edge of columns two to six, which is why the numbers repeat
    // the x positions above.
    EXPECT_EQ (panel.separatorXs, (juce::Array<int> { 256, 496, 604, 712, 820 }));
    EXPECT_EQ (panel.separatorTop, 1);
    EXPECT_EQ (panel.separatorBottom, 99);

    // 949 wide: 5 px spare, one between each pair of columns.
    panel.setSize (949, 120);
    // Each column moves right by the gaps before it, so the offsets from the 944 px layout grow by
    // one: 256 + 1, 496 + 2, 604 + 3, 712 + 4 and 820 + 5.
    EXPECT_EQ (panel.loopModeBox.getX(), 257);
    EXPECT_EQ (panel.normalizeButton.getX(), 498);
    EXPECT_EQ (panel.levelingButton.getX(), 607);
    EXPECT_EQ (panel.pitchCorrectionButton.getX(), 716);
    EXPECT_EQ (panel.channelModeBox.getX(), 825);
    // H = 104, e = 7.
    EXPECT_EQ (panel.normalizeButton.getY(), 15);
}

// Lines start every 32 px from y 40, so the ninth starts at 40 + 8 x 32 = 296 and ends at 322,
// which is 330 less a margin of 8. Adding a line or enlarging the header pushes "Loop End" out of
// the standard height.
TEST (SampleMapRegionPropertiesPanel, TheColumnStacksItsLinesUnderTheHeader)
{
    Panel panel;
    panel.setSize (244, 330);
    // o = 228; header to y 40; paired halves 110 + 8 + 110; lines 26 high with 6 between.
    EXPECT_EQ (panel.getRow (P::rootKey)->getBounds(), juce::Rectangle<int> (8, 40, 228, 26));
    EXPECT_EQ (panel.getRow (P::lowNote)->getBounds(), juce::Rectangle<int> (8, 72, 110, 26));
    EXPECT_EQ (panel.getRow (P::highNote)->getBounds(), juce::Rectangle<int> (126, 72, 110, 26));
    EXPECT_EQ (panel.getRow (P::pan)->getBounds(), juce::Rectangle<int> (126, 168, 110, 26));
    EXPECT_EQ (panel.getRow (P::sampleStart)->getBounds(), juce::Rectangle<int> (8, 200, 228, 26));
    EXPECT_EQ (panel.getRow (P::loopEnd)->getBounds(), juce::Rectangle<int> (8, 296, 228, 26));
    // Nothing is left for the toggles at the standard height.
    EXPECT_EQ (panel.zeroCrossingToggle.getHeight(), 0);

    // A row's name takes half its width, at least 68 and at most 110, and no more than
    // its text needs; the value has the rest.
    for (const auto property : { P::lowNote, P::rootKey, P::sampleStart })
    {
        auto& row = *panel.getRow (property);
        // Both limits are reached: half of the 110 px row is 55, which is raised to 68, and half
        // of the 228 px row is 114, which is cut to 110.
        EXPECT_LE (row.nameLabel.getWidth(), property == P::lowNote ? 68 : 110);
        EXPECT_TRUE (fitsWhole (row.nameLabel)) << row.nameLabel.getText();
        EXPECT_EQ (row.valueLabel.getX(), row.nameLabel.getRight());
        EXPECT_EQ (row.valueLabel.getRight(), row.getWidth());
    }
}

// A shared value is shown as it is, a differing one as "MUL". The row still holds a number when
// mixed, because a drag needs a value to start from.
TEST (SampleMapRegionPropertiesPanel, SyncShowsTheSelectionsValuesAndMulWhereTheyDiffer)
{
    Panel panel;
    SampleMapRegionList regions { region (36), region (40), region (36) };
    // Without a loop the loop mode box would read "Loop OFF" for every region, and the differing
    // mode set below would not show.
    for (auto& r : regions)
        giveLoop (r);
    regions.getReference (0).crossfadeCurveId = 3;
    regions.getReference (1).crossfadeCurveId = 3;
    regions.getReference (1).loopModeId = 2;

    namespace ops = sample_map_region_properties_operations;
    // The last two arguments are the trim levels; they come from the caller and not from the
    // regions, so they cannot be mixed.
    ops::syncPanel (panel, { 0, 1 }, regions, -50, -70);
    const auto& low = *panel.getRow (P::lowNote);
    EXPECT_TRUE (low.enabled);
    EXPECT_TRUE (low.mixed);
    EXPECT_EQ (low.value, 36); // the smallest
    EXPECT_EQ (low.baseValue, 36);
    EXPECT_EQ (low.valueLabel.getText(), "MUL");
    EXPECT_EQ (panel.getRow (P::volume)->valueLabel.getText(), "0");
    EXPECT_EQ (panel.getRow (P::sampleEnd)->valueLabel.getText(), "1999 smp");
    EXPECT_EQ (panel.getRow (P::loopStart)->valueLabel.getText(), "100 smp");
    EXPECT_EQ (panel.getRow (P::trimIn)->valueLabel.getText(), "-50 dB");
    EXPECT_EQ (panel.getRow (P::trimOut)->valueLabel.getText(), "-70 dB");
    EXPECT_EQ (panel.crossfadeCurveBox.getSelectedId(), 3);
    // "MUL" is not an item of the box but text placed in it, so the selected id is 0.
    EXPECT_EQ (panel.loopModeBox.getSelectedId(), 0);
    EXPECT_EQ (panel.loopModeBox.getText(), "MUL");

    // Regions 0 and 2 were built with the same note, so the selection has two entries and no
    // differences.
    ops::syncPanel (panel, { 0, 2 }, regions, -50, -70);
    EXPECT_EQ (panel.getRow (P::lowNote)->valueLabel.getText(), "36");
    EXPECT_FALSE (panel.getRow (P::lowNote)->mixed);
    EXPECT_EQ (panel.loopModeBox.getSelectedId(), 1);

    // An invalid index alone: enabled, mixed, with the defaults.
    ops::syncPanel (panel, { 9 }, regions, -50, -70);
    // The selection is not empty but none of its indices is valid. The rows stay enabled and count
    // as mixed, which differs from the empty selection below.
    EXPECT_TRUE (panel.getRow (P::rootKey)->mixed);
    EXPECT_EQ (panel.getRow (P::filter)->value, 20000);
    EXPECT_EQ (panel.crossfadeCurveBox.getSelectedId(), 2);

    // No selection: everything disabled, defaults shown, boxes empty.
    ops::syncPanel (panel, {}, regions, -500, 3);
    // Only rows 0 to 19 are checked; "Level", "Tilt" and "Anchor" get their state from
    // syncNormalizeControls and syncProcessControls, tested further down.
    for (int i = 0; i <= 19; ++i)
        EXPECT_FALSE (panel.editorRows[i]->enabled) << i;
    EXPECT_EQ (panel.getRow (P::rootKey)->valueLabel.getText(), "0");
    EXPECT_EQ (panel.getRow (P::filter)->valueLabel.getText(), "20.0 kHz");
    // The trims passed in are out of range, and the sync limits them: -500 to -120 and 3 to -1.
    EXPECT_EQ (panel.getRow (P::trimIn)->valueLabel.getText(), "-120 dB");
    EXPECT_EQ (panel.getRow (P::trimOut)->valueLabel.getText(), "-1 dB");
    for (auto* box : { &panel.loopModeBox, &panel.crossfadeCurveBox, &panel.hiCutCurveBox, &panel.channelModeBox })
    {
        EXPECT_FALSE (box->isEnabled());
        EXPECT_TRUE (box->getText().isEmpty());
    }
}

// A single mono region in the selection is enough to disable the box, since a channel choice would
// mean nothing for it.
TEST (SampleMapRegionPropertiesPanel, TheChannelBoxOnlyLetsStereoRegionsChoose)
{
    Panel panel;
    SampleMapRegionList regions { region (10, 1), region (20, 2), region (30, 2) };
    regions.getReference (2).channelModeId = 3;
    struct Case
    {
        juce::Array<int> selection;
        bool enabled;
        int selectedId;
        const char* text;
    };
    // A lone mono region shows "Mono" with id 0, so that word is text and not a choice. Region 1
    // keeps its default mode and shows "Stereo"; region 2 was set to 3 and shows "Right".
    const Case cases[] = {
        { { 0, 1 }, false, 0, "MUL" },
        { { 0 }, false, 0, "Mono" },
        { { 1 }, true, 1, "Stereo" },
        { { 2 }, true, 3, "Right" },
        { { 1, 2 }, true, 0, "MUL" },
    };
    for (const auto& c : cases)
    {
        sample_map_region_properties_operations::syncPanel (panel, c.selection, regions, -60, -60);
        EXPECT_EQ (panel.channelModeBox.isEnabled(), c.enabled) << c.text;
        EXPECT_EQ (panel.channelModeBox.getSelectedId(), c.selectedId) << c.text;
        EXPECT_EQ (panel.channelModeBox.getText(), c.text);
    }
}

// The mode and the level are passed by reference and outlive a selection, so the order of the
// calls matters: each one starts from what the previous one left in them.
TEST (SampleMapRegionPropertiesPanel, NormaliseControlsFollowTheSelectionAndRememberModeAndLevel)
{
    Panel panel;
    SampleMapRegionList regions { region (10), region (20), region (30) };
    regions.getReference (1).normalizeModeId = 3;
    regions.getReference (1).normalizeTargetTenthDbfs = -30;
    regions.getReference (2).normalizeModeId = 3;
    regions.getReference (2).normalizeTargetTenthDbfs = -30;

    int mode = 2, level = -1;
    using sample_map_state_actions::syncNormalizeControls;
    syncNormalizeControls (panel, { 1, 2 }, regions, false, false, mode, level);
    // Both regions agree, so their mode replaces the remembered 2 and their target the remembered
    // -1.
    EXPECT_EQ (mode, 3);
    EXPECT_EQ (level, -30);
    EXPECT_TRUE (panel.normalizeButton.getToggleState());
    EXPECT_EQ (panel.normalizeModeBox.getSelectedId(), 3);
    EXPECT_EQ (panel.getRow (P::level)->valueLabel.getText(), "-3.0 dBFS");

    // Mixed modes and targets: "MUL" in box and row; nothing remembered changes.
    syncNormalizeControls (panel, { 0, 1 }, regions, false, false, mode, level);
    // Region 0 is not normalised, and one such region is enough to turn the button off.
    EXPECT_FALSE (panel.normalizeButton.getToggleState());
    EXPECT_EQ (panel.normalizeModeBox.getText(), "MUL");
    EXPECT_EQ (panel.getRow (P::level)->valueLabel.getText(), "MUL");
    EXPECT_EQ (mode, 3);
    EXPECT_EQ (level, -30);

    // During a level drag the row shows the remembered level, not the regions'.
    level = -75;
    syncNormalizeControls (panel, { 0, 1 }, regions, true, true, mode, level);
    // The remembered level must survive a sync in the middle of a drag; taking it from the regions
    // would pull the row away from the mouse.
    EXPECT_EQ (level, -75);
    EXPECT_EQ (panel.getRow (P::level)->valueLabel.getText(), "-7.5 dBFS");

    // No selection: disabled, the level back to -1.
    syncNormalizeControls (panel, {}, regions, false, false, mode, level);
    EXPECT_FALSE (panel.normalizeButton.isEnabled());
    EXPECT_FALSE (panel.normalizeModeBox.isEnabled());
    EXPECT_EQ (level, -1);
    // Clearing the selection resets the level but not the mode, so the 3 from the first call is
    // still there.
    EXPECT_EQ (mode, 3);
    EXPECT_EQ (panel.getRow (P::level)->valueLabel.getText(), "-0.1 dBFS");
    EXPECT_FALSE (panel.getRow (P::level)->enabled);
}

// The controls are filled from a plain state struct, so no layers or regions are needed here.
TEST (SampleMapRegionPropertiesPanel, ProcessControlsFollowTheLayerAndThePrimaryRegion)
{
    Panel panel;
    sample_map_state_actions::ProcessControlState state;
    state.hasLayer = true;
    state.levelingEnabled = true;
    state.hasPrimary = true;
    state.primaryHasPitchData = true;
    state.primaryHasPitchOffset = true;
    state.tiltDb = -4;
    state.anchorNote = 48;
    sample_map_state_actions::syncProcessControls (panel, state);
    EXPECT_TRUE (panel.levelingButton.getToggleState());
    EXPECT_TRUE (panel.pitchCorrectionButton.isEnabled());
    EXPECT_TRUE (panel.pitchCorrectionButton.getToggleState());
    // JUCE paints an untoggled button with this colour id, yet it is read while the button is on;
    // after the empty state below, the id for a toggled button is read while it is off. The colour
    // therefore has to follow the state under both ids.
    EXPECT_EQ (panel.pitchCorrectionButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffaa4868u));
    EXPECT_TRUE (panel.removeButton.isEnabled());
    EXPECT_EQ (panel.getRow (P::tilt)->valueLabel.getText(), "-4 dB");
    EXPECT_TRUE (panel.getRow (P::tilt)->highlighted);
    EXPECT_EQ (panel.getRow (P::anchor)->valueLabel.getText(), "48");

    // A default state has neither a layer nor a primary region. Everything is disabled, and the
    // rows fall back to 0 dB and note 60.
    sample_map_state_actions::syncProcessControls (panel, {});
    EXPECT_FALSE (panel.levelingButton.isEnabled());
    EXPECT_FALSE (panel.pitchCorrectionButton.isEnabled());
    EXPECT_FALSE (panel.pitchCorrectionButton.getToggleState());
    EXPECT_EQ (panel.pitchCorrectionButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff1e1e1eu));
    EXPECT_FALSE (panel.scanPitchButton.isEnabled());
    EXPECT_FALSE (panel.getRow (P::tilt)->highlighted);
    EXPECT_FALSE (panel.getRow (P::tilt)->enabled);
    EXPECT_EQ (panel.getRow (P::tilt)->valueLabel.getText(), "0 dB");
    EXPECT_EQ (panel.getRow (P::anchor)->valueLabel.getText(), "60");
}

TEST (SampleMapRegionPropertiesPanel, BoxesAndButtonsReportTheUsersChoice)
{
    Panel panel;
    // One list for all callbacks, so the test checks the order of the reports as well as their
    // values.
    std::vector<std::pair<const char*, int>> heard;
    panel.onLoopModeChanged = [&] (int id)
    { heard.push_back ({ "loop", id }); };
    panel.onChannelModeChanged = [&] (int id)
    { heard.push_back ({ "channel", id }); };
    panel.onNormalizeModeChanged = [&] (int id)
    { heard.push_back ({ "normalise mode", id }); };
    panel.onNormalizeToggled = [&] (bool on)
    { heard.push_back ({ "normalise", on ? 1 : 0 }); };
    panel.onRemoveClicked = [&]
    { heard.push_back ({ "remove", 0 }); };
    panel.onZeroCrossingChanged = [&] (bool on)
    { heard.push_back ({ "zero", on ? 1 : 0 }); };

    // The boxes notify synchronously, so their three entries are in the list before a button click
    // is handled.
    panel.loopModeBox.setSelectedId (3, juce::sendNotificationSync);
    panel.channelModeBox.setSelectedId (4, juce::sendNotificationSync);
    panel.normalizeModeBox.setSelectedId (2, juce::sendNotificationSync);
    // Puts the button into a known state without a report, so that the click turns it on and
    // reports 1.
    panel.normalizeButton.setToggleState (false, juce::dontSendNotification);
    panel.normalizeButton.triggerClick();
    panel.removeButton.triggerClick();
    panel.zeroCrossingToggle.setToggleState (false, juce::dontSendNotification);
    panel.zeroCrossingToggle.triggerClick();
    // Clicks arrive through the message loop.
    EXPECT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return heard.size() >= 6; }));

    const std::vector<std::pair<const char*, int>> expected { { "loop", 3 }, { "channel", 4 }, { "normalise mode", 2 }, { "normalise", 1 }, { "remove", 0 }, { "zero", 1 } };
    // Asserted, not just expected, because the loop below indexes heard up to the expected size.
    ASSERT_EQ (heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // The names are C strings, and comparing the pairs directly would compare pointers instead
        // of text.
        EXPECT_STREQ (heard[i].first, expected[i].first);
        EXPECT_EQ (heard[i].second, expected[i].second) << heard[i].first;
    }
}

namespace
{
// Builds an event at the given height in the component's own coordinates. The mouse-down position
// is always (10, 10), so y 0 means 10 px up.
juce::MouseEvent mouseAt (juce::Component& component, float y, bool dragged)
{
    const juce::Point<float> position { 10.0f, y };
    const auto now = juce::Time::getCurrentTime();
    // The last argument marks the mouse as dragged since it went down; it is what separates the
    // release after a drag from a click.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, &component, now, { 10.0f, 10.0f }, now, 1, dragged);
}
} // namespace

TEST (SampleMapRegionPropertiesPanel, TheValueLabelsMouseDragsTheRowAndAClickOpensItsEditorWithTheBareNumber)
{
    // On screen: a label only takes clicks that land inside it on the desktop.
    RecordingPanel rp;
    rp.panel.setSize (244, 330);
    dialog_test::HostWindow host ({ 100, 80, 300, 400 });
    // The window does not own the panel, which stays a member of rp.
    host.setContentNonOwned (&rp.panel, true);
    rp.panel.setValueState (P::sampleEnd, { true, false, 1200, 1200 });
    auto& label = rp.row (P::sampleEnd).valueLabel;

    // Down at y 10, dragged 10 px up, released: +1000 frames, one gesture, no editor.
    label.mouseDown (mouseAt (label, 10.0f, false));
    label.mouseDrag (mouseAt (label, 0.0f, true));
    label.mouseUp (mouseAt (label, 0.0f, true));
    ASSERT_EQ (rp.reports.size(), 1u);
    // 10 px up at 100 frames per px: 1200 + 1000.
    EXPECT_EQ (rp.reports[0].value, 2200);
    EXPECT_EQ (rp.gestureStarts, 1);
    EXPECT_EQ (rp.gestureEnds, 1);
    // The release after a drag must not open the editor, or each drag would end in text entry.
    EXPECT_FALSE (label.isBeingEdited());

    // A click: the editor opens with the bare number; Return commits what was typed.
    label.mouseDown (mouseAt (label, 10.0f, false));
    label.mouseUp (mouseAt (label, 10.0f, false));
    // Asserted because the editor pointer is used next.
    ASSERT_TRUE (label.isBeingEdited());
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The row keeps the dragged value by itself; nothing has synced the panel since the drag.
    EXPECT_EQ (editor->getText(), "2200");
    editor->setText ("1-2", juce::dontSendNotification);
    // False means the editor's text is not discarded, so this commits it as Return does. The
    // rejected text then gives way to the old value, with no new report.
    label.hideEditor (false);
    EXPECT_EQ (label.getText(), "2200 smp");
    EXPECT_EQ (rp.reports.size(), 1u);

    label.mouseDoubleClick (mouseAt (label, 10.0f, false));
    ASSERT_TRUE (label.isBeingEdited());
    label.getCurrentTextEditor()->setText ("900", juce::dontSendNotification);
    label.hideEditor (false);
    ASSERT_EQ (rp.reports.size(), 2u);
    EXPECT_EQ (rp.reports[1].value, 900);
    EXPECT_FALSE (rp.reports[1].relative);
    // Still the one gesture from the drag; neither typed commit opened another.
    EXPECT_EQ (rp.gestureStarts, 1);
    // Detaches the panel while both the window and the panel are alive.
    host.clearContentComponent();
}

TEST (SampleMapRegionPropertiesPanel, ARegionWithoutALoopShowsNoLoop)
{
    Panel panel;
    SampleMapRegionList regions { region (36), region (40), region (44), region (48) };
    giveLoop (regions.getReference (1));
    // The mode is set on the looped region only; the others keep their default mode and still have
    // to show "Loop OFF".
    regions.getReference (1).loopModeId = 3;
    // An override with a loop start but an end of -1, a loop that is only half set.
    regions.getReference (3).clipPointsOverride = WaveformClipPoints { 0, 1999, 300, -1, 0, 0, 0 };
    namespace ops = sample_map_region_properties_operations;

    struct Case
    {
        juce::Array<int> selection;
        const char* box;
        const char* loopStart;
        const char* loopEnd;
    };
    // The box follows the loop points first and the mode second. Two regions without a loop agree,
    // so they show "Off" and not "MUL"; only a mixture of looped and unlooped regions counts as
    // different.
    const Case cases[] = {
        // A WAV without a loop: no loop mode and no loop points.
        { { 0 }, "Loop OFF", "Off", "Off" },
        { { 0, 2 }, "Loop OFF", "Off", "Off" },
        // The looped region shows its loop and its mode.
        { { 1 }, "Loop Bi-Di", "100 smp", "1500 smp" },
        // One of each: neither the mode nor the points are shared.
        { { 0, 1 }, "MUL", "MUL", "MUL" },
        // A loop start set without a loop end: no loop yet, only its start.
        { { 3 }, "Loop OFF", "300 smp", "Off" },
    };
    for (const auto& c : cases)
    {
        ops::syncPanel (panel, c.selection, regions, -60, -60);
        EXPECT_EQ (panel.loopModeBox.getText(), c.box) << c.selection.size();
        EXPECT_EQ (panel.getRow (P::loopStart)->valueLabel.getText(), c.loopStart) << c.box;
        EXPECT_EQ (panel.getRow (P::loopEnd)->valueLabel.getText(), c.loopEnd) << c.box;
        // "Off" is only how the missing point is shown; the row must stay editable, or a loop
        // could never be set from here.
        EXPECT_TRUE (panel.getRow (P::loopStart)->enabled);
    }

    // The "Off" rows still set a loop: a drag on "Loop Start" starts from frame 0 and
    // shows the number it reports.
    RecordingPanel rp;
    ops::syncPanel (rp.panel, { 0 }, regions, -60, -60);
    auto& loopStart = rp.row (P::loopStart);
    loopStart.beginDrag (500);
    loopStart.dragTo (497);
    ASSERT_EQ (rp.reports.size(), 1u);
    // "Off" counts as frame 0 for the drag: 0 + 3 x 100 = 300. With one region selected the report
    // is absolute.
    EXPECT_EQ (rp.reports[0].value, 300);
    EXPECT_FALSE (rp.reports[0].relative);
    EXPECT_EQ (rp.text (P::loopStart), "300 smp");
    loopStart.endDrag();
}

// Guards the column widths against the longest texts the rows produce. A longer unit, a larger
// font or a narrower column fails here before a value is cut on screen.
TEST (SampleMapRegionPropertiesPanel, StripValuesShowWholeInTheirNarrowestRows)
{
    // The narrowest strip (no spare width): rows 118 and 108 wide.
    Panel panel;
    panel.setLayoutMode (1);
    panel.setSize (944, 120);
    struct Case
    {
        P property;
        int value;
        const char* text;
    };
    // Shortened values are rounded: 123456 gives 123.5K, and 99999 gives 99.999, which rounds to
    // 100.0 and loses its zero decimal. The other cases are mostly the ends of a range, where the
    // text is longest.
    const Case cases[] = {
        { P::level, -1, "-0.1 dBFS" },
        { P::level, -120, "-12.0 dBFS" },
        { P::xfade, 1024, "1024 smp" },
        { P::xfade, 9999, "9999 smp" },
        { P::xfade, 123456, "123.5K smp" },
        { P::fadeIn, 12345, "12.3K smp" },
        { P::fadeOut, 99999, "100K smp" },
        { P::filter, 20000, "20.0 kHz" },
        { P::curve, -100, "Expo 100" },
        { P::trimIn, -120, "-120 dB" },
        { P::trimOut, -120, "-120 dB" },
        { P::tilt, -12, "-12 dB" },
        { P::anchor, 127, "127" },
    };
    for (const auto& c : cases)
    {
        panel.setValueState (c.property, { true, false, c.value, c.value });
        const auto& row = *panel.getRow (c.property);
        // A row of the other layout is hidden, and its bounds would say nothing about the strip.
        ASSERT_TRUE (row.isVisible()) << c.text;
        EXPECT_EQ (row.valueLabel.getText(), c.text);
        EXPECT_TRUE (fitsWhole (row.valueLabel)) << c.text << " in " << row.valueLabel.getWidth() << " px";
        EXPECT_TRUE (fitsWhole (row.nameLabel)) << row.nameLabel.getText();
    }
}

TEST (SampleMapRegionPropertiesPanel, TheCurveBoxesSayWhichCurveTheyShape)
{
    Panel panel;
    panel.setLayoutMode (1);
    panel.setSize (944, 120);
    namespace caption = corvane::ui::combo_caption;
    EXPECT_EQ (caption::of (panel.crossfadeCurveBox), "Xfade");
    EXPECT_EQ (caption::of (panel.hiCutCurveBox), "Sweep");
    // Only the two curve boxes need a caption, since their items alone would not tell them apart.
    EXPECT_TRUE (caption::of (panel.loopModeBox).isEmpty()) << "its items name it";

    for (auto* box : { &panel.crossfadeCurveBox, &panel.hiCutCurveBox })
    {
        // Recomputes the places from the box's actual size, so the checks below compare the real
        // label with the rule and not with fixed numbers.
        const auto place = caption::layout (box->getWidth(), box->getHeight(), caption::of (*box));
        EXPECT_LE (caption::captionFont().getStringWidthFloat (caption::of (*box)), (float) place.caption.getWidth());
        EXPECT_GE (place.caption.getX(), 0);
        // The value stands after the caption and leaves room for the arrow.
        auto* label = dynamic_cast<juce::Label*> (box->getChildComponent (0));
        // The cast relies on the box's first child being its text label; the assertion stops the
        // test before a null pointer is used if that changes.
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), place.value);
        EXPECT_GT (label->getX(), place.caption.getRight());
        EXPECT_LE (label->getRight(), box->getWidth() - caption::arrowWidth);
        // Every choice shows whole beside the caption.
        for (int i = 0; i < box->getNumItems(); ++i)
        {
            // Changes the label's text without calling the panel's change handler.
            box->setSelectedItemIndex (i, juce::dontSendNotification);
            EXPECT_TRUE (fitsWhole (*label)) << caption::of (*box) << ": " << box->getItemText (i);
        }
    }
}
