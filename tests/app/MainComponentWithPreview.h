#pragma once

// The real main component on the real Sample Map page, with an engine whose only
// sound is a real single-region preview source prepared at 48 kHz, and a settings
// folder of the test's own. The preview source is rendered on the test thread.

#include "app/MainComponent.h"
#include "app/SettingsTestFolder.h"
#include "audio/SampleAudioSource.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "samplemap/SampleMapPreviewTestSupport.h"

#include <memory>
#include <vector>

namespace main_component_preview_test
{
struct MainComponentWithPreview
{
    corvane::test::SettingsTestFolder settings;
    SampleMapView* page = nullptr;
    sample_map_preview_test::PreviewEngine* engine = nullptr;
    std::unique_ptr<MainComponent> main;

    MainComponentWithPreview()
    {
        MainComponentParts parts;
        auto view = sample_map_page_test::makePage();
        page = view.get();
        parts.sampleMapPage = std::move (view);
        auto previewEngine = std::make_unique<sample_map_preview_test::PreviewEngine>();
        engine = previewEngine.get();
        parts.audioEngine = std::move (previewEngine);
        main = std::make_unique<MainComponent> (std::move (parts));
        engine->source.prepareToPlay (256, 48000.0);
    }

    ~MainComponentWithPreview()
    {
        main->prepareForShutdown();
        main.reset();
    }

    MainComponentWithPreview (const MainComponentWithPreview&) = delete;
    MainComponentWithPreview& operator= (const MainComponentWithPreview&) = delete;

    // The next frames of the preview, one channel of them.
    std::vector<float> render (int frames, int channel = 0)
    {
        juce::AudioBuffer<float> buffer (2, frames);
        buffer.clear();
        engine->source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, frames));
        return std::vector<float> (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + frames);
    }
};
} // namespace main_component_preview_test
