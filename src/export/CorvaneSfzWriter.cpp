#include "export/CorvaneSfzWriter.h"

#include "export/CorvaneImportedSfzPatcher.h"
#include "export/CorvaneSfzTextRules.h"
#include "model/AtomicFileReplacement.h"
#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
namespace sfz_text = corvane::sfz_text;

// Milliseconds as seconds, with no trailing zeros: 35 gives "0.035", 1000 gives "1".
juce::String secondsText (int milliseconds)
{
    const int ms = std::max (0, milliseconds);
    auto text = juce::String (ms / 1000);

    if (const int fraction = ms % 1000; fraction != 0)
        text << "." << juce::String (fraction).paddedLeft ('0', 3).trimCharactersAtEnd ("0");

    return text;
}

// The opcodes of a group that plays at note-off, as the map plays such a layer: started
// by the note-off, shaped by the instrument envelope, and let go by the envelope's
// release (the map releases a note-off voice once it sustains in its loop).
juce::StringArray noteOffOpcodes (const SampleMapInstrumentEnvelopeSettings& envelope)
{
    const auto e = envelope.clamped();
    return { "trigger=release",
             "ampeg_attack=" + secondsText (e.attackMs),
             "ampeg_hold=" + secondsText (e.holdMs),
             "ampeg_decay=" + secondsText (e.decayMs),
             "ampeg_sustain=" + sfz_text::number (e.sustainPercent),
             "ampeg_release=" + secondsText (e.releaseMs) };
}

bool playsAtNoteOff (const CorvaneProjectDocument::Data& projectData, int layerId)
{
    const auto& layers = projectData.sampleMap.layers;
    return std::any_of (layers.begin(), layers.end(), [layerId] (const SampleMapLayerProjectState& l)
                        { return l.id == layerId && l.noteOffTrigger; });
}

void appendCompactRegion (sfz_text::TextBuilder& out, const CorvaneProjectDocument::Data& projectData, const CorvaneSfzWriter::RenderedRegion& r)
{
    using sfz_text::number;
    out << "<group> lokey=" << number (r.lowKey) << " hikey=" << number (r.highKey) << " pitch_keycenter=" << number (r.rootKey);

    if (playsAtNoteOff (projectData, r.layerId))
        out << " " << noteOffOpcodes (projectData.sampleMap.envelope).joinIntoString (" ");

    out << "\n";
    out << "  <region> lovel=" << number (r.lowVelocity) << " hivel=" << number (r.highVelocity);

    if (sfz_text::writesLoop (r))
        out << " loop_mode=loop_continuous loop_type=forward loop_start=" << number (r.loopStart)
            << " loop_end=" << number (r.loopEnd);
    else if (sfz_text::writesNoLoop (r))
        out << " loop_mode=no_loop";

    const std::pair<const char*, int> optional[] = { { "transpose", r.transpose }, { "tune", r.tune }, { "volume", r.volume }, { "pan", r.pan } };

    for (const auto& [name, value] : optional)
        if (value != 0)
            out << " " << name << "=" << value;

    out << " sample=" << sfz_text::sampleValue (r.renderedFile.getFileName()) << "\n\n";
}

void appendNormalRegion (sfz_text::TextBuilder& out, const CorvaneSfzWriter::RenderedRegion& r)
{
    sfz_text::appendPlainRegionOpcodes (out, r, r.renderedFile.getFileName());
    out << "\n";
}

// The folder name as a default path that the parser reads back whole (a name holding
// " name=" is quoted, as sample names are).
juce::String defaultPathValue (const juce::File& samplesFolder)
{
    return sfz_text::sampleValue (samplesFolder.getFileName() + "/");
}

// The text of a plain (not structured) export, line feeds only.
std::string buildPlainUtf8 (const CorvaneProjectDocument::Data& projectData, const juce::File& samplesFolder,
                            const juce::Array<CorvaneSfzWriter::RenderedRegion>& regions, bool compact)
{
    sfz_text::TextBuilder out;
    out.reserve ((size_t) (256 + regions.size() * (compact ? 180 : 260)));

    out << "// Corvane export\n"
        << "<control>\n";

    if (! compact)
        out << "default_path=" << defaultPathValue (samplesFolder) << "\n";

    out << "\n"
        << "<global>\n"
        << "volume=" << sfz_text::number (sample_map_limits::instrumentVolumeDb.clamp (projectData.sampleMap.instrumentVolumeDb)) << "\n"
        << "\n";

    if (compact)
    {
        for (const auto& r : regions)
            appendCompactRegion (out, projectData, r);

        return out.text();
    }

    std::vector<int> layerIds;

    for (const auto& r : regions)
        if (std::find (layerIds.begin(), layerIds.end(), r.layerId) == layerIds.end())
            layerIds.push_back (r.layerId);

    for (const auto layerId : layerIds)
    {
        const auto first = std::find_if (regions.begin(), regions.end(), [layerId] (const CorvaneSfzWriter::RenderedRegion& r)
                                         { return r.layerId == layerId; });
        const auto& layerName = first->layerName;

        out << "// " << sfz_text::commentText (layerName) << "\n"
            << "<group>\n"
            << "group_label=" << sfz_text::quotedLabel (layerName) << "\n";

        if (playsAtNoteOff (projectData, layerId))
            out << noteOffOpcodes (projectData.sampleMap.envelope).joinIntoString ("\n") << "\n";

        out << "\n";

        for (const auto& r : regions)
            if (r.layerId == layerId)
                appendNormalRegion (out, r);
    }

    return out.text();
}
} // namespace

bool CorvaneSfzWriter::usesStructuredExport (const juce::Array<RenderedRegion>& regions, bool compact)
{
    if (compact)
        return false;

    return std::any_of (regions.begin(), regions.end(),
                        [] (const RenderedRegion& r)
                        { return r.sourceSfzFile.isNotEmpty() || r.sourceRegionIndex >= 0; });
}

bool CorvaneSfzWriter::write (const juce::File& sfzFileIn, const CorvaneProjectDocument::Data& projectData,
                              const juce::File& samplesFolder, const juce::Array<RenderedRegion>& regions, bool compact,
                              juce::String& errorText)
{
    const auto sfzFile = sfzFileIn.hasFileExtension ("sfz") ? sfzFileIn : sfzFileIn.withFileExtension ("sfz");

    // The structured re-export sets its own sentence on every failure.
    if (usesStructuredExport (regions, compact))
        return CorvaneImportedSfzPatcher::writeStructuredSfz (sfzFile, {}, samplesFolder.getParentDirectory(), regions, errorText,
                                                              CorvaneImportedSfzPatcher::SampleFrames::renderedFiles);

    if (! sfz_text::writeTextFile (sfzFile, buildPlainUtf8 (projectData, samplesFolder, regions, compact)))
    {
        errorText = AtomicFileReplacement::describeNotAFile (sfzFile);
        if (errorText.isEmpty())
            errorText = "Couldn't write the SFZ file.";
        return false;
    }

    return true;
}
