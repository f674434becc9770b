// The Creator's three panels as components: the autosampling settings panel with its
// number editors, combos and Processing column; the source panel with its modes, MIDI
// menu and selection combos; the cell properties panel with relative drags and typed
// values. Screenshots of each go to test-output/creator/, and each screenshot test
// checks colours at places the picture must show them.

#include "creator/CreatorAutosamplingPanel.h"
#include "creator/CreatorInstrumentPanel.h"
#include "creator/CreatorSamplePropertiesPanel.h"
#include "ui/LookTestImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using corvane::creator::PlanSettings;
using Control = CreatorAutosamplingPanel::NumberControl;
using Mode = CreatorInstrumentPanel::SourceMode;
using Row = CreatorSamplePropertiesPanel::Row;

// Enters text into an editor's label as a finished edit. The synchronous notification runs the
// label's listeners before setText returns, so a test can read settings and reports on its next
// line without running the message loop. A juce::Label given the text it already holds tells its
// listeners nothing, so a test that expects a report has to type something different from what is
// shown.
void type (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::sendNotificationSync);
}

// Paints the component into an image at scale 1 and clipped to its own bounds, so a pixel at (x,
// y) is the point (x, y) in the component's coordinates. The colour checks below index images with
// child bounds and depend on that. No window on the desktop is needed.
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Saves the image as a PNG below the test output folder, replacing the one from an earlier run. A
// failed write fails the test but does not stop it, and the file is returned either way.
juce::File writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("creator");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // juce::FileOutputStream opens an existing file at its end. Without the delete a new picture
    // would be appended to the old one, and viewers would go on showing the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // The && keeps the encoder away from a stream that did not open.
    EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out));
    return file;
}

// Pixels of an area whose colour is within tolerance of the expected one.
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour expected, int tolerance)
{
    int count = 0;
    // Clipping keeps getPixelAt inside the image. An area wholly outside becomes empty and counts
    // 0, which fails the "more than n pixels" checks that use this helper.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (look_test::channelDistance (image.getPixelAt (x, y), expected) <= tolerance)
                ++count;
    return count;
}

// Collects a copy of the settings at each report, in order, so tests can check both how many
// reports came and what the last one held. It takes over the panel's onSettingsChanged, and the
// callback keeps this object's address, so the recorder must stay where it was built for as long
// as the panel can report.
struct SettingsRecorder
{
    std::vector<PlanSettings> reports;
    explicit SettingsRecorder (CreatorAutosamplingPanel& panel)
    {
        panel.onSettingsChanged = [this] (const PlanSettings& s)
        { reports.push_back (s); };
    }
};
} // namespace

//==============================================================================
TEST (CreatorAutosamplingPanel, AsBuiltShowsTheDefaults)
{
    CreatorAutosamplingPanel panel;
    SettingsRecorder recorder (panel);
    panel.setSize (862, 130);

    // The texts show each editor's format as well as its default: plain whole numbers, seconds
    // with one decimal and " Sec", and decibels with " dB".
    const std::pair<Control, const char*> shown[] = { { Control::from, "36" }, { Control::to, "95" }, { Control::layers, "4" }, { Control::count, "1" }, { Control::noteStep, "4" }, { Control::curve, "25" }, { Control::length, "7.0 Sec" }, { Control::threshold, "-80 dB" } };
    for (const auto& [control, text] : shown)
        EXPECT_EQ (panel.getNumberEditor (control).getShownText(), juce::String (text));

    EXPECT_FALSE (panel.getReleaseToggle().getToggleState());
    EXPECT_TRUE (panel.getReleaseToggle().isEnabled());
    // With a note length above zero and release capture off, the threshold has nothing to act on,
    // so its editor is disabled and dimmed.
    EXPECT_FALSE (panel.getNumberEditor (Control::threshold).isEnabled());
    // 0.45 × 255 is 114.75, kept as 114 or 115, which reads back as 0.447 or 0.451. Both lie
    // within the 0.005 allowed.
    EXPECT_NEAR (panel.getNumberEditor (Control::threshold).getAlpha(), 0.45f, 0.005f); // stored in 8 bits
    EXPECT_EQ (panel.getSampleRateCombo().getText(), "44.1 kHz");
    EXPECT_EQ (panel.getBitDepthCombo().getText(), "16-bit");
    EXPECT_EQ (panel.getNoteOrderCombo().getText(), "Lo Note to Hi");
    EXPECT_EQ (panel.getVelocityOrderCombo().getText(), "Lo Vel to Hi");
    EXPECT_EQ (panel.getSettings(), PlanSettings {});
    // Building the panel, filling its controls and sizing it are not edits, so none of them may
    // reach the callback.
    EXPECT_TRUE (recorder.reports.empty());
}

TEST (CreatorAutosamplingPanel, DraggingLengthToDrumsSwitchesTheReleaseControls)
{
    CreatorAutosamplingPanel panel;
    SettingsRecorder recorder (panel);
    auto& length = panel.getNumberEditor (Control::length);

    // A step of the length is 0.1 s and takes 5 pixels, and a larger y lowers the value. The
    // default 7.0 s is 70 steps, so 80 steps down run 10 past the end and must stop at 0, which is
    // shown as "Drums" and stored as 0.0.
    length.beginDrag (500);
    length.continueDrag (500 + 5 * 80); // 80 steps down from 70
    length.endDrag();
    EXPECT_EQ (length.getShownText(), "Drums");
    EXPECT_EQ (panel.getSettings().noteLengthSeconds, 0.0);
    // At length 0 the two release controls swap: the toggle is disabled and dimmed, while the
    // threshold can be edited although the toggle is still off.
    EXPECT_FALSE (panel.getReleaseToggle().isEnabled());
    EXPECT_NEAR (panel.getReleaseToggle().getAlpha(), 0.45f, 0.005f);
    EXPECT_TRUE (panel.getNumberEditor (Control::threshold).isEnabled());
    // An ASSERT, because back() on an empty vector is undefined and the test has to stop before
    // it.
    ASSERT_FALSE (recorder.reports.empty());
    EXPECT_EQ (recorder.reports.back().noteLengthSeconds, 0.0);

    // The new drag starts from the value that endDrag committed. Five pixels up are one step,
    // giving 0.1 s, which works only if the drag before it committed the clamped 0 and not 10
    // steps below it.
    length.beginDrag (500);
    length.continueDrag (495);
    length.endDrag();
    EXPECT_EQ (length.getShownText(), "0.1 Sec");
    // 0.1 has no exact binary form, so it is compared within a few units in the last place,
    // whereas the 0.0 above is compared exactly.
    EXPECT_DOUBLE_EQ (panel.getSettings().noteLengthSeconds, 0.1);
    EXPECT_TRUE (panel.getReleaseToggle().isEnabled());
    EXPECT_FALSE (panel.getNumberEditor (Control::threshold).isEnabled());
}

TEST (CreatorAutosamplingPanel, DragsReportFromTheCommittedValue)
{
    CreatorAutosamplingPanel panel;
    SettingsRecorder recorder (panel);
    auto& step = panel.getNumberEditor (Control::noteStep); // committed 4

    // The height of the press is the zero point of the drag. Later heights are measured from 300
    // and added to the committed 4, so returning to 300 would mean 4 again.
    step.beginDrag (300);
    step.continueDrag (300); // at the mouse-down height: nothing
    EXPECT_TRUE (recorder.reports.empty());
    // Four pixels are short of a whole step: the value stays 4, yet the move is reported. The
    // count of exactly one also confirms that the move at the press height stayed silent.
    step.continueDrag (296);
    ASSERT_EQ (recorder.reports.size(), 1u);
    EXPECT_EQ (recorder.reports.back().noteStep, 4);
    // Twelve pixels up make two whole steps, 4 + 2 = 6. The part of a step left over is dropped.
    step.continueDrag (288);
    EXPECT_EQ (recorder.reports.back().noteStep, 6);
    // Twelve pixels below the press height give 4 - 2 = 2, so the leftover part of a step is
    // dropped towards zero going down as well; rounding down would give 1.
    step.continueDrag (312);
    EXPECT_EQ (recorder.reports.back().noteStep, 2);
    step.endDrag();
    EXPECT_EQ (step.getCommittedValue(), 2);

    // A disabled editor ignores the mouse.
    auto& threshold = panel.getNumberEditor (Control::threshold);
    const auto before = recorder.reports.size();
    // The default settings leave the threshold disabled. Were the drag accepted, 100 pixels up
    // would move the value well away from -80 and add a report.
    threshold.beginDrag (300);
    threshold.continueDrag (200);
    EXPECT_EQ (recorder.reports.size(), before);
    EXPECT_EQ (panel.getSettings().releaseThresholdDb, -80);
}

// Each entry goes through the label as a finished edit. The editors parse it, clamp it to their
// range, store it and write the result back in their own format.
TEST (CreatorAutosamplingPanel, TypedValues)
{
    CreatorAutosamplingPanel panel;
    SettingsRecorder recorder (panel);
    auto& length = panel.getNumberEditor (Control::length);

    // The word stands for length 0 whatever its case.
    type (length.getValueLabel(), "DrUmS");
    EXPECT_EQ (panel.getSettings().noteLengthSeconds, 0.0);
    // The unit may be in any case and follow the number without a space.
    type (length.getValueLabel(), "7.5SEC");
    EXPECT_DOUBLE_EQ (panel.getSettings().noteLengthSeconds, 7.5);
    // A bare number is taken as seconds and held at the upper limit of 20. The label is rewritten,
    // so it shows the stored value and not the 25 that was typed.
    type (length.getValueLabel(), "25");
    EXPECT_EQ (panel.getSettings().noteLengthSeconds, 20.0);
    EXPECT_EQ (length.getShownText(), "20.0 Sec");
    const auto reportsBefore = recorder.reports.size();
    type (length.getValueLabel(), "abc"); // unchanged, still reported
    EXPECT_EQ (recorder.reports.size(), reportsBefore + 1);
    EXPECT_EQ (panel.getSettings().noteLengthSeconds, 20.0);

    // The threshold editor is disabled under the default settings, so release capture is switched
    // on before typing into it. The lambda starts from a fresh PlanSettings, which also puts the
    // length back to its default.
    panel.setSettings ([]
                       { PlanSettings s; s.captureRelease = true; return s; }());
    auto& threshold = panel.getNumberEditor (Control::threshold);
    type (threshold.getValueLabel(), "-90 dB");
    EXPECT_EQ (panel.getSettings().releaseThresholdDb, -90);
    // The lower limit is -120. The text that is no number below then leaves that value alone and
    // the label returns to "-120 dB".
    type (threshold.getValueLabel(), "-150");
    EXPECT_EQ (panel.getSettings().releaseThresholdDb, -120);
    type (threshold.getValueLabel(), "loud");
    EXPECT_EQ (panel.getSettings().releaseThresholdDb, -120);
    EXPECT_EQ (threshold.getShownText(), "-120 dB");

    // This editor differs from the length editor above: text that is no number, or blank, restores
    // the shown 4 and sends no report at all.
    auto& layers = panel.getNumberEditor (Control::layers);
    const auto before = recorder.reports.size();
    type (layers.getValueLabel(), "abc");
    EXPECT_EQ (layers.getShownText(), "4");
    type (layers.getValueLabel(), "   ");
    EXPECT_EQ (layers.getShownText(), "4");
    EXPECT_EQ (recorder.reports.size(), before);
    // Velocity layers stop at 20.
    type (layers.getValueLabel(), "50");
    EXPECT_EQ (panel.getSettings().velocityLayers, 20);
    EXPECT_EQ (layers.getShownText(), "20");

    // The two ends of the note range limit each other. With the end at 40, a start of 60 is held
    // at 40; the end is not pushed up and the two are not swapped.
    auto s = panel.getSettings();
    s.endMidiNote = 40;
    panel.setSettings (s);
    type (panel.getNumberEditor (Control::from).getValueLabel(), "60");
    EXPECT_EQ (panel.getSettings().startMidiNote, 40);
    EXPECT_EQ (panel.getNumberEditor (Control::from).getShownText(), "40");

    // The same rule from the other side: 400 pixels down would take the end from 90 far below the
    // start, so it stops at the start, 70. Heights of 0 and 400 are fine because just their
    // difference matters.
    s = panel.getSettings();
    s.startMidiNote = 70;
    s.endMidiNote = 90;
    panel.setSettings (s);
    auto& to = panel.getNumberEditor (Control::to);
    to.beginDrag (0);
    to.continueDrag (400);
    to.endDrag();
    EXPECT_EQ (panel.getSettings().endMidiNote, 70);
    EXPECT_EQ (to.getShownText(), "70");
}

TEST (CreatorAutosamplingPanel, CombosAndLoadedSettings)
{
    CreatorAutosamplingPanel panel;
    SettingsRecorder recorder (panel);

    // The item ids of this combo are the bit depths themselves, so id 32 stores 32. The two order
    // combos below number their items from 1 while the settings count from 0, so id 2 stores
    // direction 1.
    panel.getBitDepthCombo().setSelectedId (32, juce::sendNotificationSync);
    EXPECT_EQ (panel.getSettings().fileBitRate, 32);
    panel.getNoteOrderCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.getSettings().noteCaptureDirection, 1);
    panel.getVelocityOrderCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (recorder.reports.back().velocityCaptureDirection, 1);

    // Cleared here so that the check at the end of the test covers every load and sample rate
    // change that follows: none of them may report.
    recorder.reports.clear();
    // Values the controls cannot show exactly. They come from a file or another page, and loading
    // must not quietly change more of them than it has to.
    PlanSettings s;
    s.fileBitRate = 20;
    s.noteLengthSeconds = 7.25;
    s.roundRobinCount = 0;
    s.fileSampleRate = 48000;
    panel.setSettings (s);
    // 20 bits is not among the items, so the combo selects nothing (id 0) while the settings keep
    // 20.
    EXPECT_EQ (panel.getBitDepthCombo().getSelectedId(), 0);
    EXPECT_EQ (panel.getSettings().fileBitRate, 20);
    // The label rounds to one decimal, but the settings keep the exact 7.25 until the user edits
    // the length.
    EXPECT_EQ (panel.getNumberEditor (Control::length).getShownText(), "7.3 Sec");
    EXPECT_EQ (panel.getSettings().noteLengthSeconds, 7.25);
    // A round robin count of 0 is raised to 1, the fewest that still captures a cell.
    EXPECT_EQ (panel.getSettings().roundRobinCount, 1);
    // The loaded file sample rate is dropped and reads back as 0. The rate shown in the combo
    // comes through setDeviceSampleRate instead.
    EXPECT_EQ (panel.getSettings().fileSampleRate, 0);
    // The fresh PlanSettings carries the default direction, so the combo goes back from the second
    // item chosen above to the first.
    EXPECT_EQ (panel.getNoteOrderCombo().getSelectedId(), 1);

    // 0.05 s is less than the smallest step of 0.1 s and becomes 0, "Drums". At the other end 35 s
    // is held at 20.
    s.noteLengthSeconds = 0.05;
    panel.setSettings (s);
    EXPECT_EQ (panel.getNumberEditor (Control::length).getShownText(), "Drums");
    EXPECT_EQ (panel.getSettings().noteLengthSeconds, 0.0);
    s.noteLengthSeconds = 35.0;
    panel.setSettings (s);
    EXPECT_EQ (panel.getNumberEditor (Control::length).getShownText(), "20.0 Sec");

    // Zero and negative rates fall back to 44.1 kHz, and a rate with a fraction is shown rounded.
    for (const auto& [rate, text] : { std::pair<double, const char*> { 0.0, "44.1 kHz" }, { -1.0, "44.1 kHz" }, { 48000.0, "48 kHz" }, { 44100.4, "44.1 kHz" } })
    {
        panel.setDeviceSampleRate (rate);
        EXPECT_EQ (panel.getSampleRateCombo().getText(), juce::String (text)) << rate;
        // The combo holds one item, replaced at each change and not added to.
        EXPECT_EQ (panel.getSampleRateCombo().getNumItems(), 1);
    }
    EXPECT_TRUE (recorder.reports.empty());
}

TEST (CreatorAutosamplingPanel, ColumnLayoutTable)
{
    using Layout = CreatorAutosamplingPanel::ColumnLayout;
    // 862 is the width of the base layout. A narrower panel keeps the same positions instead of
    // squeezing them. Wider ones share the extra width among the five gaps: at 962 the second
    // column moves by 20 (134 to 154), the third by 40 (252 to 292) and the last by 100 (728 to
    // 828). Each divider then lies 10 pixels left of its column, as 144 does for 154.
    const struct
    {
        int width;
        Layout expected;
    } cases[] = {
        { 862, { { 16, 134, 252, 370, 610, 728 }, { 134, 252, 370, 610, 728 } } },
        { 700, { { 16, 134, 252, 370, 610, 728 }, { 134, 252, 370, 610, 728 } } },
        // 100 more pixels: 20 more in each gap, dividers in the middle of the gaps.
        { 962, { { 16, 154, 292, 430, 690, 828 }, { 144, 282, 420, 680, 818 } } },
    };
    for (const auto& c : cases)
    {
        // The layout functions are static and take plain numbers, so the table needs no component.
        const auto layout = CreatorAutosamplingPanel::layoutColumns (c.width);
        EXPECT_EQ (layout.columnX, c.expected.columnX) << c.width;
        EXPECT_EQ (layout.dividerX, c.expected.dividerX) << c.width;
    }
    EXPECT_EQ (CreatorAutosamplingPanel::upperRowY (104), 38);
    EXPECT_EQ (CreatorAutosamplingPanel::upperRowY (130), 55);
    EXPECT_EQ (CreatorAutosamplingPanel::upperRowY (200), 101);

    // Confirms that a real panel places its editors by the functions checked above: 55 is
    // upperRowY (130), and 154 is where the second column starts at this width.
    CreatorAutosamplingPanel panel;
    panel.setSize (962, 130);
    EXPECT_EQ (panel.getNumberEditor (Control::from).getY(), 55);
    EXPECT_EQ (panel.getNumberEditor (Control::to).getY(), 55 + 32);
    EXPECT_GE (panel.getNumberEditor (Control::layers).getX(), 154);
}

TEST (CreatorAutosamplingPanel, ProcessingColumnReportsLevelCreateAndSlots)
{
    // The column is tested by itself, outside the settings panel, with its three callbacks
    // recorded.
    CreatorAutosamplingPanel::CreateButtonPanel column;
    column.setSize (360, 480);
    std::vector<float> gains;
    int creates = 0;
    std::vector<std::pair<int, bool>> bypasses;
    column.onRecordingLevelChanged = [&] (float g)
    { gains.push_back (g); };
    column.onCreate = [&]
    { ++creates; };
    column.onSlotBypassChanged = [&] (int slot, bool b)
    { bypasses.emplace_back (slot, b); };

    EXPECT_EQ (column.getRecordingLevelValueLabel().getText(), "0.0 dB");
    // The slider and its label work in decibels while the callback hands out a linear gain:
    // 10^(-3.5 / 20) = 0.668.
    column.getRecordingLevelSlider().setValue (-3.5, juce::sendNotificationSync);
    EXPECT_EQ (column.getRecordingLevelValueLabel().getText(), "-3.5 dB");
    ASSERT_EQ (gains.size(), 1u);
    EXPECT_NEAR (gains[0], 0.668f, 0.0005f);
    EXPECT_TRUE (column.getRecordingLevelSlider().isDoubleClickReturnEnabled());
    EXPECT_EQ (column.getRecordingLevelSlider().getDoubleClickReturnValue(), 0.0);
    // Applies what a double click on the slider would. 0 dB is a gain of 1, and since the slider
    // stood at -3.5 this is a change and is reported.
    column.getRecordingLevelSlider().setValue (column.getRecordingLevelSlider().getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (gains.back(), 1.0f);
    // 0 dB lies at the middle of the track.
    EXPECT_NEAR (column.getRecordingLevelSlider().valueToProportionOfLength (0.0), 0.5, 1.0e-9);

    // Calling onClick directly runs the handler at once, without mouse events or the message loop.
    // It also passes by any disabled state of the button, so the second call below shows that the
    // handler itself refuses while captureRunning is set.
    column.getCreateButton().onClick();
    EXPECT_EQ (creates, 1);
    column.captureRunning = true;
    column.getCreateButton().onClick();
    EXPECT_EQ (creates, 1);

    // The callback receives the same zero-based index that getSlotRow takes.
    column.getSlotRow (5).setBypassed (true, true);
    ASSERT_EQ (bypasses.size(), 1u);
    EXPECT_EQ (bypasses[0], std::make_pair (5, true));

    // Eight rows inside the list area, top to bottom, not overlapping.
    for (int i = 1; i < 8; ++i)
        EXPECT_GE (column.getSlotRow (i).getY(), column.getSlotRow (i - 1).getBottom());
    // The last row has to end above the input meter, or the two would draw over each other.
    EXPECT_LE (column.getSlotRow (7).getBottom(), column.getInputMeter().getY());
    EXPECT_EQ (column.getCreateButton().getWidth(), 150);
    EXPECT_EQ (column.getCreateButton().getHeight(), 34);
}

TEST (CreatorAutosamplingPanel, SlotRowsSpreadOverTheListArea)
{
    using Panel = CreatorAutosamplingPanel::CreateButtonPanel;
    // 8 rows of 28 leave 360 - 224 = 136 for 9 gaps of 15.
    auto roomy = Panel::layoutRows (360);
    // Nine gaps for eight rows: one above, one below and seven between. The second row therefore
    // starts a row and a gap further down, 28 + 15 = 43.
    EXPECT_EQ (roomy.rowHeight, 28);
    EXPECT_EQ (roomy.tops[0], 15);
    EXPECT_EQ (roomy.tops[1], 15 + 43);
    // 290: gaps of 7 are too small; 8-pixel gaps between rows make 280, centred.
    auto tight = Panel::layoutRows (290);
    // The rows keep their 28 pixels here, so the step is 28 + 8 = 36. The 10 pixels left over from
    // 290 are split into 5 above and 5 below.
    EXPECT_EQ (tight.tops[0], 5);
    EXPECT_EQ (tight.tops[1], 5 + 36);
    // 240: rows shrink to (240 - 56) / 8 = 23 -> held at 24, gaps (240 - 192) / 7 = 6.
    auto cramped = Panel::layoutRows (240);
    // Once the row height has reached its minimum of 24, the gaps may fall below 8. The step is 24
    // + 6 = 30, and 8 × 24 + 7 × 6 = 234 still fits in 240.
    EXPECT_EQ (cramped.rowHeight, 24);
    EXPECT_EQ (cramped.tops[1] - cramped.tops[0], 30);
}

TEST (CreatorAutosamplingPanel, Screenshot)
{
    CreatorAutosamplingPanel panel;
    // At this width the dividers stand at their base positions, which the loop below uses as x
    // coordinates.
    panel.setSize (862, 130);
    const auto image = snapshot (panel);
    writeScreenshot (image, "autosampling-panel");

    const juce::Colour fill (0xff1e1e1eu);
    EXPECT_TRUE (look_test::coloursNear (image.getPixelAt (10, 70), fill, 2));
    // Dividers: a faint white line over the fill at x 134, 252, 370, 610 and 728.
    const auto divider = fill.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
    // White at alpha 0x1f lifts the fill from 30 to about 57 in each channel, so a missing divider
    // falls far outside the tolerance of 3.
    for (int x : { 134, 252, 370, 610, 728 })
        EXPECT_TRUE (look_test::coloursNear (image.getPixelAt (x, 30), divider, 3)) << x;
    // Each number editor's red outline runs along its left edge.
    const auto from = panel.getNumberEditor (Control::from).getBounds();
    // Blended over the fill this is about (113, 59, 71). Its red lies more than 80 above the
    // fill's, so fill pixels are not counted even with the wide tolerance of 24, which allows for
    // a softened edge.
    const auto outline = fill.overlaidWith (juce::Colour (0x8cb65268u));
    // The strip leaves out 6 pixels at the top and bottom and looks along the straight part of the
    // left edge.
    EXPECT_GT (pixelsNear (image, { from.getX(), from.getY() + 6, 2, from.getHeight() - 12 }, outline, 24), 5);
    // The frame's dark outline at the very edge.
    EXPECT_TRUE (look_test::coloursNear (image.getPixelAt (0, 60), juce::Colour (0xff050505u), 8));
}

TEST (CreatorAutosamplingPanel, ProcessingColumnScreenshot)
{
    CreatorAutosamplingPanel::CreateButtonPanel column;
    column.setSize (360, 480);
    const auto idle = snapshot (column);
    writeScreenshot (idle, "processing-column");
    // Setting the field is enough, because a snapshot paints the component anew.
    column.captureRunning = true;
    const auto running = snapshot (column);
    writeScreenshot (running, "processing-column-running");

    // The Create button's face beside its text, lighter while a run is in progress.
    const auto button = column.getCreateButton().getBounds();
    // Six pixels in from the lower left corner, clear of the centred text.
    const juce::Point<int> face (button.getX() + 6, button.getBottom() - 6);
    EXPECT_TRUE (look_test::coloursNear (idle.getPixelAt (face.x, face.y), juce::Colour (0xffb65268u), 3));
    // The two faces differ by 12 in green (0x52 against 0x5e), so with a tolerance of 3 neither
    // picture can pass for the other.
    EXPECT_TRUE (look_test::coloursNear (running.getPixelAt (face.x, face.y), juce::Colour (0xffbb5e73u), 3));
    // The column's fill and title strip.
    EXPECT_TRUE (look_test::coloursNear (idle.getPixelAt (4, 240), juce::Colour (0xff181818u), 2));
    EXPECT_TRUE (look_test::coloursNear (idle.getPixelAt (14, 18), juce::Colour (0xff141414u), 2));
    // A separator between the first two slot rows.
    const int between = (column.getSlotRow (0).getBottom() + column.getSlotRow (1).getY()) / 2;
    // The strip is 200 × 3 pixels, and a line one pixel high fills 200 of them. Asking for more
    // than 150 needs at least three quarters of such a line in the right colour.
    EXPECT_GT (pixelsNear (idle, { 40, between - 1, 200, 3 }, juce::Colour (0xff181818u).overlaidWith (juce::Colour (0x6b5c5c5cu)), 4), 150);
}

//==============================================================================
TEST (CreatorInstrumentPanel, StartsOfflineAndReportsModeChangesOnce)
{
    // A new panel is offline, and the controls of the other mode are hidden. The buttons are
    // clicked through onClick, which runs their handlers at once.
    CreatorInstrumentPanel panel;
    panel.setSize (320, 150);
    std::vector<Mode> modes;
    panel.onSourceModeChanged = [&] (Mode m)
    { modes.push_back (m); };

    EXPECT_EQ (panel.getSourceMode(), Mode::Offline);
    EXPECT_TRUE (panel.getOfflineButton().getToggleState());
    EXPECT_TRUE (panel.getInstrumentPicker().isVisible());
    EXPECT_EQ (panel.getInstrumentPicker().getComponentID(), "creatorSourcePlugin");
    EXPECT_EQ (panel.getRenderCombo().getText(), "Stereo");
    EXPECT_FALSE (panel.getMidiOutputCombo().isVisible());
    EXPECT_FALSE (panel.getAudioInputCombo().isVisible());

    panel.getOnlineButton().onClick();
    EXPECT_FALSE (panel.getInstrumentPicker().isVisible());
    EXPECT_FALSE (panel.getRenderCombo().isVisible());
    EXPECT_TRUE (panel.getMidiOutputCombo().isVisible());
    EXPECT_TRUE (panel.getAudioInputLabel().isVisible());
    // A second click on the mode already chosen must not report again, so the list below holds a
    // single entry.
    panel.getOnlineButton().onClick();
    EXPECT_EQ (modes, (std::vector<Mode> { Mode::Online }));
    EXPECT_EQ (panel.getOnlineButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xffc88c46u));
    EXPECT_EQ (panel.getOnlineButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1e1e1eu));
    EXPECT_EQ (panel.getOfflineButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff161616u));

    // Setting the mode with false as second argument switches the controls but stays silent. The
    // click on Offline afterwards is reported, which shows that the quiet call really had changed
    // the mode.
    CreatorInstrumentPanel quiet;
    std::vector<Mode> quietModes;
    quiet.onSourceModeChanged = [&] (Mode m)
    { quietModes.push_back (m); };
    quiet.setSourceMode (Mode::Online, false);
    EXPECT_TRUE (quiet.getMidiOutputCombo().isVisible());
    EXPECT_TRUE (quietModes.empty());
    quiet.getOfflineButton().onClick();
    EXPECT_EQ (quietModes, (std::vector<Mode> { Mode::Offline }));
}

TEST (CreatorInstrumentPanel, RenderAndAudioInputChoices)
{
    CreatorInstrumentPanel panel;
    std::vector<int> counts;
    std::vector<juce::String> inputs;
    panel.onRenderChannelCountChanged = [&] (int n)
    { counts.push_back (n); };
    panel.onAudioInputChanged = [&] (const juce::String& id)
    { inputs.push_back (id); };

    // The item ids are the channel counts. The panel starts at Stereo, id 2, so mono is chosen
    // first; choosing 2 straight away would be no change and would report nothing.
    panel.getRenderCombo().setSelectedId (1, juce::sendNotificationSync);
    panel.getRenderCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (counts, (std::vector<int> { 1, 2 }));

    // The identifiers are kept beside the combo and are found by position: item id n stands for
    // audioInputIds[n - 1]. Both have to be filled from the same lists, or a choice would report
    // the wrong input.
    panel.audioInputIds = { "mono:0", "stereo:0,1" };
    CreatorInstrumentPanel::rebuildSelectionCombo (panel.getAudioInputCombo(), { "In 1", "In 1+2" }, panel.audioInputIds, "mono:0");
    // Filling the combo and selecting "mono:0" is not a choice by the user, so it stays silent.
    EXPECT_TRUE (inputs.empty());
    panel.getAudioInputCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (inputs, (std::vector<juce::String> { "stereo:0,1" }));
    // An item with id 7 has no identifier behind it, as the list holds two. Choosing it must be
    // ignored and not read past the end of the list.
    panel.getAudioInputCombo().addItem ("Stale", 7);
    panel.getAudioInputCombo().setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (inputs.size(), 1u);
}

TEST (CreatorInstrumentPanel, SelectionComboTable)
{
    juce::ComboBox box;
    int changes = 0;
    box.onChange = [&]
    { ++changes; };

    // The wanted identifier is second in the list, so item id 2 is selected.
    CreatorInstrumentPanel::rebuildSelectionCombo (box, { "X", "Y" }, { "x", "y" }, "y");
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_TRUE (box.isEnabled());
    // An identifier that is no longer listed falls back to the first item.
    CreatorInstrumentPanel::rebuildSelectionCombo (box, { "X", "Y" }, { "x", "y" }, "z");
    EXPECT_EQ (box.getSelectedId(), 1);
    // An entry with an empty name is left out, but the others keep their ids by position: "Z" has
    // id 3 although the box holds two items. That keeps id - 1 valid as an index into the
    // identifiers.
    CreatorInstrumentPanel::rebuildSelectionCombo (box, { "X", "", "Z" }, { "x", "y", "z" }, "z");
    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getSelectedId(), 3);
    // Empty lists leave the box without a selection and disabled.
    CreatorInstrumentPanel::rebuildSelectionCombo (box, {}, {}, "y");
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_FALSE (box.isEnabled());
    // A combo box can deliver its change callback later through the message loop. Running the loop
    // first makes the count of 0 mean that none was sent, and not that one is still waiting.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (changes, 0);
}

TEST (CreatorInstrumentPanel, MidiOutputMenu)
{
    CreatorInstrumentPanel panel;
    std::vector<juce::String> reports;
    panel.onMidiOutputChanged = [&] (const juce::String& id)
    { reports.push_back ("out " + id); };
    panel.onMidiChannelChanged = [&] (int ch)
    { reports.push_back ("channel " + juce::String (ch)); };

    auto& box = panel.getMidiOutputCombo();
    // Names and identifiers belong together by index. The fields are set directly, so
    // updateDisplayedText has to be called for the box to show them.
    box.outputNames = { "A", "B" };
    box.outputIds = { "a", "b" };
    box.selectedOutputId = "b";
    box.selectedChannel = 3;
    box.updateDisplayedText();
    EXPECT_EQ (box.getText(), "B");

    const auto built = box.buildOutputMenu();
    // Two outputs of 16 channels give 32 choices, plus an entry at index 0. A popup menu returns 0
    // when it is dismissed, so real items are numbered from 1 and a result is used directly as an
    // index.
    ASSERT_EQ (built.choices.size(), 33u);
    std::vector<juce::String> titles;
    std::vector<juce::String> ticked;
    for (juce::PopupMenu::MenuItemIterator outputs (built.menu); outputs.next();)
    {
        const auto& output = outputs.getItem();
        titles.push_back (output.text);
        // The submenu is dereferenced below, so the test has to stop if there is none.
        ASSERT_NE (output.subMenu, nullptr);
        int channels = 0;
        for (juce::PopupMenu::MenuItemIterator items (*output.subMenu); items.next();)
        {
            ++channels;
            if (items.getItem().isTicked)
                ticked.push_back (output.text + " " + items.getItem().text);
        }
        EXPECT_EQ (channels, 16);
    }
    EXPECT_EQ (titles, (std::vector<juce::String> { "A", "B" }));
    // Exactly one channel of one output is ticked, the pair selected above.
    EXPECT_EQ (ticked, (std::vector<juce::String> { "B 3" }));

    // The result is 16 × the output's index + the channel, so B, at index 1, starts after 16.
    // Choosing what is already selected reports nothing.
    box.applyMenuResult (16 + 3, built.choices); // item 3 of B: already chosen
    EXPECT_TRUE (reports.empty());
    // The channel is 3 as before, yet it is reported along with the new output: a change to either
    // sends both, the output first.
    box.applyMenuResult (3, built.choices); // item 3 of A
    EXPECT_EQ (reports, (std::vector<juce::String> { "out a", "channel 3" }));
    EXPECT_EQ (box.getText(), "A");
    reports.clear();
    // 16 + 5 = 21 is channel 5 of B, this time with both parts changed.
    box.applyMenuResult (16 + 5, built.choices);
    EXPECT_EQ (reports, (std::vector<juce::String> { "out b", "channel 5" }));
    reports.clear();
    // Results that name no choice are ignored: 0 for a dismissed menu, 33 as the first index past
    // the end, and a negative number.
    box.applyMenuResult (0, built.choices);
    box.applyMenuResult (33, built.choices);
    box.applyMenuResult (-2, built.choices);
    EXPECT_TRUE (reports.empty());

    // A missing name is shown as the identifier; a selection that is not listed shows nothing.
    box.outputNames = { "A" };
    const auto partial = box.buildOutputMenu();
    juce::PopupMenu::MenuItemIterator it (partial.menu);
    // The iterator stands before the first item, so two steps reach the second output, which has
    // an identifier but no name. getItem is valid only after next has succeeded, hence the ASSERT.
    ASSERT_TRUE (it.next() && it.next());
    EXPECT_EQ (it.getItem().text, "b");
    // Showing nothing, and not the old text, tells the user that the chosen output is not there.
    box.selectedOutputId = "gone";
    box.updateDisplayedText();
    EXPECT_EQ (box.getText(), "");
}

TEST (CreatorInstrumentPanel, ARightClickOnTheMidiBoxOpensNoMenu)
{
    CreatorInstrumentPanel panel;
    panel.setSize (320, 150);
    // The MIDI box is visible in online mode, and false keeps the switch silent.
    panel.setSourceMode (Mode::Online, false);
    auto& box = panel.getMidiOutputCombo();
    box.outputNames = { "A" };
    box.outputIds = { "a" };
    box.setEnabled (true);

    // Builds a single click on the box and hands it straight to mouseDown. This passes by the
    // component tree's own handling of disabled components, so the checks below are on what the
    // box itself does with the event.
    auto press = [&] (juce::ModifierKeys mods)
    {
        const juce::Point<float> at (5.0f, 5.0f);
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &box, &box, now, at,
                            now, 1, false);
        box.mouseDown (e);
    };
    auto openMenus = []
    { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };
    // With no modal component at the start, a count of 0 means that no menu opened, and 1 that one
    // did.
    press (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (openMenus(), 0);
    // The disabled box is tried with the left button, so it is the disabled state and not the
    // button that keeps the menu shut.
    box.setEnabled (false);
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (openMenus(), 0);

    // A left click on the enabled box does open the menu.
    box.setEnabled (true);
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (openMenus(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    // A dismissed menu finishes closing through the message loop. Without running it, the count
    // could still include the menu.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (openMenus(), 0);

    // From the keyboard the box opens the same output menu, never a list of its own.
    box.showPopup();
    EXPECT_EQ (openMenus(), 1);
    // Closes the menu before the panel it belongs to is destroyed, so that nothing is left open
    // for the next test.
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST (CreatorInstrumentPanel, Screenshot)
{
    CreatorInstrumentPanel panel;
    panel.setSize (320, 150);
    const auto offlineImage = snapshot (panel);
    writeScreenshot (offlineImage, "source-panel-offline");
    // Switching between the two snapshots gives both pictures from one panel, without a report.
    panel.setSourceMode (Mode::Online, false);
    const auto onlineImage = snapshot (panel);
    writeScreenshot (onlineImage, "source-panel-online");

    // Panel fill, the title strip, the frame.
    EXPECT_TRUE (look_test::coloursNear (offlineImage.getPixelAt (4, 100), juce::Colour (0xff181818u), 2));
    EXPECT_TRUE (look_test::coloursNear (offlineImage.getPixelAt (14, 18), juce::Colour (0xff141414u), 2));
    EXPECT_TRUE (look_test::coloursNear (offlineImage.getPixelAt (0, 100), juce::Colour (0xff050505u), 8));
    // The title text: light pixels in the middle of the strip.
    EXPECT_GT (pixelsNear (offlineImage, { 130, 10, 60, 16 }, juce::Colour (0xff141414u).overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0xd1)), 40), 3);
    // The row labels' text over the panel's fill.
    const auto labelText = juce::Colour (0xff181818u).overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0xc7));
    EXPECT_GT (pixelsNear (offlineImage, panel.getSourcePluginLabel().getBounds(), labelText, 40), 3);
    // This label is hidden in offline mode, so it is looked for in the online picture.
    EXPECT_GT (pixelsNear (onlineImage, panel.getAudioInputLabel().getBounds(), labelText, 40), 3);
    // The button of the shown mode has the lighter face, the other the darker one
    // (sampled beside the text).
    auto face = [] (const juce::Image& image, juce::Component& button)
    { return image.getPixelAt (button.getX() + 4, button.getBounds().getCentreY()); };
    // The two faces are 8 apart in each channel, so with a tolerance of 3 they cannot be taken for
    // one another. The four checks show the lighter face moving from one button to the other with
    // the mode.
    EXPECT_TRUE (look_test::coloursNear (face (offlineImage, panel.getOfflineButton()), juce::Colour (0xff1e1e1eu), 3));
    EXPECT_TRUE (look_test::coloursNear (face (offlineImage, panel.getOnlineButton()), juce::Colour (0xff161616u), 3));
    EXPECT_TRUE (look_test::coloursNear (face (onlineImage, panel.getOnlineButton()), juce::Colour (0xff1e1e1eu), 3));
    EXPECT_TRUE (look_test::coloursNear (face (onlineImage, panel.getOfflineButton()), juce::Colour (0xff161616u), 3));
}

//==============================================================================
namespace
{
// The state most tests below start from: a root of 37 inside the keys 36 to 39, and velocities 0
// to 50. The expected numbers are worked from these values, so changing one here changes the
// results there.
CreatorSamplePropertiesPanel::State oneCell()
{
    CreatorSamplePropertiesPanel::State s;
    s.hasSelection = true;
    s.rootKey.value = 37;
    s.lowKey.value = 36;
    s.highKey.value = 39;
    s.lowVelocity.value = 0;
    s.highVelocity.value = 50;
    return s;
}

// The counterpart of SettingsRecorder for this panel. Each report is a whole State, so a test can
// also check the fields that an edit moved along with its own. The callback keeps this object's
// address, so the recorder must not move.
struct StateRecorder
{
    std::vector<CreatorSamplePropertiesPanel::State> reports;
    explicit StateRecorder (CreatorSamplePropertiesPanel& panel)
    {
        panel.onStateChanged = [this] (const CreatorSamplePropertiesPanel::State& s)
        { reports.push_back (s); };
    }
};
} // namespace

TEST (CreatorSamplePropertiesPanel, WithoutASelectionNothingReacts)
{
    CreatorSamplePropertiesPanel panel;
    StateRecorder recorder (panel);
    EXPECT_EQ (CreatorSamplePropertiesPanel::titleFor (panel.getState(), MiddleCStandard::c4), "Region");
    // Keys at 60 and the full velocity range are placeholders, shown while the rows are disabled.
    const std::pair<Row, const char*> shown[] = { { Row::rootKey, "60" }, { Row::lowKey, "60" }, { Row::highKey, "60" }, { Row::lowVelocity, "0" }, { Row::highVelocity, "127" } };
    for (const auto& [row, text] : shown)
    {
        EXPECT_EQ (panel.getRow (row).getShownText(), juce::String (text));
        EXPECT_FALSE (panel.getRow (row).isEnabled());
    }
    auto& root = panel.getRow (Row::rootKey);
    // Both ways of editing are tried on a disabled row. The typed 40 reaches the label, so the row
    // has to put its 60 back as well as stay silent.
    root.beginDrag (100);
    root.continueDrag (50);
    type (root.getValueLabel(), "40");
    EXPECT_TRUE (recorder.reports.empty());
    EXPECT_EQ (root.getShownText(), "60");
}

TEST (CreatorSamplePropertiesPanel, OneCellEdits)
{
    CreatorSamplePropertiesPanel panel;
    StateRecorder recorder (panel);
    panel.loadState (oneCell());
    // Keys 36 to 39 named as the keyboard beside them names them, under either middle-C
    // setting.
    EXPECT_EQ (CreatorSamplePropertiesPanel::titleFor (panel.getState(), MiddleCStandard::c4), "Root 37 - Note C2 to D#2 - Vel 0 to 50");
    // With middle C named C3 the same keys read one octave lower: key 60 is C3, so key 36, two
    // octaves below, is C1.
    EXPECT_EQ (CreatorSamplePropertiesPanel::titleFor (panel.getState(), MiddleCStandard::c3), "Root 37 - Note C1 to D#1 - Vel 0 to 50");

    auto& root = panel.getRow (Row::rootKey);
    // Twenty pixels up are four steps, 37 + 4 = 41, which the high note limits to 39. A single
    // number is reported as an absolute value, marked edited but not relative.
    root.beginDrag (400);
    root.continueDrag (380);
    root.endDrag();
    ASSERT_EQ (recorder.reports.size(), 1u);
    EXPECT_EQ (recorder.reports[0].rootKey.value, 39); // held at the high note, not 41
    EXPECT_TRUE (recorder.reports[0].rootKey.edited);
    EXPECT_FALSE (recorder.reports[0].rootKey.relative);
    EXPECT_EQ (root.getShownText(), "39");

    // Loaded again so that the root is back at 37 and not at the 39 of the drag above.
    panel.loadState (oneCell());
    recorder.reports.clear();
    // The low key is held at the high key, 39, and the root, which may not lie below it, is
    // carried up from 37. The root is not marked as edited, so the two kinds of change can be told
    // apart.
    type (panel.getRow (Row::lowKey).getValueLabel(), "40");
    ASSERT_EQ (recorder.reports.size(), 1u);
    EXPECT_EQ (recorder.reports[0].lowKey.value, 39);
    EXPECT_TRUE (recorder.reports[0].lowKey.edited);
    EXPECT_EQ (recorder.reports[0].rootKey.value, 39);
    EXPECT_FALSE (recorder.reports[0].rootKey.edited);
    EXPECT_EQ (panel.getRow (Row::rootKey).getShownText(), "39");

    panel.loadState (oneCell());
    recorder.reports.clear();
    // The high velocity never goes below 1, even when the low one is 0. With a low velocity of 30,
    // the next case, that is the limit instead.
    type (panel.getRow (Row::highVelocity).getValueLabel(), "0");
    EXPECT_EQ (recorder.reports.back().highVelocity.value, 1);
    auto higherLow = oneCell();
    higherLow.lowVelocity.value = 30;
    panel.loadState (higherLow);
    type (panel.getRow (Row::highVelocity).getValueLabel(), "0");
    EXPECT_EQ (recorder.reports.back().highVelocity.value, 30);

    recorder.reports.clear();
    // Neither text is a number, so the row goes back to 30 and reports nothing.
    type (panel.getRow (Row::lowVelocity).getValueLabel(), "abc");
    type (panel.getRow (Row::lowVelocity).getValueLabel(), "");
    EXPECT_TRUE (recorder.reports.empty());
    EXPECT_EQ (panel.getRow (Row::lowVelocity).getShownText(), "30");
}

TEST (CreatorSamplePropertiesPanel, AMixedNumberDragsRelativelyAndTypesAbsolutely)
{
    CreatorSamplePropertiesPanel panel;
    StateRecorder recorder (panel);
    auto two = oneCell();
    // Cells with different values show "MUL" in place of a number. The value kept beside it, 37,
    // belongs to the primary cell.
    two.rootKey.mixed = true; // roots 37 (primary) and 38
    panel.loadState (two);
    auto& root = panel.getRow (Row::rootKey);
    EXPECT_EQ (root.getShownText(), "MUL");

    // Ten pixels in single-pixel moves make two steps. Each report must carry just what was added
    // since the one before, so the deltas sum to 2. If they carried the distance from the press,
    // the sum would be 5 × 1 + 2 = 7.
    root.beginDrag (600);
    for (int y = 599; y >= 590; --y)
        root.continueDrag (y);
    root.endDrag();
    int total = 0;
    for (const auto& report : recorder.reports)
    {
        EXPECT_TRUE (report.rootKey.relative);
        EXPECT_TRUE (report.rootKey.mixed);
        total += report.rootKey.delta;
    }
    EXPECT_EQ (total, 2);
    // The cells moved together and still differ, so there is no single number to show.
    EXPECT_EQ (root.getShownText(), "MUL");

    panel.loadState (two);
    recorder.reports.clear();
    // A typed number is meant for every selected cell: the row stops being mixed, and the report
    // holds the value itself with a delta of 0.
    type (root.getValueLabel(), "38");
    ASSERT_EQ (recorder.reports.size(), 1u);
    EXPECT_EQ (recorder.reports[0].rootKey.value, 38);
    EXPECT_FALSE (recorder.reports[0].rootKey.mixed);
    EXPECT_FALSE (recorder.reports[0].rootKey.relative);
    EXPECT_EQ (recorder.reports[0].rootKey.delta, 0);
    EXPECT_EQ (root.getShownText(), "38");
}

TEST (CreatorSamplePropertiesPanel, RowReportTable)
{
    using Panel = CreatorSamplePropertiesPanel;
    // The five columns after the value are the whole expected state. The root is held between the
    // low and high keys, while moving a key past the root takes the root along: a low key of 38
    // lifts it from 37 to 38, and a high key of 36 lowers it to 36. Keys are clamped to 0 and 127,
    // and a low velocity stops at the high one.
    const struct
    {
        Row row;
        int value;
        int root, low, high, lowVel, highVel;
    } cases[] = {
        { Row::rootKey, 30, 36, 36, 39, 0, 50 },
        { Row::rootKey, 38, 38, 36, 39, 0, 50 },
        { Row::lowKey, 38, 38, 38, 39, 0, 50 },
        { Row::lowKey, -5, 37, 0, 39, 0, 50 },
        { Row::highKey, 36, 36, 36, 36, 0, 50 },
        { Row::highKey, 200, 37, 36, 127, 0, 50 },
        { Row::lowVelocity, 80, 37, 36, 39, 50, 50 },
        { Row::highVelocity, 127, 37, 36, 39, 0, 127 },
    };
    for (const auto& c : cases)
    {
        // A fresh state for each row of the table, so no case builds on the result of the one
        // before.
        auto s = oneCell();
        Panel::applyRowReport (s, c.row, c.value, false, 0);
        EXPECT_EQ (s.rootKey.value, c.root);
        EXPECT_EQ (s.lowKey.value, c.low);
        EXPECT_EQ (s.highKey.value, c.high);
        EXPECT_EQ (s.lowVelocity.value, c.lowVel);
        EXPECT_EQ (s.highVelocity.value, c.highVel);
    }
}

TEST (CreatorSamplePropertiesPanel, Screenshot)
{
    CreatorSamplePropertiesPanel panel;
    // The root row alone gets a red accent, so the low key row can serve as the comparison with a
    // grey outline.
    panel.getRow (Row::rootKey).setAccentColour (juce::Colour (0xffe14646u));
    panel.setSize (300, 140);
    panel.loadState (oneCell());
    const auto image = snapshot (panel);
    writeScreenshot (image, "cell-properties-panel");

    // The top edge of each row's outline, away from its rounded corners: the 1-pixel line
    // lies across two pixel rows at half coverage each, so over the 0xff1e1e1e face the
    // red outline at alpha 0xe6 gives red minus green of about 0.45 x (0xe1 - 0x46) = 70,
    // at alpha 0x4c about 23; the grey outline of the other rows none.
    const auto root = panel.getRow (Row::rootKey).getBounds();
    const auto low = panel.getRow (Row::lowKey).getBounds();
    auto topEdge = [] (juce::Rectangle<int> row)
    { return juce::Rectangle<int> (row.getX() + 8, row.getY(), row.getWidth() - 16, 3); };
    auto redness = [] (const juce::Image& picture, juce::Rectangle<int> area)
    {
        // The smallest difference two channels can have, so the first pixel looked at replaces it.
        int most = -255;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = picture.getPixelAt (x, y);
                most = juce::jmax (most, (int) c.getRed() - (int) c.getGreen());
            }
        return most;
    };
    // The limit lies between the 70 expected for a selected cell and the 23 of an idle one.
    EXPECT_GT (redness (image, topEdge (root)), 55);
    EXPECT_LT (redness (image, topEdge (low)), 5);
    // Alpha 0x46 is half of the grey outline's 0x8c, matching the half coverage described above.
    EXPECT_GT (pixelsNear (image, topEdge (low), juce::Colour (0xff1e1e1eu).overlaidWith (juce::Colour (0x465c5c5cu)), 6), 20);

    // An empty state has no selection. The accent stays red but fades, and the range of 12 to 40
    // holds the expected 23 while shutting out both the grey outline and the bright one.
    panel.loadState ({});
    const auto idle = snapshot (panel);
    writeScreenshot (idle, "cell-properties-panel-empty");
    EXPECT_GT (redness (idle, topEdge (root)), 12);
    EXPECT_LT (redness (idle, topEdge (root)), 40);

    // The accent keeps its colour and has its alpha set by the row's state, 0xe6 when active and
    // 0x4c when not. A transparent accent, the default juce::Colour, means none was set and gives
    // the grey outline.
    EXPECT_EQ (CreatorSamplePropertiesPanel::EditorRow::outlineColourFor (juce::Colour (0xffe14646u), true), juce::Colour (0xe6e14646u));
    EXPECT_EQ (CreatorSamplePropertiesPanel::EditorRow::outlineColourFor (juce::Colour (0xffe14646u), false), juce::Colour (0x4ce14646u));
    EXPECT_EQ (CreatorSamplePropertiesPanel::EditorRow::outlineColourFor ({}, true), juce::Colour (0x8c5c5c5cu));
}
