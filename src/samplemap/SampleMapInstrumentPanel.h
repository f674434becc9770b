#pragma once

#include "model/SampleMapInstrumentEnvelopeSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Which envelope handle a drag moves.
enum class SampleMapEnvelopeHandle
{
    none = 0,
    attack = 1,
    hold = 2,
    decaySustain = 3,
    release = 4
};

// The instrument panel of the Sample Map page: the amplitude envelope as a graph with
// four draggable handles, the instrument volume and the velocity sensitivity sliders
// and the "Drums/Percussion mode" toggle. It only shows values and reports edits; the
// page owns the values, records one undo step a gesture (onEditGestureStarted) and
// writes the values back. Message thread only.
class SampleMapInstrumentPanel : public juce::Component
{
public:
    SampleMapInstrumentPanel();
    ~SampleMapInstrumentPanel() override;

    // Empty until the owner sets them.
    std::function<void()> onEditGestureStarted;
    std::function<void (const SampleMapInstrumentEnvelopeSettings&)> onEnvelopeChanged;
    std::function<void (int)> onInstrumentVolumeChanged;
    std::function<void (float)> onVelocitySensitivityChanged;
    std::function<void (bool)> onDrumsPercussionModeChanged;
    // The end of the gesture onEditGestureStarted began (slider released, handle
    // released, toggle reported), so the owner can drop an undo step it kept ready
    // for a gesture that changed nothing.
    std::function<void()> onEditGestureEnded;

    // The shown envelope; the owner writes it (clamped) and repaints when it changed.
    SampleMapInstrumentEnvelopeSettings envelope { 0, 0, 5000, 100, 35 };

    // Clamp to -60..0 and set the slider and its " dB" label without reporting back
    // (the sensitivity label shows the value rounded, halves to even).
    void setInstrumentVolumeDb (int db);
    void setVelocitySensitivityDb (float db);

    juce::Label volumeCaption, volumeValueLabel, velocityCaption, velocityValueLabel;
    juce::Slider volumeSlider, velocitySlider;
    juce::ToggleButton drumsToggle { "Drums/Percussion mode" };

    //==============================================================================
    // The graph's geometry for a panel size, shared by hit tests, drags and paint.
    struct Geometry
    {
        int blockHeight = 0; // B = min(H, 176)
        int titleHeight = 0;
        int titleBand = 0;                                                         // T
        int graphHeight = 0;                                                       // G
        int graphTop = 0;                                                          // Y0
        int graphBottom = 0;                                                       // Y1
        int innerWidth = 0;                                                        // Wi
        double right = 8.0;                                                        // R = Wi + 8
        double span = 1.0;                                                         // S
        double attackEnd = 0.0, holdEnd = 0.0, decayEnd = 0.0, releaseStart = 0.0; // A, Hd, D, Rs
    };
    static Geometry computeGeometry (int width, int height);

    // The centre of a handle for an envelope (attack, hold, decay and sustain, release).
    static juce::Point<float> handlePosition (const Geometry& geometry, const SampleMapInstrumentEnvelopeSettings& envelope,
                                              SampleMapEnvelopeHandle handle);
    // The first handle within 8.5 pixels of the point (attack, hold, decay, release order).
    static SampleMapEnvelopeHandle hitTestHandle (const Geometry& geometry,
                                                  const SampleMapInstrumentEnvelopeSettings& envelope,
                                                  juce::Point<float> point);
    // The envelope a drag of `handle` to (x, y) makes from `start`: only the dragged
    // values change; results rounded (halves to even) and clamped.
    static SampleMapInstrumentEnvelopeSettings dragEnvelope (const Geometry& geometry,
                                                             const SampleMapInstrumentEnvelopeSettings& start,
                                                             SampleMapEnvelopeHandle handle, float x, float y);
    // "A 0 ms   H 0 ms   D 5000 ms   S 100%   R 35 ms".
    static juce::String formatReadout (const SampleMapInstrumentEnvelopeSettings& envelope);

    SampleMapEnvelopeHandle getDraggedHandle() const noexcept { return draggedHandle; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyDragPosition (juce::Point<float> position);

    SampleMapInstrumentEnvelopeSettings dragStartEnvelope { 0, 0, 5000, 100, 35 };
    SampleMapEnvelopeHandle draggedHandle = SampleMapEnvelopeHandle::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapInstrumentPanel)
};
