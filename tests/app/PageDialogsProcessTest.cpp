// The program's prompts in the running program, on an X server of the test's own:
// each opens over the main window, below its menu bar, in the program's own dialog
// look (drawn by the program, the same with or without a window manager). The
// "Leveling" prompt, opened by the region's "Leveling" button, says what the red
// figures on the canvas mean; the add-or-replace question, asked when an instrument
// is handed to a program whose map already holds regions, shows its "?" icon whole,
// beside its title rather than over it. Screenshots of the prompts over their window
// go to build/test-output/page/.

#include "MainWindowOfProcess.h"
#include "ScopedEnvironment.h"
#include "app/MainComponentLayout.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestInput.h"
#include "import/CorvaneSf2Importer.h"
#include "model/SampleFileTestSupport.h"
#include "samplemap/SampleMapView.h"
#include "samplemap/SampleMapLevelingUI.h"
#include "ui/CorvaneChoiceBox.h"

#include <gtest/gtest.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::countNear;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto deadline = 60s;

juce::Rectangle<int> boundsOf (const x11_test::WindowInfo& w)
{
    return { w.x, w.y, w.width, w.height };
}

// The main window's menu bar on the screen: its design rows 0..28 at the window's scale.
int menuBarBottom (const x11_test::WindowInfo& mainWindow)
{
    return app_process_test::MainWindowDesignSpace { mainWindow }
        .windowPoint ({ 0.0f, (float) CorvaneMainWindow::menuBarHeight })
        .y;
}

// The prompt lies over the main window, below its menu bar, centred across the window.
void expectOverTheWindowBelowItsMenuBar (const x11_test::WindowInfo& prompt, const x11_test::WindowInfo& mainWindow)
{
    const auto promptArea = boundsOf (prompt);
    const auto windowArea = boundsOf (mainWindow);
    EXPECT_TRUE (windowArea.contains (promptArea))
        << "the prompt " << promptArea.toString() << " lies over the main window " << windowArea.toString();
    EXPECT_GE (prompt.y, menuBarBottom (mainWindow))
        << "the prompt's top " << prompt.y << " lies below the menu bar, which ends at " << menuBarBottom (mainWindow);
    EXPECT_NEAR (promptArea.getCentreX(), windowArea.getCentreX(), 4) << "the prompt is centred across its window";
}

// The prompt and the main window under it, as the screen shows them, into test-output/page/.
void keepScreenshot (const x11_test::WindowInfo& prompt, const x11_test::WindowInfo& mainWindow, const juce::String& name)
{
    x11_test::raiseWindow (prompt.id);
    const auto area = boundsOf (mainWindow).getUnion (boundsOf (prompt)).getIntersection (x11_test::screenBounds());
    app_process_test::writeScreenshot (x11_test::captureScreenArea (area), "page", name);
}

// The prompt's picture once two captures in a row agree (it has drawn and stays).
juce::Image settledCapture (const x11_test::WindowInfo& prompt)
{
    juce::Image shot, previous;
    waitUntil ([&]
               {
                   previous = shot;
                   x11_test::raiseWindow (prompt.id);
                   shot = x11_test::captureWindow (prompt.id);
                   if (! shot.isValid() || ! previous.isValid() || shot.getBounds() != previous.getBounds())
                       return false;
                   for (int y = 0; y < shot.getHeight(); ++y)
                       for (int x = 0; x < shot.getWidth(); ++x)
                           if (shot.getPixelAt (x, y) != previous.getPixelAt (x, y))
                               return false;
                   return true; },
               deadline);
    return shot;
}

// Asks the prompt to close as a window manager's close button would, and waits until it has gone.
bool closePrompt (ApplicationProcess& app, const x11_test::WindowInfo& prompt, unsigned long mainWindow)
{
    return app_process_test::waitUntilIdle (app, deadline) && x11_test::requestClose (prompt.id)
           && app_process_test::waitForEffect (
               mainWindow, [&]
               { return ! app_process_test::viewableWindow (app.getPid(), prompt.id).has_value(); },
               deadline);
}

// The smallest box around the pixels of the area that `matches`; empty when none does.
template <typename Matches>
juce::Rectangle<int> boxOfPixels (const juce::Image& image, juce::Rectangle<int> area, Matches&& matches)
{
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
    return left == INT_MAX ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

// Text of the prompt: light grey to white, with no hue.
bool isText (juce::Colour c)
{
    return c.getBrightness() > 0.55f && c.getSaturation() < 0.15f;
}

// The box of the prompt's first line of text (its title): the first band of rows with
// text pixels, from the top, and the text pixels in it.
juce::Rectangle<int> titleBox (const juce::Image& shot)
{
    int first = -1, last = -1;
    for (int y = 0; y < shot.getHeight(); ++y)
    {
        bool any = false;
        for (int x = 0; x < shot.getWidth() && ! any; ++x)
            any = isText (shot.getPixelAt (x, y));
        if (any && first < 0)
            first = y;
        if (any)
            last = y;
        else if (first >= 0)
            break;
    }
    if (first < 0)
        return {};
    return boxOfPixels (shot, { 0, first, shot.getWidth(), last - first + 1 }, isText);
}

// The place of the "Leveling" button of the page's processing strip in the main component's design space,
// where a page of the program's size built here lays it out.
juce::Rectangle<float> levelingButtonInDesign()
{
    const auto pages = main_component_layout::computeDesignBounds().pages;
    SampleMapView page;
    page.setBounds (pages.withZeroOrigin());
    auto& button = page.getProcessPropertiesPanel().levelingButton;
    return page.getLocalArea (&button, button.getLocalBounds()).toFloat().translated (0.0f, (float) pages.getY());
}

// The legend of the "Leveling" prompt, as a prompt built here lays it out: its area in
// the prompt's units and its words.
struct LevelingLegend
{
    juce::Rectangle<int> figureArea, wordsArea;
    juce::String figure, words;

    static LevelingLegend measure()
    {
        SampleMapLevelingPromptComponent prompt ({}, {});
        auto& figureLabel = prompt.getLegendFigure();
        auto& wordsLabel = prompt.getLegendWords();
        return { figureLabel.getBounds(), wordsLabel.getBounds(), figureLabel.getText(), wordsLabel.getText() };
    }
};

// An SFZ of two regions on one sample, in `folder`.
juce::File writeSfz (const juce::File& folder, const juce::String& name)
{
    folder.createDirectory();
    sample_file_test::writeBytes (folder.getChildFile (name + ".wav"), sample_file_test::simpleWav (1, 44100, 4000));
    const auto sfz = folder.getChildFile (name + ".sfz");
    sfz.replaceWithText ("<region> sample=" + name + ".wav lokey=36 hikey=59 pitch_keycenter=48\n"
                                                     "<region> sample="
                         + name + ".wav lokey=60 hikey=84 pitch_keycenter=72\n");
    return sfz;
}
// The program on an X server of its own, started with an SFZ of two regions named on
// its command line ("Strings"), once its main window is ready for input.
class ProgramWithInstrument
{
public:
    explicit ProgramWithInstrument (const juce::String& scratchName)
        : scratch (scratchName),
          instrument (writeSfz (scratch.root().getChildFile ("Strings"), "Strings")),
          app (scratch, { { instrument.getFullPathName() }, {}, server.getName() })
    {
    }

    testing::AssertionResult start()
    {
        if (! server.running())
            return testing::AssertionFailure() << "Xvfb did not start";
        if (! app.started())
            return testing::AssertionFailure() << app.spawnErrorText();
        window = app_process_test::waitForMainWindow (app, 3 * deadline);
        if (! window.has_value())
            return testing::AssertionFailure() << app.describe() << "\n"
                                               << app.getOutput();
        if (! app.waitForOutput ("sample-map regions: 2", deadline)
            || ! app_process_test::waitUntilReadyForInput (app, *window, deadline))
            return testing::AssertionFailure() << app.getOutput();
        return testing::AssertionSuccess();
    }

    PrivateXServer server;
    ScratchHome scratch;
    juce::File instrument;
    ScopedEnvironment report { "CORVANE_REPORT_SAMPLE_MAP", "1" };
    ApplicationProcess app;
    std::optional<x11_test::WindowInfo> window;
};
} // namespace

TEST (PageDialogsProcess, TheLevelingPromptOpensOverTheWindowAndExplainsTheRedFigures)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    const auto buttonInDesign = levelingButtonInDesign();
    ASSERT_FALSE (buttonInDesign.isEmpty()) << "the page lays out its Leveling button";
    const auto legend = LevelingLegend::measure();
    EXPECT_TRUE (legend.words.containsIgnoreCase ("red")) << legend.words;
    EXPECT_TRUE (legend.words.containsIgnoreCase ("quietest")) << legend.words;
    EXPECT_TRUE (legend.figure.containsIgnoreCase ("dB")) << legend.figure;

    ProgramWithInstrument program ("corvane-page-leveling");
    ASSERT_TRUE (program.start());
    auto& app = program.app;
    const auto& window = program.window;

    // "Leveling" on a layer that is not leveled opens the prompt.
    const auto before = app_process_test::otherWindowIds (app.getPid(), window->id);
    const auto button = app_process_test::MainWindowDesignSpace { *window }.componentPoint (buttonInDesign.getCentre());
    x11_test::raiseWindow (window->id);
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline) && x11_test::clickAt (button.x, button.y));
    const auto prompt = app_process_test::waitForNewSettledWindow (app, window->id, before, deadline);
    ASSERT_TRUE (prompt.has_value()) << "the Leveling prompt did not open\n"
                                     << app.getOutput();
    EXPECT_EQ (prompt->title, "Leveling");
    ASSERT_TRUE (app_process_test::waitUntilPainted (*prompt, deadline));

    expectOverTheWindowBelowItsMenuBar (*prompt, *window);
    keepScreenshot (*prompt, *window, "leveling-prompt.png");

    // The picture: a title bar of the prompt's own over its content (the content 420 by
    // 180 units at the window's scale), and in the content the legend's red figure and its
    // words where the prompt lays them out.
    const auto shot = settledCapture (*prompt);
    ASSERT_TRUE (shot.isValid());
    const auto content = app_process_test::titledPromptContent (*prompt, SampleMapLevelingPromptComponent::width);
    const float scale = (float) content.width / (float) SampleMapLevelingPromptComponent::width;
    EXPECT_NEAR ((float) content.height / scale, (float) SampleMapLevelingPromptComponent::height, 2.0f);
    const int contentTop = content.y - prompt->y;
    const auto inShot = [&] (juce::Rectangle<int> r)
    { return (r.toFloat() * scale).getSmallestIntegerContainer().translated (content.x - prompt->x, contentTop); };
    EXPECT_GT (countNear (shot, inShot (legend.figureArea), juce::Colour (0xffff0000u), 40), 15)
        << "the legend shows a red figure like the canvas's";
    EXPECT_GT (countNear (shot, inShot (legend.wordsArea), juce::Colours::white, 90), 40)
        << "the legend's words are drawn";
    EXPECT_GT (countNear (shot, juce::Rectangle<int> (0, 0, shot.getWidth(), contentTop), juce::Colours::white, 90), 10)
        << "the prompt's own title bar shows its title";

    ASSERT_TRUE (closePrompt (app, *prompt, window->id)) << "the prompt did not close";
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * deadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}

TEST (PageDialogsProcess, TheAddOrReplaceQuestionOpensOverTheWindowWithItsIconWholeBesideTheTitle)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    ProgramWithInstrument program ("corvane-page-add-or-replace");
    ASSERT_TRUE (program.start());
    auto& app = program.app;
    const auto& window = program.window;
    const auto second = writeSfz (program.scratch.root().getChildFile ("Brass"), "Brass");

    // A second start hands the other instrument over; the map holds regions, so the
    // program asks whether to add its layers or replace the map.
    const auto before = app_process_test::otherWindowIds (app.getPid(), window->id);
    {
        ApplicationProcess handOver (program.scratch, { { second.getFullPathName() }, {}, program.server.getName() });
        ASSERT_TRUE (handOver.waitForExit (deadline)) << handOver.getOutput();
        EXPECT_EQ (handOver.exitStatus(), 0) << handOver.describe() << "\n"
                                             << handOver.getOutput();
    }
    // The import's progress window comes and goes first; the question is the new window
    // that shows a question icon's colour.
    const auto iconColour = corvane::ui::ChoiceBox::questionIconColour();
    const auto isIcon = [&] (juce::Colour c)
    {
        return std::abs (c.getRed() - iconColour.getRed()) <= 30 && std::abs (c.getGreen() - iconColour.getGreen()) <= 30
               && std::abs (c.getBlue() - iconColour.getBlue()) <= 30;
    };
    const auto showsAnIcon = [&] (const x11_test::WindowInfo& w)
    {
        const auto shot = x11_test::captureWindow (w.id);
        return shot.isValid() && ! boxOfPixels (shot, shot.getBounds(), isIcon).isEmpty();
    };
    const auto prompt = app_process_test::waitForNewSettledWindow (app, window->id, before, deadline, showsAnIcon);
    ASSERT_TRUE (prompt.has_value()) << "the add-or-replace question did not open\n"
                                     << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilPainted (*prompt, deadline));

    expectOverTheWindowBelowItsMenuBar (*prompt, *window);
    keepScreenshot (*prompt, *window, "add-or-replace-question.png");

    // The picture: the icon's pixels (its teal disc) lie whole inside the prompt, clear of
    // its edges, and apart from the box of the title's text.
    const auto shot = settledCapture (*prompt);
    ASSERT_TRUE (shot.isValid());
    const auto icon = boxOfPixels (shot, shot.getBounds(), isIcon);
    ASSERT_FALSE (icon.isEmpty()) << "the prompt shows its question icon";
    EXPECT_GE (icon.getWidth(), 24) << icon.toString();
    EXPECT_NEAR (icon.getWidth(), icon.getHeight(), 2) << "the icon's disc is round, not cut off: " << icon.toString();
    EXPECT_TRUE (shot.getBounds().reduced (4).contains (icon))
        << "the icon " << icon.toString() << " lies whole inside the prompt " << shot.getBounds().toString();
    const auto title = titleBox (shot);
    ASSERT_FALSE (title.isEmpty()) << "the prompt shows its title";
    EXPECT_FALSE (icon.intersects (title)) << "the icon " << icon.toString() << " lies apart from the title "
                                           << title.toString();
    EXPECT_GE (title.getX(), icon.getRight()) << "the title begins right of the icon";
    // The "?" is cut out of the disc: the disc's middle column shows the prompt's
    // background between teal pixels.
    int gaps = 0;
    for (int y = icon.getY() + 1; y < icon.getBottom() - 1; ++y)
    {
        const auto c = shot.getPixelAt (icon.getCentreX(), y);
        gaps += std::abs (c.getGreen() - iconColour.getGreen()) > 60 ? 1 : 0;
    }
    EXPECT_GT (gaps, icon.getHeight() / 6) << "the icon shows its question mark";

    ASSERT_TRUE (closePrompt (app, *prompt, window->id)) << "the question did not close";
    EXPECT_FALSE (app.getOutput().contains ("sample-map regions: 4")) << "closing the question added nothing";
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * deadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}

// A General MIDI bank opened from the command line: the warnings of its import are
// long (a count and a sentence per kind of zone the map cannot keep as it is). The
// message box fits them: it is tall enough for every line, shows each of them in the
// picture, and stands centred on the main window.
TEST (PageDialogsProcess, TheWarningsOfAGeneralMidiBankShowWholeAndCentredOnTheWindow)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";
    const juce::File bank ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (! bank.existsAsFile())
        GTEST_SKIP() << "Debian's General MIDI bank TimGM6mb (timgm6mb-soundfont) is not installed";

    // What the import says, read here from the same bank, and the fewest lines it can take
    // in the box's 354-unit column of 14-unit text: each of its lines at least its width
    // over the column's.
    const auto imported = corvane::sf2_import::importFile (bank);
    ASSERT_TRUE (imported.warnings.isNotEmpty()) << "the bank's import warns of nothing";
    int lines = 0;
    for (const auto& line : juce::StringArray::fromLines (imported.warnings))
        if (line.isNotEmpty())
            lines += juce::jmax (1, (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (line) / 354.0f));

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-page-sf2-warnings");
    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { bank.getFullPathName() }, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMainWindow (app, 3 * deadline);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();

    // The import's progress window comes and goes; the map then holds the bank and the
    // warnings are the window that stays.
    ASSERT_TRUE (app.waitForOutput ("sample-map regions without audio", 3 * deadline)) << app.getOutput();
    // The progress window can still stand a moment after the report; the message box is
    // the one 390 units wide at the window's scale.
    const auto promptWidth = 390.0f * app_process_test::MainWindowDesignSpace { *window }.scale();
    const auto prompt = app_process_test::waitForNewSettledWindow (app, window->id, {}, 2 * deadline, [&] (const x11_test::WindowInfo& w)
                                                                   { return std::abs ((float) w.width - promptWidth) <= 2.0f; });
    ASSERT_TRUE (prompt.has_value()) << "the warnings did not show\n"
                                     << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilPainted (*prompt, deadline));
    keepScreenshot (*prompt, *window, "sf2-import-warnings.png");

    // Centred on the main window, both ways.
    const auto promptArea = boundsOf (*prompt);
    const auto windowArea = boundsOf (*window);
    EXPECT_NEAR (promptArea.getCentreX(), windowArea.getCentreX(), 4) << promptArea.toString() << " over " << windowArea.toString();
    EXPECT_NEAR (promptArea.getCentreY(), windowArea.getCentreY(), 4) << promptArea.toString() << " over " << windowArea.toString();
    EXPECT_TRUE (x11_test::screenBounds().contains (promptArea)) << promptArea.toString();

    // Tall enough for every line (14-unit lines under a title and over a button that
    // take 96 units), at the prompt's 390-unit width.
    const double scale = (double) prompt->width / 390.0;
    EXPECT_GE ((double) prompt->height / scale, 96.0 + 14.0 * lines) << lines << " lines in a prompt " << prompt->height << " high";

    // The picture: bands of text rows, the first the title's and the last the button's;
    // between them the message's rows, as many as its lines need (a line of 14 units
    // draws glyphs on at least half its rows), none cut at the prompt's edges.
    const auto shot = settledCapture (*prompt);
    ASSERT_TRUE (shot.isValid());
    std::vector<juce::Range<int>> bands;
    for (int y = 0; y < shot.getHeight(); ++y)
    {
        bool any = false;
        for (int x = 0; x < shot.getWidth() && ! any; ++x)
            any = isText (shot.getPixelAt (x, y));
        if (! any)
            continue;
        if (! bands.empty() && bands.back().getEnd() >= y - 1)
            bands.back().setEnd (y + 1);
        else
            bands.push_back ({ y, y + 1 });
    }
    ASSERT_GE (bands.size(), 3u) << "a title, a message and a button";
    int messageRows = 0;
    for (size_t i = 1; i + 1 < bands.size(); ++i)
        messageRows += bands[i].getLength();
    EXPECT_GE ((double) messageRows, 0.5 * 14.0 * scale * lines) << "every line of the message shows";
    EXPECT_GT (bands.front().getStart(), 2) << "the title is not cut at the top";
    EXPECT_LT (bands.back().getEnd(), shot.getHeight() - 2) << "the button is not cut at the bottom";

    ASSERT_TRUE (closePrompt (app, *prompt, window->id)) << "the warnings did not close";
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * deadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
