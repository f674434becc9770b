#include "model/files/SampleFileMetadata.h"

#include "model/MetadataIntegerText.h"
#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <cmath>

namespace
{
std::optional<int64_t> usableValue (const juce::String& value)
{
    const auto trimmed = value.trim();

    if (! metadata_integer_text::hasOnlyDigitsAndMinus (trimmed))
        return std::nullopt;

    return metadata_integer_text::toInt64 (trimmed);
}

// A value without range: atoi's conversion of the first usable text.
std::optional<int> findUnlimitedInt (const juce::StringPairArray& metadata, std::span<const char* const> keyNames)
{
    if (auto value = waveform_file_io::findMetadataInt (metadata, keyNames))
        return metadata_integer_text::saturateToInt (*value);

    return std::nullopt;
}
} // namespace

//==============================================================================
// Reading.
namespace waveform_file_io
{
std::optional<int64_t> findMetadataInt (const juce::StringPairArray& metadata, std::span<const char* const> keyNames)
{
    const auto& keys = metadata.getAllKeys();
    const auto& values = metadata.getAllValues();

    for (const char* name : keyNames)
    {
        const int index = keys.indexOf (name, metadata.getIgnoresCase());

        if (index >= 0)
            if (auto value = usableValue (values[index]))
                return value;

        for (int i = 0; i < keys.size(); ++i)
            if (keys[i].equalsIgnoreCase (name))
                if (auto value = usableValue (values[i]))
                    return value;
    }

    return std::nullopt;
}

std::optional<int64_t> findMetadataInt (const juce::StringPairArray& metadata, std::initializer_list<const char*> keyNames)
{
    return findMetadataInt (metadata, std::span<const char* const> (keyNames.begin(), keyNames.size()));
}

WaveformClipPoints readClipPointsFromMetadata (const juce::StringPairArray& metadata, int64_t numFrames)
{
    namespace keys = sample_file_metadata_keys;

    const int64_t last = std::max (numFrames, (int64_t) 1) - 1;
    WaveformClipPoints clip;

    const auto start = findMetadataInt (metadata, keys::sampleStart);
    clip.sampleStart = (start.has_value() && *start >= 0) ? std::min (*start, last) : 0;

    const auto end = findMetadataInt (metadata, keys::sampleEnd);
    clip.sampleEnd = std::max (std::min (end.value_or (last), last), clip.sampleStart);

    clip.crossfadeLength = 0;
    clip.fadeInLength = findMetadataInt (metadata, keys::fadeIn).value_or (0);
    clip.fadeOutLength = findMetadataInt (metadata, keys::fadeOut).value_or (0);

    const auto [s, e] = audio_file_loop_info::readFromMetadata ({}, metadata);

    if (s >= 0 && e >= s)
    {
        clip.loopStart = s < clip.sampleStart ? clip.sampleStart : std::min (s, clip.sampleEnd);
        clip.loopEnd = e < clip.loopStart ? clip.loopStart : std::min (e, clip.sampleEnd);
    }
    else
    {
        clip.loopStart = -1;
        clip.loopEnd = -1;
    }

    return clip;
}
} // namespace waveform_file_io

namespace audio_file_loop_info
{
std::pair<int64_t, int64_t> readFromMetadata (const juce::File&, const juce::StringPairArray& metadata)
{
    namespace keys = sample_file_metadata_keys;
    using metadata_integer_text::toInt;
    using metadata_integer_text::toInt64;

    const auto startText = metadata.getValue (keys::loopStart, {});
    const auto endText = metadata.getValue (keys::loopEnd, {});

    if (startText.isNotEmpty() && endText.isNotEmpty())
        return { toInt64 (startText), toInt64 (endText) };

    const auto startIdText = metadata.getValue (keys::loopStartIdentifier, {});
    const auto endIdText = metadata.getValue (keys::loopEndIdentifier, {});

    if (startIdText.isEmpty() || endIdText.isEmpty())
        return { -1, -1 };

    const int startId = toInt (startIdText);
    const int endId = toInt (endIdText);
    std::pair<int64_t, int64_t> loop { -1, -1 };

    for (int i = 0; i < keys::markerIndexLimit; ++i)
    {
        const juce::String prefix = keys::markerPrefix + juce::String (i);
        const auto idText = metadata.getValue (prefix + keys::markerIdentifierSuffix, {});
        const auto offsetText = metadata.getValue (prefix + keys::markerOffsetSuffix, {});

        if (idText.isEmpty() || offsetText.isEmpty())
            continue;

        const int id = toInt (idText);

        if (id == startId)
            loop.first = toInt64 (offsetText);
        else if (id == endId)
            loop.second = std::max (toInt64 (offsetText), (int64_t) 0) - 1;
    }

    return loop;
}
} // namespace audio_file_loop_info

namespace sample_file_metadata
{
std::optional<int> findNote (const juce::StringPairArray& metadata, std::span<const char* const> keyNames)
{
    if (auto value = findUnlimitedInt (metadata, keyNames))
        return sample_map_limits::note.clamp (*value);

    return std::nullopt;
}

Record read (const juce::StringPairArray& metadata, int64_t numFrames)
{
    namespace keys = sample_file_metadata_keys;
    Record r;
    r.clipPoints = waveform_file_io::readClipPointsFromMetadata (metadata, numFrames);
    r.keyLow = findNote (metadata, keys::lowKey);
    r.keyHigh = findNote (metadata, keys::highKey);
    r.lowVelocity = findNote (metadata, keys::lowVelocity);
    r.highVelocity = findNote (metadata, keys::highVelocity);
    r.rootNote = findNote (metadata, keys::rootKey);
    r.tune = findUnlimitedInt (metadata, keys::tune);
    r.fineTune = findUnlimitedInt (metadata, keys::fineTune);

    // The WAV sampler chunk's pitch fraction: the sample sounds that far above its root,
    // so it plays that much lower.
    if (! r.fineTune.has_value())
        if (auto fraction = waveform_file_io::findMetadataInt (metadata, { keys::pitchFraction }); fraction.has_value() && *fraction > 0)
            r.fineTune = -(int) std::llround ((double) (uint32_t) *fraction * 100.0 / 4294967296.0);

    if (auto volume = findUnlimitedInt (metadata, keys::volume))
        r.volume = sample_map_limits::volume.clamp (*volume);

    r.pan = findUnlimitedInt (metadata, keys::pan);
    r.crossfadeCurve = findUnlimitedInt (metadata, keys::crossfadeCurve);
    r.crossfadeHiCutStartHz = findUnlimitedInt (metadata, keys::crossfadeHiCutStartHz);
    r.crossfadeHiCutCurveMode = findUnlimitedInt (metadata, keys::crossfadeHiCutCurveMode);
    r.crossfadeHiCutCurve = findUnlimitedInt (metadata, keys::crossfadeHiCutCurve);
    return r;
}
} // namespace sample_file_metadata

//==============================================================================
// Writing: the inverse of the reading above.
namespace waveform_file_io
{
juce::StringPairArray buildSaveMetadata (SaveFormat format,
                                         int64_t loopStart,
                                         int64_t loopEnd,
                                         int64_t fadeInLength,
                                         int64_t fadeOutLength,
                                         const SaveRequest::MappingMetadata& mapping)
{
    namespace keys = sample_file_metadata_keys;
    juce::StringPairArray metadata (true);
    const auto set = [&metadata] (const char* key, int64_t value)
    { metadata.set (key, juce::String (value)); };
    const auto setText = [&metadata] (const char* key, const char* value)
    { metadata.set (key, value); };

    if (loopStart >= 0 && loopEnd >= loopStart)
    {
        set (keys::loopStart, loopStart);
        set (keys::loopEnd, loopEnd);

        if (format == SaveFormat::wav)
        {
            setText (keys::metadataSource, "WAV");
            set (keys::numSampleLoops, 1);
            set (keys::loopIdentifier, 0);
            set (keys::loopType, 0);
            set (keys::loopFraction, 0);
            set (keys::loopPlayCount, 0);
            set (keys::samplerData, 0);
        }
        else if (format == SaveFormat::aiff)
        {
            setText (keys::metadataSource, "AIFF");

            if (mapping.rootNote >= 0)
                set (keys::rootKey[0], mapping.rootNote);

            set (keys::numCuePoints, 2);
            set (keys::numCueLabels, 2);
            set (keys::loopStartMarker[0], 1);
            set (keys::loopStartMarker[1], loopStart);
            set (keys::loopStartMarker[2], 1);
            setText (keys::loopStartMarker[3], "Loop Start");
            // An AIFF marker lies between frames and a loop runs up to its end marker,
            // not including the frame after it: the end marker follows the last looped
            // frame (a loop through the last frame ends at the frame count).
            set (keys::loopEndMarker[0], 2);
            set (keys::loopEndMarker[1], loopEnd + 1);
            set (keys::loopEndMarker[2], 2);
            setText (keys::loopEndMarker[3], "Loop End");
            set (keys::loopType, 1);
            set (keys::loopStartIdentifier, 1);
            set (keys::loopEndIdentifier, 2);
        }
    }

    const auto setPair = [&set] (const char* const* names, int value)
    {
        if (value >= 0)
            for (int i = 0; i < 2; ++i)
                set (names[i], value);
    };

    setPair (keys::writtenLowKey, mapping.keyLow);
    setPair (keys::writtenHighKey, mapping.keyHigh);
    setPair (keys::writtenLowVelocity, mapping.lowVelocity);
    setPair (keys::writtenHighVelocity, mapping.highVelocity);

    if (mapping.rootNote >= 0)
        for (const char* name : keys::writtenRootKey)
            set (name, mapping.rootNote);

    set (keys::tune[0], mapping.tune);
    set (keys::fineTune[0], mapping.fineTune);
    set (keys::volume[0], mapping.volume);
    set (keys::pan[0], mapping.pan);
    set (keys::crossfadeCurve[0], mapping.crossfadeCurve);
    set (keys::crossfadeHiCutStartHz[0], mapping.crossfadeHiCutStartHz);
    set (keys::crossfadeHiCutCurveMode[0], mapping.crossfadeHiCutCurveMode);
    set (keys::crossfadeHiCutCurve[0], mapping.crossfadeHiCutCurve);
    set (keys::fadeIn[0], fadeInLength);
    set (keys::fadeOut[0], fadeOutLength);

    // The standard sampler chunks' own places for the fine tune and the volume: the
    // instrument chunk's detune (cents) and gain (dB) in WAV and AIFF, and in WAV also the
    // sampler chunk's pitch fraction (how far above its root note the sample sounds,
    // in 1/2^32 of a semitone: a negative fine tune).
    if (format != SaveFormat::flac)
    {
        const int cents = sample_map_limits::effectiveFineTuneCents.clamp (mapping.fineTune);
        set (keys::instrumentDetune, cents);
        set (keys::instrumentGain, sample_map_limits::volume.clamp (mapping.volume));

        if (format == SaveFormat::wav)
        {
            // The library reads the text as a 32-bit int and stores its bits.
            const auto fraction = (uint32_t) std::min<double> (std::round (-std::min (cents, 0) / 100.0 * 4294967296.0), 4294967295.0);
            set (keys::pitchFraction, (int32_t) fraction);
        }

        // The instrument chunk is written by the library only with a key range (WAV) or
        // a root (AIFF, whose loop also lives there). When it is needed only for the
        // values above or an AIFF loop, it gets the chunk's defaults (keys 0..127 in WAV,
        // root 60 in AIFF); a file that needs it for none of them is left without one, so
        // that no key range or root is read back where none was written.
        const bool loop = loopStart >= 0 && loopEnd >= loopStart;
        const bool tuned = mapping.fineTune != 0 || mapping.volume != 0;

        if (format == SaveFormat::wav && tuned && (mapping.keyLow < 0 || mapping.keyHigh < 0))
        {
            set (keys::writtenLowKey[0], mapping.keyLow >= 0 ? mapping.keyLow : 0);
            set (keys::writtenHighKey[0], mapping.keyHigh >= 0 ? mapping.keyHigh : 127);
        }

        const bool aiffNeedsInstrument = tuned || loop || mapping.keyLow >= 0 || mapping.keyHigh >= 0
                                         || mapping.lowVelocity >= 0 || mapping.highVelocity >= 0;

        if (format == SaveFormat::aiff && aiffNeedsInstrument && mapping.rootNote < 0)
            set (keys::rootKey[0], 60);
    }

    return metadata;
}

} // namespace waveform_file_io

namespace sample_file_metadata
{
bool keepsNoSamplerData (waveform_file_io::SaveFormat format, int64_t loopStart, int64_t loopEnd, const waveform_file_io::SaveRequest::MappingMetadata& mapping)
{
    const bool loop = loopStart >= 0 && loopEnd >= loopStart;
    return format == waveform_file_io::SaveFormat::wav && ! loop && mapping.rootNote < 0 && mapping.keyLow < 0 && mapping.keyHigh < 0
           && mapping.lowVelocity < 0 && mapping.highVelocity < 0 && mapping.fineTune == 0 && mapping.volume == 0;
}
} // namespace sample_file_metadata
