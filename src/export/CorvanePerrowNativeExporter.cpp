#include "export/CorvanePerrowNativeExporter.h"

#include "export/CorvaneLayerSplitExportPlanner.h"
#include "export/CorvanePerrowNativeTuning.h"
#include "model/AtomicFileReplacement.h"
#include "model/FolderCreation.h"
#include "model/files/WaveformFileIO.h"
#include "msamp/CorvanePerrowNativeFormat.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace format = corvane::perrow_native_format;
using InstallGuidMode = corvane::export_settings::InstallGuidMode;

const char* const CorvanePerrowNativeExporter::noFolderMessage = "Choose a Perrow native sample-map folder.";
const char* const CorvanePerrowNativeExporter::folderNotCreatedMessage = "Couldn't create the Perrow native sample-map folder.";
const char* const CorvanePerrowNativeExporter::noMonolithicFolderMessage =
    "Couldn't locate the Perrow native export folder for monolithic samples.";
const char* const CorvanePerrowNativeExporter::monolithicFolderNotCreatedMessage =
    "Couldn't create the Perrow native export folder for monolithic samples.";
const char* const CorvanePerrowNativeExporter::noLayersMessage = "There are no rendered layers to export to Perrow native sample maps.";
const char* const CorvanePerrowNativeExporter::unsupportedTypeMessage =
    "Perrow native export only supports WAV, AIFF, and FLAC chunk formats.";
const char* const CorvanePerrowNativeExporter::unreadableSampleMessage =
    "Couldn't read a rendered sample while building the Perrow monolithic.";
const char* const CorvanePerrowNativeExporter::undecodableSampleMessage =
    "Couldn't decode a rendered sample while building the Perrow monolithic.";
const char* const CorvanePerrowNativeExporter::untunableSampleMessage =
    "Couldn't write a rendered sample at its tuned rate while building the Perrow monolithic.";
const char* const CorvanePerrowNativeExporter::undecodableTemplateMessage = "Couldn't decode stored Perrow sample-map template data.";
const char* const CorvanePerrowNativeExporter::outputFolderMessage = "Couldn't create a Perrow native export folder.";
const char* const CorvanePerrowNativeExporter::outputCreateMessage = "Couldn't create a Perrow native export file.";
const char* const CorvanePerrowNativeExporter::outputWriteMessage = "Couldn't write a Perrow native export file.";

namespace
{
// A folder by its type, after the links. JUCE 7's File::isDirectory takes a socket
// or a block device for a folder too: it tests one bit of the type.
bool isFolder (const juce::File& file)
{
    std::error_code ignored;
    return std::filesystem::is_directory (file.getFullPathName().toStdString(), ignored);
}

bool isGuidText (const juce::String& text)
{
    return text.length() == 32 && text.containsOnly ("0123456789abcdefABCDEF");
}

const CorvanePerrowNativeLayerTemplateState* findTemplate (const CorvaneProjectDocument::Data& project, int layerId)
{
    for (const auto& t : project.sampleMap.perrowNativeLayerTemplates)
        if (t.layerId == layerId)
            return &t;

    return nullptr;
}

// The type of a rendered file by its extension: 0 WAV, 1 AIFF, 2 FLAC, -1 other.
int embeddedTypeFor (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".wav")
        return format::wavType;
    if (extension == ".aif" || extension == ".aiff")
        return format::aiffType;
    if (extension == ".flac")
        return format::flacType;
    return -1;
}

// Folders that another export may be making at the same moment.
using folder_creation::ensureFolder;

// Whether the file holds exactly these bytes.
bool holdsExactly (const juce::File& file, const juce::MemoryBlock& data)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() != (juce::int64) data.getSize())
        return false;

    constexpr size_t blockBytes = 1 << 20;
    juce::HeapBlock<char> buffer (blockBytes);
    const auto* expected = static_cast<const char*> (data.getData());
    size_t offset = 0;

    while (offset < data.getSize())
    {
        const auto want = std::min (blockBytes, data.getSize() - offset);
        if (in.read (buffer.get(), (int) want) != (int) want || std::memcmp (buffer.get(), expected + offset, want) != 0)
            return false;
        offset += want;
    }

    return true;
}

// One file on its way: written into a temporary file beside the target and checked.
// Nothing replaces the target until commit(); the destructor of an uncommitted one
// removes its temporary file.
struct PendingFile
{
    explicit PendingFile (const juce::File& target) : name (target), replacement (target) {}

    bool write (const juce::MemoryBlock& data, juce::String& error)
    {
        // A folder in the file's place could only be found out by the rename, after
        // the other file of the pair was renamed already.
        const bool folder = isFolder (replacement.getTarget());
        auto stream = folder ? nullptr : replacement.createOutputStream (32768);

        if (stream == nullptr)
        {
            // A device, a FIFO or a socket is named; a folder fails as any write does.
            error = replacement.isRefusedAsNotAFile() && ! folder ? AtomicFileReplacement::describeNotAFile (name) : juce::String();
            if (error.isEmpty())
                error = CorvanePerrowNativeExporter::outputCreateMessage;
            return false;
        }

        const bool written = data.getSize() == 0 || stream->write (data.getData(), data.getSize());
        stream.reset();

        if (! written || ! replacement.finishWriting() || ! holdsExactly (replacement.getTemporaryFile(), data))
        {
            error = CorvanePerrowNativeExporter::outputWriteMessage;
            return false;
        }

        return true;
    }

    juce::File name; // as the caller named it, before its links
    AtomicFileReplacement replacement;
};

bool prepareParent (const juce::File& file, juce::String& error)
{
    const auto parent = file.getParentDirectory();

    if (file.getFullPathName().isEmpty() || parent == file || ! ensureFolder (parent))
    {
        error = CorvanePerrowNativeExporter::outputFolderMessage;
        return false;
    }

    return true;
}

// The assembled files of one layer.
struct LayerFiles
{
    juce::MemoryBlock mspl;
    juce::MemoryBlock msamp;
};

bool assembleLayer (const CorvanePerrowNativeExporter::LayerExportPlan& plan, int flacQuality, LayerFiles& out, juce::String& error)
{
    const auto& layer = plan.layer;
    const auto firstLayerName = plan.regions.isEmpty() ? juce::String() : plan.regions.getReference (0).layerName;
    const auto prefix = CorvanePerrowNativeExporter::layerPrefix (layer.layerName.isNotEmpty() ? layer.layerName : firstLayerName);

    // Every rendered file, read once and decoded once for its frame count and rate; a
    // tuned region's file is written again under the rate that carries its tuning.
    std::vector<juce::MemoryBlock> contents;
    std::vector<format::EmbeddedFile> embedded;
    std::vector<format::RegionRecord> records;
    contents.reserve ((size_t) plan.regions.size());

    for (int l = 0; l < plan.regions.size(); ++l)
    {
        const auto& region = plan.regions.getReference (l);
        const int type = embeddedTypeFor (region.renderedFile);

        if (type < 0)
        {
            error = CorvanePerrowNativeExporter::unsupportedTypeMessage;
            return false;
        }

        if ((uint64_t) std::max ((juce::int64) 0, region.renderedFile.getSize()) > format::maximumPayloadBytes)
        {
            error = format::payloadTooLargeMessage;
            return false;
        }

        juce::MemoryBlock bytes;

        if (! region.renderedFile.existsAsFile() || ! region.renderedFile.loadFileAsData (bytes))
        {
            error = CorvanePerrowNativeExporter::unreadableSampleMessage;
            return false;
        }

        waveform_file_io::LoadedWaveformData decoded;
        juce::String decodeError;

        if (! waveform_file_io::loadFromStream (std::make_unique<juce::MemoryInputStream> (bytes, false), decoded, decodeError))
        {
            error = CorvanePerrowNativeExporter::undecodableSampleMessage;
            return false;
        }

        // The record has no tune: the root key and the embedded file's rate carry it.
        const auto tuning = corvane::perrow_native_tuning::place (region.rootKey, region.tuneCents, decoded.sampleRate);

        if (tuning.sampleRate != decoded.sampleRate)
        {
            juce::MemoryBlock retuned;

            if (! corvane::perrow_native_tuning::writeAtRate (bytes, type, tuning.sampleRate, tuning.rootKey, flacQuality, retuned))
            {
                error = CorvanePerrowNativeExporter::untunableSampleMessage;
                return false;
            }

            if ((uint64_t) retuned.getSize() > format::maximumPayloadBytes)
            {
                error = format::payloadTooLargeMessage;
                return false;
            }

            bytes = std::move (retuned);
        }

        contents.push_back (std::move (bytes));

        format::EmbeddedFile file;
        file.type = type;
        file.name = l < layer.embeddedWaveNames.size() && layer.embeddedWaveNames[l].isNotEmpty()
                        ? layer.embeddedWaveNames[l]
                        : prefix + " Samples/" + region.renderedFile.getFileName();
        embedded.push_back (file);

        format::RegionRecord record;
        record.slot = l;
        record.rootKey = tuning.rootKey;
        record.lowKey = region.lowKey;
        record.highKey = region.highKey;
        record.lowVelocity = region.lowVelocity;
        record.highVelocity = region.highVelocity;
        record.sampleStart = 0;
        record.sampleEnd = decoded.totalFrames;

        if (region.loopStart >= 0 && region.loopStart <= region.loopEnd)
        {
            record.loopMode = 2;
            record.loopStart = region.loopStart;
            record.loopEnd = region.loopEnd + 1;
        }

        records.push_back (record);
    }

    for (size_t i = 0; i < embedded.size(); ++i)
    {
        embedded[i].data = contents[i].getData();
        embedded[i].size = contents[i].getSize();
    }

    if (! format::buildMonolithicFile (embedded, out.mspl, error))
        return false;

    contents.clear();

    format::MapHeader header;

    if (! format::headerFromStoredMap (layer.msampDataBase64, header))
    {
        error = CorvanePerrowNativeExporter::undecodableTemplateMessage;
        return false;
    }

    return format::buildMapFile (header, plan.msplOutputName, records, out.msamp, error);
}
} // namespace

//==============================================================================
juce::String CorvanePerrowNativeExporter::sanitiseStem (const juce::String& text)
{
    const auto legal = juce::File::createLegalFileName (text.trim()).replaceCharacter ('/', '_').replaceCharacter ('\\', '_').trim();
    return legal.isEmpty() ? juce::String ("Layer") : legal;
}

juce::String CorvanePerrowNativeExporter::getTextFileNameWithoutExtension (const juce::String& text)
{
    const auto trimmed = text.trim();
    const int cut = std::max (trimmed.lastIndexOfChar ('/'), trimmed.lastIndexOfChar ('\\'));
    const auto name = trimmed.substring (cut + 1);
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

juce::String CorvanePerrowNativeExporter::chooseGuidForExportFile (const CorvanePerrowNativeLayerTemplateState* layerTemplate,
                                                                   const juce::String& storedFileName,
                                                                   InstallGuidMode mode)
{
    if (layerTemplate == nullptr)
        return {};

    if (mode == InstallGuidMode::regenerate)
        return makeGuidHex();

    if (mode != InstallGuidMode::keep)
        return {};

    const auto name = getTextFileNameWithoutExtension (storedFileName);
    const int dot = name.lastIndexOfChar ('.');

    if (dot <= 0)
        return {};

    const auto guid = name.substring (dot + 1);
    return isGuidText (guid) ? guid.toLowerCase() : juce::String();
}

juce::String CorvanePerrowNativeExporter::makeFileNameUsingBaseStem (const juce::String& baseStem, const juce::String& extension,
                                                                     const juce::String& guid, UsedNames& used)
{
    const auto stem = sanitiseStem (getTextFileNameWithoutExtension (baseStem));
    const auto name = guid.isNotEmpty() ? stem + "." + guid + extension : stem + extension;

    if (used.insert (name.toLowerCase()).second)
        return name;

    return makeGeneratedFileName (baseStem, extension, used);
}

juce::String CorvanePerrowNativeExporter::makeGeneratedFileName (const juce::String& baseStem, const juce::String& extension, UsedNames& used)
{
    auto text = getTextFileNameWithoutExtension (baseStem);

    if (const int dot = text.lastIndexOfChar ('.'); dot > 0 && isGuidText (text.substring (dot + 1)))
        text = text.substring (0, dot);

    const auto stem = sanitiseStem (text);

    for (;;)
    {
        const auto name = stem + "." + makeGuidHex() + extension;
        if (used.insert (name.toLowerCase()).second)
            return name;
    }
}

juce::String CorvanePerrowNativeExporter::makeGuidHex()
{
    return juce::Uuid().toString().removeCharacters ("-").toLowerCase();
}

juce::String CorvanePerrowNativeExporter::layerPrefix (const juce::String& layerName)
{
    const juce::String replaced ("\"*/:<>?\\|");
    std::vector<juce::juce_wchar> kept;

    for (auto p = layerName.trim().getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c >= 0x20)
            kept.push_back (replaced.containsChar (c) ? (juce::juce_wchar) '_' : c);

    kept.push_back (0);
    const auto prefix = juce::String (juce::CharPointer_UTF32 (kept.data())).trim();
    return prefix.isEmpty() ? juce::String ("Layer") : prefix;
}

juce::File CorvanePerrowNativeExporter::getMonolithicSamplesDirectoryForExportDirectory (const juce::File& sampleMapsFolder)
{
    if (sampleMapsFolder.getFullPathName().isEmpty())
        return {};

    const auto name = sampleMapsFolder.getFileName();

    if (name.equalsIgnoreCase ("SampleMaps") || name.equalsIgnoreCase ("SamplesMap"))
    {
        const auto parent = sampleMapsFolder.getParentDirectory();
        if (parent.getFullPathName().isEmpty() || parent == sampleMapsFolder)
            return {};
        return parent.getChildFile ("Samples");
    }

    return sampleMapsFolder;
}

//==============================================================================
std::vector<CorvanePerrowNativeExporter::LayerExportPlan> CorvanePerrowNativeExporter::buildLayerPlans (
    const juce::String& stem, const CorvaneProjectDocument::Data& project, const juce::Array<RenderedRegion>& regions,
    const corvane::export_settings::Settings& settings)
{
    using corvane::layer_split_export::LayerSource;

    // Layers in order of first appearance, each with its regions.
    std::vector<LayerExportPlan> plans;
    std::map<int, size_t> planOfLayer;

    for (const auto& r : regions)
    {
        auto [it, added] = planOfLayer.emplace (r.layerId, plans.size());
        if (added)
            plans.emplace_back();
        plans[it->second].regions.add (r);
    }

    juce::Array<LayerSource> sources;

    for (auto& plan : plans)
    {
        const auto& first = plan.regions.getReference (0);
        const auto* layerTemplate = findTemplate (project, first.layerId);

        if (layerTemplate != nullptr)
            plan.layer = *layerTemplate;

        plan.layer.layerId = first.layerId;
        plan.layer.layerName = layerTemplate != nullptr && layerTemplate->layerName.isNotEmpty() ? layerTemplate->layerName : first.layerName;
        sources.add ({ first.layerId, plan.layer.layerName });
    }

    const auto targets = plans.size() >= 2 ? corvane::layer_split_export::CorvaneLayerSplitExportPlanner::buildTargets (stem, sources)
                                           : juce::Array<corvane::layer_split_export::LayerTarget>();
    UsedNames used;

    for (auto& plan : plans)
    {
        const int id = plan.layer.layerId;
        const auto* layerTemplate = findTemplate (project, id);

        auto base = stem.trim().isNotEmpty()                   ? sanitiseStem (stem)
                    : plan.layer.layerName.trim().isNotEmpty() ? sanitiseStem (plan.layer.layerName)
                                                               : sanitiseStem ("Layer " + juce::String (id));

        for (const auto& t : targets)
            if (t.layerId == id)
            {
                base = t.fileStem;
                break;
            }

        const auto mode = settings.installGuidMode;
        plan.msampOutputName = makeFileNameUsingBaseStem (
            base, ".msamp", chooseGuidForExportFile (layerTemplate, layerTemplate != nullptr ? layerTemplate->msampFileName : juce::String(), mode),
            used);
        plan.msplOutputName = makeFileNameUsingBaseStem (
            base, ".mspl", chooseGuidForExportFile (layerTemplate, layerTemplate != nullptr ? layerTemplate->msplFileName : juce::String(), mode),
            used);
    }

    return plans;
}

juce::Array<CorvanePerrowNativeExporter::PlannedOutput> CorvanePerrowNativeExporter::getPlannedOutputs (
    const juce::File& sampleMapsFolder, const juce::String& stem, const CorvaneProjectDocument::Data& project,
    const juce::Array<RenderedRegion>& regions, const corvane::export_settings::Settings& settings)
{
    juce::Array<PlannedOutput> outputs;

    if (sampleMapsFolder.getFullPathName().isEmpty())
        return outputs;

    const auto monolithic = getMonolithicSamplesDirectoryForExportDirectory (sampleMapsFolder);

    for (const auto& plan : buildLayerPlans (stem, project, regions, settings))
    {
        outputs.add ({ sampleMapsFolder.getChildFile (plan.msampOutputName), false });
        if (monolithic.getFullPathName().isNotEmpty())
            outputs.add ({ monolithic.getChildFile (plan.msplOutputName), false });
    }

    return outputs;
}

//==============================================================================
bool CorvanePerrowNativeExporter::writeFileData (const juce::File& file, const juce::MemoryBlock& data, juce::String& error)
{
    if (! prepareParent (file, error))
        return false;

    PendingFile pending (file);

    if (! pending.write (data, error))
        return false;

    if (! pending.replacement.commit())
    {
        error = outputWriteMessage;
        return false;
    }

    return true;
}

bool CorvanePerrowNativeExporter::writeFilePair (const juce::File& first, const juce::MemoryBlock& firstData, const juce::File& second,
                                                 const juce::MemoryBlock& secondData, juce::String& error)
{
    if (! prepareParent (first, error) || ! prepareParent (second, error))
        return false;

    PendingFile a (first), b (second);

    if (! a.write (firstData, error) || ! b.write (secondData, error))
        return false;

    if (! a.replacement.commit() || ! b.replacement.commit())
    {
        error = outputWriteMessage;
        return false;
    }

    return true;
}

bool CorvanePerrowNativeExporter::exportToDirectory (const juce::File& sampleMapsFolder,
                                                     const juce::String& stem,
                                                     const CorvaneProjectDocument::Data& project,
                                                     const juce::Array<RenderedRegion>& regions,
                                                     const corvane::export_settings::Settings& settings,
                                                     const std::function<bool (double)>& progress,
                                                     bool* cancelled,
                                                     juce::String& error)
{
    if (cancelled != nullptr)
        *cancelled = false;

    if (sampleMapsFolder.getFullPathName().isEmpty())
    {
        error = noFolderMessage;
        return false;
    }

    if (! ensureFolder (sampleMapsFolder))
    {
        error = folderNotCreatedMessage;
        return false;
    }

    const auto monolithic = getMonolithicSamplesDirectoryForExportDirectory (sampleMapsFolder);

    if (monolithic.getFullPathName().isEmpty())
    {
        error = noMonolithicFolderMessage;
        return false;
    }

    if (! ensureFolder (monolithic))
    {
        error = monolithicFolderNotCreatedMessage;
        return false;
    }

    const auto plans = buildLayerPlans (stem, project, regions, settings);

    if (plans.empty())
    {
        error = noLayersMessage;
        return false;
    }

    const auto n = plans.size();

    for (size_t k = 0; k < n; ++k)
    {
        if (progress && ! progress (std::min (1.0, (double) k / (double) n)))
        {
            if (cancelled != nullptr)
                *cancelled = true;
            error.clear();
            return false;
        }

        LayerFiles files;

        if (! assembleLayer (plans[k], settings.flacCompressionLevel, files, error))
            return false;

        if (! writeFilePair (monolithic.getChildFile (plans[k].msplOutputName), files.mspl,
                             sampleMapsFolder.getChildFile (plans[k].msampOutputName), files.msamp, error))
            return false;
    }

    if (progress && ! progress (1.0))
    {
        if (cancelled != nullptr)
            *cancelled = true;
        return false;
    }

    return true;
}
