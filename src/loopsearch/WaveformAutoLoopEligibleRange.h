#pragma once

#include <cstdint>
#include <vector>

// Where in a sample an automatic loop may lie. A loop belongs to the held part of a note:
// not in the attack, whose every repetition would replay the strike, the pluck or the
// swell; not in the release or the near-silence after it, where nearly constant material
// would look like a perfect loop to the loop score; nor so far down a decay that the note
// has all but gone. Pure; any thread.
//
// The rule, in four steps over windows of eligibilityWindowFrames:
// 1. The sounding stretch: from the first to the last window within eligibleLevelRangeDb
//    of the loudest (near-silence and noise floors lie 40 dB and more below even a quiet
//    note; a decaying note keeps the first 30 of the 60 dB of its audible part).
// 2. The attack has settled at the first window from which the level, smoothed over
//    five windows, neither rises by more than settledRiseDb nor falls by more than
//    settledFallDb over the next settlingSpanWindows (16384 frames, 0.34 s at 48 kHz;
//    3 dB in that span is 9 dB/s, three times a slow piano's aftersound and well below
//    the strike's first fall). Measured on held notes of a General MIDI bank (piano,
//    organ, strings, choir, brass, reed, flute and guitar, C2 to C6, held 2 s at 48 kHz),
//    the level stops rising 0.00-0.30 s after the onset (bowed strings and choir take
//    longest) and a piano's strike stops falling fast 0.4-1.4 s in. The level does not
//    show everything: the hammer's, the pluck's and the chiff's noise and the first
//    cycles' changing tone outlast the rise, and a plucked string or a high piano note
//    falls evenly from its first window and never settles by the level at all. So when
//    the stretch begins with the onset, the range starts at least minimumSettledShare of
//    the way from the top of the rise to the end of the held part (0.38-0.56 s on those
//    notes held 2 s; every one of them has reached its held level by 0.3 s); a note
//    that never settles starts unsettledShare of the way (a high piano note that falls
//    30 dB in its first second: at 0.34 s), and one that settles late starts at the
//    latest maximumSettledShare of the way, so that a usable range always remains.
//    When the named part starts inside a note (the level before it is within
//    insideNoteDb of its first window), there is no onset to skip: only steps of the
//    level count.
// 3. The release begins at the first window after the attack where the smoothed level
//    falls fast (at least releaseFallDbPerWindow per window over the next four windows,
//    three times faster than over the settling span before) and keeps falling (it
//    never comes back within 3 dB); the range ends three windows before the first window
//    3 dB below the held level before it, because a slow release (a bowed string's,
//    2 dB per window) needs a window or two to show. A note that decays evenly (piano,
//    guitar) has no such bend and keeps its 30 dB end. On the measured set the held
//    notes' ranges end 0.03-0.29 s before the note-off instead of 0.05-0.22 s after it,
//    and start 0.34-0.94 s after the onset instead of at it.
// 4. A part shorter than minimumShapedWindows windows is too short to tell its attack
//    from its sustain and keeps its whole sounding stretch.
namespace waveform_autoloop
{
// Levels are measured over windows of about this many frames.
constexpr int64_t eligibilityWindowFrames = 2048;

// A window sounds when its RMS level lies at most this far below the loudest window of
// the range. 30 dB keeps the whole sustain of a held note (whose vibrato, tremolo or
// slow decay moves its level by far less), keeps the first half of the audible part of
// a decaying note (whose level falls evenly in dB, by 60 dB over its audible part), and
// leaves out near-silence and noise floors.
constexpr double eligibleLevelRangeDb = 30.0;

// The attack has settled where, over this many windows ahead, the smoothed level rises
// by at most settledRiseDb and falls by at most settledFallDb.
constexpr int64_t settlingSpanWindows = 8;
constexpr double settledRiseDb = 3.0;
constexpr double settledFallDb = 3.0;
// Bounds on the settled point as shares of the way from the top of the rise to the end
// of the held part.
constexpr double minimumSettledShare = 0.2;
constexpr double maximumSettledShare = 0.5;
// Where a note that never settles by the level starts, as the same share.
constexpr double unsettledShare = 1.0 / 3.0;
// The release falls at least this fast.
constexpr double releaseFallDbPerWindow = 1.0;
// A level before the part within this of its first window: the part starts inside a note.
constexpr double insideNoteDb = 10.0;
// Shorter sounding stretches keep their whole length.
constexpr int64_t minimumShapedWindows = 2 * settlingSpanWindows;

struct FrameRange
{
    int64_t begin = 0;
    int64_t end = 0; // exclusive

    bool operator== (const FrameRange&) const = default;
};

// The held part of [first, end) by the rule above: it starts on a window boundary at or
// after the first window that sounds and ends on one at or before the end of the last.
// The range is cut into max(round(length / eligibilityWindowFrames), 1) windows of equal
// length (up to one frame). The whole range when nothing sounds in it (silence) or every
// window sounds at one level (a steady tone, DC); an empty range stays as it is. Frames
// outside the data count as silence. Never empty when [first, end) is not.
FrameRange findEligibleLoopRange (const std::vector<float>& samples, int64_t first, int64_t end);
} // namespace waveform_autoloop
