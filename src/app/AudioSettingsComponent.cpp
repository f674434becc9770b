#include "app/AudioSettingsComponent.h"

#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/vostrel/PanelFrameBorder.h"

namespace
{
namespace layout = corvane::ui::settings_layout;

constexpr float labelAlpha = 0.84f;
constexpr int maxChannels = 256;

juce::Colour whiteAt (int alpha)
{
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}

// The first of the names that is non-empty and listed, else empty.
juce::String resolveAvailableDeviceName (const juce::StringArray& available, const juce::String& first,
                                         const juce::String& second)
{
    for (const auto& name : { first, second })
        if (name.isNotEmpty() && available.contains (name))
            return name;

    return {};
}

void fillCombo (juce::ComboBox& combo, const juce::StringArray& names, const juce::String& selected)
{
    for (int i = 0; i < names.size(); ++i)
        combo.addItem (names[i], i + 1);

    if (const int index = names.indexOf (selected); index >= 0)
        combo.setSelectedId (index + 1, juce::dontSendNotification);
}

// A rectangle at (x, y) of the wanted size, cut to what remains of `width` and
// `height` below and right of it; never negative.
juce::Rectangle<int> limited (int x, int y, int wantedWidth, int wantedHeight, int right, int bottom)
{
    return { x, y, juce::jmax (0, juce::jmin (wantedWidth, right - x)), juce::jmax (0, juce::jmin (wantedHeight, bottom - y)) };
}
} // namespace

//==============================================================================
AudioSettingsComponent::ChannelListModel::ChannelListModel (AudioSettingsComponent& ownerPage, juce::ListBox& listBox,
                                                            bool inputs)
    : owner (ownerPage),
      list (listBox),
      isInput (inputs),
      emptyText (inputs ? "No audio input channels found" : "No audio output channels found")
{
}

AudioSettingsComponent::ChannelListModel::~ChannelListModel() = default;

int AudioSettingsComponent::ChannelListModel::getNumRows()
{
    return channelNames.size();
}

void AudioSettingsComponent::ChannelListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                                 bool rowIsSelected)
{
    if (channelNames.isEmpty())
    {
        g.setColour (whiteAt (0x61));
        g.setFont (juce::Font (14.0f, juce::Font::plain));
        g.drawFittedText (emptyText, 8, 0, width - 16, height, juce::Justification::centred, 2);
        return;
    }

    if (row < 0 || row >= channelNames.size())
        return;

    if (rowIsSelected)
        g.fillAll (juce::Colour (0x2ec88c46u));

    const auto setup = owner.deviceManager.getAudioDeviceSetup();
    const bool active = (isInput ? setup.inputChannels : setup.outputChannels)[row];
    const float side = juce::jmin (0.7f * (float) height, 16.5f);

    owner.selectorLookAndFeel.drawTickBox (g, list, 4.0f, ((float) height - side) * 0.5f, side, side, active, true,
                                           rowIsSelected, false);

    const int textX = juce::roundToInt (side + 14.0f);
    g.setColour (whiteAt (active ? 0xd1 : 0x73));
    g.setFont (juce::Font (15.0f, juce::Font::plain));
    g.drawFittedText (channelNames[row], textX, 1, width - textX, height - 2, juce::Justification::centredLeft, 1);
}

void AudioSettingsComponent::ChannelListModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    owner.toggleChannelEnabled (isInput, row);
}

void AudioSettingsComponent::ChannelListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    owner.toggleChannelEnabled (isInput, row);
}

void AudioSettingsComponent::ChannelListModel::returnKeyPressed (int lastRowSelected)
{
    owner.toggleChannelEnabled (isInput, lastRowSelected);
}

void AudioSettingsComponent::ChannelListModel::refresh()
{
    channelNames.clear();

    if (auto* device = owner.deviceManager.getCurrentAudioDevice())
        channelNames = isInput ? device->getInputChannelNames() : device->getOutputChannelNames();

    list.updateContent();
    list.repaint();
}

//==============================================================================
AudioSettingsComponent::AudioSettingsComponent (juce::AudioDeviceManager& manager, juce::String rememberedInput)
    : deviceManager (manager), rememberedInputDeviceName (std::move (rememberedInput))
{
    showAudioDeviceError = [this] (const juce::String& message)
    { corvane::ui::showCenteredMessagePrompt (this, "Audio Device Error", message, "OK", 1.0f, {}); };

    const std::pair<juce::Label*, const char*> labels[] = {
        { &deviceTypeLabel, "Driver type:" },
        { &outputDeviceLabel, "Output:" },
        { &inputDeviceLabel, "Input:" },
        { &inputChannelsLabel, "Active input channels:" },
        { &outputChannelsLabel, "Active output channels:" },
        { &sampleRateLabel, "Sample rate:" },
        { &bufferSizeLabel, "Audio buffer size:" },
    };

    for (const auto& [label, text] : labels)
    {
        layout::initialiseLabel (*label, text, labelAlpha);
        addAndMakeVisible (*label);
    }

    for (auto* combo : { &deviceTypeCombo, &outputDeviceCombo, &inputDeviceCombo, &sampleRateCombo, &bufferSizeCombo })
    {
        corvane::ui::control_style::prepareDialogComboBox (*combo, selectorLookAndFeel, 15.0f);
        addAndMakeVisible (*combo);
    }

    inputChannelModel = std::make_unique<ChannelListModel> (*this, inputChannelList, true);
    outputChannelModel = std::make_unique<ChannelListModel> (*this, outputChannelList, false);

    for (auto* list : { &inputChannelList, &outputChannelList })
    {
        list->setLookAndFeel (&selectorLookAndFeel);
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list->setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
        list->setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffc88c46u));
        list->setColour (juce::ToggleButton::tickDisabledColourId, whiteAt (0x40));
        list->setRowHeight (24);
        list->setOutlineThickness (0);
        addAndMakeVisible (*list);
    }

    inputChannelList.setModel (inputChannelModel.get());
    outputChannelList.setModel (outputChannelModel.get());

    deviceManager.addChangeListener (this);
    refreshAll();
    resized();
}

AudioSettingsComponent::~AudioSettingsComponent()
{
    deviceManager.removeChangeListener (this);
    inputChannelList.setModel (nullptr);
    outputChannelList.setModel (nullptr);

    for (auto* combo : { &deviceTypeCombo, &outputDeviceCombo, &inputDeviceCombo, &sampleRateCombo, &bufferSizeCombo })
        combo->setLookAndFeel (nullptr);

    inputChannelList.setLookAndFeel (nullptr);
    outputChannelList.setLookAndFeel (nullptr);
}

juce::AudioIODeviceType* AudioSettingsComponent::currentType() const
{
    const auto& types = deviceManager.getAvailableDeviceTypes();

    for (auto* type : types)
        if (type->getTypeName() == deviceManager.getCurrentAudioDeviceType())
            return type;

    return types.isEmpty() ? nullptr : types.getFirst();
}

bool AudioSettingsComponent::hasSeparateInputsAndOutputs() const
{
    auto* type = currentType();
    return type == nullptr || type->hasSeparateInputsAndOutputs();
}

juce::StringArray AudioSettingsComponent::getChannelNames (bool isInput) const
{
    return isInput ? inputChannelModel->channelNames : outputChannelModel->channelNames;
}

void AudioSettingsComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &deviceManager)
        return;

    refreshAll();
    resized();
    repaint();
}

void AudioSettingsComponent::refreshAll()
{
    refreshDeviceTypeCombo();
    refreshDeviceCombos();
    inputChannelModel->refresh();
    outputChannelModel->refresh();
    refreshSampleRateAndBufferSize();
}

void AudioSettingsComponent::refreshDeviceTypeCombo()
{
    deviceTypeCombo.onChange = nullptr;
    deviceTypeCombo.clear (juce::dontSendNotification);

    const auto& types = deviceManager.getAvailableDeviceTypes();
    const bool visible = types.size() >= 2;
    deviceTypeLabel.setVisible (visible);
    deviceTypeCombo.setVisible (visible);

    if (visible)
    {
        auto* current = currentType();

        for (int i = 0; i < types.size(); ++i)
        {
            deviceTypeCombo.addItem (types[i]->getTypeName(), i + 1);

            if (types[i] == current)
                deviceTypeCombo.setSelectedId (i + 1, juce::dontSendNotification);
        }
    }

    deviceTypeCombo.setEnabled (deviceTypeCombo.getNumItems() > 1);
    deviceTypeCombo.onChange = [this]
    { handleDeviceTypeChanged(); };
}

void AudioSettingsComponent::refreshDeviceCombos()
{
    const auto setup = deviceManager.getAudioDeviceSetup();

    outputDeviceCombo.onChange = nullptr;
    inputDeviceCombo.onChange = nullptr;

    if (outputDeviceCombo.getSelectedId() != 0)
        rememberedOutputDeviceName = outputDeviceCombo.getText();
    if (inputDeviceCombo.getSelectedId() != 0)
        rememberedInputDeviceName = inputDeviceCombo.getText();

    const bool separate = hasSeparateInputsAndOutputs();

    if (setup.outputDeviceName.isNotEmpty())
        rememberedOutputDeviceName = setup.outputDeviceName;

    if (setup.inputDeviceName.isNotEmpty())
        rememberedInputDeviceName = setup.inputDeviceName;
    else if (! separate && rememberedOutputDeviceName.isNotEmpty())
        rememberedInputDeviceName = rememberedOutputDeviceName;

    outputDeviceCombo.clear (juce::dontSendNotification);
    inputDeviceCombo.clear (juce::dontSendNotification);

    inputDeviceLabel.setVisible (separate);
    inputDeviceCombo.setVisible (separate);

    if (auto* type = currentType())
    {
        const auto outputs = type->getDeviceNames (false);
        fillCombo (outputDeviceCombo, outputs,
                   resolveAvailableDeviceName (outputs, setup.outputDeviceName, rememberedOutputDeviceName));

        if (separate)
        {
            const auto inputs = type->getDeviceNames (true);
            fillCombo (inputDeviceCombo, inputs,
                       resolveAvailableDeviceName (inputs, setup.inputDeviceName, rememberedInputDeviceName));
        }
    }

    outputDeviceCombo.setEnabled (outputDeviceCombo.getNumItems() > 0);
    inputDeviceCombo.setEnabled (inputDeviceCombo.getNumItems() > 0);
    outputDeviceCombo.onChange = [this]
    { handleOutputDeviceChanged(); };
    inputDeviceCombo.onChange = [this]
    { handleInputDeviceChanged(); };
}

void AudioSettingsComponent::refreshSampleRateAndBufferSize()
{
    sampleRateCombo.onChange = nullptr;
    bufferSizeCombo.onChange = nullptr;
    sampleRateCombo.clear (juce::dontSendNotification);
    bufferSizeCombo.clear (juce::dontSendNotification);

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        for (const auto rate : device->getAvailableSampleRates())
        {
            const int id = juce::roundToInt (rate);

            if (id > 0 && sampleRateCombo.indexOfItemId (id) < 0)
                sampleRateCombo.addItem (juce::String (id) + " Hz", id);
        }

        for (const auto size : device->getAvailableBufferSizes())
            if (size > 0 && bufferSizeCombo.indexOfItemId (size) < 0)
                bufferSizeCombo.addItem (juce::String (size) + " samples", size);

        const auto setup = deviceManager.getAudioDeviceSetup();
        sampleRateCombo.setSelectedId (juce::roundToInt (setup.sampleRate), juce::dontSendNotification);
        bufferSizeCombo.setSelectedId (setup.bufferSize, juce::dontSendNotification);
    }

    sampleRateCombo.setEnabled (sampleRateCombo.getNumItems() > 0);
    bufferSizeCombo.setEnabled (bufferSizeCombo.getNumItems() > 0);
    sampleRateCombo.onChange = [this]
    { handleSampleRateChanged(); };
    bufferSizeCombo.onChange = [this]
    { handleBufferSizeChanged(); };
}

void AudioSettingsComponent::handleDeviceTypeChanged()
{
    const int id = deviceTypeCombo.getSelectedId();

    if (id == 0)
        return;

    const auto& types = deviceManager.getAvailableDeviceTypes();

    if (auto* type = types[id - 1]; type != nullptr && type->getTypeName() != deviceManager.getCurrentAudioDeviceType())
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);

    refreshAll();
    resized();
}

void AudioSettingsComponent::handleOutputDeviceChanged()
{
    if (outputDeviceCombo.getSelectedId() == 0)
        return;

    rememberedOutputDeviceName = outputDeviceCombo.getText();
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = rememberedOutputDeviceName;
    setup.useDefaultOutputChannels = true;

    if (! hasSeparateInputsAndOutputs())
    {
        setup.inputDeviceName = rememberedOutputDeviceName;
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setRange (0, maxChannels, true);
        rememberedInputDeviceName = rememberedOutputDeviceName;
    }

    applySetup (setup);
}

void AudioSettingsComponent::handleInputDeviceChanged()
{
    if (inputDeviceCombo.getSelectedId() == 0)
        return;

    rememberedInputDeviceName = inputDeviceCombo.getText();
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = rememberedInputDeviceName;
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, maxChannels, true);
    applySetup (setup);
}

void AudioSettingsComponent::handleSampleRateChanged()
{
    if (const int id = sampleRateCombo.getSelectedId(); id != 0)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.sampleRate = id;
        applySetup (setup);
    }
}

void AudioSettingsComponent::handleBufferSizeChanged()
{
    if (const int id = bufferSizeCombo.getSelectedId(); id != 0)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.bufferSize = id;
        applySetup (setup);
    }
}

void AudioSettingsComponent::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty() && showAudioDeviceError)
        showAudioDeviceError (error);

    refreshAll();
    resized();
}

void AudioSettingsComponent::toggleChannelEnabled (bool isInput, int row)
{
    if (row < 0 || row >= maxChannels)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();

    if (isInput)
    {
        if (setup.inputDeviceName.isEmpty())
            setup.inputDeviceName = rememberedInputDeviceName;
        setup.useDefaultInputChannels = false;
    }
    else
    {
        if (setup.outputDeviceName.isEmpty())
            setup.outputDeviceName = rememberedOutputDeviceName;
        setup.useDefaultOutputChannels = false;
    }

    auto& bits = isInput ? setup.inputChannels : setup.outputChannels;
    const int active = bits.countNumberOfSetBits();

    if (bits[row])
    {
        // The last active output channel stays on.
        if (active > (isInput ? 0 : 1))
            bits.clearBit (row);
    }
    else
    {
        if (active >= maxChannels)
        {
            const int lowest = bits.findNextSetBit (0);
            bits.clearBit (row > lowest ? lowest : bits.getHighestBit());
        }

        bits.setBit (row);
    }

    if (! isInput && ! hasSeparateInputsAndOutputs() && setup.inputDeviceName.isEmpty())
        setup.inputDeviceName = setup.outputDeviceName;

    applySetup (setup);
}

void AudioSettingsComponent::paint (juce::Graphics& g)
{
    for (auto* list : { &inputChannelList, &outputChannelList })
    {
        const auto area = list->getBounds().toFloat().reduced (0.5f);

        if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        {
            g.setColour (juce::Colour (0xff1e1e1eu));
            g.fillRect (area);
            vostrel::ui::drawPanelFrameBorderNegative (g, area, juce::Colour (0xff050505u), juce::Colour (0xcc464646u), 1.0f);
        }
    }
}

void AudioSettingsComponent::resized()
{
    const int b = getWidth() > 32 ? getWidth() - 32 : 0;
    const int e = juce::jmax (0, getHeight() - 32);
    const int right = 16 + b;
    const int bottom = 16 + e;

    const int labelWidth = juce::jmin (b, 130);
    const int labelGap = juce::jmin (b - labelWidth, 10);
    const int controlX = 16 + labelWidth + labelGap;
    const int controlWidth = b - labelWidth - labelGap;

    const int bottomBlock = juce::jmin (e, 66);
    const int d = e - bottomBlock;
    const int upperBottom = 16 + d - juce::jmin (d, 50);

    const auto row = [&] (juce::Label& label, juce::Component& control, int y)
    {
        label.setBounds (limited (16, y, labelWidth, 28, right, bottom));
        control.setBounds (limited (controlX, y, controlWidth, 28, right, bottom));
    };

    int y = 16;

    if (deviceTypeCombo.isVisible())
    {
        row (deviceTypeLabel, deviceTypeCombo, y);
        y += 28 + 10;
    }
    else
    {
        deviceTypeLabel.setBounds ({});
        deviceTypeCombo.setBounds ({});
    }

    row (outputDeviceLabel, outputDeviceCombo, y);
    y += 28 + 10;

    if (inputDeviceCombo.isVisible())
    {
        row (inputDeviceLabel, inputDeviceCombo, y);
        y += 28;
    }
    else
    {
        inputDeviceLabel.setBounds ({});
        inputDeviceCombo.setBounds ({});
    }

    y += 14;

    const int columnWidth = juce::jmax (0, juce::jmin (b, (b - 18) / 2));
    const int rightColumnX = 16 + columnWidth + 18;
    const int rightColumnWidth = juce::jmax (0, b - columnWidth - 18);
    inputChannelsLabel.setBounds (limited (16, y, columnWidth, 28, right, upperBottom));
    outputChannelsLabel.setBounds (limited (rightColumnX, y, rightColumnWidth, 28, right, upperBottom));
    const int listY = y + 28 + 6;
    const int listHeight = juce::jmax (0, upperBottom - listY);
    inputChannelList.setBounds (limited (16, listY, columnWidth, listHeight, right, upperBottom));
    outputChannelList.setBounds (limited (rightColumnX, listY, rightColumnWidth, listHeight, right, upperBottom));

    const int blockY = d + 16;
    row (sampleRateLabel, sampleRateCombo, blockY);
    row (bufferSizeLabel, bufferSizeCombo, blockY + 28 + 10);
}
