#include "export/CorvaneSourceSfzUpdater.h"
#include "model/SampleMapRegionList.h"

#include "export/CorvaneSfzTextRules.h"

#include "import/CorvaneSfzLexer.h"
#include "import/CorvaneSfzParser.h"
#include "model/AtomicFileReplacement.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapSourceFileResolver.h"
#include "model/files/RegularFile.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace CorvaneSourceSfzUpdater
{
namespace
{
// A folder by its type, after the links. JUCE 7's File::isDirectory takes a socket
// or a block device for a folder too: it tests one bit of the type.
bool isFolder (const juce::File& file)
{
    std::error_code ignored;
    return std::filesystem::is_directory (file.getFullPathName().toStdString(), ignored);
}

// A stored path names a file only when it is absolute; a relative path would be taken
// from the working folder, which says nothing about where the SFZ is.
juce::File absoluteFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool isExistingFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile();
}

// The bytes into the replacement's temporary file, checked and synced; nothing is
// replaced yet.
bool writeAndFinish (AtomicFileReplacement& replacement, const juce::MemoryBlock& bytes)
{
    auto stream = replacement.createOutputStream (0);

    if (stream == nullptr)
        return false;

    const bool written = bytes.getSize() == 0 || stream->write (bytes.getData(), bytes.getSize());
    stream.reset();
    return written && replacement.finishWriting();
}

juce::String regionName (const SampleMapRegionProjectState& region)
{
    if (region.name.isNotEmpty())
        return region.name;

    return region.filePath.isNotEmpty() ? juce::File::createFileWithoutCheckingPath (region.filePath).getFileName()
                                        : juce::String();
}

int sourceIndex (const juce::String& digits)
{
    // Longer than any index an SFZ could hold: it is kept out of the int range so the
    // re-export reports it as no longer valid instead of wrapping round to a real index.
    if (digits.length() > 9)
        return std::numeric_limits<int>::max();

    return digits.getIntValue();
}

juce::File withSfzExtension (const juce::File& file)
{
    if (file.hasFileExtension ("sfz"))
        return file;

    return file.getSiblingFile (file.getFileName() + ".sfz");
}

Result failure (const juce::String& error)
{
    Result result;
    result.error = error;
    return result;
}
} // namespace

bool isLinkedToSourceSfz (const SampleMapSourceDescriptor& source)
{
    return source.kind == (int) SampleMapSourceKind::sfzSample
           && source.sourceFilePath.isNotEmpty()
           && source.sourceId.isNotEmpty()
           && source.sourceId.containsOnly ("0123456789");
}

namespace
{
template <typename Regions>
bool firstLinkedSourceExists (const Regions& regions)
{
    for (const auto& region : regions)
        if (isLinkedToSourceSfz (region.source))
            return isExistingFile (absoluteFile (region.source.sourceFilePath));

    return false;
}
} // namespace

bool canUpdate (const juce::Array<SampleMapRegionProjectState>& regions)
{
    return firstLinkedSourceExists (regions);
}

bool canUpdate (const SampleMapRegionList& regions)
{
    return firstLinkedSourceExists (regions);
}

CorvaneImportedSfzPatcher::RenderedRegion makeRecord (const SampleMapRegionProjectState& region,
                                                      const juce::Array<SampleMapLayerState>& layers,
                                                      const juce::File& audioFile)
{
    CorvaneImportedSfzPatcher::RenderedRegion record;
    record.renderedFile = audioFile;
    record.lowKey = region.lowNote;
    record.highKey = region.highNote;
    record.lowVelocity = region.lowVelocity;
    record.highVelocity = region.highVelocity;
    record.rootKey = region.rootNote;
    record.transpose = region.tune;
    record.tune = sample_map_limits::effectiveFineTune (region.fineTune, region.pitchCorrectionCents, region.pitchCorrectionEnabled);
    record.volume = region.volume;
    record.pan = region.pan;

    if (region.hasClipPointsOverride)
    {
        record.loopStart = region.clipPointsOverride.loopStart;
        record.loopEnd = region.clipPointsOverride.loopEnd;
    }
    else if (region.hasSourceClipPoints)
    {
        record.loopStart = region.sourceClipPoints.loopStart;
        record.loopEnd = region.sourceClipPoints.loopEnd;
    }

    record.layerId = region.layerId;
    record.layerName = "Layer " + juce::String (region.layerId);

    for (const auto& layer : layers)
        if (layer.id == region.layerId)
        {
            if (layer.name.isNotEmpty())
                record.layerName = layer.name;
            record.playsOnce = layer.noteOffTrigger;
            break;
        }

    if (isLinkedToSourceSfz (region.source))
    {
        record.sourceSfzFile = region.source.sourceFilePath;
        record.sourceRegionIndex = sourceIndex (region.source.sourceId);
    }

    return record;
}

namespace
{
// The "default_path" of the first <control> section, as the import reads it (the last
// one written there counts); empty when there is none.
class ControlDefaultPath final : public corvane::sfz_lexer::TokenReceiver
{
public:
    juce::String value;

    bool header (const corvane::sfz_lexer::HeaderToken& token) override
    {
        if (inControl)
            return false;

        inControl = corvane::sfz_lexer::lowerCaseName (token.name) == "control";
        return true;
    }

    bool opcode (const corvane::sfz_lexer::OpcodeToken& token) override
    {
        if (inControl && corvane::sfz_lexer::lowerCaseName (token.name) == "default_path")
            value = corvane::sfz_lexer::toString (token.value);

        return true;
    }

private:
    bool inControl = false;
};
} // namespace

juce::File findSampleBaseFolder (const juce::File& sfzFile, const juce::String& sfzText)
{
    const auto folder = sfzFile.getParentDirectory();
    ControlDefaultPath control;
    corvane::sfz_lexer::read (sfzText, control);

    auto path = control.value.trim().unquoted().trim();

    while (path.endsWithChar ('/') || path.endsWithChar ('\\'))
        path = path.dropLastCharacters (1);

    if (path.isEmpty())
        return folder;

    return folder.getChildFile (path.replaceCharacter ('\\', '/'));
}

juce::File backupFileFor (const juce::File& sfzFile)
{
    return sfzFile.getSiblingFile (sfzFile.getFileName() + ".bak");
}

Result update (const juce::Array<SampleMapRegionProjectState>& regions, const juce::Array<SampleMapLayerState>& layers,
               bool replaceReadOnly)
{
    if (regions.isEmpty())
        return failure ("There are no SFZ regions to update.");

    juce::Array<CorvaneImportedSfzPatcher::RenderedRegion> records;
    records.ensureStorageAllocated (regions.size());
    juce::File source;
    bool linked = false;

    for (const auto& region : regions)
    {
        const auto audioFile = SampleMapSourceFileResolver::getProjectRegionSourceFile (region);

        if (! isExistingFile (audioFile))
            return failure ("A region sample file is missing: " + regionName (region));

        records.add (makeRecord (region, layers, audioFile));

        if (! linked && isLinkedToSourceSfz (region.source))
        {
            linked = true;
            source = absoluteFile (region.source.sourceFilePath);
        }
    }

    if (! linked)
        return failure ("This sample map is not linked to a source SFZ.");

    if (! isExistingFile (source))
        return failure ("The source SFZ file is missing.");

    const auto target = withSfzExtension (source);

    if (! target.existsAsFile())
        return failure ("The source SFZ file is missing.");

    juce::MemoryBlock oldBytes;

    switch (corvane::readRegularFile (target, corvane::sfz_parse::maxFileBytes, oldBytes))
    {
        case corvane::BoundedReadOutcome::ok:
            break;
        case corvane::BoundedReadOutcome::tooLarge:
            return failure ("The source SFZ file is too large to update.");
        case corvane::BoundedReadOutcome::notRegularFile:
        case corvane::BoundedReadOutcome::unreadable:
            return failure ("Couldn't read the source SFZ.");
    }

    const auto text = corvane::sfz_parse::decodeText (oldBytes.getData(), oldBytes.getSize());

    if (text.isEmpty())
        return failure ("Couldn't read the source SFZ.");

    const auto baseFolder = findSampleBaseFolder (target, text);
    const auto header = CorvaneImportedSfzPatcher::getDocumentPrefixBeforeGroups (text);

    // The whole new text is made before anything is written, so that a failure writes
    // nothing, the backup included.
    std::string newText;
    juce::String error;

    if (! CorvaneImportedSfzPatcher::buildStructuredSfz (header, baseFolder, records, newText, error,
                                                         CorvaneImportedSfzPatcher::SampleFrames::sourceFiles))
        return failure (error);

    // A file the user made read-only is rewritten only once the user agreed.
    if (! replaceReadOnly && AtomicFileReplacement::isReadOnly (target))
    {
        Result result;
        result.readOnly = true;
        result.sourceSfz = target;
        return result;
    }

    // The user's own file is replaced in place; its old bytes are kept first. Both
    // files are written and checked before either replaces anything, so a failure of
    // either (a full disk) leaves the SFZ and its older backup as they were. The
    // backup takes the SFZ's permissions and replaces an older backup of any mode.
    AtomicFileReplacement::Options backupOptions;
    backupOptions.replaceReadOnly = true;
    backupOptions.permissionsFrom = target;
    // A linked SFZ is backed up beside the file its link names, where the new text goes.
    const auto linkedFile = AtomicFileReplacement::resolveLinks (target);

    if (linkedFile.getFullPathName().isEmpty())
        return failure ("Couldn't read the source SFZ.");

    AtomicFileReplacement backup (backupFileFor (linkedFile), backupOptions);

    AtomicFileReplacement::Options sfzOptions;
    sfzOptions.replaceReadOnly = replaceReadOnly;
    AtomicFileReplacement sfz (target, sfzOptions);

    const auto newBytes = corvane::sfz_text::toFileBytes (newText);

    // A device, a FIFO or a socket is named; a folder fails as any write does.
    if (backup.isRefusedAsNotAFile() && ! isFolder (backup.getTarget()))
        return failure (AtomicFileReplacement::describeNotAFile (backup.getTarget()));

    if (sfz.isRefusedAsNotAFile() && ! isFolder (sfz.getTarget()))
        return failure (AtomicFileReplacement::describeNotAFile (target));

    if (! writeAndFinish (backup, oldBytes))
        return failure ("Couldn't write the backup of the source SFZ.");

    if (! writeAndFinish (sfz, newBytes))
        return failure ("Couldn't write the SFZ file.");

    if (! backup.commit())
        return failure ("Couldn't write the backup of the source SFZ.");

    if (! sfz.commit())
        return failure ("Couldn't write the SFZ file.");

    Result result;
    result.success = true;
    result.sourceSfz = source;
    return result;
}
} // namespace CorvaneSourceSfzUpdater
