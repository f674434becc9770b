#pragma once

// Sample files for the tests, written and read by libsndfile, an audio library
// independent of the application's own readers and writers.

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace sample_file_test_wav
{
// One-channel PCM, at 48 kHz unless told; `format` is e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_24.
inline bool write (const juce::File& file, const std::vector<float>& samples, int format, int sampleRate = 48000)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (sf == nullptr)
        return false;
    const auto written = sf_writef_float (sf, samples.data(), (sf_count_t) samples.size());
    sf_close (sf);
    return written == (sf_count_t) samples.size();
}

// A 441 Hz sine at half scale: each value an exact 24-bit step, so nothing is lost by
// writing it at 24 bit.
inline std::vector<float> sine (int frames)
{
    std::vector<float> samples ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        samples[(size_t) i] = std::round (0.5f * (float) std::sin (2.0 * 3.14159265358979 * 441.0 * i / 48000.0) * 8388608.0f) / 8388608.0f;
    return samples;
}

// What libsndfile, an independent reader, finds in a file: its format, its frames
// interleaved (as float, or for Sample = int as the 32-bit integers libsndfile scales
// PCM to) and its instrument record.
template <typename Sample>
struct SndfileRead
{
    bool opened = false;
    SF_INFO info {};
    std::vector<Sample> interleaved;
    bool hasInstrument = false;
    SF_INSTRUMENT instrument {};

    Sample sample (int64_t frame, int channel) const { return interleaved[(size_t) (frame * info.channels + channel)]; }
};

template <typename Sample = float>
inline SndfileRead<Sample> readWithSndfile (const juce::File& file)
{
    static_assert (std::is_same_v<Sample, float> || std::is_same_v<Sample, int>);
    SndfileRead<Sample> r;
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &r.info);
    if (sf == nullptr)
        return r;
    r.opened = true;
    r.interleaved.resize ((size_t) (r.info.frames * r.info.channels));
    if constexpr (std::is_same_v<Sample, float>)
        sf_readf_float (sf, r.interleaved.data(), r.info.frames);
    else
        sf_readf_int (sf, r.interleaved.data(), r.info.frames);
    r.hasInstrument = sf_command (sf, SFC_GET_INSTRUMENT, &r.instrument, sizeof (r.instrument)) == SF_TRUE;
    sf_close (sf);
    return r;
}

inline float peak (const SndfileRead<float>& r)
{
    float p = 0.0f;
    for (const auto s : r.interleaved)
        p = std::max (p, std::abs (s));
    return p;
}
} // namespace sample_file_test_wav
