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
#include "MenuTestSupport.h"
#include "ScopedEnvironment.h"
#include "app/CorvaneMainWindow.h"
#include "app/CorvaneMenuBar.h"
#include "app/MainMenuLookAndFeel.h"
#include "export/CorvaneExportDialog.h"
#include "export/CorvaneExportSettingsState.h"
#include "export/CorvaneSf2WriterTestSupport.h"
#include "export/ExportTestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using app_process_test::ApplicationProcess;
using app_process_test::otherWindows;
using app_process_test::ScratchHome;
using app_process_test::waitUntil;

TEST (ExportProcess, AnImportedSfzExportsThroughTheFileMenuOnADisplayOfItsOwn)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();
    x11_test::prepareDisplayForCloseRequests();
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
    const auto settingsFile = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settingsXml = juce::parseXML (settingsFile);
    ASSERT_NE (settingsXml, nullptr);
    settingsXml->addChildElement (corvane::export_settings::makeSection (stored).release());
    ASSERT_TRUE (settingsXml->writeTo (settingsFile));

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
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n" << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 3", 60s)) << app.getOutput();

    // File > Export: the File menu's last item (the menu shows no trailing separator).
    const auto scale = juce::jmin ((float) window->width / (float) CorvaneMainWindow::designWidth,
                                   (float) window->height / (float) CorvaneMainWindow::designHeight);
    const auto left = (float) window->x + ((float) window->width - (float) CorvaneMainWindow::designWidth * scale) / 2.0f;
    const auto title = menu_test::titleCentres().front();
    MainMenuLookAndFeel look;
    int width = 0, itemHeight = 0;
    look.getIdealPopupMenuItemSize ("Export", false, 0, width, itemHeight);
    const int border = look.getPopupMenuBorderSize();

    std::optional<x11_test::WindowInfo> dialog;
    for (int attempt = 0; attempt < 4 && ! dialog; ++attempt)
    {
        std::optional<x11_test::WindowInfo> popup;
        x11_test::raiseWindow (window->id);
        x11_test::clickAt ((int) std::lround (left + title.x * scale), window->y + (int) std::lround (title.y * scale));
        waitUntil ([&] {
            const auto others = otherWindows (app.getPid(), window->id);
            if (! others.empty())
                popup = others.front();
            return popup.has_value();
        }, 5s);

        if (! popup)
            continue;

        const int y = popup->y + popup->height - (int) std::lround (scale * ((float) border + (float) itemHeight / 2.0f));
        x11_test::raiseWindow (popup->id);
        x11_test::clickAt (popup->x + popup->width / 3, y, 400);

        waitUntil ([&] {
            for (const auto& w : otherWindows (app.getPid(), window->id))
                if (w.width >= 400 && w.height >= 250)
                    dialog = w;
            return dialog.has_value();
        }, 10s);
    }
    ASSERT_TRUE (dialog.has_value()) << "no export dialog\n" << app.getOutput();

    // Its "Export" button, where the dialog's own layout puts it, scaled as shown.
    corvane::ui::CorvaneExportDialogContent layout (stored, false, nullptr, {});
    const auto button = layout.getExportButton().getBounds().getCentre().toFloat();
    const auto dialogScale = (float) dialog->width / (float) corvane::ui::CorvaneExportDialogContent::contentWidth;
    for (int attempt = 0; attempt < 3 && ! target.getChildFile ("Piano Set.sf2").existsAsFile(); ++attempt)
    {
        x11_test::raiseWindow (dialog->id);
        x11_test::clickAt (dialog->x + (int) std::lround (button.x * dialogScale), dialog->y + (int) std::lround (button.y * dialogScale), 400);
        waitUntil ([&] { return target.getChildFile ("Piano Set.sf2").existsAsFile(); }, 30s);
    }

    ASSERT_TRUE (target.getChildFile ("Piano Set.sf2").existsAsFile()) << app.getOutput();
    // The bank is the last file the export writes; the progress window goes after it.
    ASSERT_TRUE (waitUntil ([&] { return otherWindows (app.getPid(), window->id).empty(); }, 30s));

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
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n" << app.getOutput();
}
