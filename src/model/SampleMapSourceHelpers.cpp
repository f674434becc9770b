#include "model/SampleMapSourceHelpers.h"

#include "model/SampleMapModes.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace sample_map_source_helpers
{
namespace
{
// The key is built as bytes and made into a string once: a large map makes a key for
// every region, and appending to a juce::String allocates for each number and
// measures the string again on each append.
void appendText (std::string& key, const juce::String& text)
{
    key.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// As juce::String (value) writes it.
void appendInt (std::string& key, juce::int64 value)
{
    char digits[24];
    const auto end = std::to_chars (digits, digits + sizeof (digits), (long long) value).ptr;
    key.append (digits, end);
}

void appendOwnFields (std::string& key, const SampleMapSourceDescriptor& d)
{
    const auto appendField = [&key] (juce::int64 value)
    {
        key += '|';
        appendInt (key, value);
    };

    appendInt (key, d.kind);
    for (const auto* text : { &d.sourceFilePath, &d.sourceId, &d.cacheFilePath, &d.displayName })
    {
        key += '|';
        appendText (key, *text);
    }
    appendField (d.hasRenderClipPoints ? 1 : 0);

    const auto& clip = d.renderClipPoints;
    for (const auto value : { clip.sampleStart, clip.sampleEnd, clip.loopStart, clip.loopEnd,
                              clip.crossfadeLength, clip.fadeInLength, clip.fadeOutLength })
        appendField (value);

    appendField (d.renderChannelModeId);

    // Fixed point with six decimals, as printf's %f. A negative zero compares equal to
    // zero and is written as zero, so equal gains always give equal keys.
    const double gain = d.renderNormalizeGainDb == 0.0f ? 0.0 : static_cast<double> (d.renderNormalizeGainDb);
    char gainText[64];
    std::snprintf (gainText, sizeof (gainText), "%.6f", gain);
    key += '|';
    key += gainText;

    for (const int value : { d.renderCrossfadeCurveId, d.renderCrossfadeHiCutStartHz,
                             d.renderCrossfadeHiCutCurveMode, d.renderCrossfadeHiCutCurve,
                             d.recipeRootNote, d.recipeLowVelocity, d.recipeHighVelocity, d.semitoneOffset })
        appendField (value);
}

bool passesThroughToParent (const SampleMapSourceDescriptor& d) noexcept
{
    return (d.kind == static_cast<int> (SampleMapSourceKind::slice)
            || d.kind == static_cast<int> (SampleMapSourceKind::advancedSynthesis))
           && d.parent != nullptr;
}
} // namespace

juce::String makeDescriptorKey (const SampleMapSourceDescriptor& descriptor)
{
    std::string key;
    appendDescriptorKey (key, descriptor);
    return juce::String::fromUTF8 (key.data(), (int) key.size());
}

void appendDescriptorKey (std::string& key, const SampleMapSourceDescriptor& descriptor)
{
    // Built without recursion: each level opens "|parent{" and the braces are closed
    // at the end, which gives the same text as the recursive rule.
    key.reserve (key.size() + 256);

    const SampleMapSourceDescriptor* current = &descriptor;
    int openParents = 0;

    for (;;)
    {
        appendOwnFields (key, *current);

        if (current->parent == nullptr || openParents >= maxParentChainDepth)
            break;

        key += "|parent{";
        ++openParents;
        current = current->parent.get();
    }

    key.append ((size_t) openParents, '}');
}

juce::File fileForPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::File getPrimarySourceFile (const SampleMapSourceDescriptor& descriptor)
{
    const SampleMapSourceDescriptor* current = &descriptor;

    for (int steps = 0; passesThroughToParent (*current); ++steps)
    {
        if (steps >= maxParentChainDepth)
            return {};

        current = current->parent.get();
    }

    const auto& path = current->sourceFilePath;
    if (path.isEmpty())
        return {};

    return fileForPath (path);
}

bool canReuseDirectFileAsAdvancedSynthesisSource (const SampleMapSourceDescriptor& descriptor, int channelCount)
{
    using namespace sample_map_limits;

    return ! descriptor.hasRenderClipPoints
           && descriptor.renderChannelModeId == defaultChannelModeIdForChannelCount (channelCount)
           && descriptor.renderNormalizeGainDb == 0.0f
           && descriptor.renderCrossfadeCurveId == crossfadeCurveId.defaultValue
           && descriptor.renderCrossfadeHiCutStartHz == hiCutStartHz.defaultValue
           && descriptor.renderCrossfadeHiCutCurveMode == hiCutCurveMode.defaultValue
           && descriptor.renderCrossfadeHiCutCurve == hiCutCurve.defaultValue;
}
} // namespace sample_map_source_helpers
