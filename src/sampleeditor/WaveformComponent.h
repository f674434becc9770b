#pragma once

#include "model/CorvaneCrossfadeHiCut.h"
#include "model/SampleMapModes.h"
#include "model/WaveformChannelProcessing.h"
#include "model/WaveformClipEditing.h"
#include "model/WaveformClipPoints.h"
#include "sampleeditor/WaveformInteraction.h"
#include "sampleeditor/WaveformPainter.h"
#include "loopsearch/WaveformSelectionLoopSearch.h"
#include "sampleeditor/WaveformPainterPeakSummary.h"
#include "ui/CorvaneSamplesMenu.h"
#include "ui/WaveformContextMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The sample editor view: one sample as a waveform with its clip points, a time
// selection and a playhead. It knows nothing of regions or the sample map: an owner
// loads audio into it, sets its display options, reads back its clip points and time
// selection, and learns of every change through the callbacks below.
//
// The view keeps three layers of the same audio: the source, the source after the
// channel mode, and that after the gain. A layer whose vectors are empty stands for
// the layer below it (gain, then channel mode, then source).
//
// Message thread only. Fields are public so owners can read them; an owner changes a
// display option through setOption (or the named setters), which repaints only when
// the value changes, and the clip points, visible range and time selection through
// their setters, which keep the interaction copy in step.
//
// Mouse: a press on a flag or the loop body drags that handle through the clip edits
// of waveform_clip_editing; a press on the empty waveform below y 42 draws a time
// selection, and a click without drag there places the playhead; a click on the ruler
// switches its units; the wheel scrolls (horizontal) and zooms around the pointer
// (vertical). A popup click (right button or Ctrl) opens the context menu on release.
class WaveformComponent : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    WaveformComponent();
    ~WaveformComponent() override;

    // The owner's callbacks; each is called only when set. An empty enable test counts
    // as true. All are called synchronously from the operation that fires them.
    std::function<void (const WaveformClipPoints&)> onClipPointsChanged; // after every clip-point change
    std::function<void (const juce::String&)> onLoadedFileChanged;       // after a file load and a clear
    std::function<void()> onVisibleRangeChanged;                         // after the wheel moved the view
    std::function<void()> onAutoFindLoop;
    std::function<void()> onQuickSetLoop;
    std::function<void()> onOneCycleLoop;
    std::function<void()> onSplitAtTransients;
    std::function<void()> onMapSplits;
    std::function<void()> onAdvancedSynthesis;
    std::function<bool()> canSplitAtTransients;
    std::function<bool()> canMapSplits;
    std::function<bool()> canRunAdvancedSynthesis;
    std::function<void()> onSearchSelectionForLoop;
    std::function<void (juce::int64)> onPlayheadPositionChosen; // the frame a click placed the playhead at
    std::function<void()> onHandleDragStarted;
    std::function<void()> onHandleDragEnded;

    // The crossfade curve and hi-cut a loop result chose, each set only when the result
    // chose it (the curve with a crossfade longer than 0, the hi-cut when the search gave one).
    struct CrossfadeChoice
    {
        std::optional<int> crossfadeCurve;
        std::optional<int> hiCutStartHz, hiCutCurveMode, hiCutCurve;
    };
    // After the view's own loop results (addOptimizedCrossfade, applyAutoLoopResult): the
    // new clip points with the choice shown with them, so that the owner can keep both
    // as one edit. When set it is called instead of onClipPointsChanged for these two.
    std::function<void (const WaveformClipPoints&, const CrossfadeChoice&)> onLoopResultApplied;

    // The audio: three layers, each a mono vector, channel vectors and a channel count.
    std::vector<float> sourceMono;                  // per frame, the mean of all loaded channels
    std::vector<std::vector<float>> sourceChannels; // each totalFrames long
    std::vector<float> processedMono;
    std::vector<std::vector<float>> processedChannels; // empty when the source serves unchanged
    std::vector<float> gainedMono;
    std::vector<std::vector<float>> gainedChannels; // empty when no gain applies
    juce::String loadedFilePath;                    // empty after an in-memory load or a clear
    int sampleRate = 44100;                         // Hz
    int bitDepth = 24;
    int sourceChannelCount = 1;
    int processedChannelCount = 1;
    int gainedChannelCount = 1;
    int64_t totalFrames = 0;

    // Edit and display state; frames throughout.
    WaveformClipPoints clipPoints { 0, 0, -1, -1, 0, 0, 0 };
    double playheadFraction = 0.0; // 0..1 of totalFrames - 1
    bool showPlayhead = false;
    bool snapToZeroCrossings = false;
    int crossfadeCurve = (int) corvane::CrossfadeCurve::linear;                 // corvane::CrossfadeCurve id
    int hiCutStartHz = 20000;                                                   // 20000: off
    int hiCutCurveMode = (int) corvane::crossfade_hicut::CurveMode::powerCurve; // CurveMode id
    int hiCutCurve = -70;
    int loopMode = (int) corvane::LoopMode::forward;     // passed to every clip edit
    int channelMode = (int) WaveformChannelMode::stereo; // WaveformChannelMode id
    float gainDb = 0.0f;
    bool showGainedChannels = false;
    bool showRulerInSamples = false;
    bool autoZoomAmplitude = false;
    bool showHandleFlags = true;
    int64_t rulerOriginFrame = 0;
    juce::Array<juce::int64> transientMarkers;
    juce::Array<juce::int64> splitMarkers;
    juce::String emptyMessage;
    int64_t visibleStart = 0;        // inclusive
    int64_t visibleEnd = 0;          // inclusive
    int64_t timeSelectionStart = -1; // either order; -1: none
    int64_t timeSelectionEnd = -1;
    waveform_interaction::InteractionState interaction;
    std::unique_ptr<juce::PopupMenu> pendingContextMenu;
    juce::Point<int> contextMenuScreenPosition;
    WaveformContextMenuLookAndFeel contextMenuLookAndFeel;
    bool contextMenuEnabled = true;
    // false: the view turns every file drag down, so JUCE offers it to the components
    // that hold the view and the owner decides what a drop onto it does.
    bool loadsDroppedFiles = true;

    // Loads a sample file with the clip points of its metadata. A missing path, a
    // folder or a file the reader rejects leaves the view empty, without callbacks.
    void loadFromFile (const juce::File& file);

    // Loads a copy of audio in memory: as many frames as the longest channel, or at most
    // maxFrames when that is 0 or more; shorter channels are padded with zeros. No
    // channel or no frame leaves the view empty, without callbacks.
    void loadFromChannelSamples (const std::vector<std::vector<float>>& channels, int rate, int64_t maxFrames);

    // Empties the view; markers, the empty message and the display options stay.
    void clearLoadedSample();

    // Rebuilds the channel-mode and gain layers from channelMode and gainDb.
    void updateProcessedChannels();

    // The snap function of every clip edit: (position, low, high) -> frame. Reads the
    // view at each call, so it must not outlive it.
    waveform_clip_editing::SnapFunction makeSnapFn() const;

    // Loop edits; each returns true when it changed the clip points.
    bool nudgeLoopEnd (int64_t delta);
    bool scaleLoopLength (int numerator, int denominator);
    bool createLoopFromTimeSelection();

    // The loop search in the time selection (WaveformComponentSelectionLoop.cpp).
    // A copy of what the search reads (analysis samples, clip points, rate, the
    // interaction copy of the selection), safe to hand to another thread.
    waveform_selection_loop_search::Input makeSelectionLoopSearchInput() const;
    // Searches the time selection; does not change the view. Message thread.
    WaveformAutoLoopOperationResult computeAutoLoopFromTimeSelection (std::function<bool (double)> progress) const;
    // Applies a loop result (inclusive end); nothing for an unsuccessful one.
    void applyAutoLoopResult (const WaveformAutoLoopOperationResult& result);
    // Both copies of the time selection become -1/-1.
    void clearTimeSelection();

    // The layer the painter draws, and the channels a preview plays.
    struct LayerView
    {
        const std::vector<float>* mono = nullptr;
        const std::vector<std::vector<float>>* channels = nullptr;
        int channelCount = 1;
        bool isSource = true;
    };
    LayerView paintedLayer() const noexcept;
    const std::vector<std::vector<float>>& playbackChannels() const noexcept;

    // The painter's input for the current state.
    waveform_renderer::PaintState makePaintState() const;

    // Owner setters: store, keep the interaction copy in step, repaint when changed.
    template <typename T>
    void setOption (T WaveformComponent::*field, const T& value)
    {
        if (this->*field == value)
            return;

        this->*field = value;
        repaint();
    }

    void setClipPoints (const WaveformClipPoints& points);
    void setVisibleRange (int64_t start, int64_t end);
    void setTimeSelection (int64_t start, int64_t end);

    // The context menu: the loop part of the Samples menu. An item whose action lies
    // with the owner is enabled only when the owner's callback is set.
    corvane::samples_menu::State makeContextMenuState() const;
    corvane::samples_menu::Callbacks makeContextMenuCallbacks();
    void fillContextMenu (juce::PopupMenu& menu);
    void showContextMenu();
    void handleContextMenuResult (int result);

    // The view's own menu actions; each changes nothing when its guard fails.
    void removeLoop();
    void removeCrossfade();
    void addOptimizedCrossfade();
    void setStartToLoopStart();
    void setEndToLoopEnd();

    // The scale at which the view appears: the product over the view and its parents
    // of their transforms' scale, kept within 0.25..8.
    float approximateScaleFactor() const;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    // Drops: the first file decides; .wav, .aif, .aiff and .flac in any case. It loads
    // into the view only while loadsDroppedFiles is set.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void setEmptyAfterFailedLoad();
    void resetLoadState();
    void finishLoad (int64_t frames);
    void notifyClipPointsChanged();
    void notifyLoopResultApplied (const CrossfadeChoice& choice);
    void rebuildSourceSummaries();
    void rebuildDerivedSummaries();

    int64_t snap (int64_t position, int64_t low, int64_t high) const;

    void copyStateToInteraction();
    void copyRangesFromInteraction();
    void dragHandleTo (int64_t frame);
    bool hasAudio() const noexcept;
    bool hasLoop() const noexcept;

    // Block extremes for the painter, rebuilt with the layers they describe.
    WaveformPainterPeakSummaries sourcePeakSummaries;
    WaveformPainterPeakSummaries derivedPeakSummaries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};
