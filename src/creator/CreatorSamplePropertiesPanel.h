#pragma once

#include "creator/CreatorDragLabel.h"
#include "model/SampleMapModes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The Creator's cell properties: the root key, the note range and the velocity range
// of the selected plan cells. A number that differs between the selected cells shows
// "MUL"; dragging it reports relative steps for every cell, typing reports an
// absolute value. The panel never changes cells itself: each edit goes to the owner
// as a State, which applies it and loads the result back. Message thread only.
class CreatorSamplePropertiesPanel : public juce::Component
{
public:
    struct PropertyEdit
    {
        int value = 0;
        bool mixed = false;    // the selected cells differ in this number
        bool edited = false;   // changed by the user since the last load
        bool relative = false; // add delta to each cell
        int delta = 0;         // the step since the previous report when relative

        bool operator== (const PropertyEdit&) const = default;
    };

    struct State
    {
        bool hasSelection = false;
        PropertyEdit rootKey { 60 };
        PropertyEdit lowKey { 60 };
        PropertyEdit highKey { 60 };
        PropertyEdit lowVelocity { 0 };
        PropertyEdit highVelocity { 127 };

        bool operator== (const State&) const = default;
    };

    enum class Row
    {
        rootKey,
        lowKey,
        highKey,
        lowVelocity,
        highVelocity
    };

    // What a row's report (value, mixed, delta) does to the state: the edited number is
    // clamped against the others (the root within the note range, each low at most its
    // high), a changed note range pulls the root along without marking it edited.
    static void applyRowReport (State& state, Row row, int value, bool mixed, int delta);

    // The title: "Region" without a selection, else "Root <root> - Note <low> to
    // <high> - Vel <low> to <high>" with note names as the keyboard gives them (middle
    // C, 60, is "C4" or "C3" after `middleC`).
    static juce::String titleFor (const State& state, MiddleCStandard middleC);

    // The naming of middle C in the title (C4 until set); repaints.
    void setMiddleCStandard (MiddleCStandard standard);

    // One caption and a number: a vertical drag (one step per 5 pixels, upwards
    // raises; relative on a mixed number) or typed text (absolute) changes it.
    class EditorRow : public juce::Component,
                      private juce::Label::Listener
    {
    public:
        using DragLabel = CreatorDragLabel;

        EditorRow (const juce::String& caption, int minimum);
        ~EditorRow() override;

        std::function<void (int value, bool mixed, int delta)> onValueChanged;

        void setValue (int newValue, bool isMixed);
        void setAccentColour (juce::Colour colour)
        {
            accentColour = colour;
            repaint();
        }
        juce::Colour getAccentColour() const noexcept { return accentColour; }

        int getValue() const noexcept { return value; }
        bool isMixed() const noexcept { return mixed; }
        juce::String getShownText() const { return valueLabel.getText(); }
        DragLabel& getValueLabel() noexcept { return valueLabel; }

        // What the value label's mouse handlers do, by the mouse's screen y.
        void beginDrag (int screenY);
        void continueDrag (int screenY);
        void endDrag();

        // The outline colour for the row's accent and enablement.
        static juce::Colour outlineColourFor (juce::Colour accent, bool enabled);

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void labelTextChanged (juce::Label*) override;
        void showValue();

        juce::Label captionLabel;
        DragLabel valueLabel;
        int minimum = 0, maximum = 127;
        int value = 0;
        bool mixed = false;
        int committedValue = 0;
        int dragStartScreenY = 0, dragStartValue = 0;
        int lastReportedValue = 0;
        bool mixedAtDragStart = false;
        juce::Colour accentColour { juce::Colours::transparentBlack };

        JUCE_DECLARE_NON_COPYABLE (EditorRow)
    };

    CreatorSamplePropertiesPanel();
    ~CreatorSamplePropertiesPanel() override;

    std::function<void (const State&)> onStateChanged;

    // Loads the owner's numbers (edited and relative cleared, deltas 0) into the panel
    // and the rows; the rows react only with a selection. Nothing is reported.
    void loadState (const State& newState);
    const State& getState() const noexcept { return state; }

    EditorRow& getRow (Row row) { return *rows[(size_t) row]; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void handleRowReport (Row row, int value, bool isMixed, int delta);
    void showRows();

    State state;
    MiddleCStandard middleC = MiddleCStandard::c4;
    std::array<std::unique_ptr<EditorRow>, 5> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatorSamplePropertiesPanel)
};
