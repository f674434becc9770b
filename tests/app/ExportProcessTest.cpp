// The export in the running program: an SFZ named on the command line is imported;
// File > Export, clicked in the real menu, opens the export dialog with the stored
// options (SFZ, SF2 and samples, 16-bit); a click on its "Export" button opens the
// chooser, which the test answers through a stand-in for the desktop's chooser
// program (a "zenity" of the test's own, first on the program's PATH); the program
// then writes the instrument into a new folder, and FluidSynth loads its SoundFont 2.
//
// The clicks move the display's one pointer, so the test runs alone on a display of
// its own ("OnADisplayOfItsOwn").

#include "MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "MenuTestSupport.h"
#include "ScopedEnvironment.h"
#include "app/CorvaneMainWindow.h"
#include "app/CorvaneMenuBar.h"
#include "app/MainMenuLookAndFeel.h"
#include "app/CorvaneExportDialog.h"
#include "app/StatusNotice.h"
#include "export/CorvaneExportSettingsState.h"
#include "export/CorvaneSf2WriterTestSupport.h"
#include "export/ExportTestSupport.h"
#include "ui/LookTestImages.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;
using app_process_test::ApplicationProcess;
using app_process_test::otherWindows;
using app_process_test::ScratchHome;
using app_process_test::waitUntil;

namespace
{
// File > Export clicked in the real menu, then the export dialog's "Export" button,
// each once, in the state in which it must be taken (the window or menu drawn, the
// program waiting for input); then waits up to `wait` for `done`. False when the menu
// or the dialog did not open.
template <typename Done>
bool pressExportInTheDialog (ApplicationProcess& app, const x11_test::WindowInfo& window, const corvane::export_settings::Settings& stored,
                             Done&& done, std::chrono::milliseconds wait)
{
    // File > Export: the File menu's item above its last separator and "Quit".
    const auto scale = juce::jmin ((float) window.width / (float) CorvaneMainWindow::designWidth,
                                   (float) window.height / (float) CorvaneMainWindow::designHeight);
    const auto left = (float) window.x + ((float) window.width - (float) CorvaneMainWindow::designWidth * scale) / 2.0f;
    const auto title = menu_test::titleCentres().front();
    MainMenuLookAndFeel look;
    int width = 0, itemHeight = 0, quitHeight = 0, separatorHeight = 0;
    look.getIdealPopupMenuItemSize ("Export", false, 0, width, itemHeight);
    look.getIdealPopupMenuItemSize ("Quit", false, 0, width, quitHeight);
    look.getIdealPopupMenuItemSize ({}, true, 0, width, separatorHeight);
    const int border = look.getPopupMenuBorderSize();

    if (! app_process_test::waitUntilReadyForInput (app, window, 60s))
        return false;

    std::optional<x11_test::WindowInfo> popup;
    x11_test::raiseWindow (window.id);
    if (! app_process_test::waitUntilIdle (app, 60s)
        || ! x11_test::clickAt ((int) std::lround (left + title.x * scale), window.y + (int) std::lround (title.y * scale)))
        return false;
    app_process_test::waitForEffect (
        window.id, [&]
        {
        const auto others = otherWindows (app.getPid(), window.id);
        if (! others.empty())
            popup = others.front();
        return popup.has_value(); },
        60s);
    if (! popup)
    {
        ADD_FAILURE() << "the click on \"File\" did not open its menu";
        return false;
    }

    std::optional<x11_test::WindowInfo> dialog;
    const int y = popup->y + popup->height
                  - (int) std::lround (scale * ((float) (border + quitHeight + separatorHeight) + (float) itemHeight / 2.0f));
    x11_test::raiseWindow (popup->id);
    if (! app_process_test::waitUntilPainted (*popup, 60s) || ! app_process_test::waitUntilIdle (app, 60s)
        || ! x11_test::clickAt (popup->x + popup->width / 3, y, 400))
        return false;
    app_process_test::waitForEffect (
        window.id, [&]
        {
        for (const auto& w : otherWindows (app.getPid(), window.id))
            if (w.width >= 400 && w.height >= 250)
                dialog = w;
        return dialog.has_value(); },
        60s);
    if (! dialog)
    {
        ADD_FAILURE() << "the click on \"Export\" did not open the export dialog";
        return false;
    }

    // Its "Export" button, where the dialog's own layout puts it, scaled as shown.
    corvane::ui::CorvaneExportDialogContent layout (stored, false, nullptr, {});
    const auto button = layout.getExportButton().getBounds().getCentre().toFloat();
    const auto dialogScale = (float) dialog->width / (float) corvane::ui::CorvaneExportDialogContent::contentWidth;
    x11_test::raiseWindow (dialog->id);
    if (! app_process_test::waitUntilPainted (*dialog, 60s) || ! app_process_test::waitUntilIdle (app, 60s)
        || ! x11_test::clickAt (dialog->x + (int) std::lround (button.x * dialogScale), dialog->y + (int) std::lround (button.y * dialogScale), 400))
        return false;
    app_process_test::waitForEffect (window.id, done, wait);
    return true;
}

// Whether two images of the same size differ by at most `tolerance` in every channel
// of every pixel (the window's own drawing and the test's may round a blend apart).
bool imagesNear (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (look_test::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                return false;
    return true;
}

// Stores the export options in the settings file the started program reads.
void storeExportSettings (const ScratchHome& scratch, const corvane::export_settings::Settings& stored)
{
    const auto settingsFile = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settingsXml = juce::parseXML (settingsFile);
    ASSERT_NE (settingsXml, nullptr);
    settingsXml->addChildElement (corvane::export_settings::makeSection (stored).release());
    ASSERT_TRUE (settingsXml->writeTo (settingsFile));
}

// A stand-in for the desktop's chooser program, first on PATH: it answers `answer`.
juce::File chooserAnswering (const ScratchHome& scratch, const juce::File& answer)
{
    const auto bin = scratch.root().getChildFile ("bin");
    test_scratch::expectFolder (bin);
    const auto zenity = bin.getChildFile ("zenity");
    zenity.replaceWithText ("#!/bin/sh\nprintf '%s\\n' '" + answer.getFullPathName() + "'\n", false, false, "\n");
    zenity.setExecutePermission (true);
    return bin;
}
} // namespace

TEST (ExportProcess, AnImportedSfzExportsThroughTheFileMenuOnADisplayOfItsOwn)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-export-process");

    // An SFZ instrument over three samples, on three keys.
    const auto samples = scratch.root().getChildFile ("samples");
    juce::String sfzText;
    int key = 60;
    for (const juce::String name : { "Piano A", "Piano B", "Piano C" })
    {
        ASSERT_TRUE (export_test::writeWav (samples.getChildFile (name + ".wav"), export_test::rampChannels (1, 3000), 44100, 16));
        sfzText << "<region> sample=" << name << ".wav lokey=" << key << " hikey=" << key << " pitch_keycenter=" << key << "\n";
        ++key;
    }
    const auto sfz = samples.getChildFile ("Piano Source.sfz");
    ASSERT_TRUE (sfz.replaceWithText (sfzText, false, false, "\n"));

    // The options the dialog opens with, stored as the program stores them.
    corvane::export_settings::Settings stored;
    stored.exportSmp = false;
    stored.exportSfz = stored.exportSf2 = stored.exportSamples = true;
    stored.bitDepth = 16;
    storeExportSettings (scratch, stored);

    // The desktop's chooser program, answering with a file in a folder that does not
    // exist yet and noting what it was asked.
    const auto target = scratch.root().getChildFile ("exports").getChildFile ("Piano Set");
    const auto asked = scratch.root().getChildFile ("chooser-arguments.txt");
    const auto bin = scratch.root().getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto zenity = bin.getChildFile ("zenity");
    ASSERT_TRUE (zenity.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + asked.getFullPathName() + "'\nprintf '%s\\n' '"
                                             + target.getChildFile ("Piano Set.sfz").getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (zenity.setExecutePermission (true));
    const std::string path = bin.getFullPathName().toStdString() + ":" + (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin");
    const ScopedEnvironment pathVariable ("PATH", path.c_str());
    const ScopedEnvironment kde ("KDE_FULL_SESSION", nullptr);
    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");

    ApplicationProcess app (scratch, { { sfz.getFullPathName() }, {}, {} });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 3", 60s)) << app.getOutput();

    const auto pressed = pressExportInTheDialog (
        app, *window, stored, [&]
        { return target.getChildFile ("Piano Set.sf2").existsAsFile(); },
        60s);
    ASSERT_TRUE (pressed) << "no export dialog\n"
                          << app.getOutput();

    ASSERT_TRUE (target.getChildFile ("Piano Set.sf2").existsAsFile()) << app.getOutput();
    // The bank is the last file the export writes; the progress window goes after it.
    ASSERT_TRUE (waitUntil ([&]
                            { return otherWindows (app.getPid(), window->id).empty(); },
                            60s));

    const auto arguments = asked.loadFileAsString();
    EXPECT_TRUE (arguments.contains ("--title=Save project export as...")) << arguments;
    EXPECT_TRUE (arguments.contains ("--save")) << arguments;

    EXPECT_EQ (export_test::entriesBelow (target),
               juce::StringArray ({ "Piano Set Samples", "Piano Set Samples/Piano A.wav", "Piano Set Samples/Piano B.wav",
                                    "Piano Set Samples/Piano C.wav", "Piano Set.sf2", "Piano Set.sfz" }));
    for (const char* sample : { "Piano A.wav", "Piano B.wav", "Piano C.wav" })
    {
        const auto view = export_test::readWithSndfile (target.getChildFile ("Piano Set Samples").getChildFile (sample));
        EXPECT_TRUE (view.opened) << sample;
        EXPECT_EQ (view.info.frames, 3000) << sample;
        const auto written = target.getChildFile ("Piano Set.sfz").loadFileAsString();
        EXPECT_TRUE (written.contains (juce::String ("sample=Piano Set Samples/") + sample)) << written;
    }

    juce::String complaints;
    EXPECT_TRUE (sf2_writer_test::fluidSynthLoads (target.getChildFile ("Piano Set.sf2"), complaints)) << complaints;
    EXPECT_TRUE (complaints.isEmpty()) << complaints;
    const auto played = sf2_writer_test::renderWithFluidSynth (target.getChildFile ("Piano Set.sf2"), { 60, 100, 0, 2000 });
    EXPECT_TRUE (played.loaded);

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}

// The open project's folder, chosen as the export's place with the project's own name,
// holding a samples folder that is a link to a folder elsewhere: the export is refused
// with one sentence in the "Export" prompt (its picture goes to
// build/test-output/export/), no replace prompt is offered and no file of the user's
// changes.
TEST (ExportProcess, AnExportOverTheOpenProjectIsRefusedOnADisplayOfItsOwn)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-export-refusal");

    // Song.SMP playing three samples, and beside it "Song Samples", a link to a folder
    // elsewhere that holds a file of a name the export would write.
    const auto session = scratch.root().getChildFile ("Session");
    const auto samples = scratch.root().getChildFile ("Samples");
    const auto elsewhere = scratch.root().getChildFile ("Elsewhere");
    ASSERT_TRUE (test_scratch::expectFolder (session));
    ASSERT_TRUE (test_scratch::expectFolder (elsewhere));
    CorvaneProjectDocument::Data project;
    project.projectName = "Song";
    project.sampleMap.layers.add (export_test::layer (1, "Keys"));
    int key = 60;
    for (const juce::String name : { "Piano A", "Piano B", "Piano C" })
    {
        ASSERT_TRUE (export_test::writeWav (samples.getChildFile (name + ".wav"), export_test::rampChannels (1, 2000), 44100, 16));
        project.sampleMap.regions.add (export_test::regionFor (samples.getChildFile (name + ".wav"), key++));
    }
    const auto projectFile = session.getChildFile ("Song.SMP");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (projectFile, project, error)) << error;
    ASSERT_TRUE (elsewhere.getChildFile ("Piano A.wav").replaceWithText ("not a sample of this export"));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), session.getChildFile ("Song Samples").getFullPathName().toRawUTF8()), 0);

    const auto projectBytes = test_scratch::bytesOf (projectFile);
    const auto sessionBefore = export_test::entriesBelow (session);
    const auto elsewhereBefore = export_test::entriesBelow (elsewhere);
    const auto samplesBefore = export_test::entriesBelow (samples);

    corvane::export_settings::Settings stored;
    stored.exportSmp = stored.exportSfz = stored.exportSamples = true;
    stored.bitDepth = 16;
    storeExportSettings (scratch, stored);

    // The chooser answers the open project's own file: the export "Song" into its folder.
    const auto bin = chooserAnswering (scratch, projectFile);
    const std::string path = bin.getFullPathName().toStdString() + ":" + (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin");
    const ScopedEnvironment pathVariable ("PATH", path.c_str());
    const ScopedEnvironment kde ("KDE_FULL_SESSION", nullptr);
    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");

    ApplicationProcess app (scratch, { { projectFile.getFullPathName() }, {}, {} });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 3", 60s)) << app.getOutput();

    // The refusal is the "Export" message prompt: 390 by 150 units.
    const auto isMessagePrompt = [] (const x11_test::WindowInfo& w)
    {
        return w.height > 0 && std::abs ((double) w.width / (double) w.height - 390.0 / 150.0) < 0.03;
    };
    std::optional<x11_test::WindowInfo> prompt;
    const auto promptShown = [&]
    {
        for (const auto& w : otherWindows (app.getPid(), window->id))
            if (isMessagePrompt (w))
                prompt = w;
        return prompt.has_value();
    };
    ASSERT_TRUE (pressExportInTheDialog (app, *window, stored, promptShown, 60s)) << "no export dialog\n"
                                                                                  << app.getOutput();
    ASSERT_TRUE (prompt.has_value()) << app.getOutput();

    // Nothing else is open: no replace prompt, no progress window.
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
    ASSERT_TRUE (waitUntil ([&]
                            { return otherWindows (app.getPid(), window->id).size() == 1; },
                            60s));

    // The picture, once two captures in a row agree.
    juce::Image shot, previous;
    waitUntil ([&]
               {
        previous = shot;
        shot = x11_test::captureWindow (prompt->id);
        return shot.isValid() && previous.isValid() && shot.getBounds() == previous.getBounds()
               && look_test::imagesEqual (shot, previous); },
               60s);
    ASSERT_TRUE (shot.isValid());
    const auto png = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("export").getChildFile ("refusal-open-project.png");
    ASSERT_TRUE (test_scratch::expectFolder (png.getParentDirectory()));
    png.deleteFile();
    {
        juce::FileOutputStream stream (png);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, stream));
    }

    // What the picture shows, in the prompt's own units: a short title ("Export") centred
    // in the band at the top (14 to 36), and a message of several words below it (44
    // to 98), both drawn in light text on the dark prompt.
    const auto units = (float) shot.getWidth() / 390.0f;
    const auto lightSpan = [&] (int top, int bottom)
    {
        juce::Range<int> span;
        bool any = false;
        for (int y = (int) ((float) top * units); y < (int) ((float) bottom * units); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                if (const auto c = shot.getPixelAt (x, y); c.getRed() > 0xb0 && c.getGreen() > 0xb0 && c.getBlue() > 0xb0)
                {
                    span = any ? span.getUnionWith (juce::Range<int> (x, x + 1)) : juce::Range<int> (x, x + 1);
                    any = true;
                }
        return any ? std::optional<juce::Range<float>> (juce::Range<float> ((float) span.getStart() / units, (float) span.getEnd() / units))
                   : std::nullopt;
    };
    const auto background = shot.getPixelAt ((int) (6.0f * units), shot.getHeight() / 2);
    EXPECT_LT (background.getBrightness(), 0.3f) << "the prompt is dark";
    const auto titleSpan = lightSpan (14, 36);
    ASSERT_TRUE (titleSpan.has_value()) << "no title";
    EXPECT_LT (titleSpan->getLength(), 90.0f) << "a one-word title";
    EXPECT_NEAR (titleSpan->getStart() + titleSpan->getLength() / 2.0f, 195.0f, 8.0f) << "centred";
    const auto messageSpan = lightSpan (44, 98);
    ASSERT_TRUE (messageSpan.has_value()) << "no message";
    EXPECT_GT (messageSpan->getLength(), 200.0f) << "a sentence";

    // No file of the user's changed, the link is still the link, and nothing is set aside.
    EXPECT_EQ (test_scratch::bytesOf (projectFile), projectBytes);
    EXPECT_EQ (export_test::entriesBelow (session), sessionBefore);
    EXPECT_EQ (export_test::entriesBelow (elsewhere), elsewhereBefore);
    EXPECT_EQ (export_test::entriesBelow (samples), samplesBefore);
    EXPECT_TRUE (session.getChildFile ("Song Samples").isSymbolicLink());
    EXPECT_EQ (elsewhere.getChildFile ("Piano A.wav").loadFileAsString(), "not a sample of this export");

    // "OK" (centred, 30 units above the bottom edge's margin) closes the prompt.
    const auto okY = prompt->y + (int) std::lround ((150.0f - 14.0f - 15.0f) * units);
    x11_test::raiseWindow (prompt->id);
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
    ASSERT_TRUE (x11_test::clickAt (prompt->x + prompt->width / 2, okY, 300));
    EXPECT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return otherWindows (app.getPid(), window->id).empty(); },
        60s))
        << "\"OK\" did not close the prompt";

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
    EXPECT_EQ (test_scratch::bytesOf (projectFile), projectBytes);
}

// The export in the running window, with the pointer left where the last click put it:
// once the progress window has closed, what lay under it is drawn again, and the
// window says for a few seconds that the export has finished. Each click is made
// once: a click that needs repeating fails the test.
TEST (ExportProcess, TheAreaUnderTheProgressWindowIsDrawnAgainAndTheEndIsShownOnADisplayOfItsOwn)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-export-end");

    // Six samples long enough that the progress window shows for a while.
    const auto samples = scratch.root().getChildFile ("samples");
    juce::String sfzText;
    for (int key = 60; key < 66; ++key)
    {
        const auto name = "Long " + juce::String (key);
        ASSERT_TRUE (export_test::writeWav (samples.getChildFile (name + ".wav"), export_test::rampChannels (2, 600000), 44100, 16));
        sfzText << "<region> sample=" << name << ".wav lokey=" << key << " hikey=" << key << " pitch_keycenter=" << key << "\n";
    }
    const auto sfz = samples.getChildFile ("Long Notes.sfz");
    ASSERT_TRUE (sfz.replaceWithText (sfzText, false, false, "\n"));

    corvane::export_settings::Settings stored;
    stored.exportSmp = false;
    stored.exportSfz = stored.exportSf2 = stored.exportSamples = true;
    stored.bitDepth = 16;
    storeExportSettings (scratch, stored);

    const auto target = scratch.root().getChildFile ("exports").getChildFile ("Long Notes");
    const auto bin = chooserAnswering (scratch, target.getChildFile ("Long Notes.sfz"));
    const std::string path = bin.getFullPathName().toStdString() + ":" + (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin");
    const ScopedEnvironment pathVariable ("PATH", path.c_str());
    const ScopedEnvironment kde ("KDE_FULL_SESSION", nullptr);
    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");

    ApplicationProcess app (scratch, { { sfz.getFullPathName() }, {}, {} });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 6", 60s)) << app.getOutput();
    ASSERT_EQ (window->width, CorvaneMainWindow::designWidth);

    // The page as it stays: every region's audio loaded and the program idle (a slow
    // run could otherwise take two pictures of a page still loading as the settled one).
    ASSERT_TRUE (app.waitForOutput ("sample-map regions without audio: 0", 120s)) << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s)) << app.getOutput();
    const juce::Rectangle<int> windowArea { window->x, window->y, window->width, window->height };
    juce::Image before, previous;
    ASSERT_TRUE (waitUntil ([&]
                            {
        previous = before;
        before = x11_test::captureScreenArea (windowArea);
        return before.isValid() && previous.isValid() && look_test::imagesEqual (previous, before); },
                            30s))
        << "the window did not settle";

    // Where the notice shows, in the window: the main component lies under the menu bar.
    // It shows for a few seconds, so it is looked for from the moment the export runs.
    const auto noticeArea = StatusNotice::designBounds() + juce::Point<int> (window->x, window->y + CorvaneMainWindow::menuBarHeight);
    StatusNotice notice;
    notice.setBounds (noticeArea.withZeroOrigin());
    notice.show ("Export finished.");
    const auto expectedNotice = [&]
    {
        auto image = before.getClippedImage (noticeArea - juce::Point<int> (window->x, window->y)).createCopy();
        juce::Graphics g (image);
        notice.paintEntireComponent (g, true);
        return image;
    }();
    bool noticeShown = false;
    const auto lookForTheNotice = [&]
    { noticeShown = noticeShown || imagesNear (x11_test::captureScreenArea (noticeArea), expectedNotice, 3); };

    // The progress window: the one window beside the main one that is not the export
    // dialog (which is larger), read from the screen while it shows.
    std::optional<x11_test::WindowInfo> progress;
    juce::Image progressShown;
    const auto progressSeen = [&]
    {
        for (const auto& w : otherWindows (app.getPid(), window->id))
            if (w.width < 400 || w.height < 250)
            {
                // Seen once it has drawn itself: a window just mapped may still show
                // what lay there before.
                const auto area = juce::Rectangle<int> { w.x, w.y, w.width, w.height }.getIntersection (windowArea);
                const auto shot = x11_test::captureScreenArea (area);
                const auto under = before.getClippedImage (area - juce::Point<int> (window->x, window->y));
                int differing = 0;
                for (int y = 0; shot.isValid() && y < shot.getHeight(); ++y)
                    for (int x = 0; x < shot.getWidth(); ++x)
                        differing += shot.getPixelAt (x, y) != under.getPixelAt (x, y) ? 1 : 0;
                if (shot.isValid() && differing * 10 > area.getWidth() * area.getHeight())
                {
                    progress = w;
                    progressShown = shot;
                }
            }
        return progress.has_value() || target.getChildFile ("Long Notes.sf2").existsAsFile();
    };
    ASSERT_TRUE (pressExportInTheDialog (app, *window, stored, progressSeen, 60s)) << "no export dialog\n"
                                                                                   << app.getOutput();
    ASSERT_TRUE (progress.has_value()) << "no progress window was seen\n"
                                       << app.getOutput();

    const auto progressArea = juce::Rectangle<int> { progress->x, progress->y, progress->width, progress->height }.getIntersection (windowArea);
    ASSERT_TRUE (waitUntil ([&]
                            {
        lookForTheNotice();
        return otherWindows (app.getPid(), window->id).empty(); },
                            120s))
        << app.getOutput();
    ASSERT_TRUE (target.getChildFile ("Long Notes.sf2").existsAsFile()) << app.getOutput();

    // The pixels the progress window changed: all of them show what lay under it again
    // (a few may differ where the pointer rests), and the notice shows its text.
    const auto underProgress = before.getClippedImage (progressArea - juce::Point<int> (window->x, window->y));
    const auto restoredShare = [&]
    {
        const auto now = x11_test::captureScreenArea (progressArea);
        int changed = 0, restored = 0;
        for (int y = 0; y < underProgress.getHeight(); ++y)
            for (int x = 0; x < underProgress.getWidth(); ++x)
                if (progressShown.getPixelAt (x, y) != underProgress.getPixelAt (x, y)
                    && ! noticeArea.contains (progressArea.getX() + x, progressArea.getY() + y))
                {
                    ++changed;
                    restored += now.isValid() && now.getPixelAt (x, y) == underProgress.getPixelAt (x, y) ? 1 : 0;
                }
        return changed > 0 ? (double) restored / changed : 0.0;
    };
    bool areaDrawnAgain = false;
    waitUntil ([&]
               {
        lookForTheNotice();
        areaDrawnAgain = areaDrawnAgain || restoredShare() > 0.98;
        return noticeShown && areaDrawnAgain; },
               60s);

    const auto shot = x11_test::captureScreenArea (windowArea);
    const auto file = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("page").getChildFile ("window-after-export.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    if (juce::FileOutputStream stream (file); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (shot, stream);

    EXPECT_TRUE (areaDrawnAgain) << "the area of the closed progress window still shows it ("
                                 << juce::roundToInt (100.0 * restoredShare()) << "% drawn again)";
    EXPECT_TRUE (noticeShown) << "no \"Export finished.\" over the page";

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
