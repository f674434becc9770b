// Return in the value prompts of the running program: a project whose one region (a
// held string note that FluidSynth plays, root key 60, keys 58..63) opens with the
// region selected. Each prompt is opened from the Samples menu of the real menu bar and
// answered with Return alone, as a user who accepts what it offers would; its default
// button ("OK", "Search", "Apply", "Create") must then run: the prompt closes and its
// action shows in the map the program prints, or, for the loop prompts, in the loop of
// the project saved after it (the loop is removed again between them).
//
// The keys go to the window that has the focus on a display, so the test runs the
// program on an X server of its own.

#include "ScopedEnvironment.h"
#include "app/ApplicationProcess.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "app/SamplesMenuProcess.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "project/CorvaneProjectDocument.h"
#include "support/HeldNotePitch.h"
#include "ui/CorvaneSamplesMenu.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;

bool writeNote (const juce::File& file)
{
    const auto note = held_note_pitch::render (held_note_pitch::timGm6mbBank, 48, 60, 1.5, 0.2);
    if (note.left.empty())
        return false;
    juce::AudioBuffer<float> buffer (1, (int) note.left.size());
    buffer.copyFrom (0, 0, note.left.data(), buffer.getNumSamples());
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    // The writer owns the stream once it is made.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    [[maybe_unused]] auto* owned = stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// The loop of the one region as the saved project holds it: start and end, or none.
std::optional<std::pair<juce::int64, juce::int64>> savedLoop (const juce::File& project)
{
    CorvaneProjectDocument::Data data;
    juce::String error;
    if (! CorvaneProjectDocument::load (project, data, error) || data.sampleMap.regions.size() != 1)
        return std::nullopt;
    const auto& region = data.sampleMap.regions.getReference (0);
    if (! region.hasClipPointsOverride || region.clipPointsOverride.loopStart < 0)
        return std::nullopt;
    return std::make_pair (region.clipPointsOverride.loopStart, region.clipPointsOverride.loopEnd);
}
} // namespace

TEST (ValuePromptReturnProcess, ReturnRunsTheDefaultButtonOfEachValuePrompt)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    auto geometry = samples_menu_process::MenuGeometry::measure();

    if (! juce::File (held_note_pitch::timGm6mbBank).existsAsFile())
        GTEST_SKIP() << "TimGM6mb is not installed (timgm6mb-soundfont)";

    samples_menu_process::Scene scene ("corvane-prompt-return");
    ASSERT_TRUE (scene.problem().isEmpty()) << scene.problem();
    const auto note = scene.samples.getChildFile ("Strings C4.wav");
    ASSERT_TRUE (writeNote (note));
    const auto project = scene.scratch.root().getChildFile ("Strings.SMP");
    juce::String error;
    ASSERT_TRUE (samples_menu_process::saveOneRegionProject (project, note, "Strings C4", 58, 63, 60, error)) << error;
    ASSERT_FALSE (savedLoop (project).has_value());

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scene.scratch, { { project.getFullPathName() }, {}, scene.server.getName() });
    const auto window = app_process_test::waitForMapReady (app, 1, answerDeadline);
    ASSERT_TRUE (window.has_value()) << app.spawnErrorText() << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map waveform loaded", answerDeadline)) << app.getOutput();

    samples_menu_process::SamplesMenuDriver menus (app, *window, std::move (geometry), answerDeadline);

    const auto gone = [&] (const x11_test::WindowInfo& prompt)
    {
        return app_process_test::waitForEffect (
            window->id, [&]
            {
            for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
                if (w.id == prompt.id && w.viewable)
                    return false;
            return true; },
            answerDeadline);
    };
    // Samples > the item, the prompt under its title, once it has drawn, then Return
    // alone; true once the prompt has closed.
    const auto answerWithReturn = [&] (int itemId, const std::string& title) -> testing::AssertionResult
    {
        if (! menus.chooseSamplesItem (itemId))
            return testing::AssertionFailure() << "the menu item could not be chosen";
        const auto prompt = app_process_test::waitForWindowTitled (app, title, answerDeadline);
        if (! prompt)
            return testing::AssertionFailure() << "the prompt did not open\n"
                                               << app.getOutput();
        x11_test::raiseWindow (prompt->id);
        if (! app_process_test::waitUntilPainted (*prompt, answerDeadline)
            || ! app_process_test::waitForEffect (
                prompt->id, [&]
                { return x11_test::hasInputFocus (prompt->id); },
                answerDeadline))
            return testing::AssertionFailure() << "the prompt did not take the focus";
        if (! app_process_test::waitUntilIdle (app, answerDeadline) || ! x11_test::pressKeys ({ "Return" }))
            return testing::AssertionFailure() << "Return could not be sent";
        if (! gone (*prompt))
            return testing::AssertionFailure() << "Return left the prompt open";
        return testing::AssertionSuccess();
    };
    const auto printedSince = [&] (int from, const juce::String& line)
    {
        return waitUntil ([&]
                          { return app.getOutput().substring (from).contains (line); },
                          answerDeadline);
    };
    // Ctrl+S in the main window until the saved project shows `wanted` (a loop search
    // runs on after its prompt closes, so a save may come before its loop): at most 20
    // saves, each waited for until the file changes or 3 s pass.
    const auto saveUntil = [&] (const std::function<bool()>& wanted)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            juce::MemoryBlock before, now;
            project.loadFileAsData (before);
            x11_test::raiseWindow (window->id);
            if (! app_process_test::waitUntilIdle (app, answerDeadline) || ! x11_test::pressKeys ({ "Control_L", "s" }))
                return false;
            waitUntil ([&]
                       { return project.loadFileAsData (now) && now != before; },
                       3s);
            if (wanted())
                return true;
        }
        return false;
    };

    // The mapping prompts: OK and Apply print the map they leave.
    struct MappingPrompt
    {
        int itemId;
        const char* title;
    };
    for (const auto& prompt : { MappingPrompt { corvane::samples_menu::velocityCurve, "Velocity Curve" },
                                MappingPrompt { corvane::samples_menu::remapVelocities, "Remap Velocities" },
                                MappingPrompt { corvane::samples_menu::automapByFileName, "Automap by File Name" } })
    {
        SCOPED_TRACE (prompt.title);
        const int from = app.getOutput().length();
        ASSERT_TRUE (answerWithReturn (prompt.itemId, prompt.title));
        EXPECT_TRUE (printedSince (from, "sample-map mapping: ")) << "the default button did not apply the prompt\n"
                                                                  << app.getOutput().substring (from);
    }

    // The loop prompts: each finds a loop where the saved region had none.
    struct LoopPrompt
    {
        int itemId;
        const char* title;
    };
    for (const auto& prompt : { LoopPrompt { corvane::samples_menu::autoFindLoop, "Auto Find Loop" },
                                LoopPrompt { corvane::samples_menu::quickSetLoop, "Quick Set Loop" },
                                LoopPrompt { corvane::samples_menu::oneCycleLoop, "One Cycle Loop" } })
    {
        SCOPED_TRACE (prompt.title);
        ASSERT_TRUE (answerWithReturn (prompt.itemId, prompt.title));
        ASSERT_TRUE (saveUntil ([&]
                                { return savedLoop (project).has_value(); }))
            << "the default button found no loop\n"
            << app.getOutput();
        const auto loop = savedLoop (project);
        ASSERT_TRUE (loop.has_value());
        EXPECT_LT (loop->first, loop->second);

        // Samples > Remove Loop, saved: the region without a loop for the next prompt.
        ASSERT_TRUE (menus.chooseSamplesItem (corvane::samples_menu::removeLoop));
        ASSERT_TRUE (saveUntil ([&]
                                { return ! savedLoop (project).has_value(); }))
            << app.getOutput();
    }

    // Advanced Synthesis: "Create" with the room it offers adds neighbours to the one region.
    {
        const int from = app.getOutput().length();
        ASSERT_TRUE (answerWithReturn (corvane::samples_menu::advancedSynthesis, "Advanced Synthesis"));
        EXPECT_TRUE (waitUntil (
            [&]
            {
                const auto since = app.getOutput().substring (from);
                const auto at = since.lastIndexOf ("sample-map regions: ");
                return at >= 0 && since.substring (at + 20).getIntValue() > 1;
            },
            3 * answerDeadline))
            << "Create did not add neighbours\n"
            << app.getOutput().substring (from);
    }

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * answerDeadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
