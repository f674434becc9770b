#include "../ui/DialogTestSupport.h"
#include "HostedSampleMapPageTest.h"
#include "samplemap/SampleMapSplitCommands.h"
#include "samplemap/SampleMapView.h"

#include <gtest/gtest.h>

// "Split at Transients" and "Map Splits" on the page: the prompt's live preview on the
// waveform view (with a screenshot of its markers), the pending markers "Split" leaves
// on the region, and the one-key pieces "Map Splits" lays out, each as one undo step.
namespace
{
using dialog_test::pumpUntil;
namespace commands = sample_map_split_commands;

constexpr int frames = 88200;
// Hits 500 ms apart (the first on frame 0), each 100 ms loud, then silence.
const juce::Array<int64_t> hitStarts { 0, 22050, 44100, 66150 };

SampleMapRegion drumRegion (int root = 60)
{
    SampleMapRegion r;
    r.name = "Loop";
    r.filePath = "/Samples/loop.wav";
    r.lowNote = 40;
    r.highNote = 80;
    r.rootNote = root;
    r.layerId = 1;
    r.sampleRate = 44100;
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> ((size_t) frames, 0.0f));
    for (const auto start : hitStarts)
        for (int64_t i = start; i < start + 4410; ++i)
            data->channels[0][(size_t) i] = (i % 2 == 0) ? 0.5f : -0.5f;
    r.sampleData = data;
    r.sourceClipPoints = WaveformClipPoints { 0, frames - 1, -1, -1, 0, 0, 0 };
    return r;
}

SampleMapRegion plainRegion (int note)
{
    auto r = drumRegion (note);
    r.name = "Other " + juce::String (note);
    r.filePath = "/Samples/other" + juce::String (note) + ".wav";
    r.lowNote = r.highNote = note;
    return r;
}

juce::Array<juce::int64> frameList (std::initializer_list<juce::int64> list)
{
    return juce::Array<juce::int64> (list);
}

class SampleMapViewTransientSplit : public HostedSampleMapPageTest
{
protected:
    const SampleMapRegion& at (int i) { return page->getRegions().getReference (i); }
    WaveformComponent& mirror() { return page->getWaveformMirror(); }
    SampleMapTransientSplitPromptComponent* prompt()
    {
        return dialog_test::contentOf<SampleMapTransientSplitPromptComponent> (dialog_test::onlyOpenDialog());
    }
};
} // namespace

TEST_F (SampleMapViewTransientSplit, ThePromptPreviewsSplitStoresAndMapSplitsLaysOutOneKeyRegions)
{
    setRegions ({ plainRegion (30), drumRegion(), plainRegion (100) }, { 1 });
    const auto& region = at (1);
    page->getPreview().setMirroredWaveformState ({}, region.sampleData, 44100, region.sourceClipPoints, true);

    // Opening shows the defaults' markers at once: one per hit but the first.
    commands::promptSplitAtTransients (*page);
    ASSERT_NE (prompt(), nullptr);
    EXPECT_EQ (prompt()->getThresholdValueLabel().getText(), "-24 dBFS");
    EXPECT_EQ (prompt()->getGateTimeValueLabel().getText(), "350 ms");
    EXPECT_TRUE (commands::transientPromptValues (*page).has_value());
    EXPECT_EQ (mirror().transientMarkers, frameList ({ 22050, 44100, 66150 }));

    // The screenshot of the waveform view shows those three markers in their red, each
    // where its frame lies along the view.
    {
        const auto shot = dialog_test::writeScreenshot (mirror(), "transient-preview-markers", "transforms");
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid());
        const int y = image.getHeight() / 2;
        juce::Array<int> columns;
        bool inside = false;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const bool red = c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110;
            if (red && ! inside)
                columns.add (x);
            inside = red;
        }
        ASSERT_EQ (columns.size(), 3) << shot.getFullPathName();
        // Evenly spaced, as the hits are (the view may keep a margin at either side).
        const int first = columns[1] - columns[0], second = columns[2] - columns[1];
        EXPECT_NEAR (first, second, 3) << shot.getFullPathName();
        EXPECT_GT (first, image.getWidth() / 6);
    }

    // A longer gate, as a slider drag would end with it: every second hit goes.
    prompt()->getGateTimeSlider().setValue (600.0, juce::sendNotificationSync);
    EXPECT_EQ (prompt()->getGateTimeValueLabel().getText(), "600 ms");
    EXPECT_EQ (mirror().transientMarkers.size(), 3); // no preview before the drag ends
    commands::refreshTransientPreviewMarkers (*page, { -24.0, 600.0 });
    EXPECT_EQ (mirror().transientMarkers, frameList ({ 22050, 66150 }));

    // "Split": the dialog closes, then the markers land on the region as one step.
    prompt()->getGateTimeSlider().setValue (350.0, juce::sendNotificationSync);
    prompt()->split();
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! at (1).pendingSplitMarkers.isEmpty(); },
                            5000));
    EXPECT_EQ (at (1).pendingSplitMarkers, (juce::Array<int64_t> { 22050, 44100, 66150 }));
    EXPECT_EQ (page->getUndoStack().size(), 1);
    EXPECT_TRUE (mirror().transientMarkers.isEmpty());
    EXPECT_EQ (mirror().splitMarkers, frameList ({ 22050, 44100, 66150 }));
    EXPECT_FALSE (commands::transientPromptValues (*page).has_value());

    // The same settings again find nothing new: no step.
    commands::applyTransientSplit (*page, { -24.0, 350.0 });
    EXPECT_EQ (page->getUndoStack().size(), 1);

    // "Map Splits": four one-key pieces in the region's place, the first selected.
    ASSERT_TRUE (commands::mapSelectedSplits (*page));
    ASSERT_EQ (page->getRegions().size(), 6);
    EXPECT_EQ (at (0).name, "Other 30");
    EXPECT_EQ (at (5).name, "Other 100");
    for (int k = 0; k < 4; ++k)
    {
        const auto& piece = at (1 + k);
        EXPECT_EQ (piece.name, "Loop " + juce::String (k + 1));
        EXPECT_EQ (piece.lowNote, 60 + k);
        EXPECT_EQ (piece.highNote, 60 + k);
        EXPECT_EQ (piece.clipPointsOverride->sampleStart, hitStarts[k]);
        EXPECT_EQ (piece.clipPointsOverride->sampleEnd, k < 3 ? hitStarts[k + 1] - 1 : frames - 1);
    }
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> { 1 });
    EXPECT_EQ (page->getPrimaryRegionIndex(), 1);
    EXPECT_EQ (page->getUndoStack().size(), 2);
    EXPECT_TRUE (mirror().splitMarkers.isEmpty());
    EXPECT_FALSE (commands::mapSelectedSplits (*page)); // the first piece has no markers

    // Undo brings back the one region with its markers.
    ASSERT_TRUE (page->undo());
    ASSERT_EQ (page->getRegions().size(), 3);
    EXPECT_EQ (at (1).name, "Loop");
    EXPECT_EQ (at (1).pendingSplitMarkers.size(), 3);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
}

TEST_F (SampleMapViewTransientSplit, CancelClearsThePreviewAndFailuresSayWhy)
{
    auto region = drumRegion();
    setRegions ({ region }, { 0 });
    commands::promptSplitAtTransients (*page);
    ASSERT_NE (prompt(), nullptr);
    EXPECT_EQ (mirror().transientMarkers.size(), 3);
    prompt()->getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([]
                            { return dialog_test::onlyOpenDialog() == nullptr; },
                            5000));
    EXPECT_TRUE (mirror().transientMarkers.isEmpty());
    EXPECT_FALSE (commands::transientPromptValues (*page).has_value());
    EXPECT_TRUE (at (0).pendingSplitMarkers.isEmpty());

    // A threshold no hit reaches.
    commands::applyTransientSplit (*page, { 0.0, 350.0 });
    // Audio that can't be loaded.
    region.sampleData = nullptr;
    region.filePath = "/nowhere/loop.wav";
    setRegions ({ region }, { 0 });
    commands::applyTransientSplit (*page, { -24.0, 350.0 });
    EXPECT_EQ (messages, (juce::StringArray { "Split at Transients: No transient split points were found for the current selection.",
                                              "Split at Transients: The selected file couldn't be loaded for transient detection." }));
    EXPECT_EQ (page->getUndoStack().size(), 0);
}

TEST_F (SampleMapViewTransientSplit, MapSplitsNearTheTopKeyGivesEveryPieceItsOwnKey)
{
    // Root 126 with four pieces used to stack three of them on key 127.
    auto region = drumRegion (126);
    region.pendingSplitMarkers = { 22050, 44100, 66150 };
    setRegions ({ region }, { 0 });
    ASSERT_TRUE (commands::mapSelectedSplits (*page));
    juce::Array<int> keys;
    for (const auto& piece : page->getRegions())
        keys.add (piece.rootNote);
    EXPECT_EQ (keys, (juce::Array<int> { 124, 125, 126, 127 }));
}
