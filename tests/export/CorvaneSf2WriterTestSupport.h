#pragma once

// Helpers of the SoundFont 2 writer tests: rendered files built byte by byte, a small
// reader of the written bank's chunks and records (written here from the format, not
// from the writer), and the two outside readers, sf2dump and FluidSynth.

#include "TestScratchFolder.h"
#include "export/CorvaneSf2Writer.h"

#include <juce_core/juce_core.h>

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sf2_writer_test
{
//==============================================================================
// Bytes, little-endian.
struct Bytes
{
    std::vector<uint8_t> data;

    Bytes& raw (const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*> (p);
        data.insert (data.end(), b, b + n);
        return *this;
    }
    Bytes& id (const char* fourCC) { return raw (fourCC, 4); }
    Bytes& u8 (uint8_t v) { return raw (&v, 1); }
    Bytes& le16 (uint16_t v) { return u8 (uint8_t (v)).u8 (uint8_t (v >> 8)); }
    Bytes& le32 (uint32_t v) { return le16 (uint16_t (v)).le16 (uint16_t (v >> 16)); }
    Bytes& zeros (size_t n) { data.insert (data.end(), n, 0); return *this; }
    // A fixed 20-byte name field.
    Bytes& name20 (const char* text)
    {
        const auto n = std::min<size_t> (20, std::strlen (text));
        raw (text, n);
        return zeros (20 - n);
    }
    Bytes& append (const Bytes& other) { return raw (other.data.data(), other.data.size()); }
    size_t size() const { return data.size(); }
};

inline uint16_t le16At (const std::vector<uint8_t>& d, size_t at) { return uint16_t (d[at] | (d[at + 1] << 8)); }
inline uint32_t le32At (const std::vector<uint8_t>& d, size_t at) { return uint32_t (le16At (d, at)) | (uint32_t (le16At (d, at + 2)) << 16); }

//==============================================================================
// Rendered files. A 16-bit PCM WAV from its integer values (channels of equal length).
inline juce::File writeWav16 (const juce::File& file, const std::vector<std::vector<int16_t>>& channels, uint32_t rate = 44100)
{
    const auto numChannels = (uint16_t) channels.size();
    const auto frames = (uint32_t) (channels.empty() ? 0 : channels[0].size());
    const uint32_t dataBytes = frames * numChannels * 2;
    Bytes b;
    b.id ("RIFF").le32 (4 + 24 + 8 + dataBytes).id ("WAVE");
    b.id ("fmt ").le32 (16).le16 (1).le16 (numChannels).le32 (rate).le32 (rate * numChannels * 2).le16 ((uint16_t) (numChannels * 2)).le16 (16);
    b.id ("data").le32 (dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (const auto& c : channels)
            b.le16 ((uint16_t) c[i]);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (b.data.data(), b.data.size());
    return file;
}

// A 32-bit float WAV (format 3) from float values.
inline juce::File writeWavFloat (const juce::File& file, const std::vector<std::vector<float>>& channels, uint32_t rate = 44100)
{
    const auto numChannels = (uint16_t) channels.size();
    const auto frames = (uint32_t) (channels.empty() ? 0 : channels[0].size());
    const uint32_t dataBytes = frames * numChannels * 4;
    Bytes b;
    b.id ("RIFF").le32 (4 + 24 + 8 + dataBytes).id ("WAVE");
    b.id ("fmt ").le32 (16).le16 (3).le16 (numChannels).le32 (rate).le32 (rate * numChannels * 4).le16 ((uint16_t) (numChannels * 4)).le16 (32);
    b.id ("data").le32 (dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (const auto& c : channels)
        {
            uint32_t bits;
            std::memcpy (&bits, &c[i], 4);
            b.le32 (bits);
        }
    file.getParentDirectory().createDirectory();
    file.replaceWithData (b.data.data(), b.data.size());
    return file;
}

// `frames` frames of a sine with a period of `period` frames and a peak of `peak`.
inline std::vector<int16_t> sine16 (int frames, double period, double peak)
{
    std::vector<int16_t> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = (int16_t) std::lround (peak * std::sin (2.0 * M_PI * i / period));
    return v;
}

//==============================================================================
// The bank as the format lays it out: every sub-chunk of the three lists by id.
struct ParsedBank
{
    bool ok = false;
    juce::String problem;
    uint32_t riffSize = 0;
    std::map<std::string, uint32_t> listSizes; // "INFO", "sdta", "pdta": the LIST size fields
    std::map<std::string, std::vector<uint8_t>> chunks;

    const std::vector<uint8_t>& chunk (const char* id) const
    {
        static const std::vector<uint8_t> none;
        const auto found = chunks.find (id);
        return found == chunks.end() ? none : found->second;
    }
};

inline ParsedBank parseBank (const std::vector<uint8_t>& d)
{
    ParsedBank bank;
    const auto fail = [&bank] (const char* why) { bank.problem = why; return bank; };

    if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) != 0 || std::memcmp (d.data() + 8, "sfbk", 4) != 0)
        return fail ("no RIFF sfbk header");

    bank.riffSize = le32At (d, 4);
    if ((size_t) bank.riffSize + 8 != d.size())
        return fail ("RIFF size does not match the file");

    for (size_t at = 12; at < d.size();)
    {
        if (at + 12 > d.size() || std::memcmp (d.data() + at, "LIST", 4) != 0)
            return fail ("a top-level chunk is not a LIST");
        const uint32_t size = le32At (d, at + 4);
        const std::string type (reinterpret_cast<const char*> (d.data() + at + 8), 4);
        bank.listSizes[type] = size;
        const size_t end = at + 8 + size;
        if (end > d.size())
            return fail ("a LIST runs past the end");

        for (size_t sub = at + 12; sub < end;)
        {
            if (sub + 8 > end)
                return fail ("a sub-chunk header runs past its list");
            const std::string id (reinterpret_cast<const char*> (d.data() + sub), 4);
            const uint32_t subSize = le32At (d, sub + 4);
            if (sub + 8 + subSize > end)
                return fail ("a sub-chunk runs past its list");
            bank.chunks[id].assign (d.begin() + (long) sub + 8, d.begin() + (long) (sub + 8 + subSize));
            sub += 8 + subSize + (subSize & 1);
        }

        at = end + (size & 1);
    }

    bank.ok = true;
    return bank;
}

inline std::vector<uint8_t> readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return std::vector<uint8_t> (p, p + block.getSize());
}

inline ParsedBank parseBank (const juce::File& file) { return parseBank (readBytes (file)); }

struct Gen
{
    uint16_t op = 0;
    uint16_t amount = 0;
    int16_t value() const { return (int16_t) amount; }
    int low() const { return amount & 0xff; }
    int high() const { return amount >> 8; }
    bool operator== (const Gen&) const = default;
};

struct Zone
{
    std::vector<Gen> gens;
    uint16_t modulatorIndex = 0;

    const Gen* find (uint16_t op) const
    {
        for (const auto& g : gens)
            if (g.op == op)
                return &g;
        return nullptr;
    }
    std::vector<uint16_t> ops() const
    {
        std::vector<uint16_t> result;
        for (const auto& g : gens)
            result.push_back (g.op);
        return result;
    }
};

// The zones of every bag but the terminal one: each from its generator index to the next bag's.
inline std::vector<Zone> zonesOf (const std::vector<uint8_t>& bags, const std::vector<uint8_t>& gens)
{
    std::vector<Zone> zones;
    const size_t numBags = bags.size() / 4;
    for (size_t b = 0; b + 1 < numBags; ++b)
    {
        Zone zone;
        zone.modulatorIndex = le16At (bags, b * 4 + 2);
        for (size_t g = le16At (bags, b * 4); g < le16At (bags, (b + 1) * 4) && (g + 1) * 4 <= gens.size(); ++g)
            zone.gens.push_back ({ le16At (gens, g * 4), le16At (gens, g * 4 + 2) });
        zones.push_back (zone);
    }
    return zones;
}

struct SampleHeader
{
    std::string name;
    uint32_t start = 0, end = 0, startLoop = 0, endLoop = 0, rate = 0;
    int originalPitch = 0, correction = 0;
    uint16_t link = 0, type = 0;
};

inline std::vector<SampleHeader> sampleHeadersOf (const ParsedBank& bank)
{
    std::vector<SampleHeader> headers;
    const auto& d = bank.chunk ("shdr");
    for (size_t at = 0; at + 46 <= d.size(); at += 46)
    {
        SampleHeader h;
        h.name.assign (reinterpret_cast<const char*> (d.data() + at), strnlen (reinterpret_cast<const char*> (d.data() + at), 20));
        h.start = le32At (d, at + 20);
        h.end = le32At (d, at + 24);
        h.startLoop = le32At (d, at + 28);
        h.endLoop = le32At (d, at + 32);
        h.rate = le32At (d, at + 36);
        h.originalPitch = d[at + 40];
        h.correction = (int8_t) d[at + 41];
        h.link = le16At (d, at + 42);
        h.type = le16At (d, at + 44);
        headers.push_back (h);
    }
    return headers;
}

inline std::vector<int16_t> pointsOf (const ParsedBank& bank, uint32_t from, uint32_t to)
{
    const auto& d = bank.chunk ("smpl");
    std::vector<int16_t> v;
    for (uint32_t i = from; i < to && (size_t) i * 2 + 1 < d.size(); ++i)
        v.push_back ((int16_t) le16At (d, (size_t) i * 2));
    return v;
}

//==============================================================================
// sf2dump (gigtools) reads the whole bank; a broken one makes it stop with an
// exception message and a non-zero status.
struct ToolRun
{
    bool started = false;
    bool exited = false;
    int status = -1;
    juce::String output;
};

inline ToolRun runSf2dump (const juce::File& bank)
{
    ToolRun run;
    const auto outputFile = bank.getSiblingFile (bank.getFileName() + ".sf2dump.txt");
    const std::string program = "/usr/bin/sf2dump";
    const std::string path = bank.getFullPathName().toStdString();
    const std::string outputPath = outputFile.getFullPathName().toStdString();
    std::vector<char*> argv { const_cast<char*> (program.c_str()), const_cast<char*> (path.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    run.started = ::posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (! run.started)
        return run;

    // Waits with a deadline; a hung reader is killed and reaped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    int status = 0;
    for (;;)
    {
        const auto done = ::waitpid (pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    run.exited = WIFEXITED (status);
    run.status = run.exited ? WEXITSTATUS (status) : -1;
    run.output = outputFile.loadFileAsString();
    outputFile.deleteFile();
    return run;
}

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

    if (font != FLUID_FAILED && fluid_synth_program_select (synth, 0, font, note.bank, 0) == FLUID_OK)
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

inline double rms (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return v.size() > from ? std::sqrt (sum / (double) (v.size() - from)) : 0.0;
}

// The frequency from the period: the time between the first and the last rising zero
// crossing from `from` on (each placed between frames by linear interpolation) over
// the number of whole periods between them. 0 without two crossings.
inline double measuredFrequency (const std::vector<float>& v, size_t from, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (from, 1); i < v.size(); ++i)
    {
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -v[i - 1] / ((double) v[i] - (double) v[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings >= 2 ? (crossings - 1) * rate / (last - first) : 0.0;
}

//==============================================================================
// Both outside readers accept the bank: sf2dump without a complaint, FluidSynth loads it.
inline void expectOutsideReadersAccept (const juce::File& file, int bank = 0)
{
    SCOPED_TRACE (file.getFileName().toStdString());
    const auto run = runSf2dump (file);
    ASSERT_TRUE (run.started) << "sf2dump could not be started";
    EXPECT_TRUE (run.exited);
    EXPECT_EQ (run.status, 0) << run.output;
    EXPECT_FALSE (run.output.containsIgnoreCase ("exception")) << run.output;
    EXPECT_FALSE (run.output.containsIgnoreCase ("error")) << run.output;
    juce::String complaints;
    EXPECT_TRUE (fluidSynthLoads (file, complaints, bank));
    EXPECT_TRUE (complaints.isEmpty()) << complaints;
}

inline CorvaneSf2Writer::RenderedRegion regionFor (const juce::File& file, const juce::String& name = "Tone")
{
    CorvaneSf2Writer::RenderedRegion r;
    r.renderedFile = file;
    r.name = name;
    r.layerId = 1;
    r.layerName = "Layer 1";
    return r;
}
} // namespace sf2_writer_test
