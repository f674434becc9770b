// Files dropped on the window while the Sample Map page is shown: wherever they land
// on the page (the waveform view of the selected region included) they are imported
// into the map, and the selected region keeps its own audio and clip points. The drops
// go through the window's peer, which picks the target as a real drag does.

#include "app/MainComponent.h"
#include "app/MainComponentWithPreview.h"
#include "app/SettingsTestFolder.h"
#include "audio/SampleAudioSource.h"
#include "model/SampleFileTestSupport.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "samplemap/SampleMapPreviewTestSupport.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using sample_map_preview_test::loopedRegion;
using sample_map_preview_test::PreviewEngine;

// A main component on the real page and the preview-only engine, shown in a window of
// the design size so that its peer delivers drops.
class MainComponentPageDrop : public dialog_test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        app = std::make_unique<main_component_preview_test::MainComponentWithPreview>();
        page = app->page;
        engine = app->engine;
        main = app->main.get();

        window = std::make_unique<dialog_test::HostWindow> (juce::Rectangle<int> { 40, 40, 1500, 1006 });
        window->setContentNonOwned (main, false);
        folder = test_scratch::freshFolder ("page-drop");
    }

    void TearDown() override
    {
        window.reset();
        app.reset();
        DialogTest::TearDown();
    }

    // Drops the files where `point` of `target` lies, as the window system hands a drop
    // to the window, and waits until no import window is left open.
    bool dropOn (juce::Component& target, juce::Point<int> point, const juce::StringArray& files)
    {
        auto* peer = window->getPeer();
        if (peer == nullptr)
            return false;

        juce::ComponentPeer::DragInfo info;
        info.files = files;
        info.position = window->getLocalPoint (&target, point);
        return peer->handleDragDrop (info);
    }

    juce::File wavFile (const juce::String& name, int frames)
    {
        return sample_file_test::writeBytes (folder.getChildFile (name), sample_file_test::simpleWav (1, 44100, frames));
    }

    std::vector<float> render (int frames) { return app->render (frames); }

    std::unique_ptr<main_component_preview_test::MainComponentWithPreview> app;
    SampleMapView* page = nullptr;
    PreviewEngine* engine = nullptr;
    MainComponent* main = nullptr;
    std::unique_ptr<dialog_test::HostWindow> window;
    juce::File folder;
};

const WaveformClipPoints loopedClip { 0, 999, 200, 599, 0, 0, 0 };
} // namespace

TEST_F (MainComponentPageDrop, AFileDroppedOnTheWaveformViewIsImportedAndTheSelectedRegionKeepsItsClip)
{
    page->getMutableRegions().add (loopedRegion());
    page->setSelection ({ 0 }, false);
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return page->getWaveformMirror().totalFrames == 1000; }));
    auto& mirror = page->getWaveformMirror();
    ASSERT_EQ (mirror.clipPoints, loopedClip);

    // A 300-frame file without a loop, dropped on the middle of the view.
    const auto dropped = wavFile ("Short.wav", 300);
    ASSERT_TRUE (dropOn (mirror, mirror.getLocalBounds().getCentre(), { dropped.getFullPathName() }));
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return page->getRegions().size() == 2; },
                                         30000))
        << page->getRegions().size() << " regions";

    // The new region reads the dropped file; the first one is as it was.
    EXPECT_EQ (page->getRegions()[1].filePath, dropped.getFullPathName());
    const auto& first = page->getRegions()[0];
    EXPECT_FALSE (first.clipPointsOverride.has_value());
    EXPECT_EQ (first.sourceClipPoints, std::optional<WaveformClipPoints> (loopedClip));

    // Shown again, the first region plays its own 1000 frames with its loop 200..599,
    // the level of its own audio (0.25) past the start ramp.
    page->setSelection ({ 0 }, false);
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return mirror.totalFrames == 1000; }));
    EXPECT_EQ (mirror.clipPoints, loopedClip);
    EXPECT_NE (mirror.loadedFilePath, dropped.getFullPathName());
    ASSERT_TRUE (page->onUnhandledKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
    const auto out = render (1024);
    const auto state = engine->source.getPlayState();
    EXPECT_EQ (state.windowStart, 0);
    EXPECT_EQ (state.windowEnd, 1000);
    EXPECT_TRUE (state.loopEnabled);
    EXPECT_NEAR (out[1023], 0.25f, 1.0e-4f);
}

TEST_F (MainComponentPageDrop, AFileDroppedAnywhereOnThePageBecomesARegion)
{
    struct Spot
    {
        const char* name;
        juce::Component* target;
    };
    const Spot spots[] = {
        { "waveform view, nothing selected", &page->getWaveformMirror() },
        { "canvas", &page->getCanvasPanel() },
        // The mapping column scrolls: the middle of what its viewport shows.
        { "region properties", page->getRegionPropertiesPanel().getParentComponent() },
        { "processing strip", &page->getProcessPropertiesPanel() },
        { "layer list", &page->getLayerPanel() },
        { "instrument panel", &page->getInstrumentPanel() },
        { "project header above the page", &main->getProjectNameHeader() },
    };

    int expected = 0;
    for (const auto& spot : spots)
    {
        SCOPED_TRACE (spot.name);
        ASSERT_TRUE (spot.target->isShowing());
        const auto file = wavFile (juce::String ("Drop ") + juce::String (expected + 1) + ".wav", 500 + 100 * expected);
        ASSERT_TRUE (dropOn (*spot.target, spot.target->getLocalBounds().getCentre(), { file.getFullPathName() }));
        ++expected;
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return page->getRegions().size() == expected; },
                                             30000))
            << page->getRegions().size() << " regions";
        EXPECT_EQ (page->getRegions()[expected - 1].filePath, file.getFullPathName());
        ASSERT_TRUE (dialog_test::pumpUntil ([]
                                             { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    }
}
