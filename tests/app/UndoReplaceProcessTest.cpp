// Undoing an instrument import that replaced the open project, in the running program
// on an X server of the test's own: a saved project is opened, an SF2 bank handed over
// by a second start replaces its map ("Replace" in the add-or-replace question), and
// Ctrl+Z gives the project back: its name in the title without the unsaved mark and in
// the header, and its file, which Ctrl+S then writes without asking for another.
// Ctrl+Shift+Z brings the bank's project back, named after it and unsaved. Screenshots
// in test-output/undo-replace.

#include "MainWindowOfProcess.h"
#include "app/OneRegionProject.h"
#include "app/ProcessOrganBank.h"
#include "ScopedEnvironment.h"
#include "app/MainComponentLayout.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestInput.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapLayerState.h"
#include "project/CorvaneProjectDocument.h"
#include "ui/LookTestImages.h"
#include "ui/CorvaneChoiceBox.h"
#include "ui/SampleMapImportActions.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::mainWindowTitle;
using app_process_test::waitForMainWindowTitle;
using app_process_test::writeStringsProject;
using namespace std::chrono_literals;

constexpr auto deadline = 60s;
const std::string projectTitle = "Strings - Corvane";
const std::string bankTitle = "*Process Organ - Corvane";

bool pressKeysWhenIdle (ApplicationProcess& app, const std::vector<std::string>& keys)
{
    return app_process_test::waitUntilIdle (app, deadline) && x11_test::pressKeys (keys);
}

// Where the add-or-replace question shows its "Replace" button, as a fraction of the
// question's size: the question laid out here as the program lays it out.
juce::Point<double> replaceButtonInQuestion()
{
    const auto box = corvane::ui::ChoiceBox::create (corvane::ui::ChoiceBox::projectImportMode (
        "Import SF2", sample_map_state_actions::addOrReplaceImportedLayersQuestion, nullptr));
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Replace")
        {
            const auto centre = button->getBounds().getCentre().toDouble();
            return { centre.x / box->getWidth(), centre.y / box->getHeight() };
        }
    return {};
}

// The project-name header's picture, from a capture of the main window.
juce::Image headerOf (const juce::Image& shot, const x11_test::WindowInfo& window)
{
    const auto design = main_component_layout::computeDesignBounds().projectNameHeader.toFloat();
    const app_process_test::MainWindowDesignSpace space { window };
    const auto topLeft = space.componentPoint (design.getTopLeft()) - juce::Point<int> (window.x, window.y);
    const auto bottomRight = space.componentPoint (design.getBottomRight()) - juce::Point<int> (window.x, window.y);
    return shot.getClippedImage (juce::Rectangle<int>::leftTopRightBottom (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y))
        .createCopy();
}

// The name's text in a picture of the header: the box around its pixels in the name's
// colour, and how many there are.
struct NameText
{
    juce::Rectangle<int> box;
    int pixels = 0;
    bool operator== (const NameText& other) const { return box == other.box && pixels == other.pixels; }
};

std::ostream& operator<< (std::ostream& out, const NameText& t)
{
    return out << t.pixels << " pixels in " << t.box.toString();
}

NameText nameText (const juce::Image& header)
{
    const juce::Colour nameColour (0xff78ffdcu);
    NameText text;
    for (int y = 0; y < header.getHeight(); ++y)
        for (int x = 0; x < header.getWidth(); ++x)
        {
            const auto c = header.getPixelAt (x, y);
            if (std::abs (c.getRed() - nameColour.getRed()) > 40 || std::abs (c.getGreen() - nameColour.getGreen()) > 40
                || std::abs (c.getBlue() - nameColour.getBlue()) > 40)
                continue;
            ++text.pixels;
            text.box = text.box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.box.getUnion ({ x, y, 1, 1 });
        }
    return text;
}

// The main window's picture once two captures in a row agree, kept in
// test-output/undo-replace.
juce::Image settledWindow (const x11_test::WindowInfo& window, const juce::String& name)
{
    juce::Image shot, previous;
    app_process_test::waitUntil ([&]
                                 {
        previous = shot;
        x11_test::raiseWindow (window.id);
        shot = x11_test::captureWindow (window.id);
        return shot.isValid() && look_test::imagesEqual (shot, previous); },
                                 deadline);
    if (shot.isValid())
        app_process_test::writeScreenshot (shot, "undo-replace", name);
    return shot;
}
} // namespace

TEST (UndoReplaceProcess, CtrlZAfterAReplacingImportGivesTheProjectBackCleanAndCtrlSSavesItsFile)
{
    const PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-undo-replace");
    const auto project = writeStringsProject (scratch, 48, 72);
    const auto bank = app_process_test::writeProcessOrganBank (scratch.root().getChildFile ("Banks"));
    // A save shows in the file's time: it starts well in the past.
    const auto longAgo = juce::Time (2001, 0, 1, 12, 0);
    ASSERT_TRUE (project.setLastModificationTime (longAgo));
    const auto replaceAt = replaceButtonInQuestion();
    ASSERT_GT (replaceAt.x, 0.0) << "the question lays out a \"Replace\" button";

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { project.getFullPathName() }, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMainWindow (app, 3 * deadline);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 1", deadline)) << app.getOutput();
    ASSERT_TRUE (waitForMainWindowTitle (app, window->id, projectTitle, deadline)) << mainWindowTitle (app);
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, *window, deadline)) << app.getOutput();
    const auto opened = settledWindow (*window, "opened.png");

    // A second start hands the bank over; the map holds a region, so the program asks,
    // and "Replace" is clicked where the question shows it.
    const auto before = app_process_test::otherWindowIds (app.getPid(), window->id);
    {
        ApplicationProcess handOver (scratch, { { bank.getFullPathName() }, {}, server.getName() });
        ASSERT_TRUE (handOver.waitForExit (deadline)) << handOver.getOutput();
        EXPECT_EQ (handOver.exitStatus(), 0) << handOver.describe() << "\n"
                                             << handOver.getOutput();
    }
    // The import's progress window comes and goes first; the question is the new window
    // that shows its question icon's colour.
    const auto iconColour = corvane::ui::ChoiceBox::questionIconColour();
    const auto showsTheQuestionIcon = [&iconColour] (const x11_test::WindowInfo& w)
    {
        const auto shot = x11_test::captureWindow (w.id);
        return shot.isValid() && app_process_test::countNear (shot, shot.getBounds(), iconColour, 30) > 100;
    };
    const auto question = app_process_test::waitForNewSettledWindow (app, window->id, before, deadline, showsTheQuestionIcon);
    ASSERT_TRUE (question.has_value()) << "the add-or-replace question did not open\n"
                                       << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilPainted (*question, deadline));
    x11_test::raiseWindow (question->id);
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline)
                 && x11_test::clickAt (question->x + (int) std::lround (replaceAt.x * question->width),
                                       question->y + (int) std::lround (replaceAt.y * question->height)));

    // The bank's project: named after it, without a file, unsaved.
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 4", deadline)) << app.getOutput();
    ASSERT_TRUE (waitForMainWindowTitle (app, window->id, bankTitle, deadline)) << mainWindowTitle (app);
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return app_process_test::otherWindows (app.getPid(), window->id).empty(); },
        deadline))
        << "a window besides the main one stayed open";
    const auto replaced = settledWindow (*window, "replaced.png");
    const auto openedName = nameText (headerOf (opened, *window));
    const auto replacedName = nameText (headerOf (replaced, *window));
    ASSERT_GT (openedName.pixels, 0) << "the header shows the project's name (see undo-replace/opened.png)";
    EXPECT_GT (replacedName.box.getWidth(), openedName.box.getWidth())
        << "the header shows the bank's longer name (see undo-replace/replaced.png)";

    // Ctrl+Z: the project as it was opened, its name without the mark.
    ASSERT_TRUE (app_process_test::clickToFocus (app, window->id,
                                                 app_process_test::MainWindowDesignSpace { *window }.componentPoint ({ 1440.0f, 25.0f }),
                                                 deadline));
    ASSERT_TRUE (pressKeysWhenIdle (app, { "Control_L", "z" }));
    ASSERT_TRUE (waitForMainWindowTitle (app, window->id, projectTitle, deadline)) << mainWindowTitle (app);
    const auto undone = settledWindow (*window, "undone.png");
    EXPECT_EQ (nameText (headerOf (undone, *window)), openedName)
        << "the header shows the project's name as it did when it was opened (see undo-replace/undone.png)";

    // Ctrl+S writes the project's own file, asking nothing; it holds the project's map.
    ASSERT_TRUE (pressKeysWhenIdle (app, { "Control_L", "s" }));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return project.getLastModificationTime() > longAgo; },
        deadline))
        << "Ctrl+S did not write " << project.getFullPathName();
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline));
    EXPECT_TRUE (app_process_test::otherWindows (app.getPid(), window->id).empty()) << "Ctrl+S asked something";
    EXPECT_EQ (mainWindowTitle (app), projectTitle);
    CorvaneProjectDocument::Data saved;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (project, saved, error)) << error;
    ASSERT_EQ (saved.sampleMap.regions.size(), 1);
    EXPECT_EQ (saved.sampleMap.regions[0].lowNote, 48);
    EXPECT_EQ (saved.projectName, "Strings");

    // Ctrl+Shift+Z: the bank's project again, unsaved.
    ASSERT_TRUE (pressKeysWhenIdle (app, { "Control_L", "Shift_L", "z" }));
    ASSERT_TRUE (waitForMainWindowTitle (app, window->id, bankTitle, deadline)) << mainWindowTitle (app);
    const auto redone = settledWindow (*window, "redone.png");
    EXPECT_EQ (nameText (headerOf (redone, *window)), replacedName)
        << "the header shows the bank's name again (see undo-replace/redone.png)";

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * deadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
    // "No" left the file as Ctrl+S wrote it.
    CorvaneProjectDocument::Data afterQuit;
    ASSERT_TRUE (CorvaneProjectDocument::load (project, afterQuit, error)) << error;
    EXPECT_EQ (afterQuit.sampleMap.regions.size(), 1);
}
