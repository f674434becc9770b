#include "loopsearch/TremoloAutoLoop.h"
#include "loopsearch/VibratoAutoLoop.h"
#include "loopsearch/WaveformAutoLoop.h"
#include "loopsearch/WaveformAutoLoopEligibleRange.h"
#include "loopsearch/WaveformExactAutoLoop.h"
#include "support/GeneralMidiNotes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Loops on real held notes (tests/support/GeneralMidiNotes.h): every loop search that
// narrows its range to where a loop belongs, on all 40 notes of the set, searched over
// the whole clip the way a new region is.
namespace
{
using Intent = WaveformAutoLoopSearchIntent;

WaveformClipPoints wholeClip (const std::vector<float>& x)
{
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) x.size() - 1;
    return clip;
}

double seconds (int64_t frames) { return (double) frames / general_midi_notes::sampleRate; }

TEST (WaveformAutoLoopRealNotes, LoopsLiePastTheAttackAndBeforeTheNoteOff)
{
    const auto& notes = general_midi_notes::all();
    if (notes.empty())
        GTEST_SKIP() << "The General MIDI bank " << general_midi_notes::bankPath << " is not installed.";

    // The held part is known from outside the search: from 0.3 s, by when every program
    // of the set has reached its held level, to the note-off (see GeneralMidiNotes.h).
    for (const auto& note : notes)
    {
        SCOPED_TRACE (note.describe());
        const auto& x = note.samples;
        const auto clip = wholeClip (x);
        const auto range = waveform_autoloop::findEligibleLoopRange (x, 0, (int64_t) x.size());
        const auto general = waveform_autoloop::findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, {}, Intent::general);
        const auto sustain = waveform_autoloop::findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, {}, Intent::longSustain);
        std::printf ("[ real ] %-28s range %.3f..%.3f s  general %.3f..%.3f s  long sustain %.3f..%.3f s  (note-off %.3f s)\n",
                     note.describe().c_str(),
                     seconds (range.begin),
                     seconds (range.end),
                     seconds (general.loopStart),
                     seconds (general.loopEnd),
                     seconds (sustain.loopStart),
                     seconds (sustain.loopEnd),
                     seconds (note.noteOffFrame));

        // Both intents' ends are exclusive.
        for (const auto* r : { &general, &sustain })
        {
            ASSERT_TRUE (r->success);
            EXPECT_GE (r->loopStart, general_midi_notes::heldPartStartFrame);
            EXPECT_LE (r->loopEnd, note.noteOffFrame);
        }

        // Waveform-exact (its percentages over the whole clip), Vibrato and Tremolo
        // return inclusive ends. Where they find no loop there is nothing to replay.
        const auto exact = waveform_exact_autoloop::computeAutoLoopWaveformExact (x, clip, 48000, 0.0, 100.0, note.key, 0, 0, {});
        const auto vibrato = VibratoAutoLoop::compute (x, clip, 48000, 0.0, 1.0, 0.0, {});
        const auto tremolo = TremoloAutoLoop::compute (x, clip, 48000, 0.0, 1.0, 0.0, {});
        const std::pair<const char*, const WaveformAutoLoopOperationResult*> inclusive[] = {
            { "waveform-exact", &exact },
            { "vibrato", &vibrato },
            { "tremolo", &tremolo }
        };
        for (const auto& [name, r] : inclusive)
        {
            SCOPED_TRACE (name);
            if (! r->success)
                continue;
            EXPECT_GE (r->loopStart, general_midi_notes::heldPartStartFrame);
            EXPECT_LE (r->loopEnd + 1, note.noteOffFrame);
        }
    }
}
} // namespace
