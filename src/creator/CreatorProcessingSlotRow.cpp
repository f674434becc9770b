/*
 * Draws and lays out one processing slot and turns the user's actions on it into callbacks that
 * carry the slot's index. A click on the button goes through setBypassed, which stores the state,
 * restyles the row and then reports it; the owner can use the same method without a report. The
 * stored flag also decides whether the picker may open its menu. Sizes come from a static
 * function, so the layout depends on the width and height alone.
 */
#include "creator/CreatorProcessingSlotRow.h"

#include "ui/CorvaneControlStyle.h"
#include "ui/vostrel/PanelFrameBorder.h"

namespace
{
constexpr int buttonWidth = 70;
constexpr int maximumChildHeight = 26;
constexpr int labelWidth = 68;
constexpr int gap = 10;
constexpr float buttonFontHeight = 13.0f;
constexpr int buttonTextInset = 8;
} // namespace

CreatorProcessingSlotRow::BypassButtonLookAndFeel::Colours CreatorProcessingSlotRow::BypassButtonLookAndFeel::coloursFor (bool on)
{
    if (on)
        return { juce::Colour (0xff4c282eu), juce::Colour (0xccb65268u), juce::Colour (0x3db65268u) };

    return { juce::Colour (0xff1e1e1eu), juce::Colour (0xff080808u), juce::Colour (0xb23a3a3au) };
}

void CreatorProcessingSlotRow::BypassButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                              const juce::Colour&, bool,
                                                                              bool shouldDrawButtonAsDown)
{
    // The half-pixel inset keeps the frame within the button. A button 1 pixel wide or high leaves
    // an empty area, and nothing is drawn.
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, (float) button.getWidth() - 1.0f, (float) button.getHeight() - 1.0f);

    if (area.isEmpty())
        return;

    const auto look = coloursFor (shouldDrawButtonAsDown || button.getToggleState());
    g.setColour (look.face);
    g.fillRect (area);
    vostrel::ui::drawPanelFrameBorder (g, area, look.outline, look.bevel, vostrel::ui::panelFrameThickness);
}

void CreatorProcessingSlotRow::BypassButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    corvane::ui::control_style::drawCustomTextButtonLabel (g, button, buttonFontHeight, buttonTextInset);
}

CreatorProcessingSlotRow::CreatorProcessingSlotRow (int slotIndexToUse)
    : slotIndex (slotIndexToUse)
{
    using corvane::ui::control_palette::whiteAt;

    corvane::ui::control_style::prepareCustomTextButton (bypassButton, bypassLookAndFeel, "Bypass", true,
                                                         whiteAt (0xc7), whiteAt (0xeb));
    // The button's toggle state is the input here. setBypassed writes the same value back without
    // a notification, so the click does not come round again.
    bypassButton.onClick = [this]
    { setBypassed (bypassButton.getToggleState(), true); };

    latencyLabel.setJustificationType (juce::Justification::centred);
    latencyLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    latencyLabel.setColour (juce::Label::textColourId, juce::Colour (latencyColour));
    latencyLabel.setInterceptsMouseClicks (false, false);

    pluginComboBox.setComponentID (corvane::ui::creatorProcessingSlotPluginComponentId);
    pluginComboBox.setLookAndFeel (&comboLookAndFeel);
    pluginComboBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff181818u));
    pluginComboBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff1e1e1eu));
    pluginComboBox.setColour (juce::ComboBox::textColourId, whiteAt (0xd1));
    pluginComboBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffc88c46u));
    pluginComboBox.onChange = [this]
    {
        if (! updating && onPluginSelected != nullptr)
            onPluginSelected (slotIndex, pluginComboBox.getSelectedPluginIdentifier());
    };
    pluginComboBox.onCogClicked = [this]
    {
        // Neither `updating` nor the bypass state holds this call back, unlike a plug-in choice or
        // the menu.
        if (onOpenEditor != nullptr)
            onOpenEditor (slotIndex);
    };

    addAndMakeVisible (bypassButton);
    addAndMakeVisible (latencyLabel);
    addAndMakeVisible (pluginComboBox);
}

CreatorProcessingSlotRow::~CreatorProcessingSlotRow()
{
    // The looks are members declared after (or beside) the controls that use them.
    bypassButton.setLookAndFeel (nullptr);
    pluginComboBox.setLookAndFeel (nullptr);
}

juce::String CreatorProcessingSlotRow::latencyText (int latencySamples)
{
    return juce::String (juce::jmax (0, latencySamples)) + " smp";
}

// The flag is stored before the callback runs, so a listener that asks isBypassed gets the new
// value. With notify set, the report goes out even when the state did not change.
void CreatorProcessingSlotRow::setBypassed (bool shouldBeBypassed, bool notify)
{
    bypassed = shouldBeBypassed;
    bypassButton.setToggleState (bypassed, juce::dontSendNotification);

    // setAlpha repaints only when the value changes.
    pluginComboBox.setAlpha (comboBoxAlphaFor (bypassed));

    latencyLabel.setColour (juce::Label::textColourId, juce::Colour (bypassed ? bypassedLatencyColour : latencyColour));
    latencyLabel.setAlpha (latencyLabelAlphaFor (bypassed));

    if (notify && onBypassChanged != nullptr)
        onBypassChanged (slotIndex, bypassed);
}

// Places the children from left to right, giving the button its space first, then the label, then
// the picker. For 300 by 40 the children are 26 high at y 7: button at 0 (70 wide), label at 80
// (68 wide), picker at 158 (142 wide).
CreatorProcessingSlotRow::Layout CreatorProcessingSlotRow::layoutFor (int w, int h)
{
    w = juce::jmax (0, w);
    h = juce::jmax (0, h);
    const int childHeight = juce::jmin (h, maximumChildHeight);
    const int y = (h - childHeight) / 2;

    const int shownButton = juce::jmin (w, buttonWidth);
    Layout layout;
    // The button keeps its full width in a narrow row and is centred on the space there is. At
    // width 50 it starts at -10, so 10 pixels are cut off on each side and its text stays centred.
    layout.button = { -(buttonWidth - shownButton) / 2, y, buttonWidth, childHeight };

    // A gap takes only what is left over, so no later width goes negative. At width 75 the gap is
    // 5 and the label starts at 75 with width 0.
    const int gap1 = juce::jmin (w - shownButton, gap);
    const int labelX = shownButton + gap1;
    const int labelW = juce::jmin (w - labelX, labelWidth);
    layout.label = { labelX, y, labelW, childHeight };

    const int gap2 = juce::jmin (w - (labelX + labelW), gap);
    const int comboX = labelX + labelW + gap2;
    layout.comboBox = { comboX, y, w - comboX, childHeight };
    return layout;
}

void CreatorProcessingSlotRow::resized()
{
    const auto layout = layoutFor (getWidth(), getHeight());
    bypassButton.setBounds (layout.button);
    latencyLabel.setBounds (layout.label);
    pluginComboBox.setBounds (layout.comboBox);
}
