/*
 * Answers the page interface with neutral results, so a caller needs no special case: setters and
 * imports discard their arguments, and queries give zero, false or empty values.
 */
#pragma once

#include "samplemap/SampleMapPageInterface.h"
#include "model/SampleMapRegionList.h"

// Stands in for `SampleMapView` until the Sample Map page lands: an empty page
// with no regions and no sample. Message thread only.
class SampleMapPagePlaceholder final : public juce::Component,
                                       public SampleMapPageInterface
{
public:
    SampleMapPagePlaceholder();
    ~SampleMapPagePlaceholder() override;

    void paint (juce::Graphics&) override;

    // The page is its own component, so the reference is good only while this object lives.
    juce::Component& getComponent() override { return *this; }
    void setPreviewSamplerDeviceManager (juce::AudioDeviceManager*) override {}
    void setAudioEngine (AudioEngineInterface*) override {}
    int getInstrumentVolumeDb() const override { return 0; }
    bool handleKeyPressed (const juce::KeyPress&) override { return false; }
    const SampleMapRegionList& getRegions() const override { return regions; }
    juce::Array<int> getSelectedRegionIndices() const override { return {}; }
    EditorSample getEditorSample() const override { return {}; }
    void applyUiSettingsSection (const juce::XmlElement*) override {}
    void promptLoadSamples() override {}
    void importAudioFiles (const juce::Array<juce::File>&) override {}
    void saveSelectedSamples() override {}

private:
    // getRegions() returns a reference, so the empty list has to be a member that lives as long as
    // the page; a temporary would dangle.
    SampleMapRegionList regions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapPagePlaceholder)
};
