/*
 * Builds the export dialog and the follow-up question about GUIDs, and turns the state of the
 * controls into a Settings value. The constructor fills the controls without notifications and
 * then runs the rule functions once; later the controls' callbacks run them, so enabled states,
 * notes and colours follow the toggles and boxes. Confirming copies the settings and the callback
 * out, closes the window and calls back from the message loop, with the GUID question in between
 * when it applies. Cancelling only closes. The launch function puts the content into a scaling
 * host when the main window's scale is not 1.
 */
#include "app/CorvaneExportDialog.h"

#include "model/SampleMapFieldLimits.h"
#include "ui/ComponentOnScreenScale.h"
#include "ui/CorvaneControlPalette.h"
#include "ui/vostrel/Theme.h"

#include <cmath>

namespace corvane::ui
{
namespace
{
using Settings = corvane::export_settings::Settings;
using InstallGuidMode = corvane::export_settings::InstallGuidMode;
using control_palette::whiteAt;

const juce::Colour accentColour { 0xffc88c46u };
// Shared by the two naming toggles; the format toggles pass 0, which JUCE reads as no radio group.
constexpr int namingRadioGroup = 4101;

// Takes `height` off the top of `area`, or what is left when less remains.
juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (juce::jmin (height, area.getHeight()));
}

// A control of the given size at x, centred vertically on the row.
juce::Rectangle<int> inRow (const juce::Rectangle<int>& row, int x, int width, int height)
{
    // A control 30 high on a row 36 high starts 3 below the row's top.
    return { x, row.getY() + (row.getHeight() - height) / 2, width, height };
}

void styleOptionToggle (juce::ToggleButton& toggle, const juce::String& text)
{
    toggle.setButtonText (text);
    toggle.setColour (juce::ToggleButton::textColourId, whiteAt (0xd1));
    toggle.setColour (juce::ToggleButton::tickColourId, accentColour);
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, whiteAt (0x40));
}

// Only the look and the enabled state change. The toggle state stays, so an option that was greyed
// out comes back with its earlier choice.
void setOptionToggleEnabled (juce::ToggleButton& toggle, bool enabled)
{
    toggle.setEnabled (enabled);
    toggle.setAlpha (enabled ? 1.0f : 0.4f);
}

// The content must come from new and must not be deleted by the caller: setOwned() passes it on
// with the options. The window title stays empty because the contents show their own title label.
juce::DialogWindow* launchDialog (juce::Component* content, juce::Component* centreOn)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = {};
    options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha ((juce::uint8) 0xf2);
    options.content.setOwned (content);
    options.componentToCentreAround = centreOn;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    return dialog_style::launchStyledCenteredDialog (options);
}

// Hosts the export dialog's content at a scale, so the dialog grows and shrinks with
// the main window. Close requests go on to the content.
class ScaledExportHost final : public juce::Component,
                               public dialog_style::CloseRequestHandler
{
public:
    ScaledExportHost (std::unique_ptr<CorvaneExportDialogContent> ownedContent, float hostScale)
        : content (std::move (ownedContent)), scale (hostScale)
    {
        // The content is added and the scale set before setSize(), which calls resized() and needs
        // both. At scale 1.5, a content 800 wide would make a host 1200 wide.
        addAndMakeVisible (*content);
        setSize (juce::jmax (1, juce::roundToInt ((float) CorvaneExportDialogContent::contentWidth * scale)),
                 juce::jmax (1, juce::roundToInt ((float) CorvaneExportDialogContent::contentHeight * scale)));
    }

    ~ScaledExportHost() override = default;

    void resized() override
    {
        // The content keeps its design size in its own coordinates and the transform alone
        // enlarges it: a host 1200 wide at scale 1.5 gives bounds of 1200 / 1.5 = 800, drawn 1200
        // wide. The layout code of the content therefore needs no knowledge of the scale, which
        // must not be zero here.
        content->setTransform ({});
        content->setBounds (0, 0, juce::jmax (1, juce::roundToInt ((float) getWidth() / scale)),
                            juce::jmax (1, juce::roundToInt ((float) getHeight() / scale)));
        content->setTransform (juce::AffineTransform::scale (scale));
    }

    void dialogCloseRequested() override { content->dialogCloseRequested(); }

private:
    std::unique_ptr<CorvaneExportDialogContent> content;
    float scale = 1.0f;
};
} // namespace

//==============================================================================
CorvaneExportDialogContent::CorvaneExportDialogContent (Settings initial,
                                                        bool hasNativeLayerTemplatesFlag,
                                                        juce::Component* hostComponent,
                                                        std::function<void (Settings)> onExportFunction)
    : hasNativeLayerTemplates (hasNativeLayerTemplatesFlag), host (hostComponent), onExport (std::move (onExportFunction))
{
    // The controls below keep pointers to these look-and-feel objects, so the destructor has to
    // detach them.
    toggleLookAndFeel.setColour (juce::TextButton::buttonOnColourId, whiteAt (0x26));
    toggleLookAndFeel.accent = accentColour;
    buttonLookAndFeel.setColour (juce::TextButton::buttonOnColourId, whiteAt (0x26));
    buttonLookAndFeel.fontHeight = 13.0f;
    buttonLookAndFeel.accent = accentColour;

    const auto left = (int) juce::Justification::centredLeft;
    control_style::configureLabel (titleLabel, "Export Project", whiteAt (0xeb), 19.0f, juce::Font::bold, left);

    for (auto [label, text] : { std::pair { &formatsLabel, "Formats" }, { &renderedSamplesLabel, "Rendered Samples" }, { &namingLabel, "Naming Scheme" } })
        control_style::configureLabel (*label, text, whiteAt (0xeb), 14.0f, juce::Font::bold, left);

    for (auto [label, text] : { std::pair { &fileFormatLabel, "File Format" }, { &sampleRateLabel, "Sample Rate" }, { &bitDepthLabel, "Bit Depth" }, { &compressionLabel, "FLAC Compression" } })
        control_style::configureLabel (*label, text, whiteAt (0xcc), 12.5f, juce::Font::plain, left);

    control_style::configureLabel (compressionValueLabel, {}, whiteAt (0xeb), 12.5f, juce::Font::bold, (int) juce::Justification::centredRight);
    control_style::configureLabel (namingNoteLabel, "Generated names use Note-Velocity-4Chars, for example G#4-117-RH4Z.", whiteAt (0x85), 12.0f,
                                   juce::Font::plain, left);

    for (auto* label : { &titleLabel, &formatsLabel, &renderedSamplesLabel, &fileFormatLabel, &sampleRateLabel, &bitDepthLabel, &compressionLabel,
                         &compressionValueLabel, &namingLabel, &namingNoteLabel })
        addAndMakeVisible (*label);

    // Under the SF2 toggle while it is greyed out: why, and what to change.
    control_style::configureLabel (sf2NoteLabel, {}, whiteAt (0xb8), 12.0f, juce::Font::plain, left);
    // Added hidden; applyCompatibilityRule() shows it whenever there is a reason to give.
    addChildComponent (sf2NoteLabel);
    control_style::configureLabel (arrangerFolderLabel, {}, whiteAt (0xb8), 12.0f, juce::Font::plain, (int) juce::Justification::centred);
    // A long folder path is squeezed to no less than 70 % of its width before it is cut short.
    arrangerFolderLabel.setMinimumHorizontalScale (0.7f);
    addChildComponent (arrangerFolderLabel);

    for (auto [toggle, text] : { std::pair { &smpToggle, "SMP" }, { &sfzToggle, "SFZ" }, { &sf2Toggle, "SF2" }, { &msampToggle, "MSAMP" }, { &samplesToggle, "Samples" } })
    {
        control_style::prepareDialogToggleTextButton (*toggle, toggleLookAndFeel, text, 0);
        toggle->setWantsKeyboardFocus (false); // Return and Escape stay with the dialog
        // Each of these five toggles counts for the Export button, so a click reruns the button
        // rule, which restyles the toggles as well.
        toggle->onClick = [this]
        { applyExportButtonRule(); };
        addAndMakeVisible (*toggle);
    }

    for (auto [toggle, text] : { std::pair { &keepNamesToggle, "Keep Source Names" }, { &renameToggle, "Rename Rendered Files" } })
    {
        control_style::prepareDialogToggleTextButton (*toggle, toggleLookAndFeel, text, namingRadioGroup);
        toggle->setWantsKeyboardFocus (false);
        // The naming scheme has no say in whether an export is possible, so restyling is enough.
        // It covers both toggles, since choosing one changes the other.
        toggle->onClick = [this]
        { applyToggleStyleRule(); };
        addAndMakeVisible (*toggle);
    }

    styleOptionToggle (unifyGuruToggle, "Unify Guru SFZ");
    styleOptionToggle (layersToggle, "Export layers as separate SFZ/SF2 instruments");
    layersToggle.onClick = [this]
    { applyToggleStyleRule(); };

    for (auto* toggle : { &unifyGuruToggle, &layersToggle })
    {
        toggle->setWantsKeyboardFocus (false);
        addAndMakeVisible (*toggle);
    }

    // JUCE keeps item id 0 for "nothing selected", so these ids are one above the values 0, 1 and
    // 2 that the settings use for the same formats.
    fileFormatBox.addItem ("WAV", 1);
    fileFormatBox.addItem ("AIFF", 2);
    fileFormatBox.addItem ("FLAC", 3);

    // The rate in Hz is the item id itself, and the bit depth below likewise, so a selection can
    // be stored without a table.
    for (auto [text, rate] : { std::pair { "22.05 kHz", 22050 }, { "32 kHz", 32000 }, { "44.1 kHz", 44100 }, { "48 kHz", 48000 }, { "88.2 kHz", 88200 }, { "96 kHz", 96000 } })
        sampleRateBox.addItem (text, rate);

    bitDepthBox.addItem ("16-bit", 16);
    bitDepthBox.addItem ("24-bit", 24);

    for (auto* box : { &fileFormatBox, &sampleRateBox, &bitDepthBox })
    {
        control_style::prepareDialogComboBox (*box, comboLookAndFeel, 14.0f);
        box->setWantsKeyboardFocus (false);
        // File format and bit depth decide whether SF2 is possible. A change of sample rate runs
        // the same rule, with no effect on the outcome.
        box->onChange = [this]
        { applyCompatibilityRule(); };
        addAndMakeVisible (*box);
    }

    compressionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    compressionSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Whole steps from 0 to 8; applyCompressionRule() words its texts for exactly this range.
    compressionSlider.setRange (0.0, 8.0, 1.0);
    // A double click, or a click with Alt held, goes back to 5, the level the value label calls
    // the default.
    compressionSlider.setDoubleClickReturnValue (true, 5.0, juce::ModifierKeys::altModifier);
    compressionSlider.setScrollWheelEnabled (false);
    compressionSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff242424u));
    compressionSlider.setWantsKeyboardFocus (false);
    compressionSlider.onValueChange = [this]
    { applyCompressionRule(); };
    addAndMakeVisible (compressionSlider);

    control_style::prepareDialogActionButton (exportButton, buttonLookAndFeel, "Export");
    control_style::prepareDialogActionButton (cancelButton, buttonLookAndFeel, "Cancel");
    exportButton.onClick = [this]
    { resolve(); };
    cancelButton.onClick = [this]
    { cancel(); };

    for (auto* button : { &exportButton, &cancelButton })
    {
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    // Initial state, without notifications. SMP stands in when no file format is chosen.
    const bool anyFormat = initial.exportSmp || initial.exportSfz || initial.exportSf2 || initial.exportPerrowNative;
    // Samples is not counted as a file format: settings that ask for samples alone open with both
    // SMP and Samples on.
    smpToggle.setToggleState (initial.exportSmp || ! anyFormat, juce::dontSendNotification);
    sfzToggle.setToggleState (initial.exportSfz, juce::dontSendNotification);
    sf2Toggle.setToggleState (initial.exportSf2, juce::dontSendNotification);
    msampToggle.setToggleState (initial.exportPerrowNative, juce::dontSendNotification);
    samplesToggle.setToggleState (initial.exportSamples, juce::dontSendNotification);
    unifyGuruToggle.setToggleState (initial.unityGuruCompatibleSfz, juce::dontSendNotification);
    layersToggle.setToggleState (initial.exportLayersAsSeparateSfzSf2, juce::dontSendNotification);

    // The settings count WAV, AIFF and FLAC as 0, 1 and 2, so 2 selects item 3 and 1 selects item
    // 2. Any other value falls back to WAV, which means this box, unlike the next two, is never
    // left empty.
    fileFormatBox.setSelectedId (initial.audioFileFormat == 2 ? 3 : initial.audioFileFormat == 1 ? 2
                                                                                                 : 1,
                                 juce::dontSendNotification);
    // A value that is no item leaves the box empty.
    sampleRateBox.setSelectedId (initial.sampleRate, juce::dontSendNotification);
    // A depth of 32, for example, selects nothing. SF2 is then unavailable, as that needs 16 to be
    // selected, and buildSettings() reports 24.
    bitDepthBox.setSelectedId (initial.bitDepth, juce::dontSendNotification);
    compressionSlider.setValue ((double) sample_map_limits::flacCompressionLevel.clamp (initial.flacCompressionLevel), juce::dontSendNotification);

    // Only 1 means renaming; every other value keeps the source names, so one of the two toggles
    // is on from the start.
    if (initial.namingScheme == 1)
        renameToggle.setToggleState (true, juce::dontSendNotification);
    else
        keepNamesToggle.setToggleState (true, juce::dontSendNotification);

    // Nothing above sent a notification, so the rules have to be started by hand. This one call
    // reaches all of them, and it also switches SF2 off when the initial settings combine it with
    // FLAC or 24-bit.
    applyCompatibilityRule();
    setSize (contentWidth, contentHeight);
    // None of the controls takes the keyboard focus, so the content asks for it to receive Return
    // and Escape in keyPressed().
    setWantsKeyboardFocus (true);
}

// JUCE expects no component to use a LookAndFeel any more when that object is destroyed. The
// pointers are therefore cleared here, before the members go, whatever their order. A control that
// is newly given one of these objects must be added to the list.
CorvaneExportDialogContent::~CorvaneExportDialogContent()
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &smpToggle, &sfzToggle, &unifyGuruToggle, &sf2Toggle, &msampToggle, &samplesToggle,
                                                                        &layersToggle, &keepNamesToggle, &renameToggle, &fileFormatBox, &sampleRateBox,
                                                                        &bitDepthBox, &compressionSlider, &exportButton, &cancelButton })
        c->setLookAndFeel (nullptr);
}

// 16-bit with WAV (1) or AIFF (2) passes; 24-bit, an empty depth box (id 0) or FLAC (3) does not.
bool CorvaneExportDialogContent::sf2Possible() const
{
    return bitDepthBox.getSelectedId() == 16 && fileFormatBox.getSelectedId() != 3;
}

// Makes the test of sf2Possible() in two halves, so that the note names just the box to change:
// 24-bit WAV points to Bit Depth, 16-bit FLAC to File Format, 24-bit FLAC to both. The two
// functions must stay in step, since one governs the toggle and the other the note beside it.
juce::String CorvaneExportDialogContent::sf2UnavailableReason() const
{
    const bool depthFits = bitDepthBox.getSelectedId() == 16;
    const bool formatFits = fileFormatBox.getSelectedId() != 3;

    if (depthFits && formatFits)
        return {};
    if (formatFits)
        return "SF2 needs 16-bit samples: choose 16-bit under Bit Depth.";
    if (depthFits)
        return "SF2 needs WAV or AIFF samples: choose one under File Format.";
    return "SF2 needs 16-bit WAV or AIFF samples: set File Format and Bit Depth.";
}

// Brings the whole dialog into line with the selected format and depth. SF2 is switched off when
// it no longer fits, but is not switched on again when the boxes return to a fitting choice; the
// user has to click it.
void CorvaneExportDialogContent::applyCompatibilityRule()
{
    // SoundFont 2 holds 16-bit PCM only, taken from WAV or AIFF renders.
    if (! sf2Possible())
        sf2Toggle.setToggleState (false, juce::dontSendNotification);

    const auto reason = sf2UnavailableReason();
    sf2NoteLabel.setText (reason, juce::dontSendNotification);
    sf2NoteLabel.setVisible (reason.isNotEmpty());

    applyCompressionRule();
    // Has to come after SF2 was switched off: if SF2 was the only choice, going from 16-bit to
    // 24-bit must disable the Export button too.
    applyExportButtonRule();
}

// Runs when the slider moves and when a box changes. Without FLAC the slider is disabled but keeps
// its level, which is there again when FLAC is chosen.
void CorvaneExportDialogContent::applyCompressionRule()
{
    const bool flac = fileFormatBox.getSelectedId() == 3;
    compressionSlider.setEnabled (flac);

    const int level = juce::roundToInt (compressionSlider.getValue());
    juce::String text;

    // The level is a whole number from 0 to 8, so the first branch means 0 and the third means 8.
    // A level of 3 is shown as plain "3".
    if (level < 1)
        text = "0 (Fastest)";
    else if (level == 5)
        text = "5 (Default)";
    else if (level >= 8)
        text = "8 (Highest Compression)";
    else
        text = juce::String (level);

    compressionValueLabel.setText (text, juce::dontSendNotification);
    // The two labels are recoloured rather than disabled, so that they fade together with the
    // slider.
    compressionLabel.setColour (juce::Label::textColourId, whiteAt (flac ? 0xcc : 0x57));
    compressionValueLabel.setColour (juce::Label::textColourId, whiteAt (flac ? 0xeb : 0x57));
    compressionSlider.setColour (juce::Slider::thumbColourId, flac ? accentColour : whiteAt (0x3d));
    compressionSlider.setColour (juce::Slider::trackColourId, flac ? accentColour : whiteAt (0x29));
}

// The enabled state set here is what resolve() and keyPressed() check in place of a test of their
// own. It must therefore be refreshed after every change to one of the five toggles, including
// those made in code without a notification.
void CorvaneExportDialogContent::applyExportButtonRule()
{
    applyToggleStyleRule();
    exportButton.setEnabled (smpToggle.getToggleState() || sfzToggle.getToggleState() || sf2Toggle.getToggleState() || msampToggle.getToggleState()
                             || samplesToggle.getToggleState());
}

void CorvaneExportDialogContent::applyToggleStyleRule()
{
    // The last argument is true for every toggle but SF2, the only one of these that can be
    // unavailable.
    for (auto* toggle : { &smpToggle, &sfzToggle, &sf2Toggle, &msampToggle, &samplesToggle, &keepNamesToggle, &renameToggle })
        control_style::applyDialogToggleTextButtonState (*toggle, toggle->getToggleState(), toggle != &sf2Toggle || sf2Possible());

    // Unify Guru matters to SFZ alone, separate layers to SFZ or SF2. With only SMP chosen, both
    // are greyed out.
    setOptionToggleEnabled (unifyGuruToggle, sfzToggle.getToggleState());
    setOptionToggleEnabled (layersToggle, sfzToggle.getToggleState() || sf2Toggle.getToggleState());
}

// Reads the controls back into a fresh Settings. It does not start from the initial one, so a
// field that is not set here would get its default. Options are copied even while greyed out:
// separate layers may be true although neither SFZ nor SF2 is exported.
CorvaneExportDialogContent::Settings CorvaneExportDialogContent::buildSettings() const
{
    Settings s;
    s.exportSmp = smpToggle.getToggleState();
    s.exportSfz = sfzToggle.getToggleState();
    s.unityGuruCompatibleSfz = unifyGuruToggle.getToggleState();
    s.exportSf2 = sf2Toggle.getToggleState();
    s.exportLayersAsSeparateSfzSf2 = layersToggle.getToggleState();
    s.exportPerrowNative = msampToggle.getToggleState();
    s.exportSamples = samplesToggle.getToggleState();

    // The reverse of the mapping in the constructor: item 2 becomes 1, item 3 becomes 2, and
    // anything else 0. Both places have to change together.
    const int formatId = fileFormatBox.getSelectedId();
    s.audioFileFormat = formatId == 2 ? 1 : formatId == 3 ? 2
                                                          : 0;
    // An empty box reports id 0, which happens when the initial value was no item and the user
    // chose none. 44100 Hz and 24 bits then stand in.
    s.sampleRate = sampleRateBox.getSelectedId() != 0 ? sampleRateBox.getSelectedId() : 44100;
    s.bitDepth = bitDepthBox.getSelectedId() != 0 ? bitDepthBox.getSelectedId() : 24;
    s.flacCompressionLevel = (int) std::lround (compressionSlider.getValue());
    s.namingScheme = renameToggle.getToggleState() ? 1 : 0;
    // The dialog has no control for this; resolve() replaces it when the GUID question is asked
    // and answered.
    s.installGuidMode = InstallGuidMode::keep;
    return s;
}

// The flag is set before the window is asked to close, so a close request arriving during or after
// that finds the dialog already finished and cancel() does nothing.
void CorvaneExportDialogContent::close (int result)
{
    closed = true;
    dialog_style::closeEnclosingDialog (*this, result);
}

// Confirms the dialog. The result reaches the callback later from the message loop, straight away
// or after the GUID question.
void CorvaneExportDialogContent::resolve()
{
    // Lets only the first confirmation through, so a click followed by Return cannot start two
    // exports.
    if (closed || ! exportButton.isEnabled())
        return;

    // Everything the later steps need is copied into locals before close(), because the content
    // may be destroyed along with its window. After that call no member is touched.
    const auto settings = buildSettings();
    // The question arises only when MSAMP is exported and the project has native layer templates;
    // otherwise the GUID mode stays at keep.
    const bool askGuid = settings.exportPerrowNative && hasNativeLayerTemplates;
    auto callback = onExport;
    auto hostComponent = host;
    close (1);

    if (! callback)
        return;

    // Posting the rest lets this click or key handler return first, so the export does not run
    // inside a component that is on its way out. The lambda captures copies and not this.
    juce::MessageManager::callAsync ([settings, askGuid, callback = std::move (callback), hostComponent]
                                     {
        // The message may be delivered while the application is quitting; the export is then
        // dropped.
        if (dialog_style::isApplicationShuttingDown())
            return;

        if (! askGuid)
        {
            callback (settings);
            return;
        }

        // The host is looked up only now and may be null if it has gone in the meantime. If the
        // question is cancelled, the inner callback is never called and nothing is exported.
        launchInstallChoiceDialog (dialog_style::resolveContextComponent (hostComponent.getComponent()),
                                   [settings, callback] (InstallGuidMode mode)
                                   {
                                       // The captured settings are const inside the lambda, so the
                                       // chosen mode goes into a copy.
                                       auto chosen = settings;
                                       chosen.installGuidMode = mode;
                                       callback (chosen);
                                   }); });
}

// Closes with result 0, where a confirmation closes with 1, and leaves onExport uncalled.
void CorvaneExportDialogContent::cancel()
{
    if (! closed)
        close (0);
}

void CorvaneExportDialogContent::dialogCloseRequested()
{
    cancel();
}

bool CorvaneExportDialogContent::keyPressed (const juce::KeyPress& key)
{
    if (dialog_style::isUnmodifiedKey (key, juce::KeyPress::returnKey))
    {
        // Returning false leaves the key unused, so JUCE can offer it to the parent components.
        if (! exportButton.isEnabled())
            return false;

        resolve();
        return true;
    }

    if (dialog_style::isUnmodifiedKey (key, juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }

    return false;
}

// An empty path, which a default juce::File has, hides the line. Its row stays reserved in
// resized(), so the rows below do not move.
void CorvaneExportDialogContent::showArrangerFolder (const juce::File& sampleMapsFolder)
{
    const auto path = sampleMapsFolder.getFullPathName();
    arrangerFolderLabel.setText (path.isEmpty() ? juce::String()
                                                : "MSAMP writes its maps to " + path + " (Options > Settings > Interface).",
                                 juce::dontSendNotification);
    arrangerFolderLabel.setVisible (path.isNotEmpty());
}

// Cuts the rows off the top of the inner area one after the other; calls whose result is ignored
// are gaps. A changed height therefore shifts everything below it except the two buttons. Groups
// of fixed width are centred, and would stick out on both sides of a narrower area.
void CorvaneExportDialogContent::resized()
{
    const auto all = getLocalBounds();
    const int margin = 22;
    const juce::Rectangle<int> inner (margin, margin, juce::jmax (0, all.getWidth() - 2 * margin), juce::jmax (0, all.getHeight() - 2 * margin));
    const int x0 = inner.getX();
    const int w = inner.getWidth();
    auto area = inner;

    titleLabel.setBounds (takeRow (area, 28));
    takeRow (area, 12);
    formatsLabel.setBounds (takeRow (area, 20));
    takeRow (area, 8);

    const auto formatRow = takeRow (area, 36);
    // Five toggles of 136 with four gaps of 8 make 712, and 136 + 8 gives the step of 144 below.
    const int groupLeft = x0 + (w - 712) / 2;
    int x = groupLeft;

    for (auto* toggle : { &smpToggle, &sfzToggle, &sf2Toggle, &msampToggle, &samplesToggle })
    {
        toggle->setBounds (inRow (formatRow, x, 136, 30));
        x += 144;
    }

    takeRow (area, 6);
    const auto optionRow = takeRow (area, 22);
    // The SFZ toggle starts at 144, so this option begins 4 to its left. It ends at 280, which
    // leaves 8 before the SF2 note at 288.
    unifyGuruToggle.setBounds (inRow (optionRow, groupLeft + 140, 140, 22));
    // From the SF2 toggle's left edge to the right of the inner area, beside the SFZ option.
    sf2NoteLabel.setBounds (inRow (optionRow, groupLeft + 288, juce::jmax (0, x0 + w - (groupLeft + 288)), 22));
    takeRow (area, 4);
    layersToggle.setBounds (inRow (takeRow (area, 22), x0 + (w - 430) / 2, 430, 22));
    takeRow (area, 2);
    arrangerFolderLabel.setBounds (takeRow (area, 18));
    renderedSamplesLabel.setBounds (takeRow (area, 20));
    takeRow (area, 8);

    // Three columns of 180 with two gaps of 12 make 564; the columns start at 0, 192 and 384.
    const int columns = x0 + (w - 564) / 2;
    const auto labelRow = takeRow (area, 20);
    fileFormatLabel.setBounds (inRow (labelRow, columns, 180, 20));
    sampleRateLabel.setBounds (inRow (labelRow, columns + 192, 180, 20));
    bitDepthLabel.setBounds (inRow (labelRow, columns + 384, 180, 20));

    const auto comboRow = takeRow (area, 32);
    fileFormatBox.setBounds (inRow (comboRow, columns, 180, 28));
    sampleRateBox.setBounds (inRow (comboRow, columns + 192, 180, 28));
    bitDepthBox.setBounds (inRow (comboRow, columns + 384, 180, 28));

    takeRow (area, 18);
    const auto compressionRow = takeRow (area, 20);
    compressionLabel.setBounds (inRow (compressionRow, columns, 360, 20));
    // Lies in the third column, right-aligned, so the value ends where the slider below it ends.
    compressionValueLabel.setBounds (inRow (compressionRow, columns + 384, 180, 20));
    takeRow (area, 6);
    compressionSlider.setBounds (inRow (takeRow (area, 30), columns, 564, 24));
    takeRow (area, 14);
    namingLabel.setBounds (takeRow (area, 20));
    takeRow (area, 8);

    const auto namingRow = takeRow (area, 36);
    // Two toggles of 260 with a gap of 8 make 528.
    const int namingLeft = x0 + (w - 528) / 2;
    keepNamesToggle.setBounds (inRow (namingRow, namingLeft, 260, 30));
    renameToggle.setBounds (inRow (namingRow, namingLeft + 268, 260, 30));
    takeRow (area, 8);
    namingNoteLabel.setBounds (takeRow (area, 20));

    // The buttons sit in the bottom strip whatever the rows above took.
    const int stripTop = inner.getBottom() - juce::jmin (34, inner.getHeight());
    // The strip is 34 high and the buttons 28, which leaves 6 below them. Export begins 96 + 8 +
    // 96 = 200 from the right edge.
    cancelButton.setBounds (inner.getRight() - 96, stripTop, 96, 28);
    exportButton.setBounds (inner.getRight() - 96 - 8 - 96, stripTop, 96, 28);
}

//==============================================================================
CorvaneInstallChoiceDialogContent::CorvaneInstallChoiceDialogContent (std::function<void (InstallGuidMode)> onChoiceFunction)
    : onChoice (std::move (onChoiceFunction))
{
    buttonLookAndFeel.setColour (juce::TextButton::buttonOnColourId, whiteAt (0x26));
    buttonLookAndFeel.fontHeight = 13.0f;
    buttonLookAndFeel.accent = accentColour;

    control_style::configureLabel (titleLabel, "Export Instrument", whiteAt (0xeb), 18.0f, juce::Font::bold, (int) juce::Justification::centredLeft);
    control_style::configureLabel (questionLabel, "Would you like to replace the original sample map or export it as a new one?", whiteAt (0xcc), 14.0f,
                                   juce::Font::plain, (int) juce::Justification::topLeft);
    control_style::configureLabel (noteLabel,
                                   "Replace keeps the existing GUIDs. New generates fresh GUIDs for the sample map and monolithic sample files.",
                                   whiteAt (0x85), 12.5f, juce::Font::plain, (int) juce::Justification::topLeft);

    for (auto* label : { &titleLabel, &questionLabel, &noteLabel })
        addAndMakeVisible (*label);

    control_style::prepareDialogActionButton (replaceButton, buttonLookAndFeel, "Replace");
    control_style::prepareDialogActionButton (newButton, buttonLookAndFeel, "New");
    control_style::prepareDialogActionButton (cancelButton, buttonLookAndFeel, "Cancel");
    replaceButton.onClick = [this]
    { choose (InstallGuidMode::keep); };
    newButton.onClick = [this]
    { choose (InstallGuidMode::regenerate); };
    cancelButton.onClick = [this]
    { cancel(); };

    for (auto* button : { &replaceButton, &newButton, &cancelButton })
    {
        button->setWantsKeyboardFocus (false); // keys stay with the content: Return does nothing
        addAndMakeVisible (*button);
    }

    setSize (contentWidth, contentHeight);
    // The buttons refuse the focus, so the content needs it for Escape to arrive in keyPressed().
    setWantsKeyboardFocus (true);
}

// Clears the buttons' pointers to buttonLookAndFeel before that object is destroyed.
CorvaneInstallChoiceDialogContent::~CorvaneInstallChoiceDialogContent()
{
    for (auto* button : { &replaceButton, &newButton, &cancelButton })
        button->setLookAndFeel (nullptr);
}

void CorvaneInstallChoiceDialogContent::close (int result)
{
    // Set first, so that neither another click nor a close request can act on the dialog a second
    // time.
    closed = true;
    dialog_style::closeEnclosingDialog (*this, result);
}

void CorvaneInstallChoiceDialogContent::choose (InstallGuidMode mode)
{
    if (closed)
        return;

    // Copied before close() for the same reason as in the export dialog: the content may be gone
    // afterwards. The posted lambda holds only the callback and the mode.
    auto callback = onChoice;
    close (1);

    if (callback)
        juce::MessageManager::callAsync ([callback = std::move (callback), mode]
                                         {
            if (! dialog_style::isApplicationShuttingDown())
                callback (mode); });
}

// onChoice is not called, so an export that was waiting for the answer does not take place.
void CorvaneInstallChoiceDialogContent::cancel()
{
    if (! closed)
        close (0);
}

void CorvaneInstallChoiceDialogContent::dialogCloseRequested()
{
    cancel();
}

// Return is not handled, so choosing between Replace and New takes a click.
bool CorvaneInstallChoiceDialogContent::keyPressed (const juce::KeyPress& key)
{
    if (dialog_style::isUnmodifiedKey (key, juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }

    return false;
}

void CorvaneInstallChoiceDialogContent::resized()
{
    auto area = getLocalBounds().reduced (14);
    titleLabel.setBounds (takeRow (area, 22));
    takeRow (area, 8);
    questionLabel.setBounds (takeRow (area, 44));
    takeRow (area, 4);
    noteLabel.setBounds (takeRow (area, 36));
    takeRow (area, 12);

    const auto row = takeRow (area, 28);
    // Three buttons of 96 with two gaps of 8 make 304, and 96 + 8 gives the step of 104.
    int x = area.getX() + (area.getWidth() - 304) / 2;

    for (auto* button : { &replaceButton, &newButton, &cancelButton })
    {
        button->setBounds (inRow (row, x, 96, 28));
        x += 104;
    }
}

//==============================================================================
float exportDialogScaleFor (const juce::Component* mainComponent)
{
    if (mainComponent == nullptr)
        return 1.0f;

    // A scale from a transform comes first, and the window's size then plays no part. Without one,
    // a window of 1200 x 1006 gives the smaller of 1200 / 1500 = 0.8 and 1006 / 1006 = 1, so the
    // dialog is shown at 0.8.
    const float onScreen = getOnScreenScale (*mainComponent);

    if (std::abs (onScreen - 1.0f) > 0.001f)
        return onScreen;

    // Not scaled by a transform: follow the window's size against the design size.
    if (mainComponent->getWidth() > 699 && mainComponent->getHeight() > 399)
        return juce::jlimit (0.25f, 8.0f, juce::jmin ((float) mainComponent->getWidth() / 1500.0f, (float) mainComponent->getHeight() / 1006.0f));

    // A window up to 699 wide or up to 399 high, such as one without a size yet, is no basis for a
    // scale.
    return 1.0f;
}

juce::DialogWindow* launchExportDialog (juce::Component* mainComponent,
                                        Settings initial,
                                        bool hasNativeLayerTemplates,
                                        std::function<void (Settings)> onExport,
                                        const juce::File& arrangerFolder)
{
    auto content = std::make_unique<CorvaneExportDialogContent> (initial, hasNativeLayerTemplates, mainComponent, std::move (onExport));
    content->showArrangerFolder (arrangerFolder);
    const float scale = exportDialogScaleFor (mainComponent);
    // Either object is handed to launchDialog(), which takes ownership, hence the raw pointer. Up
    // to a difference of 0.005, such as a scale of 1.003, the content is shown directly. The lower
    // bound of 0.25 matters for scales from a transform, which were not limited before, and keeps
    // the host from dividing by zero.
    juce::Component* shown = nullptr;

    if (std::abs (scale - 1.0f) > 0.005f)
        shown = new ScaledExportHost (std::move (content), juce::jmax (0.25f, scale));
    else
        shown = content.release();

    return launchDialog (shown, mainComponent);
}

// Unlike the export dialog, this one is shown at its design size without a scaling host.
juce::DialogWindow* launchInstallChoiceDialog (juce::Component* context, std::function<void (InstallGuidMode)> onChoice)
{
    return launchDialog (new CorvaneInstallChoiceDialogContent (std::move (onChoice)), dialog_style::resolveContextComponent (context));
}
} // namespace corvane::ui
