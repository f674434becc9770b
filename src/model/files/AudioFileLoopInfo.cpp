/*
 * Turns the loop entries of a sample's metadata into a pair of frame numbers. Direct start and end
 * values win when both are present; otherwise two marker identifiers are resolved by a scan over
 * the numbered cue entries, whose offsets become the ends of the loop.
 */
#include "model/files/AudioFileLoopInfo.h"

#include "model/MetadataIntegerText.h"
#include "model/files/SampleFileMetadataKeys.h"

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

    // A gap in the numbering is skipped rather than ending the scan, and a later match overwrites
    // an earlier one. With identifiers 1 and 2, a Cue0 of 1 at 500 and a Cue1 of 2 at 9000 give
    // (500, 9000).
    for (int i = 0; i < keys::markerIndexLimit; ++i)
    {
        const juce::String prefix = "Cue" + juce::String (i);
        const auto idText = metadata.getValue (prefix + "Identifier", {});
        const auto offsetText = metadata.getValue (prefix + "Offset", {});

        if (idText.isEmpty() || offsetText.isEmpty())
            continue;

        const int id = toInt (idText);

        if (id == startId)
            loop.first = toInt64 (offsetText);
        else if (id == endId)
            loop.second = toInt64 (offsetText);
    }

    return loop;
}
} // namespace audio_file_loop_info
