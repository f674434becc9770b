// The mapping transforms in the running program: a project with four regions (two of
// them selected) opens, and each remap, mirror, pivot, extend, optimise, root-key and
// pitch-automap item of the Samples menu is chosen with a click in the real menu bar's menu. The
// program prints the map after each mapping change; every command's result is
// compared with the layout worked out by hand, and Edit > Undo then puts the map back
// before the next one (which the next command's result shows).
//
// The clicks move a display's one pointer, so the test runs the program on an X
// server of its own.

#include "ScopedEnvironment.h"
#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/MainMenuLookAndFeel.h"
#include "app/MainWindowOfProcess.h"
#include "app/MenuTestSupport.h"
#include "app/PrivateXServer.h"
#include "app/SamplesMenuProcess.h"
#include "app/X11TestWindows.h"
#include "model/SampleFileTestSupport.h"
#include "project/CorvaneProjectDocument.h"
#include "ui/CorvaneSamplesMenu.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::otherWindows;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using menu_test::itemCentres;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;

// One second of a tone of `note` with a few harmonics, as a 16-bit WAV file.
juce::File writeTone (const juce::File& file, int note)
{
    const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    std::vector<float> tone (44100);
    for (size_t i = 0; i < tone.size(); ++i)
        for (int k = 1; k <= 3; ++k)
            tone[i] += (float) (0.2 * std::sin (6.283185307179586 * hz * k * (double) i / 44100.0) / k);
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return {};
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    (void) stream.release(); // the writer owns it now
    const float* channels[] = { tone.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) tone.size()) ? file : juce::File();
}

juce::String layoutLine (const juce::StringArray& regions)
{
    return "sample-map mapping: " + regions.joinIntoString (", ") + "\n";
}
} // namespace

TEST (MappingMenuProcess, FocusEveryMappingCommandRunsFromTheSamplesMenu)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    auto geometry = samples_menu_process::MenuGeometry::measure();

    // Layer 1: 0 (40..44, velocities 0..63) and 1 (60..62, 64..127) selected, 2
    // (80..90) unselected; layer 2: 3 (50). Both layers shown. The files of 0 and 1 hold
    // tones of notes 43 and 64, for the pitch automap.
    samples_menu_process::Scene scene ("corvane-mapping-menu");
    ASSERT_TRUE (scene.problem().isEmpty()) << scene.problem();
    auto& server = scene.server;
    auto& scratch = scene.scratch;
    const auto& samples = scene.samples;
    CorvaneProjectDocument::Data data;
    for (const int id : { 1, 2 })
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.name = "Layer " + juce::String (id);
        data.sampleMap.layers.add (layer);
        data.sampleMap.selectedLayerIds.add (id);
    }
    data.sampleMap.selectedLayerId = 1;
    struct Zone
    {
        int low, high, root, lowVelocity, highVelocity, layer;
    };
    const Zone zones[] = { { 40, 44, 41, 0, 63, 1 }, { 60, 62, 60, 64, 127, 1 }, { 80, 90, 84, 0, 127, 1 }, { 50, 50, 50, 0, 127, 2 } };
    int number = 0;
    for (const auto& zone : zones)
    {
        const auto name = samples.getChildFile ("Take " + juce::String (++number) + ".wav");
        const auto file = number <= 2 ? writeTone (name, number == 1 ? 43 : 64)
                                      : sample_file_test::writeBytes (name, sample_file_test::simpleWav (1, 44100, 2000));
        ASSERT_TRUE (file.existsAsFile());
        SampleMapRegionProjectState region;
        region.filePath = file.getFullPathName();
        region.name = file.getFileNameWithoutExtension();
        region.layerId = zone.layer;
        region.lowNote = zone.low;
        region.highNote = zone.high;
        region.rootNote = zone.root;
        region.lowVelocity = zone.lowVelocity;
        region.highVelocity = zone.highVelocity;
        data.sampleMap.regions.add (region);
    }
    data.sampleMap.selectedRegionIndices = { 0, 1 };
    data.sampleMap.selectedRegionIndex = 1;
    const auto project = scratch.root().getChildFile ("Layout.SMP");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (project, data, error)) << error;

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { project.getFullPathName() }, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMainWindow (app, 3 * answerDeadline);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 4", answerDeadline)) << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, *window, answerDeadline)) << app.getOutput();

    samples_menu_process::SamplesMenuDriver menus (app, *window, std::move (geometry), answerDeadline);
    // Clicks the item at its share of the open menu's height, once; the menu closes with
    // the choice.
    const auto menusClosed = [&]
    { return otherWindows (app.getPid(), window->id).empty(); };
    const auto choose = [&] (const x11_test::WindowInfo& popup, double share)
    { return menus.chooseItem (popup, share) && app_process_test::waitForEffect (window->id, menusClosed, answerDeadline); };

    namespace items = corvane::samples_menu;
    const auto rest = juce::StringArray ({ "80-90@84 v0-127", "50-50@50 v0-127" });
    const auto with = [&rest] (const juce::String& zero, const juce::String& one)
    {
        juce::StringArray regions { zero, one };
        regions.addArray (rest);
        return regions;
    };
    // The results worked out by hand from the layout above, each from that layout.
    const std::vector<std::pair<int, juce::StringArray>> commands = {
        // Two lanes (their velocities do not touch), each moved on its own.
        { items::remapUpSemitone, with ("41-45@42 v0-63", "61-63@61 v64-127") },
        { items::remapDownSemitone, with ("39-43@40 v0-63", "59-61@59 v64-127") },
        { items::remapUpOctave, with ("52-56@53 v0-63", "72-74@72 v64-127") },
        { items::remapDownOctave, with ("28-32@29 v0-63", "48-50@48 v64-127") },
        // The span 0..127 flipped.
        { items::mirrorVelocities, with ("40-44@41 v64-127", "60-62@60 v0-63") },
        { items::mirrorNotes, with ("60-62@60 v0-63", "40-44@41 v64-127") },
        { items::pivotOnCorner, with ("40-40@40 v0-63", "40-40@40 v64-127") },
        // Keys: 0 meets 3 (at 50) above, 1 meets 3 below and 2 (at 80) above; then
        // velocities, where no other region shares their keys.
        { items::extend, with ("0-49@41 v0-127", "51-79@60 v0-127") },
        { items::extendHorizontally, with ("0-49@41 v0-63", "51-79@60 v64-127") },
        { items::extendVertically, with ("40-44@41 v0-127", "60-62@60 v0-127") },
        // 0, 1 and 2 are one lane (2 touches both): split between roots 41, 60 and 84.
        { items::optimizeMapping, { "0-50@41 v0-63", "51-71@60 v64-127", "72-127@84 v0-127", "50-50@50 v0-127" } },
        { items::setRootKeyToCentreNote, with ("40-44@42 v0-63", "60-62@61 v64-127") },
        { items::rootKeyWidthOnly, with ("41-41@41 v0-63", "60-60@60 v64-127") },
        // Detected roots 43 and 64 share the keyboard (the lower one takes the middle
        // key, 53); alone on their notes, they keep their velocities.
        { items::automapByPitchDetection, with ("0-53@43 v0-63", "54-127@64 v64-127") },
    };

    // Edit's first item is "Undo"; its command items need the commands registered.
    menu_test::CommandTarget target;
    juce::ApplicationCommandManager manager;
    manager.registerAllCommandsForTarget (&target);
    const auto editMenu = corvane::menu_bar::getMenuForIndex (1, nullptr, manager);
    ASSERT_GT (editMenu.getNumItems(), 0);
    const auto undoShare = itemCentres (editMenu).at (corvane::menu_commands::undo);

    for (const auto& [id, expected] : commands)
    {
        SCOPED_TRACE (id);
        const auto samplesPopup = menus.openMenu (corvane::menu_bar::samplesMenu);
        ASSERT_TRUE (samplesPopup.has_value()) << "the Samples menu did not open\n"
                                               << app.getOutput();
        // One column of 35 items.
        EXPECT_GT (samplesPopup->height, 35 * 20);
        ASSERT_TRUE (choose (*samplesPopup, menus.samplesItemShare (id))) << "the Samples menu did not close";
        ASSERT_TRUE (app.waitForOutput (layoutLine (expected), answerDeadline)) << app.getOutput();

        const auto editPopup = menus.openMenu (corvane::menu_bar::editMenu);
        ASSERT_TRUE (editPopup.has_value()) << "the Edit menu did not open\n"
                                            << app.getOutput();
        ASSERT_TRUE (choose (*editPopup, undoShare)) << "the Edit menu did not close";
    }

    // After the last undo the project is as it was opened; a close may still ask.
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * answerDeadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
