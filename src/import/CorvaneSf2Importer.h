#pragma once

#include "import/CorvaneImportProgress.h"
#include "model/SampleMapImportedSampleInfo.h"

#include <juce_core/juce_core.h>

// The SoundFont 2 importer: one sample info per playable instrument zone that the
// file's presets reach. Each zone's 16-bit sample data is written as a WAV of the
// bank's depth into the imported-audio cache (the source folder of the SF2 file): a
// 16-bit file, or a 24-bit one (each value v as v * 256) for a bank whose "sm24" chunk
// makes it 24-bit, whose low bytes the import leaves out. Its header is read back from
// there, so every info points at an ordinary audio file; a linked left/right
// pair becomes one stereo file. The infos carry no sample data: a region made from one
// reads its file when it first needs the audio, as a region opened from a project
// does, so an import holds one sample's 16-bit data at a time, never a decoded copy of
// the bank. Each info carries a source descriptor of kind 3 whose
// `sourceId` is the sample's index in the file's sample headers, so a later import of
// the same file finds the sample again.
//
// Each info's group is one way an instrument is played: an instrument that several
// presets play alike is one group (named after the instrument, its index as the group
// index) holding its zones once; presets whose generators make it play otherwise get a
// group each, named "<preset> - <instrument>".
//
// Synchronous on the caller's thread: a worker behind the progress window when the user
// imports, the message thread when a project load makes missing audio again.
namespace corvane::sf2_import
{
struct Result
{
    juce::Array<SampleMapImportedSampleInfo> samples;
    // One sentence. With samples empty the import failed; with samples present an
    // emission failed part-way and the samples are those emitted before it.
    juce::String error;
    // One sentence a line, for pitch, mapping and level the sample map can't hold
    // (generators scaleTuning, keynum and velocity, an initialAttenuation summed to
    // below 0 or beyond 60 dB, each with the number of zones).
    // Envelope, filter and modulation generators are left out without a word. A last
    // line says so when the cache's maintenance refused the cache folder.
    juce::String warnings;
    // The progress function asked to stop: no samples, no error. The cache files
    // written before the stop stay (each is whole); none is left half written.
    bool cancelled = false;
    // The most bytes of sample audio the import held at once: its read buffers, which
    // hold one sample (or linked pair) of the bank's 16-bit data.
    std::size_t peakAudioBytes = 0;
};

// Imports one SF2 file. The cache's maintenance runs once afterwards, sparing the
// files this import wrote; not after a cancel. `progress` hears the fraction of the
// zones emitted, each after its cache file is whole (see corvane::import_progress);
// when it returns false the import stops and returns a cancelled result.
Result importFile (const juce::File& sf2File, const import_progress::Progress& progress = {});
} // namespace corvane::sf2_import
