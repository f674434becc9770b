#include "model/SampleMapSourceHelpers.h"

#include "model/SampleMapModes.h"

#include <cstdio>

namespace sample_map_source_helpers
{
namespace
{
void appendOwnFields (juce::String& key, const SampleMapSourceDescriptor& d)
{
    const auto separator = juce::String::charToString ('|');
    const auto appendInt = [&key, &separator] (juce::int64 value)
    {
        key << separator << juce::String (value);
    };

    key << juce::String (d.kind);
    key << separator << d.sourceFilePath
        << separator << d.sourceId
        << separator << d.cacheFilePath
        << separator << d.displayName;
    appendInt (d.hasRenderClipPoints ? 1 : 0);

    const auto& clip = d.renderClipPoints;
    for (const auto value : { clip.sampleStart, clip.sampleEnd, clip.loopStart, clip.loopEnd,
                              clip.crossfadeLength, clip.fadeInLength, clip.fadeOutLength })
        appendInt (value);

    appendInt (d.renderChannelModeId);

    // Fixed point with six decimals, as printf's %f. A negative zero compares equal to
    // zero and is written as zero, so equal gains always give equal keys.
    const double gain = d.renderNormalizeGainDb == 0.0f ? 0.0 : static_cast<double> (d.renderNormalizeGainDb);
    char gainText[64];
    std::snprintf (gainText, sizeof (gainText), "%.6f", gain);
    key << separator << gainText;

    for (const int value : { d.renderCrossfadeCurveId, d.renderCrossfadeHiCutStartHz,
                             d.renderCrossfadeHiCutCurveMode, d.renderCrossfadeHiCutCurve,
                             d.recipeRootNote, d.recipeLowVelocity, d.recipeHighVelocity, d.semitoneOffset })
        appendInt (value);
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
    // Built without recursion: each level opens "|parent{" and the braces are closed
    // at the end, which gives the same text as the recursive rule.
    juce::String key;
    key.preallocateBytes (256);

    const SampleMapSourceDescriptor* current = &descriptor;
    int openParents = 0;

    for (;;)
    {
        appendOwnFields (key, *current);

        if (current->parent == nullptr || openParents >= maxParentChainDepth)
            break;

        key << "|parent{";
        ++openParents;
        current = current->parent.get();
    }

    for (int i = 0; i < openParents; ++i)
        key << "}";

    return key;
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

    // A relative path is taken from the working folder, as juce::File would, without
    // its debug assertion about relative paths.
    return juce::File::isAbsolutePath (path) ? juce::File (path)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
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
