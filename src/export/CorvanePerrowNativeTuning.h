#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// How a region's tuning reaches the arranger's native map, whose region record holds a
// root key but no tune. Whole semitones move the root key; the cents left over are
// rendered into the embedded file by writing its frames under another rate (the
// rendered rate times 2^(cents / 1200), a whole number of Hz, in tens of Hz above
// 65535 Hz, as a streamable FLAC file holds it): a player converts the
// file's rate to its own, so the frames sound that much higher or lower. The frames
// themselves are not touched.
//
// Plain functions; any thread.
namespace corvane::perrow_native_tuning
{
// The highest rate written: the most a FLAC stream holds.
inline constexpr int maximumSampleRate = 655350;

struct Placement
{
    int rootKey = 60;
    int sampleRate = 44100; // the rate the embedded file is written under
    // False when the pitch can't be placed within half a cent (a rate beyond 1 Hz ..
    // maximumSampleRate): the file then keeps its rate, and the root the nearest key.
    bool exact = true;
};

// The root key and rate that play a region with root `rootKey` (0..127) and tuning
// `tuneCents` (semitones times 100 plus cents) from a file rendered at `sampleRate`.
// The root moves by the whole semitones nearest to the tuning, as far as 0..127 allows;
// the rate carries the rest (at most 50 cents unless the root reaches an end).
Placement place (int rootKey, int tuneCents, int sampleRate) noexcept;

// The cents a file at `writtenRate` plays above the same frames at `renderedRate`.
double centsBetween (int renderedRate, int writtenRate) noexcept;

// `file` (a whole WAV, AIFF or FLAC file: type 0, 1 or 2 as in the native payload)
// written again under `sampleRate`, with the same frames, channels and bit depth, and
// its sampler metadata kept except that tune, fine tune, detune and pitch fraction read
// 0 and the root keys `rootKey`. FLAC at `flacQuality` (0..8). False when the file
// can't be read or written.
bool writeAtRate (const juce::MemoryBlock& file, int type, int sampleRate, int rootKey, int flacQuality, juce::MemoryBlock& out);
} // namespace corvane::perrow_native_tuning
