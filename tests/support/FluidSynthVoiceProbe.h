#pragma once

// FluidSynth, the independent player of the SoundFont 2 banks the export writes: offline
// playback of one note, a check that a bank loads without complaint, and a voice probe
// that lists the voices a note starts and compares two banks voice by voice.
//
// FluidSynth's C API lists the voices of a note and their generator values but not the
// sample a voice plays. The probe reads the bank itself (sf2_reading, written from the
// format) to resolve which instrument zones a note reaches, pairs every voice FluidSynth
// started with the zone whose generators it carries, and so knows each voice's sample:
// its name, rate, original pitch, loop and a hash of its 16-bit points. A note for which
// FluidSynth and the reader disagree is reported as a problem, never guessed at.

#include <juce_core/juce_core.h>

#include <fluidsynth.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fluidsynth_probe
{
//==============================================================================
// FluidSynth plays the bank offline.
struct Rendered
{
    bool loaded = false;
    std::vector<float> left, right;
};

struct Note
{
    int key = 60;
    int velocity = 100;
    int bank = 0;
    int frames = 22050;
    int program = 0;
};

inline Rendered renderWithFluidSynth (const juce::File& file, const Note& note, double rate = 44100.0)
{
    Rendered result;
    fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function (FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function (FLUID_DBG, nullptr, nullptr);
    fluid_set_log_function (FLUID_ERR, nullptr, nullptr);
    auto* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", rate);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    fluid_settings_setnum (settings, "synth.gain", 1.0);
    auto* synth = new_fluid_synth (settings);
    const int font = fluid_synth_sfload (synth, file.getFullPathName().toRawUTF8(), 0);

    if (font != FLUID_FAILED && fluid_synth_program_select (synth, 0, font, note.bank, note.program) == FLUID_OK)
    {
        result.loaded = true;
        fluid_synth_noteon (synth, 0, note.key, note.velocity);
        result.left.resize ((size_t) note.frames);
        result.right.resize ((size_t) note.frames);
        fluid_synth_write_float (synth, note.frames, result.left.data(), 0, 1, result.right.data(), 0, 1);
    }

    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    return result;
}

// Loads the bank; `complaints` collects every warning and error FluidSynth logs while
// it reads the bank and selects its preset.
inline bool fluidSynthLoads (const juce::File& file, juce::String& complaints, int bank = 0)
{
    static juce::String* collected = nullptr;
    collected = &complaints;
    const auto collect = [] (int, const char* message, void*)
    {
        if (collected != nullptr)
            *collected << message << "\n";
    };
    fluid_set_log_function (FLUID_WARN, collect, nullptr);
    fluid_set_log_function (FLUID_ERR, collect, nullptr);
    fluid_set_log_function (FLUID_PANIC, collect, nullptr);
    auto* settings = new_fluid_settings();
    auto* synth = new_fluid_synth (settings);
    const int id = fluid_synth_sfload (synth, file.getFullPathName().toRawUTF8(), 0);
    const bool ok = id != FLUID_FAILED && fluid_synth_get_sfont_by_id (synth, id) != nullptr
                    && fluid_synth_program_select (synth, 0, id, bank, 0) == FLUID_OK;
    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function (FLUID_ERR, nullptr, nullptr);
    fluid_set_log_function (FLUID_PANIC, nullptr, nullptr);
    collected = nullptr;
    return ok;
}

//==============================================================================
// One note to probe: a preset by bank and program, a key and a velocity. A negative
// bank stands for every preset of the bank (voicesOfEveryPreset).
struct Probe
{
    int bank = 0;
    int program = 0;
    int key = 60;
    int velocity = 100;
};

std::string describe (const Probe& probe);

// One voice a note starts.
struct Voice
{
    // The sample, from the bank's own records.
    std::string sampleName;
    int sampleIndex = -1;
    uint32_t sampleRate = 0;
    uint32_t frames = 0;      // end - start
    uint64_t contentHash = 0; // FNV-1a over the sample's 16-bit points
    // FNV-1a over all but the last k points, for k = 0..56 (k beyond the sample: 0).
    std::array<uint64_t, 57> hashWithoutLast {};
    int originalPitch = 60;
    int pitchCorrection = 0; // cents
    // The zone's key and velocity range: the preset zone's intersected with the
    // instrument zone's.
    int keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
    // What FluidSynth's voice carries.
    int root = 60;         // overridingRootKey when set, else the sample's original pitch
    int coarseTune = 0;    // semitones
    int fineTune = 0;      // cents, the sample's pitch correction included
    int pan = 0;           // -500 (left) .. 500 (right)
    int attenuationCb = 0; // initialAttenuation as the bank gives it, centibels
    // The attenuation FluidSynth plays: 0.4 of the bank's centibels.
    double playedAttenuationCb() const { return 0.4 * attenuationCb; }
    int sampleMode = 0;    // 0 and 2 play once, 1 and 3 loop
    int64_t loopStart = 0; // frames from the sample's start, with the loop offsets
    int64_t loopEnd = 0;   // exclusive

    bool loops() const { return (sampleMode & 1) != 0; }
    // Whether `exported` plays this voice's sample data: the same points, or the same
    // points followed by more where the SoundFont format asks for them: up to eight
    // when this loop ends fewer than eight points before the sample's end (eight valid
    // points must follow every loop), and up to 48 in all for a sample shorter than
    // the 48 points every sample must hold.
    bool sameDataIn (const Voice& exported) const;
    // The same voice whatever the sample's name and place in the bank: the same sample
    // data played the same way.
    bool sameSound (const Voice& other) const;
};

std::string describe (const Voice& voice);

struct ProbeResult
{
    std::vector<Voice> voices;
    // Empty unless FluidSynth's voices and the bank's zones disagree for this note.
    std::string problem;
};

// A bank loaded once into a FluidSynth of its own (no reverb, no chorus, 4096 voices).
// Not thread-safe; one probe a thread.
class VoiceProbe
{
public:
    explicit VoiceProbe (const juce::File& bankFile);
    ~VoiceProbe();

    VoiceProbe (const VoiceProbe&) = delete;
    VoiceProbe& operator= (const VoiceProbe&) = delete;

    // Empty when FluidSynth and the reader both read the bank; else why not.
    const std::string& loadProblem() const { return problem; }
    bool loaded() const { return problem.empty(); }

    // (bank, program) of every preset FluidSynth lists, in its order.
    std::vector<std::pair<int, int>> presets() const;

    // Starts the note, lists the voices it started and silences them again.
    ProbeResult voicesOf (const Probe& probe);

    // The distinct voices the key and velocity start in any preset of the bank: what a
    // bank plays that was merged into one preset of layers. Voices of the same sound
    // (Voice::sameSound) count once.
    ProbeResult voicesOfEveryPreset (int key, int velocity);

    const juce::File& file() const { return bank; }

private:
    struct Reader;
    juce::File bank;
    std::string problem;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int fontId = -1;
    std::unique_ptr<Reader> reader;
};

//==============================================================================
struct CompareOptions
{
    // Attenuation as FluidSynth plays it (0.4 of the bank's centibels) may differ by this
    // much: 5 cB, the half dB a region volume in whole dB rounds away.
    double attenuationToleranceCb = 5.0;
    // The original's attenuation as played is compared as at most this much: where the
    // other side cannot hold a quieter voice (a sample map's region volume ends at
    // -60 dB).
    double mostAttenuationCb = 600.0;
    // Compare the pitch a voice plays at its keys ((coarse tune - root) * 100 + fine
    // tune, in cents) instead of root, coarse and fine tune one by one: where the
    // other side holds the same pitch with another root.
    bool pitchAsWhole = false;
};

// Pairs the voices of one note by sample content (hash), those that agree in every
// field first, and reports every difference
// in one line each: the note, the sample, the field, the original value and the
// exported one. A voice whose sample data has no twin on the other side is paired with
// the leftover voice of the same length in time that agrees with it in the most other
// fields: at the same rate its sample data is reported as changed; at another rate (a
// resampled sample) its loop is compared after scaling, the start rounded and the
// length rounded. A voice left without a partner is reported as missing or extra,
// except an original voice that plays exactly as an exported voice already paired
// (two voices the original tells apart by less than the tolerances, which the export
// may hold as one).
// Empty when the note plays the same voices.
std::vector<std::string> compareVoices (const Probe& probe,
                                        const std::vector<Voice>& original,
                                        const std::vector<Voice>& exported,
                                        const CompareOptions& options = {});

// The note rendered by each bank (fresh synths, `frames` frames at 44.1 kHz, no
// note-off) and the peak of their difference over both channels in dBFS; -200 when
// they are identical or nothing was rendered. `loaded` is false when either bank's
// preset did not load.
struct NullResult
{
    bool loaded = false;
    double peakDifferenceDbfs = -200.0;
    double originalPeakDbfs = -200.0;
};
NullResult renderedNull (const juce::File& original, const juce::File& exported, const Probe& probe, int frames);

// The RMS level of the rendered note in dB relative to full scale, from frame `from`
// on, both channels together; -200 for silence.
double renderedLevelDb (const juce::File& bankFile, const Probe& probe, int frames, int from);
} // namespace fluidsynth_probe
