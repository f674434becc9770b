#pragma once

#include "app/CorvaneWindowPlacement.h"
#include "app/MainMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainComponent;

// The application's only document window. Its content stacks the menu bar over the
// main component and keeps them at the design's aspect ratio, 1500 by 1034 units
// (the main component's 1500 by 1006 and a 28-unit menu bar), between 700 and 3200
// pixels wide. It opens at the remembered width (or the default), remembers its
// last normal bounds, puts them back when full-screen mode ends, and writes its
// width to the window settings 250 ms after the last move or resize. Its title
// names the project and marks unsaved edits. Its close button asks the main
// component whether the project may be discarded before the application quits.
//
// Message thread only.
class CorvaneMainWindow : public juce::DocumentWindow,
                          public juce::Timer
{
public:
    // Design constants.
    static constexpr int designWidth = 1500;
    static constexpr int designHeight = 1034;
    static constexpr int menuBarHeight = 28;
    static constexpr int minimumWidth = corvane::window_settings::minimumWindowWidth;
    static constexpr int maximumWidth = corvane::window_settings::maximumWindowWidth;
    static constexpr int minimumHeight = 483;  // ceil (700 x 1034 / 1500)
    static constexpr int maximumHeight = 2206; // ceil (3200 x 1034 / 1500)
    static constexpr int widthSaveDelayMs = 250;
    static constexpr juce::uint32 contentBackground = 0xff141414u;

    // Builds the window around the main component (which it owns from then on), with
    // the menu bar on `menuModel`, sizes and centres it and shows it. Keys that no
    // component uses go to the command manager's key mappings when one is given.
    CorvaneMainWindow (const juce::String& title, juce::MenuBarModel* menuModel,
                       std::unique_ptr<MainComponent> mainComponent,
                       juce::ApplicationCommandManager* commandManager = nullptr);
    ~CorvaneMainWindow() override;

    MainComponent* getMainComponent() const noexcept { return mainComponent; }
    juce::MenuBarComponent& getMenuBar() noexcept;

    // What a confirmed close runs: stops the application's message loop. Tests replace it.
    std::function<void()> onQuitConfirmed;

    // The title the window shows: the project's name, a leading "*" while it holds
    // unsaved edits, then the application's name ("*Strings - Corvane"); the
    // application's name alone without a project name.
    static juce::String composeTitle (const juce::String& applicationName, const juce::String& projectName, bool unsaved);

    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void moved() override;
    void closeButtonPressed() override;
    void maximiseButtonPressed() override;
    void timerCallback() override;

    // The content width the window opens at, for the stored settings and the primary
    // display's user area (empty when there is no usable display).
    static int computeInitialContentWidth (const corvane::window_settings::Settings& settings,
                                           juce::Rectangle<int> userArea);

    // The content height that belongs to a content width: ceil (width x 1034 / 1500).
    static int contentHeightForWidth (int width);

    const juce::Rectangle<int>& getLastNormalBounds() const noexcept { return lastNormalBounds; }

    //==============================================================================
    // Keeps the content at the design's aspect ratio while the window is not full
    // screen. The bounds it is given are those of the window with the native frame
    // around it; the frame and the content border are taken off before the ratio
    // is applied and put back afterwards.
    class BoundsConstrainer final : public juce::ComponentBoundsConstrainer
    {
    public:
        BoundsConstrainer();
        ~BoundsConstrainer() override;

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        bool enabled = true;
        juce::BorderSize<int> frameBorder;
        juce::BorderSize<int> contentBorder;
    };

    // The menu bar over the main component, both scaled as a whole by the smaller of
    // the two ratios to the design size (0.25..8), the bar centred horizontally.
    class WindowContent final : public juce::Component
    {
    public:
        WindowContent (juce::MenuBarModel* menuModel, std::unique_ptr<MainComponent> mainComponent);
        ~WindowContent() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::MenuBarComponent& getMenuBar() noexcept { return menuBar; }
        MainComponent* getMainComponent() const noexcept { return mainComponent.get(); }
        MainMenuLookAndFeel& getMenuLookAndFeel() noexcept { return menuLookAndFeel; }

        static float scaleForSize (int width, int height);

    private:
        MainMenuLookAndFeel menuLookAndFeel;
        juce::MenuBarComponent menuBar;
        std::unique_ptr<MainComponent> mainComponent;

        JUCE_DECLARE_NON_COPYABLE (WindowContent)
    };

    BoundsConstrainer& getBoundsConstrainer() noexcept { return *boundsConstrainer; }

protected:
    // Whether the window is in full-screen mode now; tests stand in for a window
    // manager here.
    virtual bool isInFullScreenMode() const { return isFullScreen(); }

private:
    void refreshConstrainerBorders();
    void handleWindowStateChange();
    void restoreNormalWindowBoundsAsync();
    // A size given from outside (a window manager, another program) that the constrainer
    // would not give leaves a band of nothing beside the scaled content: the window
    // takes its constrained size back once, after the message loop has moved on.
    void keepConstrainedSizeAsync();
    void saveWidth();
    // Shows the main component's project name and unsaved mark in the title.
    void refreshTitle();

    std::unique_ptr<BoundsConstrainer> boundsConstrainer;
    MainComponent* mainComponent = nullptr;
    juce::Rectangle<int> lastNormalBounds;
    bool wasFullScreen = false;
    bool restoringNormalBounds = false;
    bool constrainingPending = false;
    // The last size given from outside that was asked back: asked once, not again while
    // it stays (a window manager that insists keeps its size).
    juce::Rectangle<int> lastUnconstrainedBounds;
    juce::ApplicationCommandManager* commands = nullptr;
    juce::String applicationName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneMainWindow)
};
