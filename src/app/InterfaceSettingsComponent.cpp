/*
 * Builds a settings page whose controls start from the constructor's values and report changes
 * through callbacks. Each handler tests its callback when the event happens, so the owner may
 * install callbacks after construction. Path edits from typing, Browse and Reset all meet in
 * commitPerrowNativePath, which normalises the text before passing it on. Browse runs
 * asynchronously, so its chooser is a member and its handlers check that the page still exists.
 */
#include "app/InterfaceSettingsComponent.h"

#include "import/CorvanePerrowNativePathText.h"
#include "ui/CorvaneControlStyle.h"

namespace
{
namespace layout = corvane::ui::settings_layout;
namespace path_text = corvane::perrow_native_path;

// withAlpha has a uint8 overload (0 to 255) and a float one (0 to 1); the cast picks the first, so
// 0xd9 means 217 of 255, about 85 percent.
juce::Colour whiteAt (int alpha)
{
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}

// The width of "Clear Cache" and "Clear Recent": the best width for a height of 28
// plus 40, or 140 when that best width is 100 or less.
int actionButtonWidth (juce::TextButton& button)
{
    // The two cases meet without a jump: 100 gives 140 and 101 gives 141. The button's text must
    // already be set, since the best width depends on it.
    const int best = button.getBestWidthForHeight (28);
    return best <= 100 ? 140 : best + 40;
}
} // namespace

InterfaceSettingsComponent::InterfaceSettingsComponent (MiddleCStandard middleC, bool selectRegionsWithMidi,
                                                        bool showRegionNames, bool alwaysStartWithDefaultWindowSize,
                                                        int cacheSizeGb, bool hasRecentProjects,
                                                        const juce::String& perrowNativePathText)
{
    layout::initialiseLabel (middleCLabel, "Note 60", 0.84f);
    layout::initialiseLabel (cacheSizeLabel, "Cache Size", 0.84f);
    layout::initialiseLabel (pathLabel, "Path to Perrow Native Sampler", 0.84f);
    layout::initialiseLabel (noticeLabel, {}, 0.7f);
    noticeLabel.setJustificationType (juce::Justification::topLeft);
    noticeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffdc9a5au));

    buttonLookAndFeel.fontHeight = 15.0f;

    corvane::ui::control_style::prepareDialogComboBox (middleCCombo, comboLookAndFeel, 15.0f);
    // Ids start at 1 because ComboBox uses 0 for no selection. The onChange handler below maps id
    // 2 back to c3 and anything else to c4.
    middleCCombo.addItem ("Roland C4", 1);
    middleCCombo.addItem ("Yamaha C3", 2);
    middleCCombo.setSelectedId (middleC == MiddleCStandard::c3 ? 2 : 1, juce::dontSendNotification);

    corvane::ui::control_style::prepareDialogComboBox (cacheSizeCombo, comboLookAndFeel, 15.0f);
    // The item id is the size itself, so the selected id goes to the callback as the number of
    // gigabytes. A cacheSizeGb such as 3 matches no item and leaves the box blank.
    for (const int size : { 1, 2, 4, 8 })
        cacheSizeCombo.addItem (juce::String (size) + " GB", size);
    cacheSizeCombo.setSelectedId (cacheSizeGb, juce::dontSendNotification);

    const std::tuple<juce::ToggleButton*, const char*, bool> toggles[] = {
        { &selectRegionsWithMidiToggle, "Select regions with MIDI", selectRegionsWithMidi },
        { &showRegionNamesToggle, "Show region names", showRegionNames },
        { &defaultWindowSizeToggle, "Always start with the default window size", alwaysStartWithDefaultWindowSize },
    };

    // Options, not devices: their tick shows whether they are on, and their text stays in
    // the normal colour either way. The dimmed text of a device that is off would read
    // here as an option that cannot be changed.
    for (const auto& [toggle, text, state] : toggles)
    {
        corvane::ui::control_style::prepareSettingsToggleButton (*toggle, selectorLookAndFeel, text, state);
        toggle->setColour (juce::ToggleButton::textColourId, corvane::ui::control_palette::normalText());
    }

    corvane::ui::control_style::prepareDialogActionButton (clearRecentButton, buttonLookAndFeel, "Clear Recent");
    corvane::ui::control_style::prepareDialogActionButton (clearCacheButton, buttonLookAndFeel, "Clear Cache");
    corvane::ui::control_style::prepareDialogActionButton (browseButton, buttonLookAndFeel, "Browse");
    corvane::ui::control_style::prepareDialogActionButton (resetButton, buttonLookAndFeel, "Reset");
    clearRecentButton.setEnabled (hasRecentProjects);

    pathEditor.setText (path_text::normalisePathText (perrowNativePathText), juce::dontSendNotification);
    pathEditor.setFont (juce::Font (15.0f, juce::Font::plain));
    pathEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff181818u));
    pathEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff1e1e1eu));
    pathEditor.setColour (juce::TextEditor::textColourId, whiteAt (0xd9));
    pathEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xb2c88c46u));
    pathEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xe6c88c46u));
    pathEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xeb));
    pathEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffc88c46u));
    pathEditor.setTextToShowWhenEmpty (path_text::getDefaultSampleMapsPathText(), whiteAt (0x59));

    middleCCombo.onChange = [this]
    {
        if (onMiddleCStandardChanged)
            onMiddleCStandardChanged (middleCCombo.getSelectedId() == 2 ? MiddleCStandard::c3 : MiddleCStandard::c4);
    };
    cacheSizeCombo.onChange = [this]
    {
        if (onCacheSizeChanged)
            onCacheSizeChanged (cacheSizeCombo.getSelectedId());
    };
    selectRegionsWithMidiToggle.onClick = [this]
    {
        if (onSelectRegionsWithMidiChanged)
            onSelectRegionsWithMidiChanged (selectRegionsWithMidiToggle.getToggleState());
    };
    showRegionNamesToggle.onClick = [this]
    {
        if (onShowRegionNamesChanged)
            onShowRegionNamesChanged (showRegionNamesToggle.getToggleState());
    };
    defaultWindowSizeToggle.onClick = [this]
    {
        if (onAlwaysStartWithDefaultWindowSizeChanged)
            onAlwaysStartWithDefaultWindowSizeChanged (defaultWindowSizeToggle.getToggleState());
    };
    clearRecentButton.onClick = [this]
    {
        if (onClearRecentProjects)
            onClearRecentProjects();
    };
    clearCacheButton.onClick = [this]
    {
        if (onClearImportedAudioCache)
            onClearImportedAudioCache();
    };
    // Return and focus loss both commit, with no comparison to the previous text, so pressing
    // Return and then leaving the field raises the callback twice. The owner's handler has to
    // tolerate repeats.
    pathEditor.onReturnKey = [this]
    { commitPerrowNativePath(); };
    pathEditor.onFocusLost = [this]
    { commitPerrowNativePath(); };
    browseButton.onClick = [this]
    { promptForPerrowNativePath(); };
    resetButton.onClick = [this]
    {
        // Setting the text triggers neither Return nor focus loss, so the commit has to be called
        // explicitly.
        pathEditor.setText (path_text::getDefaultSampleMapsPathText(), juce::dontSendNotification);
        commitPerrowNativePath();
    };

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &middleCLabel, &middleCCombo, &cacheSizeLabel, &cacheSizeCombo, &clearCacheButton,
             &selectRegionsWithMidiToggle, &showRegionNamesToggle, &defaultWindowSizeToggle, &clearRecentButton,
             &pathLabel, &pathEditor, &browseButton, &resetButton })
        addAndMakeVisible (child);

    addChildComponent (noticeLabel);
}

// The look-and-feel members are declared after the controls and are therefore destroyed before
// them, so each control drops its pointer here. A further control that is given one of them
// belongs in this list too.
InterfaceSettingsComponent::~InterfaceSettingsComponent()
{
    chooser.reset();

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &middleCCombo, &cacheSizeCombo, &selectRegionsWithMidiToggle, &showRegionNamesToggle,
             &defaultWindowSizeToggle, &clearRecentButton, &clearCacheButton, &browseButton, &resetButton })
        child->setLookAndFeel (nullptr);
}

void InterfaceSettingsComponent::commitPerrowNativePath()
{
    const auto text = path_text::normalisePathText (pathEditor.getText());
    pathEditor.setText (text, juce::dontSendNotification);

    if (onPerrowNativePathChanged)
        onPerrowNativePathChanged (text);
}

// Works from the editor's text, committed or not. A path ending in either folder name, in any
// letter case, is taken one level up: /data/Perrow/SampleMaps opens /data/Perrow. The directory
// test follows that step, so an existing parent is used even when the named folder is missing.
juce::File InterfaceSettingsComponent::getBrowseStartFolder() const
{
    auto start = path_text::expandHomeDirectory (path_text::normalisePathText (pathEditor.getText()));

    if (start.getFullPathName().isNotEmpty()
        && (start.getFileName().equalsIgnoreCase ("SampleMaps") || start.getFileName().equalsIgnoreCase ("SamplesMap")))
        start = start.getParentDirectory();

    if (start.getFullPathName().isEmpty() || ! start.isDirectory())
        start = fallbackBrowseFolder ? fallbackBrowseFolder() : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return start;
}

void InterfaceSettingsComponent::promptForPerrowNativePath()
{
    // The member keeps the chooser alive after this method returns; a second call replaces, and so
    // destroys, an earlier one.
    chooser = std::make_unique<juce::FileChooser> ("Select Perrow Native Storage Folder", getBrowseStartFolder(), juce::String());

    // Becomes null when the page is deleted, which can happen while the chooser is open; a
    // captured this would then dangle.
    juce::Component::SafePointer<InterfaceSettingsComponent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [self] (const juce::FileChooser& finished)
                          {
                              if (self == nullptr)
                                  return;

                              const auto chosen = finished.getResult();

                              // A cancelled chooser gives an empty file, and nothing is committed.
                              if (chosen.getFullPathName().isNotEmpty())
                              {
                                  self->pathEditor.setText (path_text::normalisePathText (chosen.getFullPathName()),
                                                            juce::dontSendNotification);
                                  self->commitPerrowNativePath();
                              }

                              // Released after the chooser has returned from this call.
                              juce::MessageManager::callAsync ([self]
                                                               {
                                                                   // Tested again because the page may be deleted
                                                                   // between the posting of this message and its
                                                                   // delivery.
                                                                   if (self != nullptr)
                                                                       self->chooser.reset(); });
                          });
}

void InterfaceSettingsComponent::setNotice (const juce::String& text)
{
    noticeLabel.setText (text, juce::dontSendNotification);
    noticeLabel.setVisible (text.isNotEmpty());
    resized();
}

void InterfaceSettingsComponent::resized()
{
    // Margins of 16 on both sides, a label column of 130 and a gap of 10. At a width of 500, b is
    // 468 and the controls start at 156 and are 328 wide, ending at 484.
    const int b = juce::jmax (0, getWidth() - 32);
    const int controlX = 16 + 130 + 10;
    const int controlWidth = juce::jmax (0, b - 140);

    middleCLabel.setBounds (16, 16, 130, 28);
    middleCCombo.setBounds (controlX, 16, controlWidth, 28);

    // The button sits against the right margin and the combo gets the rest, up to 180. At a width
    // of 500 with a 140 wide button, the button starts at 344 and the combo spans 156 to 336; at
    // 400 the combo shrinks to 80.
    const int clearCacheWidth = juce::jmin (actionButtonWidth (clearCacheButton), controlWidth);
    cacheSizeLabel.setBounds (16, 58, 130, 28);
    clearCacheButton.setBounds (16 + b - clearCacheWidth, 58, clearCacheWidth, 28);
    cacheSizeCombo.setBounds (controlX, 58, juce::jmax (0, juce::jmin (180, controlWidth - clearCacheWidth - 8)), 28);

    selectRegionsWithMidiToggle.setBounds (16, 100, b, 28);
    showRegionNamesToggle.setBounds (16, 136, b, 28);
    defaultWindowSizeToggle.setBounds (16, 172, b, 28);

    clearRecentButton.setBounds (16, 208, juce::jmin (actionButtonWidth (clearRecentButton), b), 28);

    pathLabel.setBounds (16, 250, b, 28);

    // Laid out from the right: at a width of 500 Reset starts at 396, Browse at 300, and the
    // editor spans 16 to 292. Browse keeps its 88 in narrow windows, so at 200 it starts at 0 and
    // the editor's width is clamped from -24 to 0.
    const int resetWidth = juce::jmin (b, 88);
    const int resetX = 16 + b - resetWidth;
    const int browseX = resetX - 8 - 88;
    resetButton.setBounds (resetX, 284, resetWidth, 28);
    browseButton.setBounds (browseX, 284, 88, 28);
    pathEditor.setBounds (16, 284, juce::jmax (0, browseX - 8 - 16), 28);

    // Takes the height left below 330 minus the margin: 54 at a height of 400, and nothing at 346
    // or less.
    noticeLabel.setBounds (16, 330, b, juce::jmax (0, getHeight() - 16 - 330));
}
