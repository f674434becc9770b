/*
 * Builds the unsaved-project prompt and turns each way of answering it into one result. Button
 * clicks, Return, Escape and the close request all end in resolve(), which lets the first answer
 * through, closes the dialog and posts the callback to the message queue. The content object is
 * handed to the dialog on launch, so the caller holds only the returned window pointer.
 */
#include "ui/ProjectDirtyPrompt.h"

#include "ui/CorvaneControlStyle.h"

namespace corvane::ui
{
juce::DialogWindow* launchCenteredProjectDirtyPrompt (juce::Component* context,
                                                      std::function<void (ProjectDirtyPromptResult)> onResult)
{
    auto* centreOn = dialog_style::resolveContextComponent (context);
    return dialog_style::launchCenteredPromptContent (std::make_unique<ProjectDirtyPromptContent> (std::move (onResult)),
                                                      centreOn);
}

ProjectDirtyPromptContent::ProjectDirtyPromptContent (std::function<void (ProjectDirtyPromptResult)> onResultFunction)
    : onResult (std::move (onResultFunction))
{
    control_style::configureLabel (titleLabel, "Unsaved Project", control_palette::whiteAt (0xeb), 18.0f,
                                   juce::Font::bold, juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    control_style::configureLabel (messageLabel, "Do you want to save the existing project?",
                                   control_palette::whiteAt (0xcc), 14.0f, juce::Font::plain,
                                   juce::Justification::centredLeft);
    addAndMakeVisible (messageLabel);

    const std::pair<juce::TextButton*, ProjectDirtyPromptResult> buttons[] = {
        { &yesButton, ProjectDirtyPromptResult::Yes },
        { &noButton, ProjectDirtyPromptResult::No },
        { &cancelButton, ProjectDirtyPromptResult::Cancel },
    };
    const char* const texts[] = { "Yes", "No", "Cancel" };

    // Both arrays are walked by the same index, so a button's caption must stand at the same
    // position as its answer.
    for (size_t i = 0; i < std::size (buttons); ++i)
    {
        auto& [button, result] = buttons[i];
        control_style::prepareDialogActionButton (*button, buttonLookAndFeel, texts[i]);
        // Keys stay with the content, so Return always answers "Yes".
        button->setWantsKeyboardFocus (false);
        button->onClick = [this, answer = result]
        { resolve (answer); };
        addAndMakeVisible (*button);
    }

    // Setting the size runs resized(), so this comes after the labels and buttons have been set
    // up.
    setSize (460, 132);
    setWantsKeyboardFocus (true);
}

ProjectDirtyPromptContent::~ProjectDirtyPromptContent()
{
    // The look-and-feel is declared after the buttons and is therefore destroyed before them; each
    // button has to let go of it here.
    yesButton.setLookAndFeel (nullptr);
    noButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void ProjectDirtyPromptContent::resolve (ProjectDirtyPromptResult result)
{
    if (resolved)
        return;

    resolved = true;
    // Closing may delete this object, so the callback is copied to a local first and no member is
    // read after the close call.
    auto callback = onResult;
    dialog_style::closeEnclosingDialog (*this);

    if (callback)
        juce::MessageManager::callAsync ([callback = std::move (callback), result]
                                         { callback (result); });
}

void ProjectDirtyPromptContent::paint (juce::Graphics&)
{
}

bool ProjectDirtyPromptContent::keyPressed (const juce::KeyPress& key)
{
    if (dialog_style::isUnmodifiedKey (key, juce::KeyPress::returnKey))
    {
        resolve (ProjectDirtyPromptResult::Yes);
        return true;
    }

    if (dialog_style::isUnmodifiedKey (key, juce::KeyPress::escapeKey))
    {
        resolve (ProjectDirtyPromptResult::Cancel);
        return true;
    }

    return false;
}

void ProjectDirtyPromptContent::dialogCloseRequested()
{
    resolve (ProjectDirtyPromptResult::Cancel);
}

void ProjectDirtyPromptContent::resized()
{
    auto inner = getLocalBounds();
    // The margin is capped at half of each side, so a very small size gives an empty area, not a
    // negative one.
    inner.reduce (juce::jmin (10, inner.getWidth() / 2), juce::jmin (10, inner.getHeight() / 2));

    titleLabel.setBounds (inner.removeFromTop (20));
    inner.removeFromTop (6);
    messageLabel.setBounds (inner.removeFromTop (44));
    inner.removeFromTop (8);

    auto row = inner.removeFromTop (28);
    // 304 is three buttons of 96 plus two gaps of 8. At a width of 460 the row offers 440, so the
    // buttons sit centred with 68 to spare on each side.
    const auto rowWidth = juce::jmin (304, row.getWidth());
    row = row.withSizeKeepingCentre (rowWidth, row.getHeight());

    for (auto* button : { &yesButton, &noButton, &cancelButton })
    {
        button->setBounds (row.removeFromLeft (96));
        row.removeFromLeft (8);
    }
}
} // namespace corvane::ui
