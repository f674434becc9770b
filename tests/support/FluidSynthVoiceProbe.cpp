/*
 * Finds out which voices a SoundFont bank starts for a note, and how those of an exported bank
 * differ from the original's. VoiceProbe opens the bank twice, in a FluidSynth synth and through
 * Reader, which parses the file's zones. voicesOf() plays the note, reads the generator values of
 * the started voices and pairs each with a zone of the same Signature, because the zone supplies
 * the sample data and ranges that those values lack. compareVoices() takes two such voice lists
 * and returns the differences as text, while renderedNull() and renderedLevelDb() judge the
 * rendered audio instead. One synth serves all calls of a probe, so each note has to be silenced
 * before the next.
 */
#include "support/FluidSynthVoiceProbe.h"

#include "support/Sf2BankReading.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

namespace fluidsynth_probe
{
namespace
{
// SoundFont 2 generator numbers.
enum GeneratorNumber : uint16_t
{
    // The same numbers look up generators in the bank's zones and in fluid_voice_gen_get(), which
    // is what makes the two sides comparable.
    startloopAddrsOffset = 2,
    endloopAddrsOffset = 3,
    pan = 17,
    instrument = 41,
    keyRange = 43,
    velRange = 44,
    startloopAddrsCoarseOffset = 45,
    initialAttenuation = 48,
    endloopAddrsCoarseOffset = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleID = 53,
    sampleModes = 54,
    overridingRootKey = 58
};

// The log functions belong to the library and not to one synth, so this silences FluidSynth for
// the whole process.
void silenceFluidSynthLog()
{
    for (const int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
        fluid_set_log_function (level, nullptr, nullptr);
}

// FNV-1a over the points, and over all but the last k of them for k = 0..56.
std::array<uint64_t, 57> fnv1aWithoutLast (const std::vector<int16_t>& points)
{
    // Entries for more points than there are stay 0. The size covers the longest padding that
    // Voice::sameDataIn() accepts: an empty sample padded to 56 points needs entry 56.
    std::array<uint64_t, 57> result {};
    uint64_t hash = 14695981039346656037ull;
    const auto n = points.size();
    for (size_t i = 0; i <= n; ++i)
    {
        // At this point the hash covers the first i points, so n - i are left out. With 3 points,
        // i = 0 fills entry 3 with the bare start value and i = 3 fills entry 0 with the full
        // hash. This gives all the prefixes in one pass.
        if (n - i < result.size())
            result[n - i] = hash;
        if (i == n)
            break;
        // Low byte first, whatever the machine's byte order.
        for (const auto byte : { (uint8_t) ((uint16_t) points[i] & 0xff), (uint8_t) ((uint16_t) points[i] >> 8) })
        {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    }
    return result;
}

// Accepts a null zone, since a preset or instrument may have no global one. An absent generator
// gives nullopt, which keeps it apart from one set to 0.
std::optional<int> signedValue (const sf2_reading::Zone* zone, uint16_t op)
{
    if (zone != nullptr)
        if (const auto* g = zone->find (op))
            return g->value();
    return std::nullopt;
}

// An instrument-level value: the local zone's, else the global zone's, else the default.
int instrumentValue (const sf2_reading::Zone& local, const sf2_reading::Zone* global, uint16_t op, int fallback)
{
    // The local value replaces the global one and is not added to it: local 10 over global 30
    // gives 10.
    if (const auto v = signedValue (&local, op))
        return *v;
    if (const auto v = signedValue (global, op))
        return *v;
    return fallback;
}

// A preset-level value adds to the instrument's: the local zone's, else the global's, else 0.
int presetValue (const sf2_reading::Zone& local, const sf2_reading::Zone* global, uint16_t op)
{
    return instrumentValue (local, global, op, 0);
}

// A range generator, the local zone's, else the global's, else 0..127.
std::pair<int, int> rangeOf (const sf2_reading::Zone& local, const sf2_reading::Zone* global, uint16_t op)
{
    // The range is taken whole from one zone, so a local range hides the global one and is not cut
    // by it.
    const auto* g = local.find (op);
    if (g == nullptr && global != nullptr)
        g = global->find (op);
    return g != nullptr ? std::pair { g->low(), g->high() } : std::pair { 0, 127 };
}

// What both sides know of a voice: the generator values FluidSynth reports and the
// reader computes the same way. Pairs FluidSynth's voices with the bank's zones.
struct Signature
{
    // The order matters, because voicesOf() fills this struct by position.
    int rootOverride, coarse, fine, panValue, attenuation, mode;
    int64_t loopStartOffset, loopEndOffset;
};

// FluidSynth plays initialAttenuation at 0.4 of its nominal value (as E-mu's hardware
// does) and reports the generator so scaled; the bank's value is kept in the voice.
bool sameVoice (const Signature& fluid, const Signature& zone)
{
    // The arguments can't be swapped, because only the zone's attenuation is scaled here. A zone
    // with 100 cB matches a voice that reports 40, and one with 33 (13.2) matches 13.
    return fluid.rootOverride == zone.rootOverride && fluid.coarse == zone.coarse && fluid.fine == zone.fine
           && fluid.panValue == zone.panValue && fluid.mode == zone.mode && fluid.loopStartOffset == zone.loopStartOffset
           && fluid.loopEndOffset == zone.loopEndOffset
           && fluid.attenuation == (int) std::lround (0.4 * zone.attenuation);
}

// The attenuation is printed in the signature's own scale, so 40 for a FluidSynth voice and 100
// for a zone are a match.
std::string describe (const Signature& s)
{
    std::ostringstream out;
    out << "root override " << s.rootOverride << ", coarse " << s.coarse << ", fine " << s.fine << ", pan " << s.panValue
        << ", attenuation " << s.attenuation << " cB, sample mode " << s.mode << ", loop offsets " << s.loopStartOffset << "/"
        << s.loopEndOffset;
    return out.str();
}

// FluidSynth hands out generator values as floats, while the bank holds whole numbers.
int rounded (float v) { return (int) std::lround (v); }

std::string hexOf (uint64_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// The floor keeps silence finite: 1e-10 is itself -200 dB, and log10 of 0 would be minus infinity.
double toDb (double linear) { return linear > 1.0e-10 ? 20.0 * std::log10 (linear) : -200.0; }
} // namespace

//==============================================================================
std::string describe (const Probe& probe)
{
    std::ostringstream out;
    // A negative bank number stands for no particular preset and is left out of the text.
    if (probe.bank >= 0)
        out << "preset " << probe.bank << ":" << probe.program << " ";
    out << "key " << probe.key << " velocity " << probe.velocity;
    return out.str();
}

std::string describe (const Voice& v)
{
    std::ostringstream out;
    out << "sample '" << v.sampleName << "' (#" << v.sampleIndex << ", " << v.sampleRate << " Hz, " << v.frames << " frames, hash "
        << std::hex << v.contentHash << std::dec << ")";
    return out.str();
}

// Not symmetric: `exported` may be longer than this voice's sample by a few padding points, but
// not shorter.
bool Voice::sameDataIn (const Voice& exported) const
{
    if (exported.frames == frames)
        return exported.contentHash == contentHash;

    // Signed, so that a shorter export gives a negative number, which the return below turns down.
    const auto extra = (int64_t) exported.frames - (int64_t) frames;
    // Up to 8 points may follow a loop that ends less than 8 frames before the sample's end. With
    // 1000 frames, a loop end of 996 and 1004 exported frames, the hash without the last 4 points
    // is compared.
    const bool loopGuard = extra <= 8 && loops() && (int64_t) frames - loopEnd < 8;
    // A sample under 48 frames may be padded to at most 56: one of 30 frames exported with 48 has
    // 18 extra points.
    const bool shortSample = frames < 48 && exported.frames <= 48 + 8;
    return extra > 0 && extra < (int64_t) exported.hashWithoutLast.size() && (loopGuard || shortSample)
           && exported.hashWithoutLast[(size_t) extra] == contentHash;
}

// Compares the sample by its content and leaves out its name and index, so two copies of one
// sample under different names count as the same sound. `fineTune` already holds the pitch
// correction, which therefore needs no test of its own.
bool Voice::sameSound (const Voice& o) const
{
    return sampleRate == o.sampleRate && frames == o.frames && contentHash == o.contentHash && originalPitch == o.originalPitch
           && keyLow == o.keyLow && keyHigh == o.keyHigh && velLow == o.velLow && velHigh == o.velHigh && root == o.root
           && coarseTune == o.coarseTune && fineTune == o.fineTune && pan == o.pan && attenuationCb == o.attenuationCb
           && sampleMode == o.sampleMode && loopStart == o.loopStart && loopEnd == o.loopEnd;
}

//==============================================================================
// The bank as the reader sees it.
struct VoiceProbe::Reader
{
    // A preset's bags run from its `firstBag` to that of the next header, which is why the
    // terminal header has to be kept.
    struct PresetHeader
    {
        int program = 0, bank = 0, firstBag = 0;
    };

    struct Candidate
    {
        Signature signature;
        Voice voice;
    };

    std::vector<PresetHeader> presetHeaders; // with the terminal one
    std::vector<int> instrumentFirstBags;    // with the terminal one
    std::vector<sf2_reading::Zone> presetZones, instrumentZones;
    std::vector<sf2_reading::SampleHeader> samples;
    std::vector<std::array<uint64_t, 57>> hashes;

    // Appends to the vectors without clearing them, so a Reader reads one bank, once. On failure
    // `why` gets the reason.
    bool read (const juce::File& file, std::string& why)
    {
        const auto parsed = sf2_reading::parseBank (file);
        if (! parsed.ok)
        {
            why = "the bank reader: " + parsed.problem.toStdString();
            return false;
        }

        const auto& phdr = parsed.chunk ("phdr");
        // A preset header is 38 bytes, with program, bank and first bag at 20, 22 and 24. The
        // condition drops an incomplete record at the end instead of reading past it.
        for (size_t at = 0; at + 38 <= phdr.size(); at += 38)
            presetHeaders.push_back ({ sf2_reading::le16At (phdr, at + 20), sf2_reading::le16At (phdr, at + 22), sf2_reading::le16At (phdr, at + 24) });
        const auto& inst = parsed.chunk ("inst");
        for (size_t at = 0; at + 22 <= inst.size(); at += 22)
            instrumentFirstBags.push_back (sf2_reading::le16At (inst, at + 20));

        presetZones = sf2_reading::zonesOf (parsed.chunk ("pbag"), parsed.chunk ("pgen"));
        instrumentZones = sf2_reading::zonesOf (parsed.chunk ("ibag"), parsed.chunk ("igen"));
        samples = sf2_reading::sampleHeadersOf (parsed);
        // Each list ends in a terminal record, so fewer than two entries means that there is no
        // real one.
        if (presetHeaders.size() < 2 || instrumentFirstBags.size() < 2 || samples.size() < 2)
        {
            why = "the parsed reader finds no presets, instruments or samples";
            return false;
        }
        // From here on samples.size() is the bound for sample ids, so a zone can't reach the
        // terminal record.
        samples.pop_back(); // the terminal "EOS"
        // Hashed once per sample here, in the order of `samples`, because candidate() looks both
        // up by the same index.
        for (const auto& s : samples)
            hashes.push_back (fnv1aWithoutLast (sf2_reading::pointsOf (parsed, s.start, s.end)));
        return true;
    }

    // The zones of bags [from, to), their global zone (the first, when it lacks `terminal`)
    // and their local zones.
    template <typename Visit>
    static void walk (const std::vector<sf2_reading::Zone>& zones, int from, int to, uint16_t terminal, Visit visit)
    {
        const sf2_reading::Zone* global = nullptr;
        // Both ends are clamped, so bag numbers from the file that lie outside the zone list
        // shorten the walk instead of reading past it.
        for (int z = std::max (0, from); z < to && z < (int) zones.size(); ++z)
        {
            if (zones[(size_t) z].find (terminal) == nullptr)
            {
                if (z == from)
                    global = &zones[(size_t) z];
                continue; // a later zone without one is ignored
            }
            // `global` is null when the first zone already has the terminal generator, and the
            // visitor has to allow for that.
            visit (zones[(size_t) z], global);
        }
    }

    std::vector<Candidate> candidatesFor (const Probe& probe) const
    {
        std::vector<Candidate> result;
        // Stops before the terminal header, which is no preset and is read only as the end of the
        // last one.
        for (size_t p = 0; p + 1 < presetHeaders.size(); ++p)
        {
            if (presetHeaders[p].bank != probe.bank || presetHeaders[p].program != probe.program)
                continue;

            walk (presetZones, presetHeaders[p].firstBag, presetHeaders[p + 1].firstBag, instrument,
                  [&] (const sf2_reading::Zone& pz, const sf2_reading::Zone* pg)
                  {
                      // Plain names, not structured bindings: the inner walk's lambda uses them.
                      const auto presetKeys = rangeOf (pz, pg, keyRange);
                      const auto presetVelocities = rangeOf (pz, pg, velRange);
                      const auto pkLow = std::get<0> (presetKeys), pkHigh = std::get<1> (presetKeys);
                      const auto pvLow = std::get<0> (presetVelocities), pvHigh = std::get<1> (presetVelocities);
                      // The probe has to lie in the preset zone's range here and in the instrument
                      // zone's below.
                      if (probe.key < pkLow || probe.key > pkHigh || probe.velocity < pvLow || probe.velocity > pvHigh)
                          return;
                      // find() can't fail here, because walk() visits only zones that hold this
                      // generator. The same goes for sampleID below.
                      const int i = pz.find (instrument)->amount;
                      // The instrument's end is the next one's first bag, so index i + 1 has to
                      // exist as well.
                      if (i < 0 || (size_t) i + 1 >= instrumentFirstBags.size())
                          return;

                      walk (instrumentZones, instrumentFirstBags[(size_t) i], instrumentFirstBags[(size_t) i + 1], sampleID,
                            [&] (const sf2_reading::Zone& iz, const sf2_reading::Zone* ig)
                            {
                                const auto [ikLow, ikHigh] = rangeOf (iz, ig, keyRange);
                                const auto [ivLow, ivHigh] = rangeOf (iz, ig, velRange);
                                if (probe.key < ikLow || probe.key > ikHigh || probe.velocity < ivLow || probe.velocity > ivHigh)
                                    return;
                                const int s = iz.find (sampleID)->amount;
                                if (s < 0 || (size_t) s >= samples.size())
                                    return;
                                // The voice's range is the overlap of both levels: preset keys
                                // 0-60 and instrument keys 48-127 give 48-60. It can't be empty,
                                // because the probe lies in both.
                                result.push_back (candidate (pz, pg, iz, ig, s, { std::max (pkLow, ikLow), std::min (pkHigh, ikHigh) },
                                                             { std::max (pvLow, ivLow), std::min (pvHigh, ivHigh) }));
                            });
                  });
            break; // the first preset of that number, as a player picks it
        }
        return result;
    }

    // Fills the signature and the parts of the voice that come from the file. Root, tuning, pan,
    // attenuation and sample mode of the voice are left to voicesOf(), which sets them once the
    // pair is known.
    Candidate candidate (const sf2_reading::Zone& pz, const sf2_reading::Zone* pg, const sf2_reading::Zone& iz,
                         const sf2_reading::Zone* ig, int s, std::pair<int, int> keys, std::pair<int, int> velocities) const
    {
        const auto& header = samples[(size_t) s];
        Candidate c;
        auto& sig = c.signature;
        // -1 means no override, and voicesOf() then falls back to the sample's original pitch.
        sig.rootOverride = instrumentValue (iz, ig, overridingRootKey, -1);
        // Tuning, pan and attenuation add up over the two levels: coarse tune 2 in the instrument
        // and -1 in the preset give 1. Root override, sample mode and loop offsets are taken from
        // the instrument level alone.
        sig.coarse = instrumentValue (iz, ig, coarseTune, 0) + presetValue (pz, pg, coarseTune);
        sig.fine = instrumentValue (iz, ig, fineTune, 0) + presetValue (pz, pg, fineTune);
        sig.panValue = instrumentValue (iz, ig, pan, 0) + presetValue (pz, pg, pan);
        sig.attenuation = instrumentValue (iz, ig, initialAttenuation, 0) + presetValue (pz, pg, initialAttenuation);
        sig.mode = instrumentValue (iz, ig, sampleModes, 0);
        // The coarse generator counts in steps of 32768 points: fine 10 and coarse 1 give 32778.
        // The wide type keeps the product from overflowing.
        sig.loopStartOffset = instrumentValue (iz, ig, startloopAddrsOffset, 0) + 32768 * (int64_t) instrumentValue (iz, ig, startloopAddrsCoarseOffset, 0);
        sig.loopEndOffset = instrumentValue (iz, ig, endloopAddrsOffset, 0) + 32768 * (int64_t) instrumentValue (iz, ig, endloopAddrsCoarseOffset, 0);

        auto& v = c.voice;
        v.sampleName = header.name;
        v.sampleIndex = s;
        v.sampleRate = header.rate;
        // A header whose end lies before its start gives 0 frames instead of a wrapped difference.
        v.frames = header.end >= header.start ? header.end - header.start : 0;
        v.hashWithoutLast = hashes[(size_t) s];
        v.contentHash = v.hashWithoutLast[0];
        v.originalPitch = header.originalPitch;
        v.pitchCorrection = header.correction;
        v.keyLow = keys.first;
        v.keyHigh = keys.second;
        v.velLow = velocities.first;
        v.velHigh = velocities.second;
        // Made relative to the sample's start: start 1000, loop start 1200 and offset 5 give 205.
        // The cast to a signed type comes first, so that a loop point before the start turns
        // negative instead of wrapping.
        v.loopStart = (int64_t) header.startLoop - (int64_t) header.start + sig.loopStartOffset;
        v.loopEnd = (int64_t) header.endLoop - (int64_t) header.start + sig.loopEndOffset;
        return c;
    }
};

//==============================================================================
VoiceProbe::VoiceProbe (const juce::File& bankFile) : bank (bankFile), reader (std::make_unique<Reader>())
{
    // Comes before the first use of the library, so that loading a bad bank prints nothing and
    // shows up in `problem` instead.
    silenceFluidSynthLog();
    settings = new_fluid_settings();
    // The settings are made before the synth that is created from them. The polyphony matches the
    // 4096 voices that voicesOf() asks for.
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    fluid_settings_setint (settings, "synth.polyphony", 4096);
    synth = new_fluid_synth (settings);
    fontId = synth != nullptr ? fluid_synth_sfload (synth, bank.getFullPathName().toRawUTF8(), 0) : FLUID_FAILED;

    // The file is parsed only after FluidSynth has loaded it. Either failure leaves its reason in
    // `problem`, which voicesOf() hands on.
    if (fontId == FLUID_FAILED)
        problem = "FluidSynth could not load " + bank.getFullPathName().toStdString();
    else if (! reader->read (bank, problem))
        problem += " (" + bank.getFullPathName().toStdString() + ")";
}

VoiceProbe::~VoiceProbe()
{
    // The synth goes first, because it uses the settings for as long as it lives.
    if (synth != nullptr)
        delete_fluid_synth (synth);
    if (settings != nullptr)
        delete_fluid_settings (settings);
}

std::vector<std::pair<int, int>> VoiceProbe::presets() const
{
    std::vector<std::pair<int, int>> result;
    // Without a loaded font the list stays empty, so voicesOfEveryPreset() finds nothing to probe
    // and reports no problem.
    if (auto* font = fontId != FLUID_FAILED ? fluid_synth_get_sfont_by_id (synth, fontId) : nullptr)
    {
        fluid_sfont_iteration_start (font);
        while (auto* preset = fluid_sfont_iteration_next (font))
            result.emplace_back (fluid_preset_get_banknum (preset), fluid_preset_get_num (preset));
    }
    return result;
}

ProbeResult VoiceProbe::voicesOf (const Probe& probe)
{
    ProbeResult result;
    if (! loaded())
    {
        result.problem = problem;
        return result;
    }

    // Selects by font id, bank and program on channel 0, the channel the note is played on below.
    if (fluid_synth_program_select (synth, 0, fontId, probe.bank, probe.program) != FLUID_OK)
    {
        result.problem = "FluidSynth has no " + describe (probe);
        return result;
    }

    fluid_synth_noteon (synth, 0, probe.key, probe.velocity);
    // One entry more than is asked for, all null, so the loop below meets an end mark even with a
    // full list.
    std::vector<fluid_voice_t*> listed (4097, nullptr);
    fluid_synth_get_voicelist (synth, listed.data(), 4096, -1);

    std::vector<Signature> started;
    for (auto* v : listed)
    {
        if (v == nullptr)
            break;
        // Passes over voices that have ended or belong to another key.
        if (! fluid_voice_is_playing (v) || fluid_voice_get_key (v) != probe.key)
            continue;
        const auto gen = [v] (int op)
        { return rounded (fluid_voice_gen_get (v, op)); };
        // Given in the order of Signature's fields, with the loop offsets joined as in
        // Reader::candidate().
        started.push_back ({ gen (overridingRootKey), gen (coarseTune), gen (fineTune), gen (pan), gen (initialAttenuation), gen (sampleModes),
                             gen (startloopAddrsOffset) + 32768 * (int64_t) gen (startloopAddrsCoarseOffset),
                             gen (endloopAddrsOffset) + 32768 * (int64_t) gen (endloopAddrsCoarseOffset) });
    }

    // Silence the note and let the mixer take its voices back before the next probe.
    fluid_synth_all_sounds_off (synth, -1);
    // The audio is thrown away: rendering is what moves the synth on, and 64 frames are one of its
    // internal blocks.
    float scratch[2][64];
    fluid_synth_write_float (synth, 64, scratch[0], 0, 1, scratch[1], 0, 1);

    auto candidates = reader->candidatesFor (probe);
    // With equal counts and each zone used once, the loop below pairs every voice or names the one
    // that fits no zone.
    if (candidates.size() != started.size())
    {
        std::ostringstream out;
        out << describe (probe) << ": FluidSynth starts " << started.size() << " voices, the bank's zones give " << candidates.size();
        result.problem = out.str();
        return result;
    }

    for (const auto& s : started)
    {
        // Zones with equal signatures are taken in the bank's order, one for each voice.
        const auto found = std::find_if (candidates.begin(), candidates.end(), [&s] (const Reader::Candidate& c)
                                         { return sameVoice (s, c.signature); });
        if (found == candidates.end())
        {
            std::string zones;
            for (const auto& c : candidates)
                zones += "; " + describe (c.signature) + " (" + describe (c.voice) + ")";
            // Each zone's text begins with "; ", and substr (1) drops the first semicolon but
            // keeps the space.
            result.problem = describe (probe) + ": no zone of the bank gives FluidSynth's voice with " + describe (s)
                             + "; the zones left give" + (zones.empty() ? std::string (" nothing") : zones.substr (1));
            return result;
        }

        // A copy, because the erase below destroys the candidate it comes from.
        auto voice = found->voice;
        voice.root = s.rootOverride >= 0 ? s.rootOverride : voice.originalPitch;
        voice.coarseTune = s.coarse;
        // Generator and header correction become one value in cents: fine 10 with correction -3
        // gives 7.
        voice.fineTune = s.fine + voice.pitchCorrection;
        voice.pan = s.panValue;
        // Taken from the zone, since FluidSynth's own value is scaled: the voice keeps 100 where
        // `s` holds 40.
        voice.attenuationCb = found->signature.attenuation;
        voice.sampleMode = s.mode;
        result.voices.push_back (voice);
        candidates.erase (found);
    }

    return result;
}

// Collects the distinct sounds of all presets for one key and velocity. The first preset with a
// problem ends the search, and its result is returned in place of those gathered so far.
ProbeResult VoiceProbe::voicesOfEveryPreset (int key, int velocity)
{
    ProbeResult all;
    for (const auto& [bankNumber, program] : presets())
    {
        auto one = voicesOf ({ bankNumber, program, key, velocity });
        if (! one.problem.empty())
            return one;
        // Of voices that sound the same, the first one found is kept, so an instrument used by
        // several presets counts once.
        for (auto& v : one.voices)
            if (std::none_of (all.voices.begin(), all.voices.end(), [&v] (const Voice& w)
                              { return w.sameSound (v); }))
                all.voices.push_back (std::move (v));
    }
    return all;
}

//==============================================================================
std::vector<std::string> compareVoices (const Probe& probe, const std::vector<Voice>& original, const std::vector<Voice>& exported,
                                        const CompareOptions& options)
{
    // Pairing goes from strict to loose: same data with all fields agreeing, then a voice the
    // export has merged with another, then same data with the best agreement, and last the same
    // length in time. `taken` marks exported voices that are used up, so none is paired twice.
    std::vector<std::string> differences;
    std::vector<bool> taken (exported.size(), false);
    std::vector<const Voice*> leftover;

    const auto report = [&] (const Voice& o, const char* field, auto originalValue, auto exportedValue)
    {
        std::ostringstream out;
        out << describe (probe) << ", " << describe (o) << ": " << field << " original " << originalValue << ", exported " << exportedValue;
        differences.push_back (out.str());
    };

    // The two voices play at one level as FluidSynth hears them.
    const auto sameLevel = [&options] (const Voice& o, const Voice& e)
    { return std::abs (std::min (o.playedAttenuationCb(), options.mostAttenuationCb) - e.playedAttenuationCb()) <= options.attenuationToleranceCb; };

    const auto compare = [&] (const Voice& o, const Voice& e)
    {
        // Sums up the pitch so that a different split doesn't matter: root 60 with coarse 1 and
        // fine -20 gives -5920, and so does root 59 with coarse 0 and fine -20.
        const auto pitchCents = [] (const Voice& v)
        { return (v.coarseTune - v.root) * 100 + v.fineTune; };
        if (options.pitchAsWhole && pitchCents (o) != pitchCents (e))
            report (o, "pitch against the key (cents)", pitchCents (o), pitchCents (e));
        if (! options.pitchAsWhole && o.root != e.root)
            report (o, "root", o.root, e.root);
        if (o.keyLow != e.keyLow || o.keyHigh != e.keyHigh)
            report (o, "key range", std::to_string (o.keyLow) + "-" + std::to_string (o.keyHigh), std::to_string (e.keyLow) + "-" + std::to_string (e.keyHigh));
        if (o.velLow != e.velLow || o.velHigh != e.velHigh)
            report (o, "velocity range", std::to_string (o.velLow) + "-" + std::to_string (o.velHigh), std::to_string (e.velLow) + "-" + std::to_string (e.velHigh));
        if (! options.pitchAsWhole && o.coarseTune != e.coarseTune)
            report (o, "coarse tune", o.coarseTune, e.coarseTune);
        if (! options.pitchAsWhole && o.fineTune != e.fineTune)
            report (o, "fine tune (cents, with the sample's correction)", o.fineTune, e.fineTune);
        // The map keeps pan in steps of 1 % (5 units of the format).
        if (std::abs (o.pan - e.pan) > 3)
            report (o, "pan", o.pan, e.pan);
        // The level is judged on the played attenuation, with the original's capped at
        // `mostAttenuationCb`: under a cap of 1000, an original at 1100 matches an export at 1000.
        // The text shows the bank's values.
        if (! sameLevel (o, e))
            report (o, "attenuation (cB of the bank)", o.attenuationCb, e.attenuationCb);
        if (o.loops() != e.loops())
            report (o, "loops", o.loops(), e.loops());

        // When only one of the two loops, the line above has said so and there are no points to
        // compare.
        if (o.loops() && e.loops())
        {
            auto start = o.loopStart;
            auto end = o.loopEnd;
            if (o.sampleRate != e.sampleRate && o.sampleRate > 0)
            {
                // The loop as close to the scaled one as whole frames allow.
                const double ratio = (double) e.sampleRate / (double) o.sampleRate;
                // The length is scaled on its own, so that rounding the start doesn't change it.
                // At half the rate, a loop from 101 to 202 becomes 51 to 102, because its length
                // of 101 rounds to 51. Scaling the end directly would give 101 and a loop one
                // frame shorter.
                start = (int64_t) std::llround ((double) o.loopStart * ratio);
                end = start + (int64_t) std::llround ((double) (o.loopEnd - o.loopStart) * ratio);
            }
            if (start != e.loopStart || end != e.loopEnd)
                report (o, o.sampleRate != e.sampleRate ? "loop start/end (exclusive), scaled to the exported rate" : "loop start/end (exclusive)",
                        std::to_string (start) + "/" + std::to_string (end), std::to_string (e.loopStart) + "/" + std::to_string (e.loopEnd));
        }
    };

    // How many of the fields a voice is played with agree: of two voices of the same
    // sample (one instrument reached by two presets) the better match is the pair.
    const auto agreement = [&sameLevel] (const Voice& o, const Voice& e)
    {
        // Adds up seven yes-or-no answers. Loop points and sample mode are not among them, so even
        // a full score can leave differences for compare() to report.
        return (o.root == e.root) + (o.keyLow == e.keyLow && o.keyHigh == e.keyHigh)
               + (o.velLow == e.velLow && o.velHigh == e.velHigh) + (o.coarseTune == e.coarseTune)
               + (o.fineTune == e.fineTune) + (std::abs (o.pan - e.pan) <= 3)
               + sameLevel (o, e);
    };

    // Has to equal the number of terms in agreement(), or the first pass would pair nothing or
    // accept voices that differ.
    constexpr int fullAgreement = 7;
    const auto bestUntaken = [&] (const Voice& o, int& bestAgreement)
    {
        // exported.size() means no match. The score starts at -1 so that a voice agreeing in
        // nothing but its data is still found, and among equals the earliest wins.
        size_t match = exported.size();
        bestAgreement = -1;
        for (size_t i = 0; i < exported.size(); ++i)
            if (! taken[i] && o.sameDataIn (exported[i]))
                if (const int a = agreement (o, exported[i]); a > bestAgreement)
                    match = i, bestAgreement = a;
        return match;
    };

    const auto pair = [&] (const Voice& o, size_t match)
    {
        // The sample rate is reported here because compare() uses it only to scale the loop.
        taken[match] = true;
        if (o.sampleRate != exported[match].sampleRate)
            report (o, "sample rate", o.sampleRate, exported[match].sampleRate);
        compare (o, exported[match]);
    };

    // Voices that have a twin agreeing in every field pair first, so that an original
    // voice the export holds as one with another (below) can't take a voice of its own
    // from a third that differs.
    std::vector<const Voice*> unmatched;
    for (const auto& o : original)
    {
        int a = -1;
        const auto match = bestUntaken (o, a);
        // A voice with a weaker match waits, so that it can't take a partner that fits a later
        // original exactly.
        if (match < exported.size() && a == fullAgreement)
            pair (o, match);
        else
            unmatched.push_back (&o);
    }

    for (const auto* o : unmatched)
    {
        // Played exactly as a voice already paired: the export holds the two as one.
        const auto before = differences.size();
        // compare() serves as a trial here: if it adds no line, the two voices play alike. Its
        // lines are dropped again in either case, since this is not the final pairing.
        bool heldAsOne = false;
        for (size_t i = 0; i < exported.size() && ! heldAsOne; ++i)
        {
            // Looks only at exported voices already in use. The rates have to be equal, because
            // compare() would not report a difference in them.
            if (! taken[i] || ! o->sameDataIn (exported[i]) || o->sampleRate != exported[i].sampleRate)
                continue;
            compare (*o, exported[i]);
            heldAsOne = differences.size() == before;
            differences.resize (before);
        }
        if (heldAsOne)
            continue;

        // The trial found no merged voice, so the best partner with the same data is accepted now,
        // and the fields that differ are reported.
        int a = -1;
        if (const auto match = bestUntaken (*o, a); match < exported.size())
            pair (*o, match);
        else
            leftover.push_back (o);
    }

    // Holds indices into `exported`, while `best` below is an index into this list, hence the
    // double lookup.
    std::vector<size_t> extra;
    for (size_t i = 0; i < exported.size(); ++i)
        if (! taken[i])
            extra.push_back (i);

    // A leftover voice pairs with an extra one of the same length in time (the same
    // frames at the same rate, or the scaled frames at another rate) that agrees with it
    // in the most other fields; the pair's differences say what changed.
    std::vector<const Voice*> unpaired;
    for (const auto* o : leftover)
    {
        int best = -1, bestScore = -1;
        for (size_t k = 0; k < extra.size(); ++k)
        {
            const auto& e = exported[extra[k]];
            // Compares durations: 44100 frames at 44100 Hz match 48000 at 48000 Hz, give or take 2
            // frames for rounding. The test for rate 0 comes first, because the rate is a divisor.
            if (taken[extra[k]] || o->sampleRate == 0
                || std::abs ((double) e.frames - (double) o->frames * e.sampleRate / o->sampleRate) > 2.0)
                continue;
            const int score = agreement (*o, e);
            if (score > bestScore)
                best = (int) k, bestScore = score;
        }
        if (best < 0)
        {
            unpaired.push_back (o);
            continue;
        }
        const auto& e = exported[extra[(size_t) best]];
        taken[extra[(size_t) best]] = true;
        // The hashes are compared only at equal rates, since resampling changes the points anyway.
        if (o->sampleRate == e.sampleRate)
            report (*o, "sample data (hash of the 16-bit points)", hexOf (o->contentHash), hexOf (e.contentHash));
        compare (*o, e);
    }

    for (const auto* o : unpaired)
        differences.push_back (describe (probe) + ": the original's voice of " + describe (*o) + " has no voice of the same sample data in the export");
    // Tested again, because the loop above has taken some of the extra voices.
    for (const auto i : extra)
        if (! taken[i])
            differences.push_back (describe (probe) + ": the export starts a voice of " + describe (exported[i]) + " that the original does not");
    return differences;
}

//==============================================================================
NullResult renderedNull (const juce::File& original, const juce::File& exported, const Probe& probe, int frames)
{
    // The order of Note's fields differs from Probe's, with the frame count between bank and
    // program.
    const Note note { probe.key, probe.velocity, probe.bank, frames, probe.program };
    const auto a = renderWithFluidSynth (original, note);
    const auto b = renderWithFluidSynth (exported, note);
    NullResult result;
    result.loaded = a.loaded && b.loaded;
    // The levels keep their initial values then, so a caller has to check `loaded` first.
    if (! result.loaded)
        return result;

    double peak = 0.0, difference = 0.0;
    // Stops at the shorter rendering. The right channel is read at the left one's indices and has
    // to be as long.
    for (size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
    {
        peak = std::max ({ peak, (double) std::abs (a.left[i]), (double) std::abs (a.right[i]) });
        difference = std::max ({ difference, (double) std::abs (a.left[i] - b.left[i]), (double) std::abs (a.right[i] - b.right[i]) });
    }
    // Identical renderings differ by 0, which toDb() gives as -200.
    result.originalPeakDbfs = toDb (peak);
    result.peakDifferenceDbfs = toDb (difference);
    return result;
}

double renderedLevelDb (const juce::File& bankFile, const Probe& probe, int frames, int from)
{
    const auto rendered = renderWithFluidSynth (bankFile, { probe.key, probe.velocity, probe.bank, frames, probe.program });
    double sum = 0.0;
    size_t count = 0;
    // A negative `from` counts as 0. Both channels go into one sum, so each frame adds two values
    // to the count.
    for (size_t i = (size_t) std::max (0, from); i < rendered.left.size(); ++i, count += 2)
        sum += (double) rendered.left[i] * rendered.left[i] + (double) rendered.right[i] * rendered.right[i];
    // The root mean square in dB: a steady 0.5 on both channels gives about -6. If `from` lies
    // past the end or nothing was rendered, the count is 0 and the answer is -200 instead of a
    // division by zero.
    return count > 0 ? toDb (std::sqrt (sum / (double) count)) : -200.0;
}
} // namespace fluidsynth_probe
