#pragma once

#include "model/CorvanePerrowNativeLayerTemplateState.h"
#include "model/SampleMapImportedSampleInfo.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// Imports the arranger's native sample maps: each ".msamp" becomes one layer of sample
// infos, its audio taken from the ".mspl" it links to. Every embedded file the regions
// use is written whole into the imported-audio cache (the ".msamp"'s source folder) and
// read back from there; the cache's maintenance runs once at the end of the import and
// spares every file the import wrote. Each layer also gives a template that keeps what
// a later native export needs to rebuild the layer.
//
// Synchronous on the caller's thread (the import window's worker, or the thread that
// applies a loaded project); no shared state, no locks. Never throws for bad input:
// damaged files give one message each.
class CorvanePerrowNativeImporter
{
public:
    CorvanePerrowNativeImporter() = delete;

    struct Result
    {
        juce::Array<SampleMapImportedSampleInfo> samples;                  // layer after layer, in list order
        juce::Array<CorvanePerrowNativeLayerTemplateState> layerTemplates; // one per layer
        juce::String error;                                                // only when nothing was imported
        juce::String warnings;                                             // only when something was imported and messages arose
        bool cancelled = false;
    };

    using Progress = std::function<bool (double fraction)>;

    // `progress` (may be empty) hears fractions 0..1; when it returns false the import
    // stops and the result is cancelled and empty (cache files already written stay).
    static Result importFiles (const juce::Array<juce::File>& files, const Progress& progress = {});

    // Tests only: the size cap in bytes the cache's closing maintenance applies.
    struct TestOptions
    {
        std::optional<int64_t> cacheCapBytes;
    };

    static Result importFiles (const juce::Array<juce::File>& files, const Progress& progress, const TestOptions& testOptions);

    // Message texts.
    static const char* const emptyListMessage;
    static const char* const nothingImportedMessage;
    static const char* const unreadableMapMessage;
    static const char* const unreadablePayloadMessage;
    static const char* const noRegionsMessage;
    static const char* const cacheFolderMessage;
    static const char* const cacheCreateMessage;
    static const char* const cacheWriteMessage;
    static const char* const noPlayableSamplesMessage;
    static const char* const irregularMapMessage;
    static const char* const oversizedMapMessage;
    static const char* const irregularPayloadMessage;
    static const char* const oversizedPayloadMessage;

    // Bounds on what is read. A ".msamp" is a header and one record of at most 64 bytes
    // a zone; a larger one is refused before it is read. A ".mspl" is read from its
    // file: its header and name table must lie in its first maximumPayloadHeadBytes,
    // its embedded files are copied in pieces; a payload of another form is searched
    // in memory, so it is refused above maximumScannedPayloadBytes.
    static constexpr uint64_t maximumMapBytes = 64ull << 20;
    static constexpr uint64_t maximumPayloadHeadBytes = 16ull << 20;
    static constexpr uint64_t maximumScannedPayloadBytes = 256ull << 20;
};

// Text and search helpers of the importer.
namespace corvane::perrow_native_import
{
// The trimmed text after its last "/" or "\".
juce::String getTextFileName (const juce::String& text);
// getTextFileName cut before its last "." unless that dot is its first character.
juce::String getTextFileNameWithoutExtension (const juce::String& text);
// The part of getTextFileName from its last "." (dot included); empty without one or
// when the dot is its first character.
juce::String getTextFileExtension (const juce::String& text);
// The file name without extension, and without a trailing "." and 32 hex digits.
juce::String makeLayerNameFromFile (const juce::File& file);
// The signature's extension for a type (1 WAV, 2 AIFF, 3 FLAC), keeping the name's own
// extension when it fits the type.
juce::String extensionForEmbeddedAudioType (int type, const juce::String& name);
// "Samples" beside a sample-maps folder when its parent exists; no folder otherwise.
juce::File getMonolithicSamplesDirectoryForSampleMapsDirectory (const juce::File& folder);
// The first ".mspl" of that name (ignoring case) in the folder's listing.
std::optional<juce::File> findMsplByFileName (const juce::File& folder, const juce::String& name, bool recursive);
// The one ".mspl" whose layer name equals the given one (ignoring case); none when two
// different files match.
std::optional<juce::File> findMsplByLayerName (const juce::File& folder, const juce::String& layerName, bool recursive);
// Fills the absent key ranges of one layer's infos, group by group in their order.
void applyInferredKeyRanges (juce::Array<SampleMapImportedSampleInfo>& infos);
} // namespace corvane::perrow_native_import
