/*
 * Shows an example file name split into tokens by up to three separator characters, and lets the
 * user pick which token holds the note and which the velocity. Each separator edit runs the
 * analysis again and refills both lists, keeping earlier picks by position where possible. The
 * lists' item ids stand for token indices with a different offset in each list, and filling,
 * preselecting and reading back must all agree on these offsets. Apply takes one snapshot of the
 * controls, passes it to the save and apply callbacks if they are set, and then closes the dialog;
 * Cancel only closes it.
 */
#include "samplemap/SampleMapAutomapUI.h"

#include "ui/CorvaneControlStyle.h"
#include "ui/vostrel/Theme.h"
#include "ui/DialogDefaultButton.h"

namespace
{
namespace style = corvane::ui::control_style;

const juce::Colour fieldBackground { 0xff181818u };
const juce::Colour fieldOutline { 0xff1e1e1eu };
const juce::Colour accent { 0xffc88c46u };

juce::Colour whiteAt (juce::uint8 alpha)
{
    // Taking a uint8 here selects the 8-bit overload of withAlpha for every caller; 0xd1 is 209 of
    // 255, about 82%.
    return juce::Colours::white.withAlpha (alpha);
}

constexpr int inset = 16;
constexpr int rowHeight = 28;
constexpr int rowGap = 10;
constexpr int labelWidth = 110;
constexpr int labelGap = 10;
constexpr int buttonWidth = 112;
constexpr int buttonHeight = 32;
constexpr int buttonGap = 8;
// An absolute position that does not follow the rows. The seventh row ends at 16 + 6 * 38 + 28 =
// 272, which leaves 20 pixels above the buttons; an eighth row would span 282..310 and overlap
// them.
constexpr int buttonTop = 292;

void prepareLabel (juce::Label& label, const juce::String& text)
{
    style::configureLabel (label, text, whiteAt (0xd1), 14.0f, 0, juce::Justification::centredLeft);
}

void prepareField (juce::TextEditor& field)
{
    field.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    field.setColour (juce::TextEditor::outlineColourId, fieldOutline);
    // The same colour as the unfocused outline, so focus does not change the frame.
    field.setColour (juce::TextEditor::focusedOutlineColourId, fieldOutline);
    field.setColour (juce::TextEditor::textColourId, whiteAt (0xd9));
    field.applyColourToAllText (whiteAt (0xd9));
}

// Fills one token list: "None" first when asked for, then "n: token" for each token;
// selects the user's earlier choice while it is still a token, else the detected one.
void populateStructureCombo (juce::ComboBox& combo, const SampleMapFilenameMetadataParser::StructureAnalysis& analysis,
                             int detectedIndex, bool withNone)
{
    // Ids start at 1 because a ComboBox reserves 0 for "nothing selected". With "None" at id 1,
    // token 0 has id 2; without it, token 0 has id 1.
    const int firstTokenId = withNone ? 2 : 1;
    // The selection must be read before clear(), which drops it. Id 0 and the "None" item both
    // give -1, meaning there is no token to remember.
    const int selectedId = combo.getSelectedId();
    const int remembered = selectedId >= firstTokenId ? selectedId - firstTokenId : -1;
    combo.clear (juce::dontSendNotification);

    if (withNone)
        combo.addItem ("None", 1);
    for (int i = 0; i < analysis.tokens.size(); ++i)
        combo.addItem (juce::String (i + 1) + ": " + analysis.tokens.getReference (i).text, firstTokenId + i);

    const int tokenCount = analysis.tokens.size();
    // What is remembered is a position, not a text: after a separator change, index 2 selects
    // whatever token is now third. With only two tokens left, it falls back to the detected index.
    const int index = juce::isPositiveAndBelow (remembered, tokenCount) ? remembered : detectedIndex;
    // If that index is not valid either, the list with "None" selects "None" and the other one
    // selects its first token. With no tokens at all, the list without "None" stays empty and its
    // selected id is 0.
    if (withNone)
        combo.setSelectedId (juce::isPositiveAndBelow (index, tokenCount) ? firstTokenId + index : 1,
                             juce::dontSendNotification);
    else if (tokenCount > 0)
        combo.setSelectedId (firstTokenId + (juce::isPositiveAndBelow (index, tokenCount) ? index : 0),
                             juce::dontSendNotification);
}
} // namespace

SampleMapAutomapPromptComponent::SampleMapAutomapPromptComponent (const SampleMapAutomapPromptValues& values,
                                                                  const juce::String& example, ApplyCallback applyCallback,
                                                                  SaveSection save)
    : exampleName (example), onApply (std::move (applyCallback)), saveSection (std::move (save))
{
    prepareLabel (exampleLabel, "Example");
    for (int i = 0; i < 3; ++i)
        prepareLabel (separatorLabels[i], "Separator " + juce::String (i + 1));
    prepareLabel (noteLabel, "Note");
    prepareLabel (velocityLabel, "Velocity");

    prepareField (exampleField);
    exampleField.setReadOnly (true);
    // The placeholder is for display only. The analysis reads exampleName, which stays empty in
    // that case.
    exampleField.setText (exampleName.isEmpty() ? juce::String (placeholderExample) : exampleName, false);

    for (int i = 0; i < 3; ++i)
    {
        auto& field = *separatorFields[i];
        prepareField (field);
        // The field takes ownership of the filter (the true argument). The empty character list
        // puts no restriction on which character is typed, only on the length of one.
        field.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (1, {}), true);
        // Character i goes to field i. substring() gives an empty string past the end, so "_-"
        // fills the first two fields and leaves the third blank.
        field.setText (values.separators.substring (i, i + 1), false);
        field.onTextChange = [this]
        { refreshDetectedStructures(); };
    }

    style::prepareDialogComboBox (noteCombo, comboLookAndFeel, 14.0f);
    style::prepareDialogComboBox (velocityCombo, comboLookAndFeel, 14.0f);
    for (auto* combo : { &noteCombo, &velocityCombo })
    {
        combo->setColour (juce::ComboBox::backgroundColourId, fieldBackground);
        combo->setColour (juce::ComboBox::outlineColourId, fieldOutline);
        combo->setColour (juce::ComboBox::textColourId, whiteAt (0xd1));
        combo->setColour (juce::ComboBox::arrowColourId, accent);
    }

    rememberToggle.setButtonText ("Remember these settings");
    rememberToggle.setToggleState (values.rememberSettings, juce::dontSendNotification);
    rememberToggle.setColour (juce::ToggleButton::textColourId, whiteAt (0xd1));
    rememberToggle.setColour (juce::ToggleButton::tickColourId, accent);

    buttonLookAndFeel.accent = whiteAt (0x26);
    style::prepareDialogActionButton (applyButton, buttonLookAndFeel, "Apply");
    corvane::ui::dialog_style::setDefaultButton (applyButton);
    style::prepareDialogActionButton (cancelButton, buttonLookAndFeel, "Cancel");
    applyButton.onClick = [this]
    { apply(); };
    cancelButton.onClick = [this]
    { corvane::ui::dialog_style::closeEnclosingDialog (*this, 0); };

    for (auto* child : std::initializer_list<juce::Component*> { &exampleLabel, &separatorLabels[0], &separatorLabels[1],
                                                                 &separatorLabels[2], &noteLabel, &velocityLabel,
                                                                 &exampleField, &separatorField1, &separatorField2,
                                                                 &separatorField3, &noteCombo, &velocityCombo,
                                                                 &rememberToggle, &applyButton, &cancelButton })
        addAndMakeVisible (child);

    // The lists have to be filled before the opening values are applied below, since those checks
    // count items and select by id.
    refreshDetectedStructures();

    // The values opened with win over the detection where they fit.
    if (values.noteStructureIndex >= 0 && values.noteStructureIndex < noteCombo.getNumItems())
        noteCombo.setSelectedId (values.noteStructureIndex + 1, juce::dontSendNotification);
    // A negative velocity index selects "None" even when a token was detected, whereas a negative
    // note index leaves the detected note. For index k the list needs k + 2 items: with 3 tokens
    // it has 4, so index 2 selects id 4, while index 3 fails the check and the detection stays.
    if (values.velocityStructureIndex < 0)
        velocityCombo.setSelectedId (1, juce::dontSendNotification);
    else if (velocityCombo.getNumItems() >= values.velocityStructureIndex + 2)
        velocityCombo.setSelectedId (values.velocityStructureIndex + 2, juce::dontSendNotification);

    setSize (width, height);
}

SampleMapAutomapPromptComponent::~SampleMapAutomapPromptComponent()
{
    // Controls refer to a look-and-feel without owning it, so they are detached here, before any
    // member is destroyed.
    noteCombo.setLookAndFeel (nullptr);
    velocityCombo.setLookAndFeel (nullptr);
    applyButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void SampleMapAutomapPromptComponent::resized()
{
    const auto row = [this] (int index)
    {
        // Rows repeat every 38 pixels: row 0 starts at y = 16, row 1 at 54 and row 6 at 244.
        return juce::Rectangle<int> (inset, inset + index * (rowHeight + rowGap), getWidth() - 2 * inset, rowHeight);
    };
    const auto place = [&row] (int index, juce::Label& label, juce::Component& control)
    {
        auto area = row (index);
        label.setBounds (area.removeFromLeft (labelWidth));
        area.removeFromLeft (labelGap);
        control.setBounds (area);
    };

    place (0, exampleLabel, exampleField);
    for (int i = 0; i < 3; ++i)
        place (1 + i, separatorLabels[i], *separatorFields[i]);
    place (4, noteLabel, noteCombo);
    place (5, velocityLabel, velocityCombo);
    rememberToggle.setBounds (row (6));

    // The buttons are placed from the right edge inwards, with Cancel outermost and Apply 8 pixels
    // to its left.
    const int cancelX = getWidth() - inset - buttonWidth;
    cancelButton.setBounds (cancelX, buttonTop, buttonWidth, buttonHeight);
    applyButton.setBounds (cancelX - buttonGap - buttonWidth, buttonTop, buttonWidth, buttonHeight);
}

void SampleMapAutomapPromptComponent::refreshDetectedStructures()
{
    // Both lists are filled from the same analysis, so a given token has the same index in each;
    // only the id offset differs.
    const auto analysis = SampleMapFilenameMetadataParser::analyse (exampleName, getCurrentSeparators());
    populateStructureCombo (noteCombo, analysis, analysis.noteTokenIndex, false);
    populateStructureCombo (velocityCombo, analysis, analysis.velocityTokenIndex, true);
}

juce::String SampleMapAutomapPromptComponent::getCurrentSeparators() const
{
    // Blank fields vanish in the joined string: "_", blank, "-" gives "_-", and a prompt opened
    // with that value shows "-" in the second field.
    return separatorField1.getText() + separatorField2.getText() + separatorField3.getText();
}

SampleMapAutomapPromptValues SampleMapAutomapPromptComponent::readValues() const
{
    SampleMapAutomapPromptValues values;
    values.separators = getCurrentSeparators();
    // Reverses the id offsets used when filling: note id 3 is index 2, velocity id 3 is index 1.
    // An empty selection gives -1 for both, and "None" gives -1 for velocity.
    values.noteStructureIndex = noteCombo.getSelectedId() > 0 ? noteCombo.getSelectedId() - 1 : -1;
    values.velocityStructureIndex = velocityCombo.getSelectedId() >= 2 ? velocityCombo.getSelectedId() - 2 : -1;
    values.rememberSettings = rememberToggle.getToggleState();
    return values;
}

void SampleMapAutomapPromptComponent::apply()
{
    // One snapshot serves both callbacks, so what is saved and what is applied cannot differ. The
    // remember flag travels inside the values and is not tested here.
    const auto values = readValues();
    if (saveSection)
        saveSection (*sample_map_automap_prompt_settings::makeSection (values));
    if (onApply)
        onApply (values);
    // Closing comes last, so both callbacks run while this component and its members still exist.
    corvane::ui::dialog_style::closeEnclosingDialog (*this, 1);
}

namespace sample_map_transform_actions
{
juce::DialogWindow* promptAutomapSelectedRegionsByNoteName (const SampleMapAutomapPromptValues& values,
                                                            const juce::String& exampleName, juce::Component* context,
                                                            SampleMapAutomapPromptComponent::ApplyCallback onApply,
                                                            SampleMapAutomapPromptComponent::SaveSection saveSection)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Automap by File Name";
    options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha ((juce::uint8) 0xf2);
    // Both callbacks are moved into the component, so nothing in this function may use them
    // afterwards.
    options.content.setOwned (new SampleMapAutomapPromptComponent (values, exampleName, std::move (onApply),
                                                                   std::move (saveSection)));
    options.componentToCentreAround = context;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    // Null while the application shuts down; the options still own the content then.
    return corvane::ui::dialog_style::launchStyledTitledDialog (options);
}
} // namespace sample_map_transform_actions
