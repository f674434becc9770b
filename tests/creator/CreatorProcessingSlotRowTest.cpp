// The processing-slot row: its layout at a table of sizes, the bypass state and what it
// reports, the bypass button's look, and screenshots of a row (normal and bypassed) in the
// build folder's test output (plugins/processing-slot-row.png).

#include "creator/CreatorProcessingSlotRow.h"
#include "MessageLoopTestSupport.h"
#include "ui/LookTestImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Row = CreatorProcessingSlotRow;
using namespace look_test;

struct LayoutCase
{
    int w, h;
    juce::Rectangle<int> button, label, comboBox;
};

// Worked by hand: child height min (h, 26) centred; button 70 wide at -(70 - min (w, 70)) / 2;
// gap min (rest, 10); label min (rest, 68); gap min (rest, 10); the picker takes the rest.
const LayoutCase layoutCases[] = {
    { 400, 30, { 0, 2, 70, 26 }, { 80, 2, 68, 26 }, { 158, 2, 242, 26 } },
    { 158, 26, { 0, 0, 70, 26 }, { 80, 0, 68, 26 }, { 158, 0, 0, 26 } },
    { 150, 40, { 0, 7, 70, 26 }, { 80, 7, 68, 26 }, { 150, 7, 0, 26 } }, // 2 px left for the second gap
    { 100, 26, { 0, 0, 70, 26 }, { 80, 0, 20, 26 }, { 100, 0, 0, 26 } },
    { 70, 20, { 0, 0, 70, 20 }, { 70, 0, 0, 20 }, { 70, 0, 0, 20 } },
    { 50, 20, { -10, 0, 70, 20 }, { 50, 0, 0, 20 }, { 50, 0, 0, 20 } }, // narrower than the button: centred over the row
    { 0, 0, { -35, 0, 70, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
};

TEST (CreatorProcessingSlotRow, LayoutTable)
{
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto layout = Row::layoutFor (c.w, c.h);
        EXPECT_EQ (layout.button, c.button);
        EXPECT_EQ (layout.label, c.label);
        EXPECT_EQ (layout.comboBox, c.comboBox);

        // A row resized to it puts its children there (a new row is 0 x 0 and never resized to that).
        Row row (3);
        row.setSize (c.w, c.h);
        if (c.w > 0)
        {
            EXPECT_EQ (row.getBypassButton().getBounds(), c.button);
            EXPECT_EQ (row.getLatencyLabel().getBounds(), c.label);
            EXPECT_EQ (row.getPluginComboBox().getBounds(), c.comboBox);
        }
    }
}

TEST (CreatorProcessingSlotRow, ConstructionGivesTheStyledChildren)
{
    Row row (5);
    EXPECT_EQ (row.getSlotIndex(), 5);
    EXPECT_EQ (row.getBypassButton().getButtonText(), "Bypass");
    EXPECT_TRUE (row.getBypassButton().getClickingTogglesState());
    EXPECT_EQ (row.getBypassButton().findColour (juce::TextButton::textColourOffId), juce::Colour (0xc7ffffffu));
    EXPECT_EQ (row.getBypassButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xebffffffu));
    EXPECT_TRUE (row.getLatencyLabel().getText().isEmpty());
    EXPECT_EQ (row.getLatencyLabel().findColour (juce::Label::textColourId), juce::Colour (0xff78dc84u));
    EXPECT_EQ (row.getPluginComboBox().getComponentID(), "creatorProcessingSlotPlugin");
    EXPECT_EQ (row.getPluginComboBox().findColour (juce::ComboBox::arrowColourId), juce::Colour (0xffc88c46u));
    EXPECT_EQ (row.getNumChildComponents(), 3);
}

TEST (CreatorProcessingSlotRow, LatencyText)
{
    EXPECT_EQ (Row::latencyText (0), "0 smp");
    EXPECT_EQ (Row::latencyText (-12), "0 smp");
    EXPECT_EQ (Row::latencyText (100), "100 smp");
}

// Bypassing dims the picker and the label and refuses the picker's menu; the click on the
// button reports the new state, setBypassed only when asked to.
TEST (CreatorProcessingSlotRow, BypassShowsReportsAndLocksTheMenu)
{
    Row row (2);
    row.setSize (400, 26);
    std::vector<std::pair<int, bool>> reports;
    row.onBypassChanged = [&] (int slot, bool bypassed)
    { reports.emplace_back (slot, bypassed); };

    EXPECT_TRUE (row.getPluginComboBox().canOpenPluginMenu());

    row.setBypassed (true, false);
    EXPECT_TRUE (reports.empty());
    EXPECT_TRUE (row.getBypassButton().getToggleState());
    EXPECT_FALSE (row.getPluginComboBox().canOpenPluginMenu());
    EXPECT_NEAR (row.getPluginComboBox().getAlpha(), 115.0f / 255.0f, 0.003f); // 140/255 transparent
    EXPECT_NEAR (row.getLatencyLabel().getAlpha(), 140.0f / 255.0f, 0.003f);   // 115/255 transparent
    EXPECT_EQ (row.getLatencyLabel().findColour (juce::Label::textColourId), juce::Colour (0x6bffffffu));

    // A click on the button turns it off again and reports that.
    row.getBypassButton().triggerClick();
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0], std::make_pair (2, false));
    EXPECT_FALSE (row.isBypassed());
    EXPECT_TRUE (row.getPluginComboBox().canOpenPluginMenu());
    EXPECT_EQ (row.getPluginComboBox().getAlpha(), 1.0f);
    EXPECT_EQ (row.getLatencyLabel().getAlpha(), 1.0f);
    EXPECT_EQ (row.getLatencyLabel().findColour (juce::Label::textColourId), juce::Colour (0xff78dc84u));

    row.setBypassed (true, true);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[1], std::make_pair (2, true));
}

// The picker's choice is reported with the slot index unless the owner is refilling it;
// its cog click asks for the editor.
TEST (CreatorProcessingSlotRow, PickerChoiceAndEditorRequest)
{
    Row row (7);
    std::vector<juce::String> chosen;
    int editorRequests = 0;
    row.onPluginSelected = [&] (int slot, const juce::String& id)
    {
        EXPECT_EQ (slot, 7);
        chosen.push_back (id);
    };
    row.onOpenEditor = [&] (int slot)
    {
        EXPECT_EQ (slot, 7);
        ++editorRequests;
    };

    auto& box = row.getPluginComboBox();
    const juce::StringArray ids { "", "vst3:gain", "vst3:delay" };
    box.setPluginMenuOptions ({ "None", "Gain (VST)", "Delay (VST)" }, ids, { "", "Acme", "Acme" }, "vst3:gain");

    // Menu item 1 is "None", then Acme's items sorted by name: 2 Delay, 3 Gain.
    const auto menu = box.buildVendorMenu();
    box.applyMenuResult (2, menu.resultIds);
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_EQ (chosen[0], "vst3:delay");

    row.updating = true;
    box.applyMenuResult (1, menu.resultIds);
    row.updating = false;
    EXPECT_EQ (chosen.size(), 1u) << "a refill is not reported";
    EXPECT_EQ (box.getText(), "None");

    box.applyMenuResult (3, menu.resultIds);
    ASSERT_NE (box.onCogClicked, nullptr);
    box.onCogClicked();
    EXPECT_EQ (editorRequests, 1);
}

TEST (CreatorProcessingSlotRow, BypassButtonColours)
{
    const auto on = Row::BypassButtonLookAndFeel::coloursFor (true);
    const auto off = Row::BypassButtonLookAndFeel::coloursFor (false);
    EXPECT_EQ (on.face, juce::Colour (0xff4c282eu));
    EXPECT_EQ (on.outline, juce::Colour (0xccb65268u));
    EXPECT_EQ (on.bevel, juce::Colour (0x3db65268u));
    EXPECT_EQ (off.face, juce::Colour (0xff1e1e1eu));
    EXPECT_EQ (off.outline, juce::Colour (0xff080808u));
    EXPECT_EQ (off.bevel, juce::Colour (0xb23a3a3au));

    // Drawn: the face inside the frame, the outline along the edge (the 1-unit outline
    // on the half-unit inset covers the unit from 0.5 to 1.5 at 4x).
    Row row (0);
    row.setSize (400, 26);
    auto image = renderComponent (row.getBypassButton());
    EXPECT_TRUE (coloursNear (pixelAt (image, 35.0f, 20.0f), off.face, 2));
    EXPECT_TRUE (coloursNear (pixelAt (image, 0.75f, 13.0f), off.outline, 8));

    row.setBypassed (true, false);
    image = renderComponent (row.getBypassButton());
    EXPECT_TRUE (coloursNear (pixelAt (image, 35.0f, 20.0f), on.face, 2));
}

TEST (CreatorProcessingSlotRow, ScreenshotsNormalAndBypassed)
{
    Row row (0);
    row.setSize (420, 30);
    row.getPluginComboBox().setPluginMenuOptions ({ "None", "CorvaneTestEffect (VST)" }, { "", "vst3:effect" }, { "", "Corvane" },
                                                  "vst3:effect");
    row.getLatencyLabel().setText (Row::latencyText (50), juce::dontSendNotification);

    Gallery gallery ("processing-slot-row");
    gallery.add ("normal", renderComponent (row));
    row.setBypassed (true, false);
    gallery.add ("bypassed", renderComponent (row));

    EXPECT_TRUE (gallery.write ("plugins").existsAsFile());
}
} // namespace
