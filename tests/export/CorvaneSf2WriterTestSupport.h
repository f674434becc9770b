#pragma once

// Helpers of the SoundFont 2 writer tests: rendered files built byte by byte, a small
// reader of the written bank's chunks and records (written here from the format, not
// from the writer), and the two outside readers, sf2dump and FluidSynth.

#include "TestScratchFolder.h"
#include "support/FluidSynthVoiceProbe.h"
#include "support/Sf2BankReading.h"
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
// The bank reader and FluidSynth's offline playback live in tests/support, shared with
// the round-trip tests.
using sf2_reading::le16At;
using sf2_reading::le32At;
using sf2_reading::ParsedBank;
using sf2_reading::parseBank;
using sf2_reading::readBytes;
using sf2_reading::Gen;
using sf2_reading::Zone;
using sf2_reading::zonesOf;
using sf2_reading::SampleHeader;
using sf2_reading::sampleHeadersOf;
using sf2_reading::pointsOf;
using fluidsynth_probe::Rendered;
using fluidsynth_probe::Note;
using fluidsynth_probe::renderWithFluidSynth;
using fluidsynth_probe::fluidSynthLoads;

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
    Bytes& zeros (size_t n)
    {
        data.insert (data.end(), n, 0);
        return *this;
    }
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
