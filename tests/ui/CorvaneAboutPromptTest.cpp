/*
 * Drives the about prompt in a real window and checks its layout, wording, scrolling, copying and
 * dismissal, then checks that popup menus follow a scale. The prompt tests share a fixture:
 * launch() opens the window, keeps a safe pointer to it and returns its content, while the
 * dismissal callback writes to the fixture's counter. A dismissal may arrive through the message
 * loop, so a test pumps messages before it reads that counter. The two menu tests at the end use
 * no fixture and build their own components.
 */
#include "DialogTestSupport.h"
#include "support/PopupMenuWaits.h"

#include "ui/CorvaneAboutPrompt.h"

namespace
{
using namespace corvane::ui;
using dialog_test::contentOf;
using dialog_test::pumpUntil;

class CorvaneAboutPromptTest : public dialog_test::DialogTest
{
protected:
    CorvaneAboutPromptContent* launch()
    {
        // The callback captures the fixture and notes whether the safe pointer is already null,
        // which shows that the window was deleted before the dismissal was reported.
        dialog = launchCenteredAboutPrompt (nullptr, [this]
                                            {
            ++dismissCount;
            windowGoneWhenDismissed = dialog == nullptr; });
        return contentOf<CorvaneAboutPromptContent> (dialog.getComponent());
    }

    // Does not own the window. It turns null by itself when the window is deleted.
    juce::Component::SafePointer<juce::DialogWindow> dialog;
    int dismissCount = 0;
    // Overwritten by each dismissal, so it speaks for the latest one.
    bool windowGoneWhenDismissed = false;
};

// Builds a single press without movement: the current and mouse-down positions and times are the
// same, the click count is 1 and the dragged flag is false. Only the modifiers tell a right click
// from a left one.
juce::MouseEvent popupClickOn (juce::Component& target, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position (20.0f, 20.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             position, now, 1, false);
}

TEST_F (CorvaneAboutPromptTest, LayoutTextsAndTheNotice)
{
    auto* content = launch();
    ASSERT_NE (content, nullptr);

    EXPECT_EQ (dialog->getWidth(), 760);
    EXPECT_EQ (dialog->getHeight(), 560);
    // The margins are 18 on both sides, so the width is 760 - 2 * 18 = 724.
    EXPECT_EQ (content->getTitleLabel().getBounds(), juce::Rectangle<int> (18, 18, 724, 24));
    EXPECT_EQ (content->getVersionLabel().getBounds(), juce::Rectangle<int> (18, 50, 724, 22));
    EXPECT_EQ (content->getCreditsEditor().getBounds(), juce::Rectangle<int> (18, 86, 724, 418));
    // Centred: (760 - 96) / 2 = 332. The editor ends at 86 + 418 = 504, which leaves 8 pixels
    // above the button.
    EXPECT_EQ (content->getButton().getBounds(), juce::Rectangle<int> (332, 512, 96, 28));

    EXPECT_EQ (content->getTitleLabel().getText(), "About Corvane");
    EXPECT_EQ (content->getVersionLabel().getText(), "Corvane v" + getApplicationVersionText());
    EXPECT_TRUE (getApplicationVersionText().isNotEmpty());
    EXPECT_EQ (content->getButton().getButtonText(), "Close");

    const auto notice = content->getCreditsEditor().getText();
    EXPECT_EQ (notice, CorvaneAboutPromptContent::buildNoticeText());
    // The bytes outside ASCII go through CharPointer_UTF8 because a juce::String built from a
    // plain char pointer expects ASCII.
    EXPECT_TRUE (notice.startsWith (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9")) + " 2026 Vostrel Audio."));
    EXPECT_TRUE (notice.contains ("Rubber Band Library"));
    EXPECT_TRUE (notice.contains ("GPL-2.0-or-later"));
    EXPECT_FALSE (notice.containsIgnoreCase ("Bungee"));
    EXPECT_TRUE (notice.contains ("JUCE"));
    EXPECT_TRUE (notice.contains ("VST is a registered trademark"));
    EXPECT_TRUE (notice.contains ("zlib"));
    EXPECT_TRUE (notice.contains ("Vostrel Audio is not liable"));
    EXPECT_TRUE (notice.contains ("outside components under their respective terms"));
    EXPECT_TRUE (notice.contains ("you are responsible for the material you import, record or process"));
    EXPECT_TRUE (notice.contains ("responsible for the legal consequences"));
    EXPECT_TRUE (notice.contains ("the User Manual and the legal disclaimer prevail."));
    // Compares first occurrences, so the words of a later heading must not turn up in the text
    // before an earlier heading.
    EXPECT_LT (notice.indexOf ("Credits"), notice.indexOf ("Legal Notice"));
    EXPECT_LT (notice.indexOf ("Legal Notice"), notice.indexOf ("Limitation of Liability"));

    dialog_test::writeScreenshot (*dialog, "about-prompt");
}

// Scrolled to its end, the notice's last line is drawn whole inside the editor, and a
// band of plain dialog background lies between the editor and "Close".
TEST_F (CorvaneAboutPromptTest, TheLastLineOfTheNoticeStaysClearOfClose)
{
    auto* content = launch();
    ASSERT_NE (content, nullptr);
    auto& editor = content->getCreditsEditor();
    auto& close = content->getButton();
    const auto editorBounds = editor.getBounds();
    // Without a gap the pixel loop below would have no rows to look at and would pass without
    // checking anything.
    ASSERT_LT (editorBounds.getBottom(), close.getY());

    // Moving the caret scrolls it into view; the text bounds taken next depend on that scroll
    // position.
    editor.moveCaretToEnd();
    const auto text = editor.getText();
    // The range runs from the last mention of the manual to the end of the text. It may cover
    // several rectangles, which getBounds() joins into one.
    const auto lastLine = editor.getTextBounds ({ text.lastIndexOf ("the User Manual"), text.length() }).getBounds();
    ASSERT_FALSE (lastLine.isEmpty());
    // The text bounds are relative to the editor, but the editor's bounds and the button's
    // position are relative to the content.
    const auto lastLineInContent = content->getLocalArea (&editor, lastLine);
    EXPECT_TRUE (editorBounds.contains (lastLineInContent)) << lastLineInContent.toString() << " in " << editorBounds.toString();
    EXPECT_LT (lastLineInContent.getBottom(), close.getY());

    // The band between them, in the picture: every pixel is the dialog's background.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    // At scale 1 one image pixel is one unit of the content, so component coordinates index the
    // picture directly.
    const auto image = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
    // The reference pixel lies in the left margin beside the button: x 4 is left of the editor,
    // which starts at 18, and of the button, which starts at 332.
    const auto background = image.getPixelAt (4, close.getY() + 4);
    for (int y = editorBounds.getBottom(); y < close.getY(); ++y)
        for (int x = editorBounds.getX(); x < editorBounds.getRight(); x += 3)
            ASSERT_EQ (image.getPixelAt (x, y), background) << "at " << x << ", " << y;

    dialog_test::writeScreenshot (*dialog, "about-prompt-scrolled-to-the-end");
}

TEST_F (CorvaneAboutPromptTest, TheNoticeCanBeSelectedAndCopiedButNotEdited)
{
    auto* content = launch();
    ASSERT_NE (content, nullptr);
    auto& editor = content->getCreditsEditor();
    const auto before = editor.getText();

    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_TRUE (editor.isPopupMenuEnabled());
    // The end is exclusive, as in substring (2, 16) below: 14 characters, from index 2 to 15.
    editor.setHighlightedRegion ({ 2, 16 });
    // The command modifier is Cmd on macOS and Ctrl elsewhere. The key goes straight to the
    // editor, so the test needs no keyboard focus.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), before.substring (2, 16));

    // Typing, cutting and pasting change nothing.
    editor.keyPressed (juce::KeyPress ('x', 0, 'x'));
    // The region is still highlighted and the clipboard still holds the copied text, so these keys
    // would have something to act on if the editor took edits.
    editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    editor.keyPressed (juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0));
    editor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (editor.getText(), before);
}

TEST_F (CorvaneAboutPromptTest, CloseReturnEscapeAndWindowCloseDismissOnce)
{
    const std::function<void (CorvaneAboutPromptContent&)> ways[] = {
        [] (CorvaneAboutPromptContent& c)
        { c.getButton().triggerClick(); },
        [] (CorvaneAboutPromptContent& c)
        { EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); },
        [] (CorvaneAboutPromptContent& c)
        { EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); },
        [] (CorvaneAboutPromptContent& c)
        { c.findParentComponentOfClass<juce::DialogWindow>()->userTriedToCloseWindow(); },
    };

    for (const auto& dismissBy : ways)
    {
        // The fixture lives through all passes, so the count starts again for each prompt.
        dismissCount = 0;
        auto* content = launch();
        ASSERT_NE (content, nullptr);
        // Escape with a modifier held is not a dismissal and must be left unhandled. The prompt
        // has to stay open here for the real dismissal that follows.
        EXPECT_FALSE (content->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0)));

        // The content goes away with its window, so the pointer must not be used after this.
        dismissBy (*content);
        ASSERT_TRUE (pumpUntil ([this]
                                { return dismissCount > 0; }));
        // A second call could only come from something already posted.
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (dismissCount, 1);
        EXPECT_TRUE (windowGoneWhenDismissed);
    }
}

TEST (PromptTextEditorTest, ContextMenuFollowsTheOnScreenScale)
{
    struct Case
    {
        float viewScale;
        float expectedMenuScale;
    };

    // The menu takes the view's scale but stays between 0.25 and 8: a view at 0.1 gives 0.25 and
    // one at 20 gives 8.
    const Case cases[] = { { 1.0f, 1.0f }, { 2.0f, 2.0f }, { 0.1f, 0.25f }, { 20.0f, 8.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.viewScale);
        juce::Component window;
        window.setBounds (0, 0, 600, 400);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        juce::Component view;
        view.setBounds (0, 0, 300, 200);
        // The transform sits on the parent, not on the editor, so the scale can only be found by
        // looking up the parent chain.
        view.setTransform (juce::AffineTransform::scale (c.viewScale));
        window.addAndMakeVisible (view);

        PromptTextEditor editor;
        editor.setBounds (0, 0, 200, 100);
        editor.setPopupMenuEnabled (true);
        editor.setReadOnly (true);
        editor.setText ("Notice");
        view.addAndMakeVisible (editor);

        editor.mouseDown (popupClickOn (editor, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));

        auto& look = editor.getMenuLookAndFeel();
        EXPECT_FLOAT_EQ (look.menuScale, c.expectedMenuScale);
        EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 15.0f * c.expectedMenuScale);
        EXPECT_EQ (&editor.getLookAndFeel(), &look);

        // The right press opened a menu. It has to go before the editor and its menu look are
        // destroyed at the end of the pass.
        ASSERT_TRUE (popup_menu_waits::dismissAllMenus());

        // A plain click leaves the scale alone.
        look.menuScale = 1.0f;
        // In the 2.0 case, for example, working the scale out again would turn the 1 set above
        // back into 2.
        editor.mouseUp (popupClickOn (editor, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        EXPECT_FLOAT_EQ (look.menuScale, 1.0f);
    }
}

TEST (WaveformContextMenuLookAndFeelTest, RowsAndFontFollowTheMenuScale)
{
    WaveformContextMenuLookAndFeel look;

    struct Case
    {
        float scale;
        int itemHeight;
        int separatorHeight;
    };

    // Rows are 24 and separators 14 times the scale, rounded and never below 1: 14 * 0.25 = 3.5
    // gives 4, and 24 * 0.01 = 0.24 gives 1.
    const Case cases[] = { { 1.0f, 24, 14 }, { 2.0f, 48, 28 }, { 0.25f, 6, 4 }, { 0.01f, 1, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        look.menuScale = c.scale;
        int width = 0;
        int height = 0;

        look.getIdealPopupMenuItemSize ("Copy", false, 0, width, height);
        EXPECT_EQ (height, c.itemHeight);
        // For whole numbers this means at least twice the height, so 48 or more at scale 1.
        EXPECT_GT (width, height * 2 - 1);

        look.getIdealPopupMenuItemSize ({}, true, 0, width, height);
        EXPECT_EQ (height, c.separatorHeight);

        // The font has no lower limit of one pixel as the rows do: at scale 0.01 its height is
        // 0.15.
        EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 15.0f * c.scale);
        EXPECT_FALSE (look.getPopupMenuFont().isBold());
    }
}
} // namespace
