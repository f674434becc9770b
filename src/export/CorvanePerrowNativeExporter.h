#pragma once

#include "export/CorvaneExportSettings.h"
#include "model/CorvanePerrowNativeLayerTemplateState.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

// Writes the arranger's native sample maps on export: per layer one ".msamp" into the
// arranger's sample-maps folder and one ".mspl" (the layer's rendered files embedded
// whole, a tuned region's under the rate that plays its tuning) into that folder's
// monolithic samples folder. A layer that came from an
// imported map keeps its stored header version and tail, its embedded names and, in
// keep mode, the GUIDs of its stored file names.
//
// Each layer's two files are assembled in memory, written to temporary files beside
// their targets and checked byte for byte; only when both are complete are they renamed
// over their names, ".mspl" first. A failure before that leaves the arranger's files of
// that layer as they were.
//
// Static functions; no state. Runs on the export's worker thread and touches only its
// arguments and the file system.
class CorvanePerrowNativeExporter
{
public:
    CorvanePerrowNativeExporter() = delete;

    // One rendered region.
    struct RenderedRegion
    {
        juce::File renderedFile;
        juce::String name;
        int layerId = 1;
        juce::String layerName { "Layer 1" };
        int lowKey = 0;
        int highKey = 127;
        int lowVelocity = 0;
        int highVelocity = 127;
        int rootKey = 60;
        // Semitones times 100 plus cents, pitch correction included. The record has no
        // tune: the whole semitones move its root key and the rest is written into the
        // embedded file's rate (CorvanePerrowNativeTuning.h).
        int tuneCents = 0;
        int sampleRate = 44100;
        int64_t loopStart = -1; // frames of the rendered file; -1 for no loop
        int64_t loopEnd = -1;   // inclusive
    };

    // One layer's output: its template (or a blank record) with the layer's id and
    // name, the two file names and the layer's regions in input order.
    struct LayerExportPlan
    {
        CorvanePerrowNativeLayerTemplateState layer;
        juce::String msampOutputName;
        juce::String msplOutputName;
        juce::Array<RenderedRegion> regions;
    };

    struct PlannedOutput
    {
        juce::File file;
        bool isFolder = false;
    };

    using UsedNames = std::set<juce::String>; // lower-cased

    // The whole native step. False with one sentence in `error`, or with the cancelled
    // flag set (and `error` empty) when `progress` returns false before a layer.
    static bool exportToDirectory (const juce::File& sampleMapsFolder,
                                   const juce::String& stem,
                                   const CorvaneProjectDocument::Data& project,
                                   const juce::Array<RenderedRegion>& regions,
                                   const corvane::export_settings::Settings& settings,
                                   const std::function<bool (double)>& progress,
                                   bool* cancelled,
                                   juce::String& error);

    // One plan per layer, in order of the layers' first appearance; names only, no file
    // is touched. In regenerate mode fresh GUIDs are drawn on every call.
    static std::vector<LayerExportPlan> buildLayerPlans (const juce::String& stem,
                                                         const CorvaneProjectDocument::Data& project,
                                                         const juce::Array<RenderedRegion>& regions,
                                                         const corvane::export_settings::Settings& settings);

    // The files an export will write: each plan's ".msamp" in the sample-maps folder,
    // then its ".mspl" in the monolithic folder (when there is one).
    static juce::Array<PlannedOutput> getPlannedOutputs (const juce::File& sampleMapsFolder,
                                                         const juce::String& stem,
                                                         const CorvaneProjectDocument::Data& project,
                                                         const juce::Array<RenderedRegion>& regions,
                                                         const corvane::export_settings::Settings& settings);

    // "Samples" beside a folder named "SampleMaps" or "SamplesMap" (ignoring case), else
    // the folder itself; no folder for an empty path or a parentless one.
    static juce::File getMonolithicSamplesDirectoryForExportDirectory (const juce::File& sampleMapsFolder);

    // One file written whole through a checked temporary file, its folder made first.
    static bool writeFileData (const juce::File& file, const juce::MemoryBlock& data, juce::String& error);

    // Two files written as one step: both go to checked temporary files beside their
    // targets, and only when both are complete is the first renamed, then the second.
    static bool writeFilePair (const juce::File& first, const juce::MemoryBlock& firstData,
                               const juce::File& second, const juce::MemoryBlock& secondData, juce::String& error);

    // Naming.
    static juce::String sanitiseStem (const juce::String& text);
    static juce::String getTextFileNameWithoutExtension (const juce::String& text);
    static juce::String chooseGuidForExportFile (const CorvanePerrowNativeLayerTemplateState* layerTemplate,
                                                 const juce::String& storedFileName,
                                                 corvane::export_settings::InstallGuidMode mode);
    static juce::String makeFileNameUsingBaseStem (const juce::String& baseStem, const juce::String& extension,
                                                   const juce::String& guid, UsedNames& used);
    static juce::String makeGeneratedFileName (const juce::String& baseStem, const juce::String& extension, UsedNames& used);
    static juce::String makeGuidHex();

    // The entry-name prefix of a layer: its name with the characters a file name can't
    // hold replaced by "_", control characters dropped; "Layer" when empty.
    static juce::String layerPrefix (const juce::String& layerName);

    // Failure sentences.
    static const char* const noFolderMessage;
    static const char* const folderNotCreatedMessage;
    static const char* const noMonolithicFolderMessage;
    static const char* const monolithicFolderNotCreatedMessage;
    static const char* const noLayersMessage;
    static const char* const unsupportedTypeMessage;
    static const char* const unreadableSampleMessage;
    static const char* const undecodableSampleMessage;
    static const char* const untunableSampleMessage;
    static const char* const undecodableTemplateMessage;
    static const char* const outputFolderMessage;
    static const char* const outputCreateMessage;
    static const char* const outputWriteMessage;
};
