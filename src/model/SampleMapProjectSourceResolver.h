#pragma once

#include "model/SampleMapDerivedAudioServices.h"
#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapSourceDescriptor.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Finds the audio a saved source descriptor names, making derived audio (slices,
// SF2 and arranger-native extractions, synthesis results) again when its cache file
// is gone. Used while one saved sample-map state is applied, then discarded.
//
// Every result, found or not, is remembered under the descriptor's key and the load
// flag, and the samples of every re-imported container under its path, so each
// distinct source is read, imported, rendered or synthesised at most once in the
// resolver's life.
//
// Message thread (it blocks while it renders or re-imports). Not shared.
class SampleMapProjectSourceResolver
{
public:
    explicit SampleMapProjectSourceResolver (const SampleMapDerivedAudioServices& services);

    // The info of the audio the descriptor names; nothing for kind 0 or when the audio
    // can neither be found nor made again. With loadAudio false the info carries no
    // sample data. Its descriptor is the importer's or generator's for re-imported
    // and synthesised samples, otherwise the requested one; for every kind but 1 its
    // cacheFilePath names the file the info was read from.
    std::optional<SampleMapImportedSampleInfo> resolve (const SampleMapSourceDescriptor& descriptor, bool loadAudio);

    // The same, with the key the results are remembered under already made (by
    // keyOf, which any thread may call: a large map's keys are made on every core).
    std::optional<SampleMapImportedSampleInfo> resolve (const SampleMapSourceDescriptor& descriptor, bool loadAudio,
                                                        const juce::String& key);
    static juce::String keyOf (const SampleMapSourceDescriptor& descriptor, bool loadAudio);
    // The UTF-8 bytes of keyOf's text: a large map tells its distinct sources apart by
    // them and makes a key string for each distinct one only.
    static std::string keyBytesOf (const SampleMapSourceDescriptor& descriptor, bool loadAudio);

    // A hash of a key's UTF-8 bytes: keys are long (paths and fields), and a large map
    // looks each region's key up once, so juce::String's character-by-character hash
    // would be most of the cost.
    struct KeyHash
    {
        size_t operator() (const juce::String& key) const noexcept
        {
            return std::hash<std::string_view>() (std::string_view (key.toRawUTF8(), key.getNumBytesAsUTF8()));
        }
    };

    // One source to resolve: its descriptor and its key (keyOf); both outlive the call.
    struct Request
    {
        const SampleMapSourceDescriptor* descriptor = nullptr;
        const juce::String* key = nullptr;
    };

    // The results of resolve for each request in turn, the same as calling it for
    // each: in the same order, each source made again or imported on this thread at
    // its turn. Sources found by reading a file alone (audio files, derived audio whose
    // cache file is there, SFZ samples) are read on every core, a run of them at a time
    // between two sources that must be made again, so a file made for one source is
    // read by every source after it as it would be one at a time. A large map of
    // recorded files opens each distinct file once, in parallel. Each cache file read
    // is marked as used, on this thread, in the order of the requests.
    std::vector<std::optional<SampleMapImportedSampleInfo>> resolveAll (const std::vector<Request>& requests, bool loadAudio);

private:
    // What reading alone gives for a source (any thread, touches no member): nothing
    // when the source must be made again or imported (resolve then finds it).
    struct ReadAlone
    {
        std::optional<SampleMapImportedSampleInfo> result;
        juce::File cacheFileRead; // to be marked as used
    };
    // `cacheFile`, when given, is the descriptor's existing cache file as isReadAlone
    // found it (none: not found), so it is not looked for again.
    std::optional<ReadAlone> readAlone (const SampleMapSourceDescriptor& d, bool loadAudio, const juce::File* cacheFile = nullptr) const;
    void markUsed (const ReadAlone& read) const;
    // Whether reading alone finds the source; `cacheFile` is set to the existing cache
    // file it looked for (the derived kinds but SFZ samples), else none.
    static bool isReadAlone (const SampleMapSourceDescriptor& d, juce::File& cacheFile);
    std::optional<SampleMapImportedSampleInfo> remember (const SampleMapSourceDescriptor& descriptor, bool loadAudio,
                                                         const juce::String& key, std::optional<SampleMapImportedSampleInfo> result);

    std::optional<SampleMapImportedSampleInfo> find (const SampleMapSourceDescriptor& d, bool loadAudio);
    std::optional<SampleMapImportedSampleInfo> readFile (const juce::File& file, bool loadAudio) const;
    std::optional<SampleMapImportedSampleInfo> readCacheFile (const juce::File& file, bool loadAudio) const;
    std::optional<SampleMapImportedSampleInfo> resolveParent (const SampleMapSourceDescriptor& d);
    // The descriptor's saved cache path when derived audio may be made there, else none.
    juce::File writableCacheFile (const SampleMapSourceDescriptor& d) const;
    std::optional<SampleMapImportedSampleInfo> makeSliceAgain (const SampleMapSourceDescriptor& d, bool loadAudio);
    std::optional<SampleMapImportedSampleInfo> synthesiseAgain (const SampleMapSourceDescriptor& d, bool loadAudio);
    const juce::Array<SampleMapImportedSampleInfo>& importedSamples (const juce::File& container, bool sf2);

    const SampleMapDerivedAudioServices& services;
    std::unordered_map<juce::String, std::optional<SampleMapImportedSampleInfo>, KeyHash> results;
    std::unordered_map<juce::String, juce::Array<SampleMapImportedSampleInfo>> sf2Samples;
    std::unordered_map<juce::String, juce::Array<SampleMapImportedSampleInfo>> perrowNativeSamples;
    int parentDepth = 0;
};
