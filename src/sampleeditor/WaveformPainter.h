#pragma once

#include "model/CorvaneCrossfadeHiCut.h"
#include "model/SampleMapModes.h"
#include "model/WaveformClipPoints.h"
#include "sampleeditor/WaveformPainterPeakSummary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// The stateless painter of the waveform view: one call of paint draws one whole
// frame from a PaintState and hands back the screen rectangles of the handle flags it
// drew. Message thread, inside the view's paint callback; the vectors and arrays the
// state points to must stay unchanged during the call.
namespace waveform_renderer
{
// Everything one frame needs. Frames are signed 64-bit indices into the sample.
struct PaintState
{
    const std::vector<float>* monoSamples = nullptr;           // null or empty: no sample loaded
    const std::vector<std::vector<float>>* channels = nullptr; // may be null
    int sampleRate = 44100;                                    // Hz, for the ruler
    int channelCount = 1;
    int64_t totalFrames = 0;
    WaveformClipPoints clipPoints { 0, 0, -1, -1, 0, 0, 0 }; // loop end inclusive
    double playheadFraction = 0.0;                           // 0..1 of (totalFrames - 1)
    bool showPlayhead = false;
    int64_t visibleStart = 0;        // inclusive
    int64_t visibleEnd = 0;          // inclusive
    int64_t rulerOriginFrame = 0;    // the frame the ruler labels 0
    int64_t timeSelectionStart = -1; // either order; negative: none
    int64_t timeSelectionEnd = -1;
    int crossfadeCurve = (int) corvane::CrossfadeCurve::linear; // corvane::CrossfadeCurve id
    int loopMode = (int) corvane::LoopMode::forward;            // 2 and 3 as themselves, anything else forward
    bool showRulerInSamples = false;
    bool autoZoomAmplitude = false;
    bool showHandleFlags = true;
    int hiCutStartHz = 20000; // 20000 or more: off
    int hiCutCurveMode = (int) corvane::crossfade_hicut::CurveMode::powerCurve;
    int hiCutCurve = -70;                                       // -100..100
    const juce::Array<juce::int64>* transientMarkers = nullptr; // may be null
    const juce::Array<juce::int64>* splitMarkers = nullptr;     // may be null
    juce::String emptyMessage;

    // Optional block extremes of the drawn vectors, used only where they give exactly
    // what the sample-by-sample walk gives. Null, or no summary for a vector: that
    // vector is walked.
    const WaveformPainterPeakSummaries* peakSummaries = nullptr;
};

// The hit areas of the flags drawn by the last paint; (0, 0, 0, 0) for one not drawn.
struct FlagBounds
{
    juce::Rectangle<float> loopBody;
    juce::Rectangle<float> sampleStartFlag;
    juce::Rectangle<float> sampleEndFlag;
    juce::Rectangle<float> loopStartFlag;
    juce::Rectangle<float> loopEndFlag;
    juce::Rectangle<float> crossfadeFlag;
    juce::Rectangle<float> fadeInFlag;
    juce::Rectangle<float> fadeOutFlag;
};

// The geometry of one frame in pixels of the view.
struct Layout
{
    int innerX = 0, innerY = 0, innerWidth = 0, innerHeight = 0;
    int rulerX = 0, rulerY = 0, rulerWidth = 0, rulerHeight = 0;
    int waveX = 0, waveY = 0, waveWidth = 0, waveHeight = 0;
    int laneTop = 0;
    int laneHeight = 0;
    int laneCentre = 0;
};

// The layout of a view of the given local bounds.
Layout makeLayout (juce::Rectangle<int> bounds);

// One of the nine ruler ticks: its x in the view and its label (empty when the sample
// has no frames or no rate).
struct RulerMark
{
    int x = 0;
    juce::String text;
};

// The nine ruler ticks for an inner width.
std::array<RulerMark, 9> rulerMarks (const PaintState& state, int innerWidth);

// A ruler label for a frame counted from the ruler origin: the frame in samples, or a
// time ("2.50 s", "12.5 s", "-250 ms").
juce::String rulerLabelText (int64_t frame, int sampleRate, bool inSamples);

// Draws one frame into `bounds` (the view's local bounds) and fills `flags`.
void paint (juce::Graphics& g, juce::Rectangle<int> bounds, const PaintState& state, FlagBounds& flags);

// The factor the trace is multiplied by: 1, or with auto-zoom 1 / the loudest visible
// faded sample (1 when that is at most 0.00001).
float getVisibleAmplitudeScale (const PaintState& state, const std::vector<float>& monoSamples);

// The fade gain of a frame: 1 outside the sample range, else the smaller of the
// fade-in and fade-out ramps (each 1 for a zero length).
float fadeGain (int64_t frame, const WaveformClipPoints& clipPoints) noexcept;

// Draws one lane of the trace.
void drawWaveformLane (juce::Graphics& g, const std::vector<float>& samples, const Layout& layout, const PaintState& state,
                       float laneTop, float laneHeight, float amplitudeScale);

// The loop flags: top at height - 22 + yOffset.
void drawFlag (juce::Graphics& g, int64_t frame, const juce::String& label, juce::Colour colour, bool extendsRight, float yOffset,
               int width, int height, int64_t visibleStart, int64_t visibleEnd, juce::Rectangle<float>& flagBounds);

// The sample start and end flags: top at y.
void drawFlagAtY (juce::Graphics& g, int64_t frame, const juce::String& label, juce::Colour colour, float y, bool extendsRight,
                  int width, int64_t visibleStart, int64_t visibleEnd, juce::Rectangle<float>& flagBounds);

// The fade flags; the same as drawFlagAtY.
void drawCentreFlag (juce::Graphics& g, int64_t frame, const juce::String& label, juce::Colour colour, float y, bool extendsRight,
                     int width, int64_t visibleStart, int64_t visibleEnd, juce::Rectangle<float>& flagBounds);

// Strokes the crossfade shape from (x0, y0) to (x1, y1), 1.5 pixels, in the current colour.
void drawCrossfadeCurve (juce::Graphics& g, float x0, float x1, float y0, float y1, corvane::CrossfadeCurve curve);

// Strokes the sweep of the crossfade low-pass from (x0, yBottom) to (x1, yTop),
// 1.6 pixels, in the current colour; nothing when it is off or x0 >= x1.
void drawHiCutFilterCurve (juce::Graphics& g, float x0, float x1, float yTop, float yBottom, int hiCutStartHz,
                           corvane::crossfade_hicut::CurveMode mode, int curve);

// The pixel column of a frame for a span of n pixels (the painter's column mapping).
int columnOf (int64_t frame, int n, int64_t visibleStart, int64_t visibleEnd) noexcept;
} // namespace waveform_renderer
