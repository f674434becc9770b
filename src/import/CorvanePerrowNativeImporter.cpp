#include "import/CorvanePerrowNativeImporter.h"

#include "import/CorvanePerrowNativePathText.h"
#include "import/CorvanePerrowNativeSettingsState.h"
#include "model/AtomicFileReplacement.h"
#include "model/FolderCreation.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapModes.h"
#include "model/files/RegularFileReader.h"
#include "model/files/SampleFileMetadata.h"
#include "msamp/CorvanePerrowNativeFormat.h"
#include "project/CorvaneImportedAudioCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

const char* const CorvanePerrowNativeImporter::emptyListMessage = "Choose one or more .msamp files to import.";
const char* const CorvanePerrowNativeImporter::nothingImportedMessage = "Couldn't import any Perrow native sample maps.";
const char* const CorvanePerrowNativeImporter::unreadableMapMessage = "Couldn't read the Perrow sample-map file.";
const char* const CorvanePerrowNativeImporter::unreadablePayloadMessage = "Couldn't read the Perrow monolithic sample payload.";
const char* const CorvanePerrowNativeImporter::noRegionsMessage = "Couldn't find playable regions inside the Perrow layer payload.";
const char* const CorvanePerrowNativeImporter::cacheFolderMessage = "Couldn't create the Perrow import cache folder.";
const char* const CorvanePerrowNativeImporter::cacheCreateMessage = "Couldn't create a cached audio file for Perrow import.";
const char* const CorvanePerrowNativeImporter::cacheWriteMessage = "Couldn't write cached audio data for Perrow import.";
const char* const CorvanePerrowNativeImporter::irregularMapMessage =
    "Couldn't read the Perrow sample-map file: it isn't a regular file (it may be a pipe, a device or a folder).";
const char* const CorvanePerrowNativeImporter::oversizedMapMessage =
    "Couldn't read the Perrow sample-map file: it is larger than 64 MB, more than a sample map holds.";
const char* const CorvanePerrowNativeImporter::irregularPayloadMessage =
    "Couldn't read the Perrow monolithic sample payload: it isn't a regular file (it may be a pipe, a device or a folder).";
const char* const CorvanePerrowNativeImporter::oversizedPayloadMessage =
    "Couldn't read the Perrow monolithic sample payload: it isn't laid out as Perrow writes it, and at more than 256 MB it "
    "is too large to search for embedded audio files.";
const char* const CorvanePerrowNativeImporter::noPlayableSamplesMessage =
    "No playable samples could be imported from this Perrow layer.";

namespace corvane::perrow_native_import
{
namespace format = perrow_native_format;

juce::String getTextFileName (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto cut = std::max (trimmed.lastIndexOfChar ('/'), trimmed.lastIndexOfChar ('\\'));
    return cut < 0 ? trimmed : trimmed.substring (cut + 1).trim();
}

juce::String getTextFileNameWithoutExtension (const juce::String& text)
{
    const auto name = getTextFileName (text);
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

juce::String getTextFileExtension (const juce::String& text)
{
    const auto name = getTextFileName (text);
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (dot) : juce::String();
}

juce::String makeLayerNameFromFile (const juce::File& file)
{
    auto stem = file.getFileNameWithoutExtension();
    const auto dot = stem.lastIndexOfChar ('.');

    if (dot > 0)
    {
        const auto tail = stem.substring (dot + 1);

        if (tail.length() == 32 && tail.containsOnly ("0123456789abcdefABCDEF"))
            stem = stem.substring (0, dot);
    }

    return stem.trim();
}

juce::String extensionForEmbeddedAudioType (int type, const juce::String& name)
{
    const auto extension = getTextFileExtension (name).toLowerCase();

    if ((type == 1 && extension == ".wav") || (type == 2 && (extension == ".aif" || extension == ".aiff"))
        || (type == 3 && extension == ".flac"))
        return extension;

    return type == 3 ? ".flac" : type == 2 ? ".aiff"
                                           : ".wav";
}

juce::File getMonolithicSamplesDirectoryForSampleMapsDirectory (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return {};

    const auto parent = folder.getParentDirectory();

    if (parent == folder || ! parent.isDirectory())
        return {};

    return parent.getChildFile ("Samples");
}

namespace
{
juce::Array<juce::File> listFiles (const juce::File& folder, bool recursive)
{
    return folder.findChildFiles (juce::File::findFiles, recursive, "*", juce::File::FollowSymlinks::no);
}

// The entry of a folder with this name. Built from the folder's full path rather than
// with juce::File::getChildFile, which reads a name starting with "~" as a path below a
// user's home folder and looks that user up.
juce::File childNamed (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName().trimCharactersAtEnd ("/") + "/" + name);
}

bool searchable (const juce::File& folder, const juce::String& name)
{
    return folder.getFullPathName().isNotEmpty() && name.isNotEmpty() && folder.isDirectory();
}
} // namespace

std::optional<juce::File> findMsplByFileName (const juce::File& folder, const juce::String& name, bool recursive)
{
    if (! searchable (folder, name))
        return std::nullopt;

    for (const auto& file : listFiles (folder, recursive))
        if (file.getFileExtension().equalsIgnoreCase (".mspl") && file.getFileName().equalsIgnoreCase (name))
            return file;

    return std::nullopt;
}

std::optional<juce::File> findMsplByLayerName (const juce::File& folder, const juce::String& layerName, bool recursive)
{
    if (! searchable (folder, layerName))
        return std::nullopt;

    std::optional<juce::File> found;

    for (const auto& file : listFiles (folder, recursive))
    {
        if (! file.getFileExtension().equalsIgnoreCase (".mspl") || ! makeLayerNameFromFile (file).equalsIgnoreCase (layerName))
            continue;

        if (found.has_value() && *found != file)
            return std::nullopt;

        found = file;
    }

    return found;
}

void applyInferredKeyRanges (juce::Array<SampleMapImportedSampleInfo>& infos)
{
    struct Group
    {
        int firstIndex = 0;
        int anchorKey = 0;
        int rootKey = 0;
    };

    std::vector<Group> groups;

    for (int i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos.getReference (i);
        const auto anchor = info.keyLow.value_or (info.rootNote.value_or (0));
        const auto root = info.rootNote.value_or (anchor);

        if (groups.empty() || groups.back().anchorKey != anchor || groups.back().rootKey != root)
            groups.push_back ({ i, anchor, root });
    }

    for (size_t g = 0; g < groups.size(); ++g)
    {
        const auto low = std::clamp (groups[g].anchorKey, 0, 127);
        int high = 0;
        const auto end = g + 1 < groups.size() ? groups[g + 1].firstIndex : infos.size();

        if (g + 1 < groups.size())
            high = groups[g + 1].anchorKey > low ? std::min (groups[g + 1].anchorKey, 128) - 1 : low;
        else
            high = std::max (low, groups[g].rootKey);

        for (int i = groups[g].firstIndex; i < end; ++i)
        {
            auto& info = infos.getReference (i);

            if (! info.keyLow.has_value())
                info.keyLow = low;

            if (! info.keyHigh.has_value())
                info.keyHigh = high;
        }
    }
}

namespace
{
using Importer = CorvanePerrowNativeImporter;

void addSearchRootIfMissing (juce::Array<juce::File>& roots, const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    for (const auto& root : roots)
        if (root.getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
            return;

    roots.add (folder);
}

juce::File configuredSampleMapsFolder()
{
    return perrow_native_path::expandHomeDirectory (perrow_native_path::normalisePathText (perrow_native_settings::load()));
}

juce::File defaultSampleMapsFolder()
{
    return perrow_native_path::expandHomeDirectory (
        perrow_native_path::normalisePathText (perrow_native_path::getDefaultSampleMapsPathText()));
}

// The ".mspl" a map uses, by the search order: the link's name and the map's own stem,
// first as direct candidates, then searched for in the likely folders, then by the
// layer name. Only the link's file name is searched for; a name is never read as a
// path, so a link such as "~name.mspl" names a file, not a user's home folder.
std::optional<juce::File> locateMonolithic (const juce::File& msamp, const juce::String& linkName, const juce::String& layerName,
                                            juce::Array<juce::File>& roots)
{
    const auto ownName = msamp.getFileNameWithoutExtension() + ".mspl";
    const auto mapFolder = msamp.getParentDirectory();
    const auto configured = configuredSampleMapsFolder();
    const auto fallback = defaultSampleMapsFolder();
    const auto samplesOf = [] (const juce::File& folder)
    { return getMonolithicSamplesDirectoryForSampleMapsDirectory (folder); };

    const auto existing = [] (const juce::File& folder, const juce::String& name) -> std::optional<juce::File>
    {
        if (folder.getFullPathName().isEmpty() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
            return std::nullopt;

        const auto candidate = childNamed (folder, name);
        return candidate.existsAsFile() ? std::optional<juce::File> (candidate) : std::nullopt;
    };

    for (const auto& folder : { mapFolder, samplesOf (mapFolder), samplesOf (configured), samplesOf (fallback) })
        if (auto found = existing (folder, linkName))
            return found;

    for (const auto& folder : { samplesOf (mapFolder), samplesOf (configured), samplesOf (fallback) })
        if (auto found = existing (folder, ownName))
            return found;

    for (const auto& folder : { mapFolder, samplesOf (mapFolder), configured, samplesOf (configured), fallback, samplesOf (fallback) })
        addSearchRootIfMissing (roots, folder);

    for (const auto recursive : { false, true })
        for (const auto& root : roots)
            for (const auto& name : { linkName, ownName })
                if (auto found = findMsplByFileName (root, name, recursive))
                    return found;

    if (auto found = existing (mapFolder, ownName))
        return found;

    {
        std::optional<juce::File> single;
        int matches = 0;

        for (const auto& file : mapFolder.findChildFiles (juce::File::findFiles, false, "*.mspl", juce::File::FollowSymlinks::no))
            if (makeLayerNameFromFile (file).equalsIgnoreCase (layerName))
            {
                single = file;
                ++matches;
            }

        if (matches == 1)
            return single;
    }

    if (layerName.isEmpty())
        return std::nullopt;

    for (const auto recursive : { false, true })
    {
        std::optional<juce::File> hit;

        for (const auto& root : roots)
            if (auto found = findMsplByLayerName (root, layerName, recursive))
            {
                if (hit.has_value() && *hit != *found)
                    return std::nullopt;

                hit = found;
            }

        if (hit.has_value())
            return hit;
    }

    return std::nullopt;
}

juce::String missingMonolithicMessage (const juce::File& msamp, const juce::String& linkName, bool hasHeader,
                                       const juce::Array<juce::File>& roots)
{
    juce::String text;

    if (linkName.isNotEmpty())
        text = "Perrow sample map '" + msamp.getFileName() + "' references monolithic sample file '" + linkName
               + "', but that file could not be found.";
    else if (hasHeader)
        text = "Perrow sample map '" + msamp.getFileName()
               + "' contains an HDER chunk, but Corvane couldn't parse a linked monolithic sample reference from it. "
                 "The file may omit that link, or it may use an unsupported HDER variant.";
    else
        text = "Perrow sample map '" + msamp.getFileName() + "' doesn't name a linked monolithic sample file, and no matching "
               + msamp.getFileNameWithoutExtension() + ".mspl could be found.";

    if (! roots.isEmpty())
    {
        juce::StringArray paths;

        for (const auto& root : roots)
            paths.add (root.getFullPathName());

        text << "\n\nSearched roots:\n- " << paths.joinIntoString ("\n- ");
    }

    return text;
}

// An embedded file's own clip points, from the metadata of its cached copy.
struct AudioClipPoints
{
    bool valid = false;
    int64_t frames = 0;
    int64_t start = 0, end = 0, loopStart = -1, loopEnd = -1;
};

AudioClipPoints readAudioClipPoints (const juce::File& file)
{
    AudioClipPoints points;

    if (! sample_map_file_operations::isSupportedAudioFile (file))
        return points;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return points;

    const auto& metadata = reader->metadataValues;
    points.frames = reader->lengthInSamples;
    const auto last = std::max<int64_t> (reader->lengthInSamples, 1) - 1;
    points.start = std::clamp<int64_t> (
        waveform_file_io::findMetadataInt (metadata, { "SampleStart", "sampleStart", "ClipStart", "clipStart", "TrimStart", "trimStart" })
            .value_or (0),
        0, last);
    points.end = std::clamp<int64_t> (
        waveform_file_io::findMetadataInt (metadata, { "SampleEnd", "sampleEnd", "ClipEnd", "clipEnd", "TrimEnd", "trimEnd" })
            .value_or (last),
        points.start, last);

    const auto [loopStart, loopEnd] = audio_file_loop_info::readFromMetadata (file, metadata);

    if (loopStart >= 0 && loopStart <= loopEnd)
    {
        points.loopStart = std::clamp (loopStart, points.start, points.end);
        points.loopEnd = std::clamp (loopEnd, points.loopStart, points.end);
    }

    points.valid = true;
    return points;
}

struct PreparedFile
{
    SampleMapImportedSampleInfo info;
    AudioClipPoints clip;
};

class Run
{
public:
    Run (const Importer::Progress& progressFunction, Importer::Result& runResult, std::optional<int64_t> cacheCapBytes)
        : progress (progressFunction), result (runResult), capBytes (cacheCapBytes)
    {
    }

    bool report (double fraction)
    {
        if (! progress)
            return true;

        if (progress (std::clamp (fraction, 0.0, 1.0)))
            return true;

        result = {};
        result.cancelled = true;
        return false;
    }

    // False when the run was cancelled.
    bool importOne (const juce::File& msamp, int position, int count)
    {
        juce::String message;
        const auto outcome = importLayer (msamp, position, count, message);

        if (outcome == Outcome::cancelled)
            return false;

        if (outcome == Outcome::failed)
            messages.add (msamp.getFileName() + ": " + message);

        return true;
    }

    void finish()
    {
        for (const auto& [layer, names] : loopNotes)
        {
            juce::String note = layer + ":\nSample-map metadata was unavailable or invalid for the following samples, so metadata "
                                        "from the audio file was used instead:\n";

            for (const auto& name : names)
                note << "- " << name << "\n";

            messages.add (note.trimCharactersAtEnd ("\n"));
        }

        // One pass for the whole import, sparing every file it wrote.
        if (! writtenFiles.empty())
        {
            imported_audio_cache::MaintenanceOptions options;
            options.sparedFiles = writtenFiles;
            options.capBytesForTesting = capBytes;
            imported_audio_cache::runMaintenance (options);
        }

        if (result.samples.isEmpty())
        {
            result.error = messages.isEmpty() ? juce::String (Importer::nothingImportedMessage) : messages.joinIntoString ("\n\n");
            return;
        }

        if (! messages.isEmpty())
            result.warnings = messages.joinIntoString ("\n\n");

        report (1.0);
    }

private:
    enum class Outcome
    {
        imported,
        failed,
        cancelled
    };

    Outcome importLayer (const juce::File& msamp, int position, int count, juce::String& message)
    {
        const auto layerName = makeLayerNameFromFile (msamp);
        // Long reads ask the progress function between pieces, at the fraction reached.
        double fraction = (double) position / std::max (count, 1);
        const auto keepGoing = [this, &fraction]
        { return report (fraction); };
        juce::MemoryBlock mapData;

        {
            RegularFileReader mapReader (msamp);

            if (mapReader.getStatus() == RegularFileReader::Status::notRegularFile)
            {
                message = Importer::irregularMapMessage;
                return Outcome::failed;
            }

            if (mapReader.getSize() > Importer::maximumMapBytes)
            {
                message = Importer::oversizedMapMessage;
                return Outcome::failed;
            }

            if (const auto read = outcomeOfRead (mapReader.readWhole (mapData, keepGoing), Importer::unreadableMapMessage, message);
                read != Outcome::imported)
                return read;
        }

        const auto* mapBytes = static_cast<const uint8_t*> (mapData.getData());
        const auto linkName = getTextFileName (format::findLinkedMonolithicName (mapBytes, mapData.getSize()));
        bool hasHeader = false;

        for (const auto& chunk : format::walkChunks (mapBytes, mapData.getSize()))
            hasHeader = hasHeader || chunk.id == "HDER";

        juce::Array<juce::File> roots;
        const auto monolithic = locateMonolithic (msamp, linkName, layerName, roots);

        if (! monolithic.has_value())
        {
            message = missingMonolithicMessage (msamp, linkName, hasHeader, roots);
            return Outcome::failed;
        }

        // The payload is read from its file as it is needed: the header and the name
        // table from its head, each embedded file in pieces while it is copied into
        // the cache. Only a payload of another form, whose files are found by scanning
        // every byte, is held whole, and only up to maximumScannedPayloadBytes.
        RegularFileReader payloadReader (*monolithic);

        if (payloadReader.getStatus() == RegularFileReader::Status::notRegularFile)
        {
            message = Importer::irregularPayloadMessage;
            return Outcome::failed;
        }

        if (payloadReader.getStatus() != RegularFileReader::Status::ok)
        {
            message = Importer::unreadablePayloadMessage;
            return Outcome::failed;
        }

        const auto payloadSize = payloadReader.getSize();
        juce::MemoryBlock head;
        head.setSize ((size_t) std::min<uint64_t> (payloadSize, Importer::maximumPayloadHeadBytes));

        if (! payloadReader.readAt (0, head.getData(), head.getSize()))
        {
            message = Importer::unreadablePayloadMessage;
            return Outcome::failed;
        }

        const auto records = format::readRegionRecords (mapBytes, mapData.getSize());

        CorvanePerrowNativeLayerTemplateState layerTemplate;
        layerTemplate.layerId = -1;
        layerTemplate.sourceLayerKey = layerIndex;
        layerTemplate.layerName = layerName;
        layerTemplate.msampFileName = msamp.getFileName();
        layerTemplate.msampDataBase64 = mapData.toBase64Encoding();
        layerTemplate.msplFileName = monolithic->getFileName();

        std::vector<format::EmbeddedRange> embedded;
        juce::MemoryBlock scannedPayload;
        const auto readChunkHeader = [&payloadReader] (uint64_t offset, uint8_t* header)
        { return payloadReader.readAt (offset, header, 8); };

        if (auto written = format::readWrittenMonolithic (static_cast<const uint8_t*> (head.getData()), head.getSize(),
                                                          payloadSize, readChunkHeader))
        {
            embedded = std::move (*written);
        }
        else
        {
            if (payloadSize > Importer::maximumScannedPayloadBytes)
            {
                message = Importer::oversizedPayloadMessage;
                return Outcome::failed;
            }

            // A head that is the whole file is the payload already.
            const auto whole = head.getSize() == payloadSize ? (scannedPayload.swapWith (head), RegularFileReader::Outcome::ok)
                                                             : payloadReader.readWhole (scannedPayload, keepGoing);

            if (const auto read = outcomeOfRead (whole, Importer::unreadablePayloadMessage, message); read != Outcome::imported)
                return read;

            const auto* payloadBytes = static_cast<const uint8_t*> (scannedPayload.getData());
            auto scanned = format::scanMonolithic (payloadBytes, scannedPayload.getSize());
            embedded = std::move (scanned.files);

            for (const auto& [begin, end] : scanned.segments)
            {
                juce::MemoryBlock segment (payloadBytes + begin, (size_t) (end - begin));
                layerTemplate.msplSegments.add (segment.toBase64Encoding());
            }
        }

        for (const auto& file : embedded)
            layerTemplate.embeddedWaveNames.add (file.name);

        if (records.empty() || embedded.empty())
        {
            message = Importer::noRegionsMessage;
            return Outcome::failed;
        }

        const auto fileCount = embedded.size();
        std::vector<size_t> fileOfRecord;

        for (size_t i = 0; i < records.size(); ++i)
        {
            const auto slot = records[i].slot;

            if (slot >= 0 && (size_t) slot < fileCount)
                fileOfRecord.push_back ((size_t) slot);
            else if (i < fileCount)
                fileOfRecord.push_back (i);
            else
            {
                message = "Perrow layer '" + layerName
                          + "' references monolithic sample slots that don't exist. The sample map may be out of sync with the "
                            "monolithic payload.";
                return Outcome::failed;
            }
        }

        std::map<size_t, PreparedFile> prepared;
        juce::Array<SampleMapImportedSampleInfo> infos;
        juce::File folder;

        for (size_t i = 0; i < records.size(); ++i)
        {
            fraction = ((double) i / (double) records.size() + position) / std::max (count, 1);

            if (! report (fraction))
                return Outcome::cancelled;

            const auto k = fileOfRecord[i];
            auto found = prepared.find (k);

            if (found == prepared.end())
            {
                const auto& range = embedded[k];

                if (folder.getFullPathName().isEmpty())
                {
                    const auto sourceFolder = imported_audio_cache::getCacheDirectoryForSource (msamp);
                    folder = sourceFolder.getFullPathName().isEmpty()
                                 ? juce::File()
                                 : childNamed (sourceFolder, imported_audio_cache::sanitiseStem (layerName));

                    if (! folder_creation::ensureFolder (folder))
                    {
                        message = Importer::cacheFolderMessage;
                        return Outcome::failed;
                    }
                }

                const auto base = range.name.isEmpty() ? layerName + "_" + juce::String (k + 1)
                                                       : getTextFileNameWithoutExtension (range.name);
                auto extension = getTextFileExtension (range.name).toLowerCase();

                if (extension != ".wav" && extension != ".aif" && extension != ".aiff" && extension != ".flac")
                {
                    uint8_t signature[12] {};
                    const auto signatureBytes = (size_t) std::min<uint64_t> (sizeof (signature), range.end - range.begin);
                    const auto readable = readPayload (scannedPayload, payloadReader, range.begin, signatureBytes,
                                                       [&signature] (const void* data, size_t n)
                                                       {
                                                           std::memcpy (signature, data, n);
                                                           return true;
                                                       },
                                                       {});
                    extension = extensionForEmbeddedAudioType (
                        readable == RegularFileReader::Outcome::ok
                            ? format::detectEmbeddedAudioType (signature, signatureBytes, 0)
                            : 0,
                        range.name);
                }

                const auto target =
                    childNamed (folder, imported_audio_cache::sanitiseStem (base) + "_" + juce::String (k + 1) + extension);

                AtomicFileReplacement::Options options;
                options.kind = AtomicFileReplacement::Kind::cacheFile;
                AtomicFileReplacement replacement (target, options);
                auto stream = replacement.createOutputStream();

                if (stream == nullptr)
                {
                    message = Importer::cacheCreateMessage;
                    return Outcome::failed;
                }

                const auto copied = readPayload (
                    scannedPayload, payloadReader, range.begin, range.end - range.begin,
                    [&stream] (const void* data, size_t n)
                    { return stream->write (data, n); },
                    keepGoing);
                stream.reset();

                if (copied == RegularFileReader::Outcome::cancelled)
                    return Outcome::cancelled; // the replacement removes its temporary file

                if (copied != RegularFileReader::Outcome::ok || ! replacement.commit())
                {
                    message = Importer::cacheWriteMessage;
                    return Outcome::failed;
                }

                imported_audio_cache::markCacheFileUsed (target);
                writtenFiles.push_back (target);

                // The header only: a region reads its audio from the file when it first
                // needs it, so an import never holds the decoded map.
                auto info = sample_map_file_operations::readImportedSampleInfo (target, false,
                                                                                sample_map_file_operations::ignoreFileMetadata);

                if (! info.has_value())
                    continue; // dropped without a word; its neighbours still import

                auto& entry = prepared[k];
                entry.info = std::move (*info);
                entry.info.source.kind = static_cast<int> (SampleMapSourceKind::perrowNativeSample);
                entry.info.source.sourceFilePath = msamp.getFullPathName();
                entry.info.source.sourceId = "0:" + juce::String (k);
                entry.info.source.cacheFilePath = target.getFullPathName();
                entry.info.source.displayName = range.name.isEmpty() ? target.getFileNameWithoutExtension()
                                                                     : getTextFileNameWithoutExtension (range.name);
                entry.info.fileName = range.name.isEmpty() ? target.getFileName() : getTextFileName (range.name);
                entry.info.groupName = layerName;
                entry.info.groupIndex = layerIndex;
                entry.clip = readAudioClipPoints (target);
                found = prepared.find (k);
            }

            infos.add (makeInfo (records[i], found->second, msamp, layerName));
        }

        if (infos.isEmpty())
        {
            message = Importer::noPlayableSamplesMessage;
            return Outcome::failed;
        }

        applyInferredKeyRanges (infos);
        result.samples.addArray (infos);
        result.layerTemplates.add (layerTemplate);
        ++layerIndex;
        return Outcome::imported;
    }

    // What a whole-file read means for the layer: `imported` to go on, else cancelled,
    // or failed with `failure` as the message.
    static Outcome outcomeOfRead (RegularFileReader::Outcome read, const char* failure, juce::String& message)
    {
        if (read == RegularFileReader::Outcome::ok)
            return Outcome::imported;

        if (read == RegularFileReader::Outcome::failed)
            message = failure;

        return read == RegularFileReader::Outcome::cancelled ? Outcome::cancelled : Outcome::failed;
    }

    // Bytes of the payload: from the scanned copy when there is one, else from its file
    // in pieces (asking keepGoing before each).
    static RegularFileReader::Outcome readPayload (const juce::MemoryBlock& scannedPayload, RegularFileReader& reader,
                                                   uint64_t begin, uint64_t length,
                                                   const std::function<bool (const void*, size_t)>& sink,
                                                   const std::function<bool()>& keepGoing)
    {
        if (scannedPayload.isEmpty())
            return reader.readPieces (begin, length, sink, keepGoing);

        if (begin > scannedPayload.getSize() || length > scannedPayload.getSize() - begin)
            return RegularFileReader::Outcome::failed;

        return sink (static_cast<const uint8_t*> (scannedPayload.getData()) + begin, (size_t) length)
                   ? RegularFileReader::Outcome::ok
                   : RegularFileReader::Outcome::failed;
    }

    SampleMapImportedSampleInfo makeInfo (const format::ReadRegionRecord& record, const PreparedFile& file, const juce::File& msamp,
                                          const juce::String& layerName)
    {
        auto info = file.info;
        info.keyLow = record.lowKey.has_value() ? record.lowKey : std::optional<int> {};
        info.keyHigh = record.highKey.has_value() ? record.highKey : std::optional<int> {};
        info.rootNote = record.rootKey.has_value() ? record.rootKey : info.rootNote;
        info.lowVelocity = record.lowVelocity.has_value() ? record.lowVelocity : info.lowVelocity;
        info.highVelocity = record.highVelocity.has_value() ? record.highVelocity : info.highVelocity;

        if (record.lowKey && record.highKey && *record.highKey < *record.lowKey)
            info.keyHigh = record.lowKey;

        if (record.lowVelocity && record.highVelocity && *record.highVelocity < *record.lowVelocity)
            info.highVelocity = record.lowVelocity;

        const int64_t frames = info.sampleData != nullptr ? info.sampleData->getNumFrames() : file.clip.frames;
        const auto last = std::max<int64_t> (frames - 1, 0);
        auto clip = info.clipPoints.value_or (WaveformClipPoints { 0, last });
        clip.loopStart = clip.loopEnd = -1;
        clip.crossfadeLength = clip.fadeInLength = clip.fadeOutLength = 0;
        clip.sampleStart = std::clamp<int64_t> (record.sampleStart.value_or (clip.sampleStart), 0, last);
        clip.sampleEnd = std::clamp<int64_t> (record.sampleEnd.value_or (clip.sampleEnd), clip.sampleStart, last);
        info.loopModeId.reset();

        const auto setLoop = [&clip, &info] (int64_t start, int64_t end)
        {
            clip.loopStart = std::clamp (start, clip.sampleStart, clip.sampleEnd);
            clip.loopEnd = std::clamp (end, clip.loopStart, clip.sampleEnd);
            info.loopModeId = 1;
        };

        if (record.loopMode != 0 && record.loopStart && record.loopEnd && *record.loopEnd >= *record.loopStart)
        {
            setLoop (*record.loopStart, *record.loopEnd);
        }
        else if (! (record.loopMode == 0 && ! record.loopStart && ! record.loopEnd))
        {
            if (file.clip.valid && file.clip.loopStart >= file.clip.start && file.clip.loopEnd >= file.clip.loopStart)
            {
                setLoop (file.clip.loopStart, file.clip.loopEnd);

                if (notedSamples.insert (msamp.getFullPathName() + "|" + info.fileName).second)
                {
                    auto& names = loopNotes[layerName];

                    if (! names.contains (info.fileName))
                        names.add (info.fileName);
                }
            }
        }

        info.clipPoints = clip;
        return info;
    }

    const Importer::Progress& progress;
    Importer::Result& result;
    juce::StringArray messages;
    int layerIndex = 0;
    std::map<juce::String, juce::StringArray> loopNotes; // by the byte order of the layer names
    std::set<juce::String> notedSamples;
    std::vector<juce::File> writtenFiles;
    std::optional<int64_t> capBytes;
};
} // namespace
} // namespace corvane::perrow_native_import

CorvanePerrowNativeImporter::Result CorvanePerrowNativeImporter::importFiles (const juce::Array<juce::File>& files,
                                                                              const Progress& progress)
{
    return importFiles (files, progress, {});
}

CorvanePerrowNativeImporter::Result CorvanePerrowNativeImporter::importFiles (const juce::Array<juce::File>& files,
                                                                              const Progress& progress,
                                                                              const TestOptions& testOptions)
{
    Result result;

    if (files.isEmpty())
    {
        result.error = emptyListMessage;
        return result;
    }

    corvane::perrow_native_import::Run run (progress, result, testOptions.cacheCapBytes);

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& file = files.getReference (i);

        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            continue;

        if (! run.report ((double) i / std::max (files.size(), 1)))
            return result;

        if (! run.importOne (file, i, files.size()))
            return result;
    }

    run.finish();
    return result;
}
