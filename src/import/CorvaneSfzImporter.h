#pragma once

#include "import/CorvaneImportProgress.h"
#include "import/CorvaneSfzParser.h"
#include "model/SampleMapImportedSampleInfo.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <utility>

// Import of an SFZ instrument: one sample info per playable region, in file order, read
// from the region's sample file where it lies (nothing is copied). Every info carries a
// source descriptor of kind 6 (SFZ sample) with the SFZ file's full path and the
// region's index among the playable regions (corvane::sfz_parse::Region::index) as
// source id, by which the structured update of the source SFZ finds the region again.
//
// Regions map to groups by their <group> header: regions under the n-th group carry the
// group index n and the group's "group_label" (or "Group n"); regions before the first
// group carry neither and end up in one layer together.
//
// The functions keep no state and may run on any thread; the application runs an import
// on a worker behind a progress window.
namespace corvane::sfz_import
{
struct Result
{
    juce::Array<SampleMapImportedSampleInfo> samples; // empty means the import failed
    juce::String error;                               // one sentence when samples is empty
    juce::String warnings;                            // one sentence a line: regions skipped for a missing or unreadable
                                                      // sample file; regions whose trigger the map can't keep
    bool cancelled = false;                           // the progress function asked to stop: no samples, no error
};

// Bounds on what one import reads; the defaults are far above real instruments.
struct Limits
{
    int64_t maxFileBytes = sfz_parse::maxFileBytes;
    std::size_t maxRegions = sfz_parse::defaultMaxRegions;
};

// Reads the SFZ file and the sample files of its regions. Never throws for bad input:
// a missing, unreadable, oversized or region-less file gives an error and no samples.
// Regions whose sample file is missing or can't be read are skipped and named in
// `warnings`. A region with trigger=release or trigger=release_key plays at note-off
// (SampleMapImportedSampleInfo::noteOffTrigger); one with a trigger the map has no
// counterpart for (first, legato or any other value but attack) plays at note-on like
// an attack region, and its trigger is named in `warnings`. Regions that share a sample file share its sample data. `progress` hears
// the fraction of the regions read (see corvane::import_progress); when it returns
// false the import stops and returns a cancelled result.
Result importFile (const juce::File& sfzFile);
Result importFile (const juce::File& sfzFile, const Limits& limits, const import_progress::Progress& progress = {});

// The frames of the loop stored in a sample file, (-1, -1) when it has none; asked only
// for a region whose loop mode loops without loop points of its own.
using FileLoopReader = std::function<std::pair<int64_t, int64_t>()>;

// Whether the map plays a region with this trigger value (any case, trimmed) at
// note-off: "release" and "release_key".
bool isNoteOffTrigger (const juce::String& trigger);

// Whether the map has no counterpart for this trigger value: anything but "attack",
// "release", "release_key" and an empty value.
bool isUnsupportedTrigger (const juce::String& trigger);

// Sets the mapping fields, loop, note-off trigger and group fields of `info` (read from
// the region's sample file with its metadata ignored) from the region's opcodes. Touches no file
// itself; `readFileLoop` may be empty.
void applyRegionOpcodes (const sfz_parse::Region& region, SampleMapImportedSampleInfo& info, const FileLoopReader& readFileLoop);
} // namespace corvane::sfz_import
