/*
 * Checks the editor's header widgets by layout, colour, reported clicks and drawn pixels. Layout
 * cases compare exact rectangles, while drawing cases render a component to an image and measure
 * its teal text with two pixel helpers that take areas in component units. The tests set the
 * widgets' public fields and child controls directly, then render again to see the effect. Cases
 * that depend on button clicks or keyboard focus pump the message loop until the result arrives,
 * because neither is assumed to take effect at once.
 */
#include "app/CorvaneLogoImage.h"
#include "app/ProjectInfoDisplay.h"
#include "app/ProjectNameHeader.h"
#include "app/SampleEditorTabBar.h"
#include "ui/DialogTestSupport.h"
#include "ui/LookTestImages.h"

#include <gtest/gtest.h>

namespace
{
using Tab = SampleEditorTabBar::Tab;

const juce::Colour textTeal { 0xff78ffdcu };

// Pixels (at the look tests' render scale) in an area of units whose colour is
// near-teal: green and blue well above red, as the glowing texts draw.
int tealPixels (const juce::Image& image, juce::Rectangle<int> areaUnits, int minimumGreen)
{
    // Areas are given in component units, so they are scaled to image pixels, rounded, and clipped
    // to the image. An area wholly outside the image gives an empty loop and a count of 0.
    const auto area = (areaUnits.toFloat() * look_test::renderScale).toNearestInt().getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The margins test hue and minimumGreen tests brightness. Full textTeal is red 120,
            // green 255, blue 220: 255 > 150 and 220 > 140, so it counts. White or grey never
            // does, since its green does not exceed its red. The sums are done as int, so a red
            // near 255 does not wrap.
            if (c.getGreen() >= minimumGreen && c.getGreen() > c.getRed() + 30 && c.getBlue() > c.getRed() + 20)
                ++count;
        }
    return count;
}

// Returns the strongest green in the area, whatever the hue, so panel pixels take part too. An
// empty area yields 0, which would satisfy any upper bound; the callers that check for dim text
// therefore also require a positive tealPixels count.
int maximumGreen (const juce::Image& image, juce::Rectangle<int> areaUnits)
{
    const auto area = (areaUnits.toFloat() * look_test::renderScale).toNearestInt().getIntersection (image.getBounds());
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());
    return best;
}

//==============================================================================
TEST (SampleEditorTabBar, ButtonsAreLaidOutFromTheLeft)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> sampleMap, creator;
    };
    // Each button is up to 150 wide with a gap of 6, and the left one takes its space first. At
    // width 200 the right one starts at 156 and keeps 200 - 156 = 44. At width 100 the left one
    // shrinks to 100 and nothing remains for the gap or the right one, which sits at 100 with
    // width 0. Extra width, as at 500, stays unused.
    const Case cases[] = {
        { 306, { 0, 0, 150, 34 }, { 156, 0, 150, 34 } },
        { 200, { 0, 0, 150, 34 }, { 156, 0, 44, 34 } },
        { 100, { 0, 0, 100, 34 }, { 100, 0, 0, 34 } },
        { 0, { 0, 0, 0, 34 }, { 0, 0, 0, 34 } },
        { 500, { 0, 0, 150, 34 }, { 156, 0, 150, 34 } },
    };

    SampleEditorTabBar bar;
    for (const auto& c : cases)
    {
        // One bar goes through all the widths, so a layout that depended on the previous size
        // would show up here, notably when growing from 0 to 500.
        bar.setSize (c.width, 34);
        EXPECT_EQ (bar.getSampleMapButton().getBounds(), c.sampleMap) << c.width;
        EXPECT_EQ (bar.getCreatorButton().getBounds(), c.creator) << c.width;
    }
}

TEST (SampleEditorTabBar, StartsOnCreatorAndRestylesWithoutReporting)
{
    SampleEditorTabBar bar;
    std::vector<Tab> reported;
    bar.onTabSelected = [&reported] (Tab tab)
    { reported.push_back (tab); };

    EXPECT_EQ (bar.getSelectedTab(), SampleEditorTabBar::creator);
    EXPECT_TRUE (bar.getCreatorButton().getToggleState());
    EXPECT_FALSE (bar.getSampleMapButton().getToggleState());
    EXPECT_EQ (bar.getSampleMapButton().getButtonText(), "Sample Map");
    EXPECT_EQ (bar.getCreatorButton().getButtonText(), "Creator");
    // Buttons under the same parent that share a non-zero radio group id switch each other off,
    // which keeps one page selected.
    EXPECT_EQ (bar.getCreatorButton().getRadioGroupId(), 1001);

    bar.setSelectedTab (SampleEditorTabBar::sampleMap);
    EXPECT_TRUE (reported.empty());

    auto& on = bar.getSampleMapButton();
    auto& off = bar.getCreatorButton();
    EXPECT_TRUE (on.getToggleState());
    EXPECT_FALSE (off.getToggleState());
    // A TextButton picks its background by toggle state, so both colour ids must hold the same
    // value for the restyled look to be independent of that state.
    EXPECT_EQ (on.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1e1e1eu));
    EXPECT_EQ (on.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff1e1e1eu));
    EXPECT_EQ (on.findColour (juce::TextButton::textColourOnId), juce::Colour (0xffc88c46u));
    EXPECT_EQ (off.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff161616u));
    EXPECT_EQ (off.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff161616u));
    EXPECT_EQ (off.findColour (juce::TextButton::textColourOnId), juce::Colours::white.withAlpha ((juce::uint8) 0xeb));
    EXPECT_EQ (off.findColour (juce::TextButton::textColourOffId), juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
}

TEST (SampleEditorTabBar, AClickReportsExactlyTheClickedPageAlsoWhenAlreadySelected)
{
    SampleEditorTabBar bar;
    bar.setSize (306, 34);
    // Starts away from the default page so that the click below is a real change of selection.
    bar.setSelectedTab (SampleEditorTabBar::sampleMap);
    std::vector<Tab> reported;
    bar.onTabSelected = [&reported] (Tab tab)
    { reported.push_back (tab); };

    // Turning "Creator" on turns "Sample Map" off with a click notification of its
    // own: it must not report its page.
    bar.getCreatorButton().triggerClick();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return ! reported.empty(); }));
    // triggerClick is asynchronous, hence the wait above. Draining the queue afterwards gives a
    // surplus report time to arrive, and the whole-vector comparison then rejects a duplicate or a
    // wrong page.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (reported, std::vector<Tab> { SampleEditorTabBar::creator });
    EXPECT_EQ (bar.getSelectedTab(), SampleEditorTabBar::creator);
    EXPECT_TRUE (bar.getCreatorButton().getToggleState());
    EXPECT_FALSE (bar.getSampleMapButton().getToggleState());

    // Without clearing, the wait below would end at once on the earlier report. Clicking the
    // selected radio button must leave it on and still report its page.
    reported.clear();
    bar.getCreatorButton().triggerClick();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return ! reported.empty(); }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (reported, std::vector<Tab> { SampleEditorTabBar::creator });
    EXPECT_TRUE (bar.getCreatorButton().getToggleState());
}

//==============================================================================
TEST (CorvaneLogoImage, CroppedToItsVisiblePixels)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    // Alpha 1 is enough to count as visible. The two pixels span x 5 to 30 and y 3 to 12, both
    // ends included, giving 26 by 10, and the orange pixel moves to (30 - 5, 12 - 3) = (25, 9).
    image.setPixelAt (5, 3, juce::Colours::white.withAlpha ((juce::uint8) 1));
    image.setPixelAt (30, 12, juce::Colours::orange);
    const auto cropped = corvane::logo_image::cropToVisiblePixels (image);
    EXPECT_EQ (cropped.getBounds(), juce::Rectangle<int> (0, 0, 26, 10));
    EXPECT_EQ (cropped.getPixelAt (25, 9), juce::Colours::orange);

    const juce::Image clear (juce::Image::ARGB, 40, 20, true);
    // With no visible pixel there is nothing to crop to, so the full size is kept rather than an
    // empty image returned.
    EXPECT_EQ (corvane::logo_image::cropToVisiblePixels (clear).getBounds(), clear.getBounds());

    const auto logo = corvane::logo_image::load();
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (0, 0, 1192, 177));
    const auto mark = corvane::logo_image::cropToVisiblePixels (logo);
    EXPECT_LT (mark.getWidth(), 1192);
    EXPECT_GT (mark.getWidth(), 0);
}

//==============================================================================
TEST (ProjectInfoDisplay, ColumnsInFileAndRegionMode)
{
    // Columns are taken from the right with gaps of 8: the content ends at 388, the third takes 74
    // from 314, the second 94 from 212, and the first keeps the remaining 192.
    const auto file = ProjectInfoDisplay::fileModeColumns (400, 30);
    EXPECT_EQ (file.content, juce::Rectangle<int> (12, 5, 376, 20));
    EXPECT_EQ (file.first, juce::Rectangle<int> (12, 5, 192, 20));
    EXPECT_EQ (file.second, juce::Rectangle<int> (212, 5, 94, 20));
    EXPECT_EQ (file.third, juce::Rectangle<int> (314, 5, 74, 20));

    // Too narrow for the name and the rate: only the bit depth remains.
    const auto narrow = ProjectInfoDisplay::fileModeColumns (100, 30);
    EXPECT_EQ (narrow.first.getWidth(), 0);
    EXPECT_EQ (narrow.second.getWidth(), 0);
    EXPECT_EQ (narrow.third, juce::Rectangle<int> (14, 5, 74, 20));

    // Here the columns run from the left with gaps of 18, and the third gets what is left: the
    // content ends at 288, so 288 - 286 = 2. At width 460 there would be 162 left, but the column
    // stops at 132.
    const auto region = ProjectInfoDisplay::regionModeColumns (300, 30);
    EXPECT_EQ (region.first, juce::Rectangle<int> (12, 5, 88, 20));
    EXPECT_EQ (region.second, juce::Rectangle<int> (118, 5, 150, 20));
    EXPECT_EQ (region.third, juce::Rectangle<int> (286, 5, 2, 20));

    const auto wide = ProjectInfoDisplay::regionModeColumns (460, 30);
    EXPECT_EQ (wide.third, juce::Rectangle<int> (286, 5, 132, 20));
}

TEST (ProjectInfoDisplay, DrawsEachTextInItsColumnOverThePanel)
{
    ProjectInfoDisplay display;
    display.setSize (400, 30);
    EXPECT_FALSE (display.showsRegionInfo);
    EXPECT_EQ (display.fileText, "NO FILE");
    EXPECT_EQ (display.sampleRateText, "-- kHz");
    EXPECT_EQ (display.bitDepthText, "-- bit");

    // The panel is lit from the top.
    const auto blank = look_test::renderComponent (display);
    // Both sample points lie just outside the text rows, which run from y 5 to 25, so glyphs
    // cannot affect the comparison.
    EXPECT_GT (look_test::pixelAt (blank, 200.0f, 4.0f).getBrightness(),
               look_test::pixelAt (blank, 200.0f, 26.0f).getBrightness());

    display.fileText = {};
    display.sampleRateText = {};
    display.bitDepthText = "24 bit";
    const auto depthOnly = look_test::renderComponent (display);
    // The area ends at x 302, within the second column, so it covers only the emptied texts. A
    // count of 0 also shows that the panel itself does not pass as teal at this threshold.
    EXPECT_EQ (tealPixels (depthOnly, { 12, 5, 290, 20 }, 120), 0);
    EXPECT_GT (tealPixels (depthOnly, { 314, 5, 74, 20 }, 120), 0);

    display.showsRegionInfo = true;
    const auto noRegion = look_test::renderComponent (display);
    // "No Region Selected" at alpha 0x8c, left-aligned: dimmer than full teal.
    EXPECT_GT (tealPixels (noRegion, { 12, 5, 100, 20 }, 60), 0);
    EXPECT_LT (maximumGreen (noRegion, { 12, 5, 376, 20 }), 0xe8);

    display.rootText = "Multiple Selection";
    const auto rootOnly = look_test::renderComponent (display);
    EXPECT_GT (tealPixels (rootOnly, { 12, 5, 40, 20 }, 120), 0);
    EXPECT_GE (maximumGreen (rootOnly, { 12, 5, 376, 20 }), 0xe8);
}

//==============================================================================
TEST (ProjectNameHeader, EditorIsConfiguredAndPlacedInsideThePanel)
{
    ProjectNameHeader header;
    header.setSize (230, 30);
    auto& editor = header.nameEditor;
    // The insets are 12 at the sides and 4 above and below: 230 - 24 = 206 and 30 - 8 = 22. In the
    // tiny case below, the size stops at 0 instead of going negative.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (12, 4, 206, 22));
    EXPECT_EQ (editor.getTextToShowWhenEmpty(), "New Project");
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), textTeal);
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (editor.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FALSE (editor.isPopupMenuEnabled());
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 12.5f);

    header.setSize (10, 4);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (12, 4, 0, 0));
}

TEST (ProjectNameHeader, EmptyNameShowsADimPlaceholderAndATypedNameIsBright)
{
    ProjectNameHeader header;
    header.setSize (230, 30);

    const auto empty = look_test::renderComponent (header);
    EXPECT_GT (tealPixels (empty, { 12, 4, 206, 22 }, 50), 0);
    EXPECT_LT (maximumGreen (empty, { 12, 4, 206, 22 }), 0xc0);

    header.nameEditor.setText ("Strings", juce::dontSendNotification);
    const auto named = look_test::renderComponent (header);
    EXPECT_GE (maximumGreen (named, { 12, 4, 206, 22 }), 0xe8);
}

TEST (ProjectNameHeaderFocusTest, PlaceholderStaysWhileTheEditorHasFocus)
{
    dialog_test::HostWindow window ({ 100, 100, 300, 80 });
    ProjectNameHeader header;
    window.setContentNonOwned (&header, false);
    // Sized after becoming the window's content, since attaching it can fit it to the window, and
    // the pixel areas below assume 230 by 30.
    header.setSize (230, 30);
    window.toFront (true);

    header.nameEditor.grabKeyboardFocus();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return header.nameEditor.hasKeyboardFocus (false); }));

    const auto image = look_test::renderComponent (header);
    EXPECT_GT (tealPixels (image, { 12, 4, 206, 22 }, 50), 0);
    // The window does not own the header, which is declared later and so destroyed first; this
    // detaches it while both still exist.
    window.clearContentComponent();
}
} // namespace
