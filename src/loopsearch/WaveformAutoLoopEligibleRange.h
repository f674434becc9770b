#pragma once

#include <cstdint>
#include <vector>

// Where in a sample an automatic loop may lie. A loop belongs where the note sounds:
// not in the near-silence after a release, where nearly constant material would look
// like a perfect loop to the loop score, nor so far down a decay that the note has
// all but gone. Pure; any thread.
namespace waveform_autoloop
{
// Levels are measured over windows of about this many frames.
constexpr int64_t eligibilityWindowFrames = 2048;

// A window is eligible when its RMS level lies at most this far below the loudest
// window of the range. 30 dB keeps the whole sustain of a held note (whose vibrato,
// tremolo or slow decay moves its level by far less), keeps the first half of the
// audible part of a decaying note (whose level falls evenly in dB, by 60 dB over its
// audible part), and leaves out near-silence and noise floors, which lie 40 dB and
// more below even a quiet note.
constexpr double eligibleLevelRangeDb = 30.0;

struct FrameRange
{
    int64_t begin = 0;
    int64_t end = 0; // exclusive

    bool operator== (const FrameRange&) const = default;
};

// The part of [first, end) from the first to the last eligible window, both included;
// windows between them count too, whatever their level. The range is cut into
// max(round(length / eligibilityWindowFrames), 1) windows of equal length (up to one
// frame). The whole range when nothing sounds in it (silence) or every window is
// eligible (a steady tone, DC); an empty range stays as it is. Frames outside the data
// count as silence.
FrameRange findEligibleLoopRange (const std::vector<float>& samples, int64_t first, int64_t end);
} // namespace waveform_autoloop
