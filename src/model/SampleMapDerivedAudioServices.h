#pragma once

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>

// One advanced-synthesis job as applying a saved map asks for it: the one neighbour of
// a parent sample at the offset semitonesUp - semitonesDown (one of them is set, the
// other is 0), written at cacheFilePath, or into outputFolder when that is empty.
struct SampleMapAdvancedSynthesisRequest
{
    juce::File parentFile;          // the parent's audio file
    juce::File synthesisSourceFile; // what is pitch-shifted: the parent's file, or its rendered "_source.wav"
    juce::File outputFolder;
    juce::String cacheFilePath;                 // the descriptor's cache path; empty when it had none
    SampleMapSourceDescriptor parentDescriptor; // the parent as it was resolved
    juce::String sampleName;
    int rootNote = 60;
    int lowVelocity = 0;
    int highVelocity = 127;
    std::optional<WaveformClipPoints> renderClipPoints;
    int channelModeId = 1;
    float normalizeGainDb = 0.0f;
    int crossfadeCurveId = sample_map_limits::crossfadeCurveId.defaultValue;
    int crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.defaultValue;
    int crossfadeHiCutCurveMode = sample_map_limits::hiCutCurveMode.defaultValue;
    int crossfadeHiCutCurve = sample_map_limits::hiCutCurve.defaultValue;
    int semitonesUp = 0;
    int semitonesDown = 0;
};

// What applying a saved sample-map state needs of the imported-audio cache, the
// instrument importers and advanced synthesis to find derived audio and to make it
// again. The model reaches those parts only through these functions; the application
// fills them with the real ones and tests with fakes.
//
// Every member may be left empty, which means the service is not available: no cache
// file is marked, a derived sample that needs the missing service is not made again
// (its region is left out), and an empty importer counts as one that found nothing.
// The functions run on the thread that applies the state (the message thread).
struct SampleMapDerivedAudioServices
{
    // Imported-audio cache. Sets the file's modification time to now (its time of last use).
    std::function<void (const juce::File& cacheFile)> markCacheFileUsed;
    // The slice file in the cache's "Mapped Splits" folder of `source` for the given
    // name and frame range; the folder is created.
    std::function<juce::File (const juce::File& source, const juce::String& name, int64_t start, int64_t end)> getMaterializedSliceFileForSource;
    // The cache's "Advanced Synthesis" folder of `source`, created when missing.
    std::function<juce::File (const juce::File& source)> getAdvancedSynthesisDirectoryForSource;
    // The text made a legal file name; never empty.
    std::function<juce::String (const juce::String& text)> sanitiseStem;
    // Whether derived audio may be made at a path a saved map names: only inside the
    // cache. Where it may not (or this is empty), a file that is there and reads as
    // audio is still used, and anything made again goes to the places the functions
    // above give, never to the saved path.
    std::function<bool (const juce::File& file)> mayWriteCacheFile;

    // Importers: every sample of one SF2 file (descriptors of kind 3) or one
    // arranger-native sample map (kind 4), extracted into the cache, each with a
    // sourceId. Errors and warnings are not wanted here.
    std::function<juce::Array<SampleMapImportedSampleInfo> (const juce::File& container)> importSf2Samples;
    std::function<juce::Array<SampleMapImportedSampleInfo> (const juce::File& container)> importPerrowNativeSamples;

    // Advanced synthesis without progress reporting: the info of every generated
    // sample, in generation order; empty when nothing was made.
    std::function<juce::Array<SampleMapImportedSampleInfo> (const SampleMapAdvancedSynthesisRequest&)> synthesise;
};
