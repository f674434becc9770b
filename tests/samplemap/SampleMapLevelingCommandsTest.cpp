#include "../ui/DialogTestSupport.h"
#include "HostedSampleMapPageTest.h"
#include "samplemap/SampleMapLevelingCommands.h"
#include "samplemap/SampleMapView.h"
#include "samplemap/SampleMapLevelingUI.h"

#include <gtest/gtest.h>

#include <cmath>

// Normalise and leveling from the page's process strip: the progress job, the values
// it writes, one undo step per run, the leveling prompt (with a screenshot) and the
// messages of runs that fail.
namespace
{
using dialog_test::pumpUntil;
using P = SampleMapRegionProperty;

constexpr float sixDb = 6.0206f; // 20 log10 2, by hand

SampleMapRegion constantRegion (const juce::String& name, float level, int layerId = 1)
{
    SampleMapRegion r;
    r.name = name;
    r.filePath = "/Samples/" + name + ".wav";
    r.layerId = layerId;
    r.lowNote = r.highNote = r.rootNote = 60;
    r.sampleRate = 44100;
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (2, std::vector<float> (4000));
    for (size_t i = 0; i < 4000; ++i)
        data->channels[0][i] = data->channels[1][i] = (i % 2 == 0) ? level : -level;
    r.sampleData = data;
    r.sourceClipPoints = WaveformClipPoints { 0, 3999, -1, -1, 0, 0, 0 };
    return r;
}

juce::AlertWindow* progressWindow()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

class SampleMapViewLevels : public HostedSampleMapPageTest
{
protected:
    SampleMapRegionPropertiesPanel& strip() { return page->getProcessPropertiesPanel(); }
    const SampleMapRegion& at (int i) { return page->getRegions().getReference (i); }
    bool waitForJob()
    {
        return pumpUntil ([]
                          { return progressWindow() == nullptr; },
                          20000);
    }
    SampleMapLevelingPromptComponent* levelingPrompt()
    {
        return dialog_test::contentOf<SampleMapLevelingPromptComponent> (dialog_test::onlyOpenDialog());
    }
};
} // namespace

TEST_F (SampleMapViewLevels, NormalizeRunsFromTheStripAsOneUndoStepARun)
{
    setRegions ({ constantRegion ("a", 0.5f), constantRegion ("b", 0.25f) }, { 0, 1 });
    EXPECT_TRUE (strip().normalizeButton.isEnabled());
    EXPECT_TRUE (strip().normalizeModeBox.isEnabled());
    EXPECT_TRUE (strip().getRow (P::level)->enabled);

    // "By Group" at -1.0 dBFS: the louder region sets one gain for both.
    strip().onLevelChanged (-10);
    strip().onNormalizeModeChanged (3);
    strip().onNormalizeToggled (true);
    ASSERT_TRUE (waitForJob());
    for (int i : { 0, 1 })
    {
        EXPECT_NEAR (at (i).normalizeGainDb, -1.0f + sixDb, 0.001f);
        EXPECT_EQ (at (i).normalizeModeId, 3);
        EXPECT_EQ (at (i).normalizeTargetTenthDbfs, -10);
    }
    EXPECT_EQ (page->getUndoStack().size(), 1);
    EXPECT_TRUE (strip().normalizeButton.getToggleState());

    // Another mode while normalised measures again.
    strip().onNormalizeModeChanged (2);
    ASSERT_TRUE (waitForJob());
    EXPECT_NEAR (at (0).normalizeGainDb, -1.0f + sixDb, 0.001f);
    EXPECT_NEAR (at (1).normalizeGainDb, -1.0f + 2.0f * sixDb, 0.001f);
    EXPECT_EQ (page->getUndoStack().size(), 2);

    // Off, then undo back to "Individual".
    strip().onNormalizeToggled (false);
    EXPECT_EQ (at (1).normalizeModeId, 1);
    EXPECT_EQ (at (1).normalizeGainDb, 0.0f);
    EXPECT_EQ (page->getUndoStack().size(), 3);
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (at (1).normalizeModeId, 2);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    // A region that can't be loaded: the message, and nothing changes.
    auto lost = constantRegion ("lost", 0.5f);
    lost.sampleData = nullptr;
    lost.sourceClipPoints.reset();
    lost.filePath = "/nowhere/lost.wav";
    setRegions ({ constantRegion ("a", 0.5f), lost }, { 0, 1 });
    const auto steps = page->getUndoStack().size();
    strip().onNormalizeToggled (true);
    ASSERT_TRUE (waitForJob());
    EXPECT_EQ (messages, juce::StringArray { "Normalizing: Couldn't load sample data for lost." });
    EXPECT_EQ (at (0).normalizeModeId, 1);
    EXPECT_EQ (page->getUndoStack().size(), steps);
}

TEST_F (SampleMapViewLevels, LevelingOpensItsPromptScansTheLayerAndSwitchesOff)
{
    // Layer 1 holds a and b (only a selected); c in another layer is left alone.
    setRegions ({ constantRegion ("a", 0.1f), constantRegion ("b", 0.05f), constantRegion ("c", 0.5f, 2) }, { 0 });
    ASSERT_TRUE (strip().levelingButton.isEnabled());

    strip().levelingButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return levelingPrompt() != nullptr; },
                            5000));
    auto* prompt = levelingPrompt();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (dynamic_cast<juce::DialogWindow*> (dialog_test::onlyOpenDialog())->getName(), "Leveling");
    EXPECT_EQ (prompt->getWidth(), 420);
    EXPECT_EQ (prompt->getHeight(), 180);
    EXPECT_EQ (prompt->getStartEditor().getText(), "0");
    EXPECT_EQ (prompt->getEndEditor().getText(), "100");

    // Typing moves the slider; "Scan" takes an end of 120 as 100.
    prompt->getStartEditor().setText ("37", true);
    EXPECT_TRUE (pumpUntil ([prompt]
                            { return prompt->getStartSlider().getValue() == 37.0; },
                            5000));
    prompt->getEndSlider().setValue (80.0, juce::sendNotificationSync);
    EXPECT_EQ (prompt->getEndEditor().getText(), "80");
    prompt->getEndEditor().setText ("120", true);
    EXPECT_TRUE (pumpUntil ([prompt]
                            { return prompt->getEndSlider().getValue() == 100.0; },
                            5000));

    // The screenshot shows the two value rows: the sliders' thumbs in their amber.
    const auto shot = dialog_test::writeScreenshot (*dialog_test::onlyOpenDialog(), "leveling-prompt", "transforms");
    {
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid());
        int amberRows = 0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            bool amber = false;
            for (int x = 0; x < image.getWidth() && ! amber; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                amber = std::abs (c.getRed() - 0xc8) < 12 && std::abs (c.getGreen() - 0x8c) < 12 && std::abs (c.getBlue() - 0x46) < 12;
            }
            amberRows += amber ? 1 : 0;
        }
        EXPECT_GT (amberRows, 8) << "no slider in " << shot.getFullPathName();
    }

    prompt->getScanButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([]
                            { return dialog_test::onlyOpenDialog() == nullptr && progressWindow() == nullptr; },
                            20000));
    EXPECT_NEAR (at (0).processGainDb, -sixDb, 0.001f);
    EXPECT_NEAR (at (1).processGainDb, 0.0f, 0.001f);
    EXPECT_EQ (at (2).processGainDb, 0.0f);
    const auto& layer = page->getLayers().getReference (0);
    EXPECT_TRUE (layer.levelingEnabled);
    EXPECT_EQ (layer.levelingScanStartPercent, 37.0);
    EXPECT_EQ (layer.levelingScanEndPercent, 100.0);
    EXPECT_EQ (page->getUndoStack().size(), 1);
    EXPECT_TRUE (strip().levelingButton.getToggleState());

    // Pressed again: every gain of the layer cleared in one step, without a prompt.
    strip().levelingButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! page->getLayers().getReference (0).levelingEnabled; },
                            5000));
    EXPECT_EQ (dialog_test::onlyOpenDialog(), nullptr);
    EXPECT_EQ (at (0).processGainDb, 0.0f);
    EXPECT_FALSE (page->getLayers().getReference (0).levelingEnabled);
    EXPECT_EQ (page->getUndoStack().size(), 2);
    ASSERT_TRUE (page->undo());
    EXPECT_NEAR (at (0).processGainDb, -sixDb, 0.001f);
    EXPECT_TRUE (page->getLayers().getReference (0).levelingEnabled);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
}

TEST_F (SampleMapViewLevels, ASilentRegionLevelsNothing)
{
    setRegions ({ constantRegion ("a", 0.1f), constantRegion ("Room Tone", 0.0f) }, { 0 });
    sample_map_leveling_commands::runLevelingScan (*page, { 0.0, 100.0 });
    ASSERT_TRUE (waitForJob());
    EXPECT_EQ (messages, juce::StringArray { "Leveling: Selected scan range is silent for Room Tone." });
    EXPECT_EQ (at (0).processGainDb, 0.0f);
    EXPECT_FALSE (page->getLayers().getReference (0).levelingEnabled);
    EXPECT_EQ (page->getUndoStack().size(), 0);

    // "Cancel" closes the prompt and scans nothing.
    sample_map_leveling_commands::showLevelingPrompt (*page);
    ASSERT_NE (levelingPrompt(), nullptr);
    levelingPrompt()->getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([]
                            { return dialog_test::onlyOpenDialog() == nullptr; },
                            5000));
    EXPECT_EQ (progressWindow(), nullptr);
    EXPECT_EQ (page->getUndoStack().size(), 0);
}

// The prompt's legend explains the red gain figures that leveling leaves on the canvas:
// one such figure in the canvas's red beside words that name it, in its own row between
// "Scan to %" and the buttons, inside the 420 by 180 prompt.
TEST (SampleMapLevelingPrompt, ItsLegendSaysWhatTheRedFiguresOnTheCanvasMean)
{
    SampleMapLevelingPromptComponent prompt ({}, {});
    auto& figure = prompt.getLegendFigure();
    auto& words = prompt.getLegendWords();

    EXPECT_EQ (figure.findColour (juce::Label::textColourId), juce::Colour (0xffff0000u));
    EXPECT_EQ (SampleMapLevelingPromptComponent::gainFigureColour(), juce::Colour (0xffff0000u));
    EXPECT_EQ (figure.getText(), "-6.0 dB");
    EXPECT_TRUE (words.getText().containsIgnoreCase ("red figures")) << words.getText();
    EXPECT_TRUE (words.getText().containsIgnoreCase ("quietest")) << words.getText();

    // Rows at 16 and 54 (28 high), the legend at 92 (34 high), the buttons at 136.
    EXPECT_EQ (prompt.getBounds(), juce::Rectangle<int> (0, 0, 420, 180));
    EXPECT_EQ (figure.getBounds(), juce::Rectangle<int> (16, 92, 62, 34));
    EXPECT_EQ (words.getBounds(), juce::Rectangle<int> (88, 92, 316, 34));
    EXPECT_EQ (prompt.getScanButton().getBounds(), juce::Rectangle<int> (204, 136, 96, 28));
    EXPECT_EQ (prompt.getCancelButton().getBounds(), juce::Rectangle<int> (308, 136, 96, 28));
    // Two lines of the words fit the row: nothing is cut off.
    const auto font = words.getFont();
    EXPECT_LE (font.getStringWidthFloat (words.getText()),
               2.0f * (float) (words.getWidth() - words.getBorderSize().getLeftAndRight()));
}
