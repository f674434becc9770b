// The Creator's plug-in pickers in the running program, with the project's test
// plug-ins in its known list: the test instrument chosen through the vendor menu is
// probed, loaded and its editor opens; the crashing plug-in chosen for the first
// processing slot is refused by the probe with the "Plugin Not Loaded" prompt while
// the program lives on. Screenshots in test-output/plugins.
//
// Runs on an X server of its own, as the other process tests that click in the window.

#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestWindows.h"
#include "creator/CreatorProcessingSlotRow.h"
#include "plugins/LoadProbeTestSupport.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::countNear;
using app_process_test::hasDisplay;
using app_process_test::otherWindows;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;
constexpr int menuItemHeight = 26;

// Places in the main component's design space (1500 by 1006, below the menu bar): the
// Creator tab, the instrument picker and the first slot's picker of the Creator page
// (pages at y 42; the page lays its pickers out 24 units in, under 22-unit captions).
const juce::Point<float> creatorTab { 8.0f + 156.0f + 75.0f, 8.0f + 17.0f };
const juce::Rectangle<float> instrumentPicker { 24.0f, 42.0f + 24.0f + 22.0f, 420.0f, 28.0f };

juce::Rectangle<float> firstSlotPicker()
{
    const auto row = CreatorProcessingSlotRow::layoutFor (420, 30).comboBox.toFloat();
    return row.translated (24.0f, 42.0f + 24.0f + 22.0f + 28.0f + 24.0f + 22.0f);
}

// The known list the program starts with: the instrument, the effect and the plug-in
// that crashes while it loads (an effect to the catalogue).
void writeKnownPlugins (const ScratchHome& scratch)
{
    juce::KnownPluginList known;
    known.addType (load_probe_test::instrument());
    known.addType (load_probe_test::effect());
    known.addType (load_probe_test::crashing());

    const auto file = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settings = juce::parseXML (file);
    ASSERT_NE (settings, nullptr);
    settings->addChildElement (known.createXml().release());
    ASSERT_TRUE (settings->writeTo (file));
}

// The middle of item `index` of a menu of `count` items, as a share of its window's height.
double itemCentreShare (int index, int count)
{
    PanelComboBoxLookAndFeel look;
    const double border = look.getPopupMenuBorderSize();
    return (border + menuItemHeight * (index + 0.5)) / (2.0 * border + menuItemHeight * count);
}

class RunningProgram
{
public:
    RunningProgram (const ScratchHome& scratch, const std::string& display) : app (scratch, { {}, {}, display }) {}

    bool start()
    {
        if (! app.started())
            return false;
        window = app_process_test::waitForMainWindow (app, 3 * answerDeadline);
        return window.has_value() && app_process_test::waitUntilReadyForInput (app, *window, answerDeadline);
    }

    float scale() const
    {
        return juce::jmin ((float) window->width / (float) CorvaneMainWindow::designWidth,
                           (float) window->height / (float) CorvaneMainWindow::designHeight);
    }

    // A point of the main component's design space on the screen.
    juce::Point<int> onScreen (juce::Point<float> design) const
    {
        const auto s = scale();
        const auto left = (float) window->x + ((float) window->width - (float) CorvaneMainWindow::designWidth * s) / 2.0f;
        return { (int) std::lround (left + design.x * s),
                 window->y + (int) std::lround (((float) CorvaneMainWindow::menuBarHeight + design.y) * s) };
    }

    // The same area on a capture of the main window.
    juce::Rectangle<int> onCapture (juce::Rectangle<float> design) const
    {
        const auto topLeft = onScreen (design.getTopLeft()) - juce::Point<int> (window->x, window->y);
        const auto s = scale();
        return { topLeft.x, topLeft.y, (int) std::lround (design.getWidth() * s), (int) std::lround (design.getHeight() * s) };
    }

    bool clickWhenIdle (juce::Point<int> where, int settleMs = 200)
    {
        return app_process_test::waitUntilIdle (app, answerDeadline) && x11_test::clickAt (where.x, where.y, settleMs);
    }

    // A window of the program that is not among `known` (and that `fits`), once it has drawn.
    std::optional<x11_test::WindowInfo> waitForNewWindow (const std::vector<unsigned long>& known,
                                                          const std::function<bool (const x11_test::WindowInfo&)>& fits = {})
    {
        std::optional<x11_test::WindowInfo> found;
        app_process_test::waitForEffect (
            window->id, [&]
            {
            for (const auto& w : otherWindows (app.getPid(), window->id))
                if (std::find (known.begin(), known.end(), w.id) == known.end()
                    && std::find (menusSeen.begin(), menusSeen.end(), w.id) == menusSeen.end() && (fits == nullptr || fits (w)))
                    found = w;
            return found.has_value() && x11_test::hasPainted ({ found->x, found->y, found->width, found->height }); },
            answerDeadline);
        return found;
    }

    // Clicks item `index` of `count` in an open menu window, once it has been open long
    // enough to take a click as a choice.
    bool clickMenuItem (const x11_test::WindowInfo& menu, int index, int count)
    {
        const auto seen = app_process_test::Clock::now();
        waitUntil ([&]
                   { return app_process_test::Clock::now() >= seen + 500ms; },
                   answerDeadline);
        x11_test::raiseWindow (menu.id);
        const int y = menu.y + (int) std::lround (itemCentreShare (index, count) * menu.height);
        return clickWhenIdle ({ menu.x + menu.width / 2, y }, 300);
    }

    // Opens a picker's vendor menu, the vendor "Vostrel Audio" (the second item, after
    // "None") and chooses item `index` of its `count` plug-ins.
    bool choose (juce::Rectangle<float> picker, int index, int count)
    {
        std::vector<unsigned long> before;
        for (const auto& w : otherWindows (app.getPid(), window->id))
            before.push_back (w.id);

        x11_test::raiseWindow (window->id);
        if (! clickWhenIdle (onScreen ({ picker.getX() + 100.0f, picker.getCentreY() })))
            return false;
        const auto vendors = waitForNewWindow (before);
        if (! vendors)
            return false;
        menusSeen.push_back (vendors->id);
        if (! clickMenuItem (*vendors, 1, 2))
            return false;

        const auto plugins = waitForNewWindow (before);
        if (! plugins)
            return false;
        menusSeen.push_back (plugins->id);
        return clickMenuItem (*plugins, index, count);
    }

    juce::Image captureMain()
    {
        x11_test::raiseWindow (window->id);
        return x11_test::captureWindow (window->id);
    }

    ApplicationProcess app;
    std::optional<x11_test::WindowInfo> window;
    // The menu windows the clicks have opened so far.
    std::vector<unsigned long> menusSeen;
};

// The cog a picker draws at its right end in the accent red while a plug-in is chosen.
int cogPixels (const RunningProgram& program, const juce::Image& shot, juce::Rectangle<float> picker)
{
    const auto area = program.onCapture (picker.withLeft (picker.getRight() - 30.0f));
    return countNear (shot, area, juce::Colour (0xffaa4d62u), 40);
}
} // namespace

TEST (PluginPickerProcess, FocusTheTestInstrumentLoadsAndACrashingEffectIsRefused)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    ScratchHome scratch ("corvane-plugin-pickers");
    writeKnownPlugins (scratch);

    RunningProgram program (scratch, server.getName());
    ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                  << program.app.getOutput();

    // The Creator page, its pickers at "None".
    ASSERT_TRUE (program.clickWhenIdle (program.onScreen (creatorTab)));
    juce::Image shot;
    waitUntil ([&]
               {
        shot = program.captureMain();
        return shot.isValid() && program.onCapture (instrumentPicker).getWidth() > 0
               && countNear (shot, program.onCapture (instrumentPicker), juce::Colour (0xff181818u), 8) > 1000; },
               answerDeadline);
    app_process_test::writeScreenshot (shot, "plugins", "plugins-1-creator-pickers.png");
    EXPECT_EQ (cogPixels (program, shot, instrumentPicker), 0) << "no plug-in is chosen yet";

    // The instrument: the vendor menu, then its one instrument. The program probes it
    // in a child, loads it and opens its editor.
    ASSERT_TRUE (program.choose (instrumentPicker, 0, 1)) << program.app.getOutput();
    const auto editor = app_process_test::waitForWindowTitled (program.app, "CorvaneTestInstrument", answerDeadline);
    ASSERT_TRUE (editor.has_value()) << program.app.getOutput();
    EXPECT_TRUE (program.app.getOutput().contains ("Loaded instrument plugin: CorvaneTestInstrument"));
    // The editor sits in a holder of at least 420 by 240 units.
    EXPECT_GE (editor->width, (int) (420.0f * program.scale()) - 1);
    EXPECT_GE (editor->height, (int) (240.0f * program.scale()) - 1);
    x11_test::raiseWindow (editor->id);
    EXPECT_TRUE (app_process_test::waitUntilPainted (*editor, answerDeadline));
    app_process_test::writeScreenshot (x11_test::captureWindow (editor->id), "plugins", "plugins-2-instrument-editor.png");

    waitUntil ([&]
               {
        shot = program.captureMain();
        return shot.isValid() && cogPixels (program, shot, instrumentPicker) > 3; },
               answerDeadline);
    app_process_test::writeScreenshot (shot, "plugins", "plugins-3-instrument-chosen.png");
    EXPECT_GT (cogPixels (program, shot, instrumentPicker), 3) << "the picker shows a chosen plug-in";

    // The crashing plug-in for the first slot (effects by name: the crashing one first).
    const std::vector<unsigned long> windowsBefore { editor->id };
    ASSERT_TRUE (program.choose (firstSlotPicker(), 0, 2)) << program.app.getOutput();
    // The prompt: 390 by 150 units at any scale (the menus and the editor have other shapes).
    const auto prompt = program.waitForNewWindow (windowsBefore, [] (const x11_test::WindowInfo& w)
                                                  { return std::abs ((double) w.width / (double) juce::jmax (1, w.height) - 390.0 / 150.0) < 0.15; });
    ASSERT_TRUE (prompt.has_value()) << program.app.getOutput();
    app_process_test::writeScreenshot (x11_test::captureWindow (prompt->id), "plugins", "plugins-4-plugin-not-loaded.png");
    // The prompt's title is drawn in its accent, its text in white.
    const auto promptShot = x11_test::captureWindow (prompt->id);
    EXPECT_GT (countNear (promptShot, promptShot.getBounds(), juce::Colours::white, 60), 50);

    EXPECT_TRUE (program.app.waitForOutput (
        "Plugin failed safe load check for Creator processing slot 1: CorvaneTestCrashOnLoad "
        "(Plug-in failed isolated load probe.)",
        answerDeadline))
        << program.app.getOutput();
    EXPECT_FALSE (program.app.hasExited()) << program.app.describe();

    // The slot shows "None": no cog.
    waitUntil ([&]
               {
        shot = program.captureMain();
        return shot.isValid() && cogPixels (program, shot, firstSlotPicker()) == 0; },
               answerDeadline);
    EXPECT_EQ (cogPixels (program, shot, firstSlotPicker()), 0);

    // The prompt's "OK" (centred, 122 of its 150 units down) closes it; then the program
    // closes on request.
    x11_test::raiseWindow (prompt->id);
    ASSERT_TRUE (program.clickWhenIdle ({ prompt->x + prompt->width / 2, prompt->y + prompt->height * 122 / 150 }));
    EXPECT_TRUE (app_process_test::waitForEffect (
        program.window->id, [&]
        {
        for (const auto& w : x11_test::findWindowsOfProcess (program.app.getPid()))
            if (w.id == prompt->id && w.viewable)
                return false;
        return true; },
        answerDeadline));
    // The instrument's editor closes by its close button first (its untitled inner window
    // would otherwise stand where the "Unsaved Project" prompt opens).
    ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, answerDeadline) && x11_test::requestClose (editor->id));
    EXPECT_TRUE (app_process_test::waitForEffect (
        program.window->id, [&]
        {
        for (const auto& w : x11_test::findWindowsOfProcess (program.app.getPid()))
            if (w.viewable && w.id != program.window->id && w.width > 1 && w.height > 1)
                return false;
        return true; },
        answerDeadline));
    EXPECT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (program.app, program.window->id, 3 * answerDeadline))
        << program.app.getOutput();
}
