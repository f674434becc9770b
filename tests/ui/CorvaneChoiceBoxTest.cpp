/*
 * Opens real message boxes, answers them by button, key or close request, and checks the number
 * each one reports. A factory function builds the Options, show() turns them into an AlertWindow,
 * and the answer comes back through a callback that appends to the fixture's results. Answers can
 * travel through the message loop, so tests pump until one arrives and then drain the queue to
 * catch a second. Windows are held by safe pointers, and a null pointer afterwards shows that the
 * box deleted itself. Further tests check button order, look, icon position, shutdown and keys
 * sent through the window's peer.
 */
#include "DialogTestSupport.h"

#include "ui/CorvaneChoiceBox.h"

#include <climits>
#include <functional>
#include <vector>

namespace
{
using namespace corvane::ui;
using dialog_test::pumpUntil;

// AlertWindow declares its key and close handlers protected, while Component has them public.
// Calling through the base pointer compiles and still reaches the AlertWindow overrides, because
// they are virtual.
juce::Component* asComponent (juce::AlertWindow* window)
{
    return window;
}

// How a box is answered: a button by its text, a key, or the window's close request.
struct Action
{
    juce::String button;
    // Zero means no key; answer() then falls back to the button text.
    int keyCode = 0;
    // Takes precedence over both other fields.
    bool closeWindow = false;
};

// One row of the table below: which box to open, how to answer it and the number its callback must
// deliver.
struct ChoiceCase
{
    const char* name;
    // A function rather than finished options, so that each row builds its own box even where
    // several rows share a factory.
    std::function<ChoiceBox::Options()> options;
    Action action;
    int expected;
};

// These three helpers each fill in one way of answering and leave the other fields at the values
// that answer() skips.
Action pressButton (const juce::String& text) { return { text, 0, false }; }
Action pressKey (int keyCode) { return { {}, keyCode, false }; }
Action closeWindow() { return { {}, 0, true }; }

class ChoiceBoxTest : public dialog_test::DialogTest
{
protected:
    // Tries the close request first, then the key, then the button. The key must be reported as
    // handled. The button text has to match exactly: a text that no button carries clicks nothing,
    // and the caller's wait for a result then fails.
    void answer (juce::AlertWindow& window, const Action& action)
    {
        if (action.closeWindow)
            asComponent (&window)->userTriedToCloseWindow();
        else if (action.keyCode != 0)
            EXPECT_TRUE (asComponent (&window)->keyPressed (juce::KeyPress (action.keyCode)));
        else
            window.triggerButtonClick (action.button);
    }

    // A list rather than a single number, so that a box answering twice shows up as two entries.
    std::vector<int> results;
};

// Runs each row on a fresh box. In the table Escape and the close request agree for every box, and
// Return never picks Replace, Clear or Remove.
TEST_F (ChoiceBoxTest, EveryButtonEscapeReturnAndCloseOfEveryChoiceGiveTheirResult)
{
    using Icon = juce::MessageBoxIconType;
    // These lambdas are only stored here; the options are built when a row runs.
    const auto update = []
    { return ChoiceBox::updateAvailable ("1.2.0\n\nA newer version of Corvane is available.", nullptr); };
    const auto importMode = []
    { return ChoiceBox::projectImportMode ("Import SFZ", "The sample map already contains layers.", nullptr); };
    const auto replaceExport = []
    { return ChoiceBox::replaceExistingExport ("There's already an export item called:\nPiano.sfz\n\nDo you want to replace it?", nullptr); };
    const auto replaceFile = []
    { return ChoiceBox::replaceFile ("Save Project", "The file \"Song.SMP\" is read-only.\n\nDo you want to replace it?", nullptr); };
    const auto clearCache = []
    { return ChoiceBox::clearCacheInUse ("The open sample map plays 1 sample from the imported audio cache.", nullptr); };
    const auto keepRun = []
    { return ChoiceBox::keepPartialRun ("The instrument stopped.\n\n1 of 2 captures was made before the run stopped.", nullptr); };
    const auto locate = []
    { return ChoiceBox::locateSamplesNothingFound ("No matching sample files were found in the selected folder or its subfolders.", nullptr); };
    const auto notice = []
    { return ChoiceBox::notice (Icon::WarningIcon, "Export", "The export was written.", nullptr); };

    // The callback delivers a plain int, so the enum values are cast. Each gets a name of its own
    // because enumerators such as cancel and replace occur in several of the enums.
    constexpr auto ok = (int) UpdateAvailableChoice::ok;
    constexpr auto download = (int) UpdateAvailableChoice::download;
    constexpr auto add = (int) ProjectImportModeChoice::add;
    constexpr auto replace = (int) ProjectImportModeChoice::replace;
    constexpr auto cancel = (int) ProjectImportModeChoice::cancel;
    constexpr auto replaceExisting = (int) ReplaceExistingExportChoice::replace;
    constexpr auto keepExisting = (int) ReplaceExistingExportChoice::cancel;
    constexpr auto replaceTheFile = (int) ReplaceFileChoice::replace;
    constexpr auto keepTheFile = (int) ReplaceFileChoice::cancel;
    constexpr auto clearTheCache = (int) ClearCacheChoice::clear;
    constexpr auto keepTheCache = (int) ClearCacheChoice::cancel;
    constexpr auto keepCaptures = (int) PartialRunChoice::keep;
    constexpr auto removeCaptures = (int) PartialRunChoice::remove;
    constexpr auto searchAgain = (int) LocateSamplesChoice::searchAgain;
    constexpr auto openWithoutThem = (int) LocateSamplesChoice::openWithoutThem;

    // Return is not simply the first button: it gives Add in the import box, but Cancel in the
    // boxes that replace or clear something, although Cancel is listed last there. A notice has no
    // choice to report, so its rows expect 0.
    const ChoiceCase cases[] = {
        { "update: OK", update, pressButton ("OK"), ok },
        { "update: Download", update, pressButton ("Download"), download },
        { "update: Escape", update, pressKey (juce::KeyPress::escapeKey), ok },
        { "update: Return", update, pressKey (juce::KeyPress::returnKey), ok },
        { "update: close", update, closeWindow(), ok },
        { "import: Add", importMode, pressButton ("Add"), add },
        { "import: Replace", importMode, pressButton ("Replace"), replace },
        { "import: Cancel", importMode, pressButton ("Cancel"), cancel },
        { "import: Escape", importMode, pressKey (juce::KeyPress::escapeKey), cancel },
        { "import: Return", importMode, pressKey (juce::KeyPress::returnKey), add },
        { "import: close", importMode, closeWindow(), cancel },
        { "export: Replace", replaceExport, pressButton ("Replace"), replaceExisting },
        { "export: Cancel", replaceExport, pressButton ("Cancel"), keepExisting },
        { "export: Escape", replaceExport, pressKey (juce::KeyPress::escapeKey), keepExisting },
        { "export: Return", replaceExport, pressKey (juce::KeyPress::returnKey), keepExisting },
        { "export: close", replaceExport, closeWindow(), keepExisting },
        { "file: Replace", replaceFile, pressButton ("Replace"), replaceTheFile },
        { "file: Cancel", replaceFile, pressButton ("Cancel"), keepTheFile },
        { "file: Escape", replaceFile, pressKey (juce::KeyPress::escapeKey), keepTheFile },
        { "file: Return", replaceFile, pressKey (juce::KeyPress::returnKey), keepTheFile },
        { "file: close", replaceFile, closeWindow(), keepTheFile },
        { "cache: Clear", clearCache, pressButton ("Clear"), clearTheCache },
        { "cache: Cancel", clearCache, pressButton ("Cancel"), keepTheCache },
        { "cache: Escape", clearCache, pressKey (juce::KeyPress::escapeKey), keepTheCache },
        { "cache: Return", clearCache, pressKey (juce::KeyPress::returnKey), keepTheCache },
        { "cache: close", clearCache, closeWindow(), keepTheCache },
        { "run: Keep", keepRun, pressButton ("Keep"), keepCaptures },
        { "run: Remove", keepRun, pressButton ("Remove"), removeCaptures },
        { "run: Escape", keepRun, pressKey (juce::KeyPress::escapeKey), keepCaptures },
        { "run: Return", keepRun, pressKey (juce::KeyPress::returnKey), keepCaptures },
        { "run: close", keepRun, closeWindow(), keepCaptures },
        { "locate: Search Again", locate, pressButton ("Search Again"), searchAgain },
        { "locate: Open Without Them", locate, pressButton ("Open Without Them"), openWithoutThem },
        { "locate: Escape", locate, pressKey (juce::KeyPress::escapeKey), searchAgain },
        { "locate: Return", locate, pressKey (juce::KeyPress::returnKey), searchAgain },
        { "locate: close", locate, closeWindow(), searchAgain },
        { "notice: OK", notice, pressButton ("OK"), 0 },
        { "notice: Escape", notice, pressKey (juce::KeyPress::escapeKey), 0 },
        { "notice: close", notice, closeWindow(), 0 },
    };

    for (const auto& choiceCase : cases)
    {
        SCOPED_TRACE (choiceCase.name);
        results.clear();

        // The pointer does not own the box, which deletes itself once it is answered.
        juce::Component::SafePointer<juce::AlertWindow> window (
            ChoiceBox::show (choiceCase.options(), [this] (int result)
                             { results.push_back (result); }));
        ASSERT_NE (window, nullptr);
        // The box must already be modal when show() returns, before any message has been pumped.
        EXPECT_TRUE (window->isCurrentlyModal());

        answer (*window, choiceCase.action);
        // Button clicks are posted rather than carried out at once, so the result cannot be read
        // straight after answer().
        ASSERT_TRUE (pumpUntil ([this]
                                { return ! results.empty(); }));
        ASSERT_TRUE (dialog_test::drainPostedMessages()); // a second answer would be posted by now

        // Comparing whole lists checks the value and also that there was exactly one answer.
        EXPECT_EQ (results, std::vector<int> { choiceCase.expected });
        EXPECT_EQ (window, nullptr);
    }
}

// Looks only at the options the factories return; no window is opened.
TEST_F (ChoiceBoxTest, ButtonsAreListedInOrderWithTheirTexts)
{
    // The options under test, followed by the button texts in order, the icon and the title
    // expected of them.
    struct Listing
    {
        ChoiceBox::Options options;
        juce::StringArray texts;
        juce::MessageBoxIconType icon;
        juce::String title;
    };

    // Two of these factories take their title from the caller, here "Open Project" and "Update
    // SFZ"; the others supply a fixed one.
    const Listing listings[] = {
        { ChoiceBox::updateAvailable ("m", nullptr), { "OK", "Download" }, juce::MessageBoxIconType::InfoIcon, "Update Available" },
        { ChoiceBox::projectImportMode ("Open Project", "m", nullptr), { "Add", "Replace", "Cancel" }, juce::MessageBoxIconType::QuestionIcon, "Open Project" },
        { ChoiceBox::replaceExistingExport ("m", nullptr), { "Replace", "Cancel" }, juce::MessageBoxIconType::WarningIcon, "Replace Existing Export?" },
        { ChoiceBox::replaceFile ("Update SFZ", "m", nullptr), { "Replace", "Cancel" }, juce::MessageBoxIconType::WarningIcon, "Update SFZ" },
        { ChoiceBox::clearCacheInUse ("m", nullptr), { "Clear", "Cancel" }, juce::MessageBoxIconType::WarningIcon, "Clear Cache" },
        { ChoiceBox::keepPartialRun ("m", nullptr), { "Keep", "Remove" }, juce::MessageBoxIconType::WarningIcon, "Create Samples" },
        { ChoiceBox::locateSamplesNothingFound ("m", nullptr), { "Search Again", "Open Without Them" }, juce::MessageBoxIconType::WarningIcon, "Locate Samples" },
    };

    for (const auto& listing : listings)
    {
        // Collected in list order, so the comparison fails for swapped buttons as well as for
        // wrong texts.
        juce::StringArray texts;
        for (const auto& button : listing.options.buttons)
            texts.add (button.text);

        EXPECT_EQ (texts, listing.texts);
        EXPECT_EQ (listing.options.icon, listing.icon);
        EXPECT_EQ (listing.options.title, listing.title);
    }
}

// Every box wears the program's dialog look: its panel background and text, and the
// framed dialog buttons of its other prompts.
TEST_F (ChoiceBoxTest, ABoxWearsTheProgramsDialogLook)
{
    // The callback is empty here, so the box must also open and close with nobody listening.
    juce::Component::SafePointer<juce::AlertWindow> window (ChoiceBox::show (
        ChoiceBox::projectImportMode ("Create Samples", "The sample map already contains layers.", nullptr), {}));
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (window->findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff141414u));
    EXPECT_NE (dynamic_cast<dialog_style::DialogButtonLookAndFeel*> (&window->getLookAndFeel()), nullptr);
    // The count keeps the loop from passing with nothing checked: this box must show Add, Replace
    // and Cancel.
    int buttons = 0;
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            ++buttons;
            // The look is checked on each button as well as on the window, since a button can
            // carry a look of its own.
            EXPECT_NE (dynamic_cast<dialog_style::DialogButtonLookAndFeel*> (&button->getLookAndFeel()), nullptr)
                << button->getButtonText();
        }
    EXPECT_EQ (buttons, 3);

    // Answers the box so that no modal window is left over for the next test.
    window->triggerButtonClick ("Cancel");
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (window, nullptr);
}

// The icon is drawn whole in the 80-pixel column left of the text, level with the
// title's top (30): a 44-pixel disc or triangle from x 18 to 62 and y 30 to 74, never
// cut off at the box's corner nor reaching under the title (which starts at x 81).
TEST_F (ChoiceBoxTest, TheIconLiesWholeInItsColumnBesideTheTitle)
{
    using Icon = juce::MessageBoxIconType;
    // A box together with the colour its icon is found by in the picture.
    struct IconCase
    {
        const char* name;
        ChoiceBox::Options options;
        juce::Colour colour;
    };
    // Covers boxes with one, two and three buttons and with short and long messages, since the
    // size of the box must not move the icon.
    const IconCase cases[] = {
        { "question, three buttons", ChoiceBox::projectImportMode ("Import SFZ", "The sample map already contains layers.", nullptr),
          juce::Colour (0xff1e96a0u) },
        { "information", ChoiceBox::updateAvailable ("1.2.0\n\nA newer version of Corvane is available.", nullptr),
          juce::Colour (0xff1e96a0u) },
        { "warning", ChoiceBox::replaceExistingExport ("There's already an export item called:\nPiano.sfz", nullptr),
          juce::Colour (0xffd2552du) },
        { "warning, one line", ChoiceBox::notice (Icon::WarningIcon, "Locate Samples", "Nothing found.", nullptr),
          juce::Colour (0xffd2552du) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component::SafePointer<juce::AlertWindow> window (ChoiceBox::show (c.options, {}));
        ASSERT_NE (window, nullptr);
        // Drawn at scale 1, so the pixel positions found below are the box's own coordinates.
        const auto picture = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);

        // The limits start inside out, so the first matching pixel sets all four. If nothing
        // matches, left keeps INT_MAX and the assertion after the loop reports a missing icon.
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto p = picture.getPixelAt (x, y);
                // A pixel counts when each channel is within 7 of the icon's colour. That leaves
                // out edge pixels blended with the background, so the area found can be a little
                // smaller than the shape drawn. The channels are promoted to int before
                // subtracting, so a negative difference does not wrap.
                if (std::abs (p.getRed() - c.colour.getRed()) < 8 && std::abs (p.getGreen() - c.colour.getGreen()) < 8
                    && std::abs (p.getBlue() - c.colour.getBlue()) < 8)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
            }

        ASSERT_NE (left, INT_MAX) << "no icon drawn";
        // The limits are the icon's column and height, 18 to 62 and 30 to 74, widened by one pixel
        // on each side for rounding.
        EXPECT_GE (left, 17);
        EXPECT_LE (right, 63);
        EXPECT_GE (top, 29);
        EXPECT_LE (bottom, 75);
        // A shape 44 pixels wide spans 43 from its first to its last pixel. Asking for 40 across
        // and 36 down leaves room for blended edges, while an icon cut in half would span about 21
        // and fail.
        EXPECT_GE (right - left, 40) << "the icon is whole";
        EXPECT_GE (bottom - top, 36) << "the icon is whole";

        // The boxes have different buttons, so the last one listed is used to close each, whatever
        // its text.
        window->triggerButtonClick (c.options.buttons.back().text);
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (window, nullptr);
    }
}

TEST_F (ChoiceBoxTest, ABoxClosedByShutdownGivesNoAnswerAndNoneOpensDuringIt)
{
    juce::Component::SafePointer<juce::AlertWindow> window (
        ChoiceBox::show (ChoiceBox::updateAvailable ("m", nullptr), [this] (int result)
                         { results.push_back (result); }));
    ASSERT_NE (window, nullptr);

    // The flag goes up first, so the open box is closed while shutdown is already under way. It
    // stays set for the rest of the test, which the last check relies on.
    dialog_style::setApplicationShuttingDown (true);
    dialog_style::closeTrackedDialogs();
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    EXPECT_EQ (window, nullptr);
    // Closing the box this way must not look like a choice: the callback stays silent instead of
    // reporting the Escape result.
    EXPECT_TRUE (results.empty());
    // During shutdown show() opens nothing and returns null, so callers must be ready for a null
    // window.
    EXPECT_EQ (ChoiceBox::show (ChoiceBox::updateAvailable ("m", nullptr), [this] (int r)
                                { results.push_back (r); }),
               nullptr);
}
} // namespace

namespace
{
// Keys typed into the real box through its peer, as the user would.
using ChoiceBoxFocusTest = ChoiceBoxTest;

// Uses the same fixture under a second suite name, so these tests can be picked or left out by a
// filter. They depend on real keyboard focus, unlike the key rows above, which call the box
// directly.
TEST_F (ChoiceBoxFocusTest, KeysTypedIntoTheBoxGiveTheirButtonsResult)
{
    const std::pair<int, int> keys[] = { { juce::KeyPress::escapeKey, (int) ProjectImportModeChoice::cancel },
                                         { juce::KeyPress::returnKey, (int) ProjectImportModeChoice::add } };

    for (const auto& [keyCode, expected] : keys)
    {
        SCOPED_TRACE (keyCode);
        results.clear();
        juce::Component::SafePointer<juce::AlertWindow> window (ChoiceBox::show (
            ChoiceBox::projectImportMode ("Open Project", "The sample map already contains layers.", nullptr),
            [this] (int result)
            { results.push_back (result); }));
        ASSERT_NE (window, nullptr);

        // Without a window manager nobody hands the new window the input focus.
        ASSERT_TRUE (pumpUntil ([&]
                                {
            // Asked again on each round of the pump, because a request made before the window is
            // ready may have no effect. Passing true also accepts focus on a child such as a
            // button.
            if (! window->hasKeyboardFocus (true))
                window->grabKeyboardFocus();

            return window->hasKeyboardFocus (true); },
                                3000))
            << "the box never got the keyboard focus";

        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer hands the key to whichever component has the focus, and from there it passes up
        // through the parents. This checks the routing as well as the box's own handler.
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (keyCode)));
        // Reports the key as released, so the press does not carry over into the next pass.
        peer->handleKeyUpOrDown (false);

        ASSERT_TRUE (pumpUntil ([this]
                                { return ! results.empty(); }));
        ASSERT_TRUE (dialog_test::drainPostedMessages()); // a second answer would be posted by now
        EXPECT_EQ (results, std::vector<int> { expected });
    }
}
} // namespace
