/*
 * Builds and shows message boxes with a fixed set of buttons and hands the chosen result to a
 * callback. A factory function fills an Options, show turns it into a ChoiceAlertWindow and starts
 * it modally, and button clicks, shortcuts and the window's close request all end in give. That
 * writes a ChoiceAnswer shared by window and callback, so the callback reads the answer there, not
 * from JUCE's modal result, and stays silent when the box closed without one. ChoiceBoxLookAndFeel
 * paints the box and its icon.
 */
#include "ui/CorvaneChoiceBox.h"

#include "ui/CorvaneDialogStyle.h"
#include "ui/vostrel/Theme.h"

#include <memory>

namespace corvane::ui
{
namespace
{
const juce::KeyPress returnKey { juce::KeyPress::returnKey };
const juce::KeyPress escapeKey { juce::KeyPress::escapeKey };

// What the window hands to the modal callback: the answer, once one was given.
struct ChoiceAnswer
{
    // Tells a real answer of 0 from no answer, which the result alone cannot do.
    bool given = false;
    int result = 0;
};

// The program's dialog look for a choice box, with its icon drawn whole in the column
// left of the text (JUCE's own look lets a large icon run off the box's corner and under
// the title).
class ChoiceBoxLookAndFeel final : public dialog_style::DialogButtonLookAndFeel
{
public:
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override
    {
        const float cornerSize = 4.0f;
        // The outline comes before the clip and the fill: its line is centred on the box's edge,
        // and the fill, one pixel inside, covers the inner part and leaves a thin ring.
        g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
        g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

        const auto bounds = alert.getLocalBounds().reduced (1);
        g.reduceClipRegion (bounds);
        g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
        g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

        // JUCE lays the text out from (iconColumn, textTop) when the box has an icon.
        const int textLeft = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : ChoiceBox::iconColumnWidth;
        if (textLeft > 0)
            drawIcon (g, alert.getAlertType(), ChoiceBox::iconArea (bounds.getHeight() - getAlertWindowButtonHeight() - 20));

        juce::ignoreUnused (textArea);
        g.setColour (alert.findColour (juce::AlertWindow::textColourId));
        textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + textLeft, ChoiceBox::textTop, bounds.getWidth(),
                                                  bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                                .toFloat());
    }

private:
    static void drawIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<int> area)
    {
        if (area.isEmpty())
            return;

        const auto r = area.toFloat();
        juce::Path icon;
        juce::juce_wchar character = '?';

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
            icon = icon.createPathWithRoundedCorners (3.0f);
        }
        else
        {
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (r);
        }

        // The sign is cut out of the shape, so the box's background shows through it.
        juce::GlyphArrangement sign;
        // A triangle is narrow at its top, so its sign is fitted into the lower 70 percent: for a
        // side of 44, 13.2 is trimmed and 30.8 remains.
        const auto signArea = type == juce::MessageBoxIconType::WarningIcon ? r.withTrimmedTop (r.getHeight() * 0.3f) : r;
        sign.addFittedText ({ r.getHeight() * 0.7f, juce::Font::bold }, juce::String::charToString (character),
                            signArea.getX(), signArea.getY(), signArea.getWidth(), signArea.getHeight(),
                            juce::Justification::centred, 1);
        sign.createPath (icon);
        // With even-odd filling, a point inside both the shape and the glyph counts twice and
        // stays unpainted; nonzero winding could fill the sign in.
        icon.setUsingNonZeroWinding (false);

        g.setColour (ChoiceBox::iconColour (type));
        g.fillPath (icon);
    }
};

// An alert window that reports through a ChoiceAnswer, which can still be read once the window is
// gone.
class ChoiceAlertWindow final : public juce::AlertWindow
{
public:
    ChoiceAlertWindow (const ChoiceBox::Options& options, std::shared_ptr<ChoiceAnswer> answerToFill)
        : juce::AlertWindow (options.title, options.message, options.icon, options.associatedComponent),
          answer (std::move (answerToFill)),
          closeResult (options.closeResult)
    {
        // The program's dialog look: its panel background and text, and its framed
        // action buttons (which take the window's look).
        look.setColour (juce::AlertWindow::backgroundColourId, vostrel::ui::Theme::panelBg);
        look.setColour (juce::AlertWindow::textColourId, control_palette::whiteAt (0xcc));
        look.setColour (juce::AlertWindow::outlineColourId, control_palette::whiteAt (0x30));
        setLookAndFeel (&look);

        // Escape is a button's key like any other; JUCE's own Escape handling
        // would end the box with 0, which may be a real answer.
        setEscapeKeyCancels (false);

        // The 1 is only a filler for addButton: the handlers set below replace the ones JUCE
        // installs, and show's callback ignores the modal result.
        for (const auto& button : options.buttons)
            addButton (button.text, 1, button.key, button.secondKey);

        // addButton returns nothing, so each button is found again among the children by its text.
        // Those already wired are passed over, so two buttons with equal text match two different
        // controls.
        for (const auto& button : options.buttons)
        {
            for (auto* child : getChildren())
            {
                auto* textButton = dynamic_cast<juce::TextButton*> (child);

                if (textButton == nullptr || textButton->getButtonText() != button.text || textButton->onClick == nullptr
                    || wired.contains (textButton))
                    continue;

                // A focused JUCE button treats Return as a click on itself, so a focused "Replace"
                // could answer where Return belongs to "Cancel".
                textButton->setWantsKeyboardFocus (false);
                // The result is captured by value because the options may be gone by the time of
                // the click. A shortcut triggers the same click, so keys and mouse both arrive
                // here.
                textButton->onClick = [this, result = button.result]
                { give (result); };
                wired.add (textButton);
                break;
            }
        }

        // The window itself holds the focus, so every key reaches its shortcuts.
        setWantsKeyboardFocus (true);
    }

    ~ChoiceAlertWindow() override
    {
        // The look goes before the window; nothing may use it after this.
        setLookAndFeel (nullptr);
    }

    void userTriedToCloseWindow() override
    {
        give (closeResult);
    }

private:
    void give (int result)
    {
        // The window can still receive a click or key between the first answer and the end of the
        // modal state; a second answer must not replace the first.
        if (answer->given)
            return;

        // Stored before the modal state ends, because the callback that follows looks at nothing
        // else.
        answer->given = true;
        answer->result = result;
        exitModalState (result);
    }

    ChoiceBoxLookAndFeel look;
    std::shared_ptr<ChoiceAnswer> answer;
    const int closeResult;
    juce::Array<juce::Component*> wired;

    JUCE_DECLARE_NON_COPYABLE (ChoiceAlertWindow)
};
} // namespace

juce::Colour ChoiceBox::iconColour (juce::MessageBoxIconType type)
{
    return type == juce::MessageBoxIconType::WarningIcon ? juce::Colour (0xffd2552du) : questionIconColour();
}

juce::Colour ChoiceBox::questionIconColour()
{
    return juce::Colour (0xff1e96a0u);
}

// The square shrinks with the room below textTop and is given up under 8 pixels. For a
// textAreaBottom of 100, min(44, 70) gives a side of 44 and x = (80 - 44) / 2 = 18; for 60 the
// side is 30 and x is 25; for 37 it is 7, so the result is empty.
juce::Rectangle<int> ChoiceBox::iconArea (int textAreaBottom)
{
    const int side = juce::jmin (iconSide, textAreaBottom - textTop);
    return side < 8 ? juce::Rectangle<int>() : juce::Rectangle<int> ((iconColumnWidth - side) / 2, textTop, side, side);
}

std::unique_ptr<juce::AlertWindow> ChoiceBox::create (const Options& options)
{
    return std::make_unique<ChoiceAlertWindow> (options, std::make_shared<ChoiceAnswer>());
}

juce::AlertWindow* ChoiceBox::show (const Options& options, std::function<void (int result)> onResult)
{
    // When null comes back, onResult has not run and never will; a caller that needs an answer
    // must supply its own, as askToReplaceFile does.
    if (dialog_style::isApplicationShuttingDown())
        return nullptr;

    auto answer = std::make_shared<ChoiceAnswer>();
    auto* window = new ChoiceAlertWindow (options, answer);
    dialog_style::trackDialogWindow (*window);

    // The first true takes the keyboard focus that the shortcuts need, the last has the modal
    // manager delete the window. The int is ignored because a box closed from outside delivers one
    // too; given shows whether there was an answer.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([answer, onResult = std::move (onResult)] (int)
                                                                        {
        if (answer->given && onResult)
            onResult (answer->result); }),
                             true);

    return window;
}

ChoiceBox::Options ChoiceBox::updateAvailable (const juce::String& message, juce::Component* associatedComponent)
{
    // Options and Button are filled by position, so the order must match their declarations. An
    // empty {} is an invalid key press: "Download" has no shortcut, while Return, Escape and
    // closing all give ok.
    return { juce::MessageBoxIconType::InfoIcon,
             "Update Available",
             message,
             { { "OK", (int) UpdateAvailableChoice::ok, returnKey, escapeKey },
               { "Download", (int) UpdateAvailableChoice::download, {}, {} } },
             (int) UpdateAvailableChoice::ok,
             associatedComponent };
}

ChoiceBox::Options ChoiceBox::projectImportMode (const juce::String& title, const juce::String& message,
                                                 juce::Component* associatedComponent)
{
    // closeResult repeats the result of the button that holds escapeKey, so Escape and closing
    // both cancel.
    return { juce::MessageBoxIconType::QuestionIcon,
             title,
             message,
             { { "Add", (int) ProjectImportModeChoice::add, returnKey, {} },
               { "Replace", (int) ProjectImportModeChoice::replace, {}, {} },
               { "Cancel", (int) ProjectImportModeChoice::cancel, escapeKey, {} } },
             (int) ProjectImportModeChoice::cancel,
             associatedComponent };
}

ChoiceBox::Options ChoiceBox::replaceExistingExport (const juce::String& message, juce::Component* associatedComponent)
{
    // Both keys sit on "Cancel", so a key pressed by reflex leaves the existing export alone.
    return { juce::MessageBoxIconType::WarningIcon,
             "Replace Existing Export?",
             message,
             { { "Replace", (int) ReplaceExistingExportChoice::replace, {}, {} },
               { "Cancel", (int) ReplaceExistingExportChoice::cancel, returnKey, escapeKey } },
             (int) ReplaceExistingExportChoice::cancel,
             associatedComponent };
}

ChoiceBox::Options ChoiceBox::replaceFile (const juce::String& title, const juce::String& message,
                                           juce::Component* associatedComponent)
{
    return { juce::MessageBoxIconType::WarningIcon,
             title,
             message,
             { { "Replace", (int) ReplaceFileChoice::replace, {}, {} },
               { "Cancel", (int) ReplaceFileChoice::cancel, returnKey, escapeKey } },
             (int) ReplaceFileChoice::cancel,
             associatedComponent };
}

ChoiceBox::Options ChoiceBox::clearCacheInUse (const juce::String& message, juce::Component* associatedComponent)
{
    // closeResult has to be given: it defaults to 0, which is ClearCacheChoice::clear, so without
    // it closing the box would answer "Clear".
    return { juce::MessageBoxIconType::WarningIcon,
             "Clear Cache",
             message,
             { { "Clear", (int) ClearCacheChoice::clear, {}, {} },
               { "Cancel", (int) ClearCacheChoice::cancel, returnKey, escapeKey } },
             (int) ClearCacheChoice::cancel,
             associatedComponent };
}

void ChoiceBox::askToReplaceFile (const juce::String& title, const juce::String& message,
                                  juce::Component* associatedComponent, std::function<void (bool)> answer)
{
    // Held by a shared pointer because the function is needed twice: in the callback handed to
    // show, and below when show returns null.
    auto shared = std::make_shared<std::function<void (bool)>> (std::move (answer));
    const auto* box = show (replaceFile (title, message, associatedComponent), [shared] (int result)
                            {
        if (*shared)
            (*shared) (result == (int) ReplaceFileChoice::replace); });

    // Without a box the callback never runs, so the answer is given here; when a box was shown,
    // only the callback answers.
    if (box == nullptr && *shared)
        (*shared) (false);
}

ChoiceBox::Options ChoiceBox::keepPartialRun (const juce::String& message, juce::Component* associatedComponent)
{
    return { juce::MessageBoxIconType::WarningIcon,
             "Create Samples",
             message,
             { { "Keep", (int) PartialRunChoice::keep, returnKey, escapeKey },
               { "Remove", (int) PartialRunChoice::remove, {}, {} } },
             (int) PartialRunChoice::keep,
             associatedComponent };
}

ChoiceBox::Options ChoiceBox::locateSamplesNothingFound (const juce::String& message, juce::Component* associatedComponent)
{
    // Both keys and closing give searchAgain, so openWithoutThem comes only from its own button.
    return { juce::MessageBoxIconType::WarningIcon,
             "Locate Samples",
             message,
             { { "Search Again", (int) LocateSamplesChoice::searchAgain, returnKey, escapeKey },
               { "Open Without Them", (int) LocateSamplesChoice::openWithoutThem, {}, {} } },
             (int) LocateSamplesChoice::searchAgain,
             associatedComponent };
}

ChoiceBox::Options ChoiceBox::notice (juce::MessageBoxIconType icon, const juce::String& title,
                                      const juce::String& message, juce::Component* associatedComponent)
{
    // The button's result and closeResult are both 0, so the callback cannot tell a press of "OK"
    // from closing the box.
    return { icon, title, message, { { "OK", 0, returnKey, escapeKey } }, 0, associatedComponent };
}
} // namespace corvane::ui
