#include "project/CorvaneProjectDocument.h"

#include "model/AtomicFileReplacement.h"
#include "model/ParallelChunks.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapExistingFiles.h"
#include "model/SampleMapFieldSanitising.h"
#include "model/SampleMapRegionFields.h"
#include "model/StrictUtf8.h"
#include "model/XmlDepthLimit.h"
#include "model/files/FileNameBytes.h"
#include "model/files/LargeBufferHint.h"
#include "model/files/PathKindLookup.h"
#include "model/files/RegularFile.h"
#include "project/CorvaneProjectName.h"
#include "project/CorvaneSampledAudioCache.h"
#include "project/ProjectSizeLimits.h"
#include "project/ProjectXmlSinks.h"
#include "project/ProjectXmlTree.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// A folder by its type, after the links. JUCE 7's File::isDirectory takes a socket
// or a block device for a folder too: it tests one bit of the type.
bool isFolder (const juce::File& file)
{
    std::error_code ignored;
    return std::filesystem::is_directory (file.getFullPathName().toStdString(), ignored);
}

namespace limits = sample_map_limits;

constexpr int formatVersion = 5;

// Attribute names, pooled once: naming an attribute by its text looks the text up in
// JUCE's string pool on every call (a large project writes a million attributes).
namespace attr
{
const juce::Identifier anchorNote ("anchorNote");
const juce::Identifier attackMs ("attackMs");
const juce::Identifier bypassed ("bypassed");
const juce::Identifier cacheFilePath ("cacheFilePath");
const juce::Identifier captureRelease ("captureRelease");
const juce::Identifier channelModeId ("channelModeId");
const juce::Identifier dataBase64 ("dataBase64");
const juce::Identifier decayMs ("decayMs");
const juce::Identifier displayName ("displayName");
const juce::Identifier drumsPercussionMode ("drumsPercussionMode");
const juce::Identifier endMidiNote ("endMidiNote");
const juce::Identifier fileBitRate ("fileBitRate");
const juce::Identifier filePath ("filePath");
const juce::Identifier fileSampleRate ("fileSampleRate");
const juce::Identifier hasClipPointsOverride ("hasClipPointsOverride");
const juce::Identifier hasExtendedState ("hasExtendedState");
const juce::Identifier hasLoadedFile ("hasLoadedFile");
const juce::Identifier hasRenderClipPoints ("hasRenderClipPoints");
const juce::Identifier hasSourceClipPoints ("hasSourceClipPoints");
const juce::Identifier hasState ("hasState");
const juce::Identifier hasTimeSelection ("hasTimeSelection");
const juce::Identifier holdMs ("holdMs");
const juce::Identifier id ("id");
const juce::Identifier index ("index");
const juce::Identifier instrumentVolumeDb ("instrumentVolumeDb");
const juce::Identifier kind ("kind");
const juce::Identifier layerId ("layerId");
const juce::Identifier layerName ("layerName");
const juce::Identifier levelingEnabled ("levelingEnabled");
const juce::Identifier levelingScanEndPercent ("levelingScanEndPercent");
const juce::Identifier levelingScanStartPercent ("levelingScanStartPercent");
const juce::Identifier msampDataBase64 ("msampDataBase64");
const juce::Identifier msampFileName ("msampFileName");
const juce::Identifier msplFileName ("msplFileName");
const juce::Identifier mute ("mute");
const juce::Identifier name ("name");
const juce::Identifier noteCaptureDirection ("noteCaptureDirection");
const juce::Identifier noteLengthSeconds ("noteLengthSeconds");
const juce::Identifier noteOffTrigger ("noteOffTrigger");
const juce::Identifier noteStep ("noteStep");
const juce::Identifier offlineRenderChannelCount ("offlineRenderChannelCount");
const juce::Identifier onlineAudioInputId ("onlineAudioInputId");
const juce::Identifier onlineMidiChannel ("onlineMidiChannel");
const juce::Identifier onlineMidiOutputId ("onlineMidiOutputId");
const juce::Identifier pluginId ("pluginId");
const juce::Identifier processingMonitorGainLinear ("processingMonitorGainLinear");
const juce::Identifier recipeHighVelocity ("recipeHighVelocity");
const juce::Identifier recipeLowVelocity ("recipeLowVelocity");
const juce::Identifier recipeRootNote ("recipeRootNote");
const juce::Identifier relativeCacheFilePath ("relativeCacheFilePath");
const juce::Identifier relativeFilePath ("relativeFilePath");
const juce::Identifier relativeSourceFilePath ("relativeSourceFilePath");
const juce::Identifier releaseMs ("releaseMs");
const juce::Identifier releaseThresholdDb ("releaseThresholdDb");
const juce::Identifier renderChannelModeId ("renderChannelModeId");
const juce::Identifier renderCrossfadeCurveId ("renderCrossfadeCurveId");
const juce::Identifier renderCrossfadeHiCutCurve ("renderCrossfadeHiCutCurve");
const juce::Identifier renderCrossfadeHiCutCurveMode ("renderCrossfadeHiCutCurveMode");
const juce::Identifier renderCrossfadeHiCutStartHz ("renderCrossfadeHiCutStartHz");
const juce::Identifier renderNormalizeGainDb ("renderNormalizeGainDb");
const juce::Identifier rootAnchorNote ("rootAnchorNote");
const juce::Identifier roundRobinCount ("roundRobinCount");
const juce::Identifier sample ("sample");
const juce::Identifier selectedLayerId ("selectedLayerId");
const juce::Identifier selectedRegionIndex ("selectedRegionIndex");
const juce::Identifier semitoneOffset ("semitoneOffset");
const juce::Identifier solo ("solo");
const juce::Identifier sourceFilePath ("sourceFilePath");
const juce::Identifier sourceId ("sourceId");
const juce::Identifier sourceLayerKey ("sourceLayerKey");
const juce::Identifier sourceModeId ("sourceModeId");
const juce::Identifier startMidiNote ("startMidiNote");
const juce::Identifier stateBase64 ("stateBase64");
const juce::Identifier sustainPercent ("sustainPercent");
const juce::Identifier tiltDb ("tiltDb");
const juce::Identifier timeSelectionEnd ("timeSelectionEnd");
const juce::Identifier timeSelectionStart ("timeSelectionStart");
const juce::Identifier value ("value");
const juce::Identifier velocityCaptureDirection ("velocityCaptureDirection");
const juce::Identifier velocityCurveAmount ("velocityCurveAmount");
const juce::Identifier velocityLayers ("velocityLayers");
const juce::Identifier velocitySensitivityDb ("velocitySensitivityDb");
const juce::Identifier soundFontVelocityResponse ("soundFontVelocityResponse");
const juce::Identifier viewPositionX ("viewPositionX");
const juce::Identifier visibleHighVelocity ("visibleHighVelocity");
const juce::Identifier visibleLowVelocity ("visibleLowVelocity");
const juce::Identifier visibleNotes ("visibleNotes");
const juce::Identifier sampleStart ("sampleStart");
const juce::Identifier sampleEnd ("sampleEnd");
const juce::Identifier loopStart ("loopStart");
const juce::Identifier loopEnd ("loopEnd");
const juce::Identifier crossfadeSamples ("crossfadeSamples");
const juce::Identifier fadeInSamples ("fadeInSamples");
const juce::Identifier fadeOutSamples ("fadeOutSamples");
const juce::Identifier formatVersion ("formatVersion");
const juce::Identifier projectName ("projectName");
const juce::Identifier selectedTab ("selectedTab");
} // namespace attr

// The attribute of each listed region field (model/SampleMapRegionFields.h), pooled as
// above; a name shared with another element is the same pooled text.
namespace region_attr
{
#define CORVANE_REGION_FIELD_IDENTIFIER(Type, member, defaultValue, entry, xmlAttribute) const juce::Identifier member (xmlAttribute);
CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_REGION_FIELD_IDENTIFIER)
#undef CORVANE_REGION_FIELD_IDENTIFIER
} // namespace region_attr

//==============================================================================
// Writing.

// True when juce::File would hold `path` as it is: absolute, without "~", "." or ".."
// parts, doubled separators or a separator at the end.
bool isPlainAbsolutePath (std::string_view path) noexcept
{
    if (path.empty() || path[0] != '/')
        return false;

    char previous = 0;
    for (const char c : path)
    {
        if (c == '/' && (previous == '/' || previous == '.'))
            return false;
        previous = c;
    }
    return previous != '/' && previous != '.';
}

bool isPlainAbsolutePath (const juce::String& path) noexcept
{
    return isPlainAbsolutePath (std::string_view (path.toRawUTF8()));
}

// The folder that relative path companions are written against, looked up on disk
// once per document instead of once per path (juce::File::getRelativePathFrom asks
// the file system about the folder on every call). The text is the one that
// getRelativePathFrom gives.
class RelativeBase
{
public:
    explicit RelativeBase (const juce::File& folder)
        : valid (folder != juce::File() && folder.getFullPathName().isNotEmpty())
    {
        if (! valid)
            return;

        // As getRelativePathFrom: a base that is a file stands for its folder.
        const auto directory = folder.existsAsFile() ? folder.getParentDirectory() : folder;
        directoryPath = directory.getFullPathName();
        if (! directoryPath.endsWithChar ('/'))
            directoryPath << '/';
        directoryFile = directory;
        directoryBytes = corvane::heldBytes (directoryPath);
    }

    // The companion of an absolute path held in bytes that are not UTF-8, worked out on
    // the bytes as relativeText works it out on the characters (empty without a base
    // folder); such bytes would throw JUCE's character walk off.
    std::string relativeBytes (std::string_view path) const
    {
        if (! valid || path.empty() || path[0] != '/')
            return {};

        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix (1);

        const std::string_view directory (directoryBytes);
        if (path.size() + 1 == directory.size() && directory.compare (0, path.size(), path) == 0)
            return ".";

        // The longest common run of whole folders.
        size_t common = 0;
        for (size_t i = 0; i < path.size() && i < directory.size() && path[i] == directory[i]; ++i)
            if (path[i] == '/')
                common = i + 1;

        if (common == 0 || (common == 1 && path.size() > 1 && path[1] == '/'))
            return std::string (path);

        std::string text;
        for (auto i = common; i < directory.size(); ++i)
            if (directory[i] == '/')
                text += "../";
        text.append (path.substr (common));
        return text;
    }

    // Empty when no companion is written: no base folder, or an empty path.
    juce::String relativeText (const juce::String& path) const
    {
        if (! valid || path.isEmpty())
            return {};

        // A path that is not absolute is already relative: copied as it is.
        if (! path.startsWithChar ('/') && ! path.startsWithChar ('~'))
            return path;

        // A plain path is its own full path; any other is read as juce::File reads it
        // (which expands "~", drops "." and ".." and doubled separators).
        const bool plain = isPlainAbsolutePath (path);
        const auto file = plain ? juce::File() : juce::File (path);
        auto thisPath = plain ? path : file.getFullPathName();
        if (plain ? thisPath == directoryFile.getFullPathName() : file == directoryFile)
            return ".";

        while (thisPath.endsWithChar ('/'))
            thisPath = thisPath.dropLastCharacters (1);

        // The longest common run of whole folders.
        int commonLength = 0;
        auto thisAfterCommon = thisPath.getCharPointer();
        auto directoryAfterCommon = directoryPath.getCharPointer();
        {
            auto thisIterator = thisPath.getCharPointer();
            auto directoryIterator = directoryPath.getCharPointer();
            for (int i = 0;;)
            {
                const auto c1 = thisIterator.getAndAdvance();
                const auto c2 = directoryIterator.getAndAdvance();
                if (c1 != c2 || c1 == 0)
                    break;
                ++i;
                if (c1 == '/')
                {
                    thisAfterCommon = thisIterator;
                    directoryAfterCommon = directoryIterator;
                    commonLength = i;
                }
            }
        }

        if (commonLength == 0 || (commonLength == 1 && thisPath[1] == '/'))
            return plain ? path : file.getFullPathName();

        int upLevels = 0;
        for (auto p = directoryAfterCommon; ! p.isEmpty(); ++p)
            if (*p == '/')
                ++upLevels;

        if (upLevels == 0)
            return juce::String (thisAfterCommon);

        auto text = juce::String::repeatedString ("../", upLevels);
        text.appendCharPointer (thisAfterCommon);
        return text;
    }

    // The bytes of the companion's escaped text (as the text sink writes relativeText's
    // text), worked out without making it; -1 when no companion is written.
    juce::int64 relativeEscapedBytes (const juce::String& path) const
    {
        if (! valid || path.isEmpty())
            return -1;

        const auto* text = path.toRawUTF8();
        const auto* end = text + path.getNumBytesAsUTF8();
        if (! isPlainAbsolutePath (std::string_view (text, (size_t) (end - text))))
        {
            const auto relative = relativeText (path);
            return relative.isEmpty() ? -1 : project_xml::AttributeList::escapedBytesOf (relative);
        }

        // A plain path is its own full path. On UTF-8 bytes the common run of whole
        // folders is the one relativeText finds on the characters.
        const std::string_view directory (directoryBytes);
        if ((size_t) (end - text) + 1 == directory.size() && directory.compare (0, directory.size() - 1, text) == 0)
            return 1; // "."

        size_t common = 0;
        for (size_t i = 0; text + i < end && i < directory.size() && text[i] == directory[i]; ++i)
            if (text[i] == '/')
                common = i + 1;

        if (common == 0)
            return project_xml::AttributeList::escapedBytesOf (text, end);

        juce::int64 upLevels = 0;
        for (auto i = common; i < directory.size(); ++i)
            if (directory[i] == '/')
                ++upLevels;

        // Each level "../", all of it written as it is.
        return 3 * upLevels + project_xml::AttributeList::escapedBytesOf (text + common, end);
    }

private:
    bool valid;
    juce::String directoryPath; // with a trailing separator
    juce::File directoryFile;
    std::string directoryBytes; // directoryPath's
};

using project_xml::AttributeList;
using project_xml::ElementSink;

// Tags, made once: a large map writes millions of elements.
namespace tag
{
const juce::String root ("CorvaneProject");
const juce::String creator ("Creator");
const juce::String clipPoints ("clipPoints");
const juce::String planSettings ("PlanSettings");
const juce::String hostedInstrument ("HostedInstrument");
const juce::String processingSlots ("ProcessingSlots");
const juce::String slot ("Slot");
const juce::String workspace ("Workspace");
const juce::String selectedRegionIndices ("SelectedRegionIndices");
const juce::String index ("Index");
const juce::String regions ("Regions");
const juce::String region ("Region");
const juce::String capturedRegions ("CapturedRegions");
const juce::String capturedRegion ("CapturedRegion");
const juce::String sampleMap ("SampleMap");
const juce::String instrumentEnvelope ("InstrumentEnvelope");
const juce::String selectedLayerIds ("SelectedLayerIds");
const juce::String layerId ("LayerId");
const juce::String layers ("Layers");
const juce::String layer ("Layer");
const juce::String perrowNativeTemplate ("PerrowNativeTemplate");
const juce::String layerTemplates ("LayerTemplates");
const juce::String layerTemplate ("LayerTemplate");
const juce::String embeddedWaveNames ("EmbeddedWaveNames");
const juce::String waveName ("WaveName");
const juce::String msplSegments ("MsplSegments");
const juce::String segment ("Segment");
const juce::String source ("Source");
const juce::String parentSource ("ParentSource");
const juce::String renderClipPoints ("RenderClipPoints");
const juce::String sourceClipPoints ("sourceClipPoints");
const juce::String clipPointsOverride ("clipPointsOverride");
const juce::String pendingSplitMarkers ("PendingSplitMarkers");
const juce::String marker ("Marker");
} // namespace tag

void setBool (AttributeList& element, const juce::Identifier& name, bool value)
{
    element.setAttribute (name, value ? 1 : 0);
}

void setInt64 (AttributeList& element, const juce::Identifier& name, int64_t value)
{
    element.setInteger (name, (juce::int64) value);
}

// Floats are widened first, so 0.8f writes the double nearest to it (0.800000011920929).
void setReal (AttributeList& element, const juce::Identifier& name, double value)
{
    element.setAttribute (name, value);
}

// A listed region field in its text form: integers as numbers, flags as 1 or 0, reals
// as setReal writes them, texts as they are.
void setField (AttributeList& element, const juce::Identifier& name, int value) { element.setAttribute (name, value); }
void setField (AttributeList& element, const juce::Identifier& name, bool value) { setBool (element, name, value); }
void setField (AttributeList& element, const juce::Identifier& name, float value) { setReal (element, name, value); }
void setField (AttributeList& element, const juce::Identifier& name, const juce::String& value) { element.setAttribute (name, value); }

// Every path field of the document is written here. A path held in bytes that are not
// UTF-8 (a Latin-1 name, a surrogate as ED A0 80: a name as it came from disk, or as
// the reader kept it because only those bytes name the file) is written as those bytes,
// also while its file cannot be seen (a drive not mounted now): the text the reader
// would otherwise make of them names no file.
void setProjectPathAttributes (AttributeList& element,
                               const juce::Identifier& pathName,
                               const juce::Identifier& relativeName,
                               const juce::String& path,
                               const RelativeBase& baseFolder)
{
    if (const auto held = corvane::heldBytes (path);
        ! held.empty() && held[0] == '/' && ! corvane::strict_utf8::isValid (held.data(), held.size()))
    {
        std::string bytes (held);
        auto relative = baseFolder.relativeBytes (bytes);
        element.setAttributeBytes (pathName, path, std::move (bytes));
        if (! relative.empty())
        {
            const auto text = corvane::strict_utf8::decode (relative.data(), relative.size());
            element.setAttributeBytes (relativeName, text, std::move (relative));
        }
        return;
    }

    // A count of a large map makes no companion text.
    if (element.isMeasuring())
    {
        element.setAttribute (pathName, path);
        if (const auto relativeBytes = baseFolder.relativeEscapedBytes (path); relativeBytes >= 0)
            element.setMeasured (relativeName, relativeBytes);
        return;
    }

    element.setAttribute (pathName, path);

    if (const auto relative = baseFolder.relativeText (path); relative.isNotEmpty())
        element.setAttribute (relativeName, relative);
}

// Every writer below sets an element's attributes before it starts the element's
// first child, as the sinks need; the attribute order is the file's.

void writeClipPoints (ElementSink& sink, const juce::String& tagName, const WaveformClipPoints& points)
{
    auto& element = sink.start (tagName);
    setInt64 (element, attr::sampleStart, points.sampleStart);
    setInt64 (element, attr::sampleEnd, points.sampleEnd);
    setInt64 (element, attr::loopStart, points.loopStart);
    setInt64 (element, attr::loopEnd, points.loopEnd);
    setInt64 (element, attr::crossfadeSamples, points.crossfadeLength);
    setInt64 (element, attr::fadeInSamples, points.fadeInLength);
    setInt64 (element, attr::fadeOutSamples, points.fadeOutLength);
    sink.end();
}

void writeSourceDescriptorLevel (ElementSink& sink,
                                 const juce::String& tagName,
                                 const SampleMapSourceDescriptor& descriptor,
                                 const RelativeBase& baseFolder,
                                 int parentDepth)
{
    auto& element = sink.start (tagName);
    element.setAttribute (attr::kind, descriptor.kind);
    setProjectPathAttributes (element, attr::sourceFilePath, attr::relativeSourceFilePath, descriptor.sourceFilePath, baseFolder);
    element.setAttribute (attr::sourceId, descriptor.sourceId);
    setProjectPathAttributes (element, attr::cacheFilePath, attr::relativeCacheFilePath, descriptor.cacheFilePath, baseFolder);
    element.setAttribute (attr::displayName, descriptor.displayName);
    setBool (element, attr::hasRenderClipPoints, descriptor.hasRenderClipPoints);
    element.setAttribute (attr::renderChannelModeId, descriptor.renderChannelModeId);
    setReal (element, attr::renderNormalizeGainDb, descriptor.renderNormalizeGainDb);
    element.setAttribute (attr::renderCrossfadeCurveId, descriptor.renderCrossfadeCurveId);
    element.setAttribute (attr::renderCrossfadeHiCutStartHz, descriptor.renderCrossfadeHiCutStartHz);
    element.setAttribute (attr::renderCrossfadeHiCutCurveMode, descriptor.renderCrossfadeHiCutCurveMode);
    element.setAttribute (attr::renderCrossfadeHiCutCurve, descriptor.renderCrossfadeHiCutCurve);
    element.setAttribute (attr::recipeRootNote, descriptor.recipeRootNote);
    element.setAttribute (attr::recipeLowVelocity, descriptor.recipeLowVelocity);
    element.setAttribute (attr::recipeHighVelocity, descriptor.recipeHighVelocity);
    element.setAttribute (attr::semitoneOffset, descriptor.semitoneOffset);

    if (descriptor.hasRenderClipPoints)
        writeClipPoints (sink, tag::renderClipPoints, descriptor.renderClipPoints);

    // The chain is written as deep as the reader reads it; a longer (or, by a fault
    // elsewhere, circular) chain ends there instead of recursing without bound.
    if (descriptor.parent != nullptr && descriptor.parent->kind != 0
        && parentDepth < CorvaneProjectDocument::Limits::maximumParentSourceDepth)
        writeSourceDescriptorLevel (sink, tag::parentSource, *descriptor.parent, baseFolder, parentDepth + 1);

    sink.end();
}

void writeRegion (ElementSink& sink, const SampleMapRegionProjectState& region, const RelativeBase& baseFolder)
{
    auto& element = sink.start (tag::region);
    setProjectPathAttributes (element, attr::filePath, attr::relativeFilePath, region.filePath, baseFolder);

#define CORVANE_REGION_FIELD_WRITE(Type, member, defaultValue, entry, xmlAttribute) setField (element, region_attr::member, region.member);
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_REGION_FIELD_WRITE)
#undef CORVANE_REGION_FIELD_WRITE

    setBool (element, attr::hasSourceClipPoints, region.hasSourceClipPoints);
    setBool (element, attr::hasClipPointsOverride, region.hasClipPointsOverride);

    if (region.source.kind != 0)
        writeSourceDescriptorLevel (sink, tag::source, region.source, baseFolder, 0);

    if (region.hasSourceClipPoints)
        writeClipPoints (sink, tag::sourceClipPoints, region.sourceClipPoints);

    if (region.hasClipPointsOverride)
        writeClipPoints (sink, tag::clipPointsOverride, region.clipPointsOverride);

    if (! region.pendingSplitMarkers.isEmpty())
    {
        sink.start (tag::pendingSplitMarkers);
        for (const auto marker : region.pendingSplitMarkers)
        {
            setInt64 (sink.start (tag::marker), attr::sample, marker);
            sink.end();
        }
        sink.end();
    }

    sink.end();
}

// The regions a thread counts at least, when a list's text is counted on several.
constexpr int regionsCountedPerThread = 2000;

// A list element, always written, with one element for each region; a full sink
// stops the list early (what it would write is dropped anyway). A sink that only
// counts has a long list's regions counted on every core, each part by a counter of
// its own: the regions' texts do not depend on one another.
void writeRegions (ElementSink& sink, const juce::Array<SampleMapRegionProjectState>& regions, const RelativeBase& baseFolder)
{
    sink.start (tag::regions);
    if (auto* counter = sink.textCounter(); counter != nullptr && regions.size() >= 2 * regionsCountedPerThread)
    {
        // A part that passes the room left passes the limit whatever the others hold;
        // the parts' sum stays far inside 64 bits.
        const auto room = juce::jmin (counter->bytesLeft(), (juce::int64) 1 << 56);
        const int indent = counter->indentOfChildren();
        std::atomic<juce::int64> bytes { 0 };
        std::atomic<bool> past { false };
        parallel_chunks::run (regions.size(), regionsCountedPerThread, [&] (int begin, int end)
                              {
            auto part = project_xml::XmlTextSink::itemCounter (room, indent);
            for (int i = begin; i < end && ! part.isFull() && ! past; ++i)
                writeRegion (part, regions.getReference (i), baseFolder);
            if (part.isFull())
                past = true;
            bytes += part.getBytesMade(); });
        counter->addChildBytes (regions.size(), bytes, past);
    }
    else
    {
        for (const auto& region : regions)
        {
            if (sink.isFull())
                break;
            writeRegion (sink, region, baseFolder);
        }
    }
    sink.end();
}

void writeIntList (ElementSink& sink, const juce::String& listTag, const juce::String& itemTag, const juce::Array<int>& values)
{
    sink.start (listTag);
    for (const auto value : values)
    {
        sink.start (itemTag).setAttribute (attr::value, value);
        sink.end();
    }
    sink.end();
}

void writeCreator (ElementSink& sink, const CreatorProjectState& creator, const RelativeBase& baseFolder)
{
    auto& element = sink.start (tag::creator);
    setBool (element, attr::hasLoadedFile, creator.hasLoadedFile);
    setProjectPathAttributes (element, attr::filePath, attr::relativeFilePath, creator.filePath, baseFolder);
    setBool (element, attr::hasTimeSelection, creator.hasTimeSelection);
    setInt64 (element, attr::timeSelectionStart, creator.timeSelectionStart);
    setInt64 (element, attr::timeSelectionEnd, creator.timeSelectionEnd);
    element.setAttribute (attr::channelModeId, creator.channelModeId);
    setBool (element, attr::hasExtendedState, creator.hasExtendedState);
    element.setAttribute (attr::sourceModeId, creator.sourceModeId);
    element.setAttribute (attr::onlineMidiOutputId, creator.onlineMidiOutputId);
    element.setAttribute (attr::onlineMidiChannel, sample_map_limits::midiChannel.clamp (creator.onlineMidiChannel));
    element.setAttribute (attr::onlineAudioInputId, creator.onlineAudioInputId);
    element.setAttribute (attr::offlineRenderChannelCount, creator.offlineRenderChannelCount);
    setReal (element, attr::processingMonitorGainLinear, creator.processingMonitorGainLinear);

    writeClipPoints (sink, tag::clipPoints, creator.clipPoints);

    const auto& plan = creator.planSettings;
    auto& planElement = sink.start (tag::planSettings);
    planElement.setAttribute (attr::startMidiNote, plan.startMidiNote);
    planElement.setAttribute (attr::endMidiNote, plan.endMidiNote);
    planElement.setAttribute (attr::velocityLayers, plan.velocityLayers);
    planElement.setAttribute (attr::roundRobinCount, plan.roundRobinCount);
    planElement.setAttribute (attr::noteStep, plan.noteStep);
    planElement.setAttribute (attr::velocityCurveAmount, plan.velocityCurveAmount);
    setReal (planElement, attr::noteLengthSeconds, plan.noteLengthSeconds);
    setBool (planElement, attr::captureRelease, plan.captureRelease);
    planElement.setAttribute (attr::releaseThresholdDb, plan.releaseThresholdDb);
    planElement.setAttribute (attr::fileSampleRate, plan.fileSampleRate);
    planElement.setAttribute (attr::fileBitRate, plan.fileBitRate);
    planElement.setAttribute (attr::noteCaptureDirection, plan.noteCaptureDirection);
    planElement.setAttribute (attr::velocityCaptureDirection, plan.velocityCaptureDirection);
    sink.end();

    auto& hosted = sink.start (tag::hostedInstrument);
    hosted.setAttribute (attr::pluginId, creator.hostedInstrumentPluginId);
    hosted.setAttribute (attr::stateBase64, creator.hostedInstrumentStateBase64);
    sink.end();

    sink.start (tag::processingSlots);
    for (const auto& slot : creator.processingSlots)
    {
        auto& slotElement = sink.start (tag::slot);
        slotElement.setAttribute (attr::index, slot.index);
        slotElement.setAttribute (attr::pluginId, slot.pluginId);
        setBool (slotElement, attr::bypassed, slot.bypassed);
        slotElement.setAttribute (attr::stateBase64, slot.stateBase64);
        sink.end();
    }
    sink.end();

    auto& workspace = sink.start (tag::workspace);
    setBool (workspace, attr::hasState, creator.hasState);
    workspace.setAttribute (attr::rootAnchorNote, creator.rootAnchorNote);
    workspace.setAttribute (attr::selectedRegionIndex, creator.selectedRegionIndex);
    writeIntList (sink, tag::selectedRegionIndices, tag::index, creator.selectedRegionIndices);
    writeRegions (sink, creator.regions, baseFolder);

    // The name list is indexed by the captured index, not by position in the list.
    sink.start (tag::capturedRegions);
    for (const auto index : creator.capturedRegionIndices)
    {
        auto& entry = sink.start (tag::capturedRegion);
        entry.setAttribute (attr::index, index);
        if (index >= 0 && index < creator.capturedRegionDisplayNames.size())
            entry.setAttribute (attr::displayName, creator.capturedRegionDisplayNames[index]);
        sink.end();
    }
    sink.end();

    sink.end(); // Workspace
    sink.end(); // Creator
}

void writeSampleMap (ElementSink& sink, const SampleMapProjectState& sampleMap, const RelativeBase& baseFolder)
{
    auto& element = sink.start (tag::sampleMap);
    element.setAttribute (attr::selectedLayerId, sampleMap.selectedLayerId);
    element.setAttribute (attr::selectedRegionIndex, sampleMap.selectedRegionIndex);
    setReal (element, attr::visibleNotes, sampleMap.visibleNotes);
    element.setAttribute (attr::viewPositionX, sampleMap.viewPositionX);
    element.setAttribute (attr::visibleLowVelocity, sampleMap.visibleLowVelocity);
    element.setAttribute (attr::visibleHighVelocity, sampleMap.visibleHighVelocity);

    auto& envelope = sink.start (tag::instrumentEnvelope);
    envelope.setAttribute (attr::attackMs, sampleMap.envelope.attackMs);
    envelope.setAttribute (attr::holdMs, sampleMap.envelope.holdMs);
    envelope.setAttribute (attr::decayMs, sampleMap.envelope.decayMs);
    envelope.setAttribute (attr::sustainPercent, sampleMap.envelope.sustainPercent);
    envelope.setAttribute (attr::releaseMs, sampleMap.envelope.releaseMs);
    envelope.setAttribute (attr::instrumentVolumeDb, sampleMap.instrumentVolumeDb);
    setReal (envelope, attr::velocitySensitivityDb, sampleMap.velocitySensitivityDb);
    setBool (envelope, attr::drumsPercussionMode, sampleMap.drumsPercussionMode);

    // Written only when set: a map without it saves exactly as before.
    if (sampleMap.soundFontVelocityResponse)
        setBool (envelope, attr::soundFontVelocityResponse, true);
    sink.end();

    writeIntList (sink, tag::selectedLayerIds, tag::layerId, sampleMap.selectedLayerIds);
    writeIntList (sink, tag::selectedRegionIndices, tag::index, sampleMap.selectedRegionIndices);
    writeRegions (sink, sampleMap.regions, baseFolder);

    sink.start (tag::layers);
    for (const auto& layer : sampleMap.layers)
    {
        if (sink.isFull())
            break;

        auto& layerElement = sink.start (tag::layer);
        layerElement.setAttribute (attr::id, layer.id);
        layerElement.setAttribute (attr::name, layer.name);
        setBool (layerElement, attr::solo, layer.solo);
        setBool (layerElement, attr::mute, layer.mute);
        setBool (layerElement, attr::noteOffTrigger, layer.noteOffTrigger);
        setBool (layerElement, attr::levelingEnabled, layer.levelingEnabled);
        setReal (layerElement, attr::levelingScanStartPercent, layer.levelingScanStartPercent);
        setReal (layerElement, attr::levelingScanEndPercent, layer.levelingScanEndPercent);
        layerElement.setAttribute (attr::tiltDb, layer.tiltDb);
        layerElement.setAttribute (attr::anchorNote, layer.anchorNote);
        sink.end();
    }
    sink.end();

    if (! sampleMap.perrowNativeLayerTemplates.isEmpty())
    {
        sink.start (tag::perrowNativeTemplate);
        sink.start (tag::layerTemplates);
        for (const auto& layerTemplate : sampleMap.perrowNativeLayerTemplates)
        {
            auto& templateElement = sink.start (tag::layerTemplate);
            templateElement.setAttribute (attr::layerId, layerTemplate.layerId);
            if (layerTemplate.sourceLayerKey.has_value())
                templateElement.setAttribute (attr::sourceLayerKey, *layerTemplate.sourceLayerKey);
            templateElement.setAttribute (attr::layerName, layerTemplate.layerName);
            templateElement.setAttribute (attr::msampFileName, layerTemplate.msampFileName);
            templateElement.setAttribute (attr::msampDataBase64, layerTemplate.msampDataBase64);
            templateElement.setAttribute (attr::msplFileName, layerTemplate.msplFileName);

            if (! layerTemplate.embeddedWaveNames.isEmpty())
            {
                sink.start (tag::embeddedWaveNames);
                for (const auto& name : layerTemplate.embeddedWaveNames)
                {
                    sink.start (tag::waveName).setAttribute (attr::value, name);
                    sink.end();
                }
                sink.end();
            }

            if (! layerTemplate.msplSegments.isEmpty())
            {
                sink.start (tag::msplSegments);
                for (const auto& segment : layerTemplate.msplSegments)
                {
                    sink.start (tag::segment).setAttribute (attr::dataBase64, segment);
                    sink.end();
                }
                sink.end();
            }

            sink.end();
        }
        sink.end();
        sink.end();
    }

    sink.end();
}

// The whole document, element by element.
void writeDocument (ElementSink& sink, const CorvaneProjectDocument::Data& data, const juce::File& baseFolder)
{
    auto& root = sink.start (tag::root);
    root.setAttribute (attr::formatVersion, formatVersion);
    root.setAttribute (attr::projectName, corvane::project_name::normalise (data.projectName, "New Project"));
    root.setAttribute (attr::selectedTab, data.selectedTab == 1 ? "creator" : "sampleMap");

    const RelativeBase base (baseFolder);
    writeCreator (sink, data.creator, base);
    writeSampleMap (sink, data.sampleMap, base);
    sink.end();
}
//==============================================================================
// Reading.

// The reading code runs over two kinds of element: JUCE's (the public entry points
// that are handed one) and the compact tree that `load` builds from the file. Both
// views give the same elements, tags and attribute texts.
class JuceView
{
public:
    JuceView() = default;
    explicit JuceView (const juce::XmlElement* e) noexcept : element (e) {}

    bool isValid() const noexcept { return element != nullptr; }
    bool hasTag (juce::StringRef tag) const { return element->getTagName().equalsIgnoreCase (tag); }
    JuceView firstChild() const noexcept { return JuceView (element->getFirstChildElement()); }
    JuceView next() const noexcept { return JuceView (element->getNextElement()); }

    const juce::XmlElement* element = nullptr;
};

class TreeView
{
public:
    TreeView() = default;
    TreeView (const ProjectXmlTree* t, int i) noexcept : tree (t), index (i) {}

    bool isValid() const noexcept { return index >= 0; }
    bool hasTag (juce::StringRef tag) const { return tree->tagEqualsIgnoreCase (tree->element (index), tag); }
    TreeView firstChild() const noexcept { return { tree, tree->element (index).firstChild }; }
    TreeView next() const noexcept { return { tree, tree->element (index).nextSibling }; }

    const ProjectXmlTree* tree = nullptr;
    int index = -1;
};

// Element tags compare without regard to case; only direct children are searched.
template <typename View>
View findChild (const View& parent, juce::StringRef tagName)
{
    for (auto child = parent.firstChild(); child.isValid(); child = child.next())
        if (child.hasTag (tagName))
            return child;

    return {};
}

template <typename View, typename Function>
void forEachChild (const View& list, juce::StringRef itemTag, Function&& function)
{
    if (! list.isValid())
        return;

    for (auto child = list.firstChild(); child.isValid(); child = child.next())
        if (child.hasTag (itemTag))
            function (child);
}

// The attributes of one JUCE element, gathered once. Looking a name up in the element
// compares texts along its whole attribute list; here the names are JUCE's pooled
// strings, so a lookup compares pointers. The first attribute of a name counts.
class JuceAttributes
{
public:
    explicit JuceAttributes (const JuceView& view)
    {
        const auto& element = *view.element;
        const int count = element.getNumAttributes();
        entries.reserve ((size_t) count);
        for (int i = 0; i < count; ++i)
            entries.push_back ({ element.getAttributeName (i).getCharPointer().getAddress(), &element.getAttributeValue (i) });
    }

    // Null when the element has no attribute of that name.
    const juce::String* find (const juce::Identifier& name) const noexcept
    {
        const auto* pooled = name.getCharPointer().getAddress();
        for (const auto& entry : entries)
            if (entry.name == pooled)
                return entry.value;
        return nullptr;
    }

    bool has (const juce::Identifier& name) const noexcept { return find (name) != nullptr; }

private:
    struct Entry
    {
        const char* name;          // the text of a juce::Identifier: one address per name
        const juce::String* value; // owned by the element, which outlives this table
    };
    std::vector<Entry> entries;
};

// The attributes of one tree element, read once from the text. The first attribute of
// a name counts.
class TreeAttributes
{
public:
    explicit TreeAttributes (const TreeView& view) { ProjectXmlTree::readAttributes (view.tree->element (view.index), entries); }

    const ProjectXmlTree::Attribute* find (const juce::Identifier& name) const noexcept
    {
        // The length first: of the few dozen names of an element, hardly any other
        // has the same length and first character.
        const auto* text = name.getCharPointer().getAddress();
        const auto length = std::strlen (text);
        for (const auto& a : entries)
            if ((size_t) a.nameBytes == length && a.name[0] == text[0] && std::memcmp (a.name, text, length) == 0)
                return &a;
        return nullptr;
    }

    bool has (const juce::Identifier& name) const noexcept { return find (name) != nullptr; }

private:
    std::vector<ProjectXmlTree::Attribute> entries;
};

JuceAttributes attributesOf (const JuceView& view) { return JuceAttributes (view); }
TreeAttributes attributesOf (const TreeView& view) { return TreeAttributes (view); }

// An attribute's decoded text.
const juce::String& textOf (const juce::String& value) noexcept { return value; }
juce::String textOf (const ProjectXmlTree::Attribute& value) { return ProjectXmlTree::decodedValue (value); }

// Calls `function` with the decoded text, terminated; numbers are read from it without
// a string of their own when the value is short and holds no reference.
template <typename Function>
auto withTerminatedText (const juce::String& value, Function&& function)
{
    return function (value.getCharPointer());
}

template <typename Function>
auto withTerminatedText (const ProjectXmlTree::Attribute& value, Function&& function)
{
    constexpr int capacity = 64;
    if (! value.hasReference && value.valueBytes < capacity)
    {
        char buffer[capacity];
        std::memcpy (buffer, value.value, (size_t) value.valueBytes);
        buffer[value.valueBytes] = 0;
        return function (juce::CharPointer_UTF8 (buffer));
    }

    const auto decoded = ProjectXmlTree::decodedValue (value);
    return function (decoded.getCharPointer());
}

template <typename Table>
int readInt (const Table& attributes, const juce::Identifier& name, int whenMissing)
{
    const auto* text = attributes.find (name);
    if (text == nullptr)
        return whenMissing;
    return withTerminatedText (*text, [] (juce::CharPointer_UTF8 t)
                               { return CorvaneProjectDocument::parseInt (juce::StringRef (t)); });
}

template <typename Table>
int64_t readInt64 (const Table& attributes, const juce::Identifier& name, int64_t whenMissing)
{
    const auto* text = attributes.find (name);
    if (text == nullptr)
        return whenMissing;
    return withTerminatedText (*text, [] (juce::CharPointer_UTF8 t)
                               { return (int64_t) CorvaneProjectDocument::parseInt64 (juce::StringRef (t)); });
}

// True when the first character after white space is 1, t, T, y or Y (as
// juce::XmlElement::getBoolAttribute reads it).
template <typename Table>
bool readBool (const Table& attributes, const juce::Identifier& name, bool whenMissing)
{
    const auto* text = attributes.find (name);
    if (text == nullptr)
        return whenMissing;

    return withTerminatedText (*text, [] (juce::CharPointer_UTF8 t)
                               {
        const auto first = *t.findEndOfWhitespace();
        return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y'; });
}

// As juce::String::getDoubleValue reads the text.
template <typename Table>
double readDouble (const Table& attributes, const juce::Identifier& name, double whenMissing)
{
    const auto* text = attributes.find (name);
    if (text == nullptr)
        return whenMissing;
    return withTerminatedText (*text, [] (juce::CharPointer_UTF8 t)
                               { return juce::CharacterFunctions::getDoubleValue (t); });
}

// The nearest float; values beyond the float range become infinities instead of an
// undefined conversion.
template <typename Table>
float readFloat (const Table& attributes, const juce::Identifier& name, float whenMissing)
{
    const auto value = readDouble (attributes, name, (double) whenMissing);

    if (value > (double) FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (value < -(double) FLT_MAX)
        return -std::numeric_limits<float>::infinity();

    return (float) value;
}

template <typename Table>
juce::String readText (const Table& attributes, const juce::Identifier& name, const juce::String& whenMissing = {})
{
    const auto* text = attributes.find (name);
    return text == nullptr ? whenMissing : juce::String (textOf (*text));
}

// A listed region field by its type (model/SampleMapRegionFields.h).
template <typename Table>
int readField (const Table& attributes, const juce::Identifier& name, int whenMissing)
{
    return readInt (attributes, name, whenMissing);
}
template <typename Table>
bool readField (const Table& attributes, const juce::Identifier& name, bool whenMissing)
{
    return readBool (attributes, name, whenMissing);
}
template <typename Table>
float readField (const Table& attributes, const juce::Identifier& name, float whenMissing)
{
    return readFloat (attributes, name, whenMissing);
}
template <typename Table>
juce::String readField (const Table& attributes, const juce::Identifier& name, const juce::String& whenMissing)
{
    return readText (attributes, name, whenMissing);
}

// Whether each path names a regular file, looked up on disk once per resolver however
// many regions ask, and each folder once rather than each path in it. Used by one
// thread.
class RegularFileAnswers
{
public:
    using Known = std::unordered_map<juce::String, corvane::PathKind, sample_map_existing_files::Scope::PathHash>;

    bool isRegularFile (const juce::File& file)
    {
        auto [entry, inserted] = known.try_emplace (file.getFullPathName());
        if (inserted)
            entry->second = entry->first.isEmpty() ? corvane::PathKind::nothing : lookup.kindOf (entry->first.toRawUTF8());
        return entry->second == corvane::PathKind::regularFile;
    }

    // The same for a path given as its bytes, which may not be UTF-8.
    bool isRegularFileAt (const std::string& bytes)
    {
        auto [entry, inserted] = byteAnswers.try_emplace (bytes, false);
        if (inserted)
            entry->second = ! bytes.empty() && lookup.kindOf (bytes.c_str()) == corvane::PathKind::regularFile;
        return entry->second;
    }

    // Records that a path held in bytes that are not UTF-8 was found to name a regular
    // file (looked at by its bytes).
    void rememberRegular (const juce::String& path) { known.try_emplace (path, corvane::PathKind::regularFile); }

    Known takeAnswers() { return std::exchange (known, {}); }
    void reserve (size_t paths) { known.reserve (paths); }

private:
    Known known;
    std::unordered_map<std::string, bool> byteAnswers;
    corvane::PathKindLookup lookup;
};

// What the threads of one load found on disk, each thread's answers handed over once
// it is done with its regions (so no thread waits for another while it looks). Any
// thread.
class LoadFileAnswers
{
public:
    void add (RegularFileAnswers& answers)
    {
        auto taken = answers.takeAnswers();
        const std::lock_guard<std::mutex> guard (lock);
        parts.push_back (std::move (taken));
    }

    // Tells the existing-files scope of the calling thread, if any, what was found.
    void tellExistingFilesScope()
    {
        // Without a scope to tell, the answers are not walked at all.
        if (! sample_map_existing_files::inScope())
            return;

        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& part : parts)
            for (const auto& [path, kind] : part)
                sample_map_existing_files::remember (path, kind != corvane::PathKind::nothing && kind != corvane::PathKind::folder);
    }

private:
    std::mutex lock;
    std::vector<RegularFileAnswers::Known> parts;
};

// The file of an absolute path, as juce::File reads it.
juce::File fileOf (const juce::String& absolutePath)
{
    return isPlainAbsolutePath (absolutePath) ? juce::File::createFileWithoutCheckingPath (absolutePath) : juce::File (absolutePath);
}

// A stored path and its relative companion turned back into one path, as
// CorvaneProjectDocument::resolvePathPair does, each file asked about through `files`.
juce::String resolvePathPairWith (const juce::String& storedPath,
                                  const juce::String& relativePath,
                                  const juce::File& baseFolder,
                                  RegularFileAnswers& files)
{
    if (relativePath.isEmpty() || baseFolder.getFullPathName().isEmpty())
        return storedPath;

    const auto candidate = [&]
    {
        if (relativePath.startsWithChar ('/') || relativePath.startsWithChar ('~'))
            return fileOf (relativePath);

        // A plain relative path under a plain folder is the two joined, as
        // getChildFile would join them.
        const auto& folder = baseFolder.getFullPathName();
        if (const auto joined = folder + "/" + relativePath; isPlainAbsolutePath (folder) && isPlainAbsolutePath (joined))
            return juce::File::createFileWithoutCheckingPath (joined);

        return baseFolder.getChildFile (relativePath);
    }();

    // A FIFO or device at the path is not a sample file.
    if (files.isRegularFile (candidate))
        return candidate.getFullPathName();

    // A stored path that is the candidate has had its answer.
    if (storedPath.isNotEmpty() && storedPath != candidate.getFullPathName() && juce::File::isAbsolutePath (storedPath)
        && files.isRegularFile (fileOf (storedPath)))
        return storedPath;

    return candidate.getFullPathName();
}

// A value's bytes as the file holds them with its references decoded, byte by byte:
// the five named entities, numeric ones as their UTF-8 bytes.
std::string withReferencesDecoded (const std::string& raw)
{
    if (raw.find ('&') == std::string::npos)
        return raw;

    std::string out;
    out.reserve (raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const auto semicolon = raw[i] == '&' ? raw.find (';', i) : std::string::npos;
        if (semicolon == std::string::npos || semicolon - i > 14)
        {
            out += raw[i];
            continue;
        }

        const auto name = raw.substr (i + 1, semicolon - i - 1);
        juce::uint32 code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() > 1 && name[0] == '#')
            code = (juce::uint32) ((name[1] == 'x' || name[1] == 'X') ? std::strtoul (name.c_str() + 2, nullptr, 16)
                                                                      : std::strtoul (name.c_str() + 1, nullptr, 10));

        if (code == 0 || code > 0x10ffff)
        {
            out += raw[i];
            continue;
        }

        char encoded[8];
        juce::CharPointer_UTF8 writer (encoded);
        writer.write ((juce::juce_wchar) code);
        out.append (encoded, (size_t) (writer.getAddress() - encoded));
        i = semicolon;
    }
    return out;
}

// An absolute path in bytes with its empty and "." folders left out and each ".."
// taking away the folder before it, as juce::File tidies a path's text.
std::string tidiedPathBytes (std::string_view path)
{
    std::vector<std::string_view> parts;
    while (! path.empty())
    {
        const auto slash = path.find ('/');
        const auto part = path.substr (0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr (slash + 1);

        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            if (! parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back (part);
    }

    std::string tidied;
    for (const auto part : parts)
        (tidied += '/').append (part);
    return tidied.empty() ? std::string ("/") : tidied;
}

// A stored or relative path in bytes made absolute as the path pair rule makes its
// text absolute: "/" as it is, "~/" from the home folder, anything else below the
// project's folder. Empty when it can't be (no folder to be below, "~name").
std::string absolutePathBytes (std::string_view path, const std::string& folder)
{
    if (path.empty())
        return {};
    if (path[0] == '/')
        return tidiedPathBytes (path);
    if (path[0] == '~')
    {
        if (path.size() > 1 && path[1] != '/')
            return {};
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString();
        return tidiedPathBytes (home + std::string (path.substr (1)));
    }
    return folder.empty() ? std::string() : tidiedPathBytes (folder + "/" + std::string (path));
}

// Resolves path pairs against one project folder. A large project names the same
// files many times (a region's file is usually its source's cache file, many regions
// share a recorded note), so each distinct pair is resolved once per resolver, and
// each distinct file is looked up on disk once per resolver (the resolvers of one load
// hand what they found to one collection).
//
// For the tree's elements it also decodes each distinct attribute text once: the
// regions that hold equal texts (their file's paths, names) share one string, which
// spares a large map an allocation per text and most of its memory. The keys are the
// texts as the file holds them, so the tree must outlive the resolver. Used by one
// thread.
class PathResolver
{
public:
    // With `tree`, the file's own bytes of a path are kept where its text names no file
    // (see heldAsWritten).
    explicit PathResolver (const juce::File& folder, const ProjectXmlTree* tree = nullptr)
        : PathResolver (folder, std::make_shared<LoadFileAnswers>(), tree)
    {
    }

    // A resolver for another thread of the same load: what it finds on disk joins this
    // one's once it is done (handOverAnswers). Room is made for the texts and paths of
    // `regions` regions.
    PathResolver sibling (int regions) const
    {
        PathResolver resolver (baseFolder, loadAnswers, sourceTree);
        const auto room = (size_t) juce::jmax (0, regions);
        resolver.texts.reserve (2 * room);
        resolver.resolvedRaw.reserve (room);
        resolver.files.reserve (room);
        return resolver;
    }

    // Hands what this resolver found on disk to the load's collection. Call when it
    // has no more paths to resolve.
    void handOverAnswers() { loadAnswers->add (files); }

    // What the load found on disk, told to the existing-files scope of the calling
    // thread, if any (the check for missing samples that follows the load asks again).
    void tellExistingFilesScope()
    {
        handOverAnswers();
        loadAnswers->tellExistingFilesScope();
    }

    // The decoded text of a tree attribute (empty for none), shared with equal texts.
    const juce::String& text (const ProjectXmlTree::Attribute* attribute)
    {
        static const juce::String none;
        if (attribute == nullptr || attribute->valueBytes == 0)
            return none;

        auto [entry, inserted] = texts.try_emplace (rawText (*attribute));
        if (inserted)
            entry->second = ProjectXmlTree::decodedValue (*attribute);
        return entry->second;
    }

    // As resolve (below), for the texts of tree attributes (null: missing).
    juce::String resolve (const ProjectXmlTree::Attribute* storedPath, const ProjectXmlTree::Attribute* relativePath)
    {
        const auto relative = relativePath != nullptr ? rawText (*relativePath) : std::string_view();
        const bool paired = ! relative.empty() && hasBase;
        if (! paired && ! mayHoldBytes)
            return text (storedPath);

        // The pair's texts are not kept: the path it resolves to is.
        const auto stored = storedPath != nullptr ? rawText (*storedPath) : std::string_view();
        auto [entry, inserted] = resolvedRaw.try_emplace (RawPair { paired ? relative : std::string_view(), stored });
        if (inserted)
        {
            entry->second = paired ? resolvePair (storedPath, *relativePath) : text (storedPath);
            if (mayHoldBytes)
                if (auto held = heldAsWritten (storedPath, paired ? relativePath : nullptr, entry->second); held.isNotEmpty())
                    entry->second = std::move (held);
        }
        return entry->second;
    }

    juce::String resolve (const juce::String& storedPath, const juce::String& relativePath)
    {
        if (relativePath.isEmpty() || ! hasBase)
            return storedPath;

        std::string key (corvane::heldBytes (relativePath));
        key.push_back ('\0'); // never inside a path text, so the two parts stay apart
        key.append (corvane::heldBytes (storedPath));

        auto [entry, inserted] = resolved.try_emplace (std::move (key));
        if (inserted)
            entry->second = resolvePathPairWith (storedPath, relativePath, baseFolder, files);
        return entry->second;
    }

private:
    PathResolver (const juce::File& folder, std::shared_ptr<LoadFileAnswers> answers, const ProjectXmlTree* tree)
        : baseFolder (folder),
          hasBase (folder.getFullPathName().isNotEmpty()),
          loadAnswers (std::move (answers)),
          sourceTree (tree),
          // Only a file whose bytes decoding changed, or that refers to characters no
          // text carries, can name a file in bytes its text does not hold.
          mayHoldBytes (tree != nullptr && (tree->hasChangedBytes() || tree->replacedCharacters() > 0)),
          folderBytes (hasBase ? folder.getFullPathName().toStdString() : std::string()),
          folderIsPlain (hasBase && isPlainAbsolutePath (folder.getFullPathName()))
    {
    }

    static std::string_view rawText (const ProjectXmlTree::Attribute& a) noexcept { return { a.value, (size_t) a.valueBytes }; }

    // resolvePathPairWith for a pair of tree attributes. The common pair (a plain path
    // below the project's folder, written without references) is worked on the file's
    // own bytes, so that only the path it resolves to is made as a string.
    juce::String resolvePair (const ProjectXmlTree::Attribute* storedPath, const ProjectXmlTree::Attribute& relativePath)
    {
        const auto relative = rawText (relativePath);
        if (relativePath.hasReference || ! folderIsPlain || relative.front() == '/' || relative.front() == '~')
            return resolvePathPairWith (storedPath != nullptr ? ProjectXmlTree::decodedValue (*storedPath) : juce::String(),
                                        ProjectXmlTree::decodedValue (relativePath), baseFolder, files);

        joined.assign (folderBytes);
        joined.push_back ('/');
        joined.append (relative);
        if (! isPlainAbsolutePath (std::string_view (joined)))
            return resolvePathPairWith (storedPath != nullptr ? ProjectXmlTree::decodedValue (*storedPath) : juce::String(),
                                        ProjectXmlTree::decodedValue (relativePath), baseFolder, files);

        // As resolvePathPairWith: the candidate when it is a file, else the stored
        // path when it is another one that is.
        const auto candidate = juce::File::createFileWithoutCheckingPath (
            juce::String (juce::CharPointer_UTF8 (joined.data()), juce::CharPointer_UTF8 (joined.data() + joined.size())));
        if (files.isRegularFile (candidate) || storedPath == nullptr || storedPath->valueBytes == 0
            || (! storedPath->hasReference && rawText (*storedPath) == std::string_view (joined)))
            return candidate.getFullPathName();

        const auto stored = ProjectXmlTree::decodedValue (*storedPath);
        if (stored != candidate.getFullPathName() && juce::File::isAbsolutePath (stored) && files.isRegularFile (fileOf (stored)))
            return stored;
        return candidate.getFullPathName();
    }

    // The bytes an attribute's value stands for in the file, its references decoded to
    // the bytes of their characters (one to a lone surrogate gives its three bytes);
    // `differs` tells whether they are not the bytes of the text read.
    std::string bytesAsWritten (const ProjectXmlTree::Attribute* attribute, bool& differs)
    {
        differs = false;
        if (attribute == nullptr)
            return {};

        std::string raw;
        if (! sourceTree->changedValueBytes (*attribute, raw))
            raw.assign (attribute->value, (size_t) attribute->valueBytes);

        auto bytes = withReferencesDecoded (raw);
        differs = bytes != corvane::heldBytes (text (attribute));
        return bytes;
    }

    // A path held as the bytes the file names it by, when its text as read (`asRead`)
    // names no regular file while those bytes, resolved by the path pair rule, name
    // one; empty otherwise. The text the reader makes of bytes that are not UTF-8 (a
    // Latin-1 name, a surrogate written as ED A0 80 or as a reference) names no file,
    // and a save would write that text: the path would stop naming its sample.
    juce::String heldAsWritten (const ProjectXmlTree::Attribute* storedPath,
                                const ProjectXmlTree::Attribute* relativePath,
                                const juce::String& asRead)
    {
        bool storedDiffers = false, relativeDiffers = false;
        const auto stored = bytesAsWritten (storedPath, storedDiffers);
        const auto relative = bytesAsWritten (relativePath, relativeDiffers);
        if (! storedDiffers && ! relativeDiffers)
            return {};

        std::string found;
        for (const auto* bytes : { &relative, &stored })
        {
            // A stored path counts only when absolute, as in the rule.
            if (bytes == &stored && (stored.empty() || (stored[0] != '/' && stored[0] != '~')))
                continue;

            if (auto path = absolutePathBytes (*bytes, folderBytes); ! path.empty() && files.isRegularFileAt (path))
            {
                found = std::move (path);
                break;
            }
        }

        // The text as read wins when it names a file.
        const bool textNamesFile = asRead.isNotEmpty() && juce::File::isAbsolutePath (asRead) && files.isRegularFile (juce::File (asRead));
        if (textNamesFile)
            return {};

        // Neither names a file now (its drive away, say): the stored path stays as the
        // file wrote it, so that a save does not re-point it to the text read from it.
        if (found.empty())
        {
            if (! storedDiffers || stored.empty() || stored[0] != '/')
                return {};
            return corvane::textHoldingBytes (tidiedPathBytes (stored));
        }

        auto held = corvane::textHoldingBytes (found);
        files.rememberRegular (held);
        return held;
    }

    using RawPair = std::pair<std::string_view, std::string_view>;
    struct RawPairHash
    {
        size_t operator() (const RawPair& pair) const noexcept
        {
            const std::hash<std::string_view> hash;
            return hash (pair.first) * 31 + hash (pair.second);
        }
    };

    const juce::File baseFolder;
    const bool hasBase;
    std::shared_ptr<LoadFileAnswers> loadAnswers;
    RegularFileAnswers files;
    const ProjectXmlTree* sourceTree;
    const bool mayHoldBytes;
    const std::string folderBytes;
    const bool folderIsPlain;
    std::string joined; // resolvePair's, kept for its room
    std::unordered_map<std::string, juce::String> resolved;
    std::unordered_map<std::string_view, juce::String> texts;
    std::unordered_map<RawPair, juce::String, RawPairHash> resolvedRaw;
};

juce::String resolveProjectPathAttribute (const JuceAttributes& attributes,
                                          const juce::Identifier& pathName,
                                          const juce::Identifier& relativeName,
                                          PathResolver& paths)
{
    return paths.resolve (readText (attributes, pathName), readText (attributes, relativeName));
}

juce::String resolveProjectPathAttribute (const TreeAttributes& attributes,
                                          const juce::Identifier& pathName,
                                          const juce::Identifier& relativeName,
                                          PathResolver& paths)
{
    return paths.resolve (attributes.find (pathName), attributes.find (relativeName));
}

// A text that many regions may share (names, ids): from the tree, shared through the
// resolver; a JUCE element's is shared already.
juce::String readSharedText (const JuceAttributes& attributes, const juce::Identifier& name, PathResolver&, const juce::String& whenMissing = {})
{
    return readText (attributes, name, whenMissing);
}

juce::String readSharedText (const TreeAttributes& attributes, const juce::Identifier& name, PathResolver& paths, const juce::String& whenMissing = {})
{
    const auto* text = attributes.find (name);
    return text == nullptr ? whenMissing : paths.text (text);
}

// A listed region field, its texts shared.
template <typename Table, typename Value>
Value readRegionField (const Table& attributes, const juce::Identifier& name, const Value& whenMissing, PathResolver&)
{
    return readField (attributes, name, whenMissing);
}

template <typename Table>
juce::String readRegionField (const Table& attributes, const juce::Identifier& name, const juce::String& whenMissing, PathResolver& paths)
{
    return readSharedText (attributes, name, paths, whenMissing);
}

// A missing attribute reads 0, the loop points included.
template <typename View>
WaveformClipPoints readClipPointsFrom (const View& element)
{
    const auto elementAttributes = attributesOf (element);
    WaveformClipPoints points;
    points.sampleStart = readInt64 (elementAttributes, attr::sampleStart, 0);
    points.sampleEnd = readInt64 (elementAttributes, attr::sampleEnd, 0);
    points.loopStart = readInt64 (elementAttributes, attr::loopStart, 0);
    points.loopEnd = readInt64 (elementAttributes, attr::loopEnd, 0);
    points.crossfadeLength = readInt64 (elementAttributes, attr::crossfadeSamples, 0);
    points.fadeInLength = readInt64 (elementAttributes, attr::fadeInSamples, 0);
    points.fadeOutLength = readInt64 (elementAttributes, attr::fadeOutSamples, 0);
    return points;
}

template <typename View>
void appendIntValues (const View& list, juce::StringRef itemTag, juce::Array<int>& values)
{
    forEachChild (list, itemTag, [&values] (const View& item)
                  { values.add (readInt (attributesOf (item), attr::value, 0)); });
}

template <typename View>
SampleMapSourceDescriptor readSourceDescriptorLevel (const View& element, PathResolver& baseFolder, int parentDepth)
{
    const auto elementAttributes = attributesOf (element);
    SampleMapSourceDescriptor descriptor;
    descriptor.kind = readInt (elementAttributes, attr::kind, 0);
    descriptor.sourceFilePath = resolveProjectPathAttribute (elementAttributes, attr::sourceFilePath, attr::relativeSourceFilePath, baseFolder);
    descriptor.sourceId = readSharedText (elementAttributes, attr::sourceId, baseFolder);
    descriptor.cacheFilePath = resolveProjectPathAttribute (elementAttributes, attr::cacheFilePath, attr::relativeCacheFilePath, baseFolder);
    descriptor.displayName = readSharedText (elementAttributes, attr::displayName, baseFolder);

    descriptor.hasRenderClipPoints = readBool (elementAttributes, attr::hasRenderClipPoints, false);
    if (descriptor.hasRenderClipPoints)
        if (const auto points = findChild (element, "RenderClipPoints"); points.isValid())
            descriptor.renderClipPoints = readClipPointsFrom (points);

    descriptor.renderChannelModeId = readInt (elementAttributes, attr::renderChannelModeId, 1);
    descriptor.renderNormalizeGainDb = readFloat (elementAttributes, attr::renderNormalizeGainDb, 0.0f);
    descriptor.renderCrossfadeCurveId = readInt (elementAttributes, attr::renderCrossfadeCurveId, limits::crossfadeCurveId.defaultValue);
    descriptor.renderCrossfadeHiCutStartHz = readInt (elementAttributes, attr::renderCrossfadeHiCutStartHz, limits::hiCutStartHz.defaultValue);
    descriptor.renderCrossfadeHiCutCurveMode = readInt (elementAttributes, attr::renderCrossfadeHiCutCurveMode, limits::hiCutCurveMode.defaultValue);
    descriptor.renderCrossfadeHiCutCurve = readInt (elementAttributes, attr::renderCrossfadeHiCutCurve, limits::hiCutCurve.defaultValue);
    descriptor.recipeRootNote = readInt (elementAttributes, attr::recipeRootNote, 60);
    descriptor.recipeLowVelocity = readInt (elementAttributes, attr::recipeLowVelocity, 0);
    descriptor.recipeHighVelocity = readInt (elementAttributes, attr::recipeHighVelocity, 127);
    descriptor.semitoneOffset = readInt (elementAttributes, attr::semitoneOffset, 0);
    sample_map_field_sanitising::sanitise (descriptor);

    // The chain stops at a fixed depth; levels below it are not read.
    if (parentDepth < CorvaneProjectDocument::Limits::maximumParentSourceDepth)
        if (const auto parent = findChild (element, "ParentSource"); parent.isValid())
            descriptor.parent = std::make_shared<SampleMapSourceDescriptor> (readSourceDescriptorLevel (parent, baseFolder, parentDepth + 1));

    return descriptor;
}

template <typename View>
SampleMapRegionProjectState readRegion (const View& element, PathResolver& baseFolder)
{
    const auto elementAttributes = attributesOf (element);
    SampleMapRegionProjectState region;
    region.filePath = resolveProjectPathAttribute (elementAttributes, attr::filePath, attr::relativeFilePath, baseFolder);

    if (const auto source = findChild (element, "Source"); source.isValid())
        region.source = readSourceDescriptorLevel (source, baseFolder, 0);

    // A missing attribute reads the field's default.
    static const SampleMapRegionProjectState defaults;
#define CORVANE_REGION_FIELD_READ(Type, member, defaultValue, entry, xmlAttribute) \
    region.member = readRegionField (elementAttributes, region_attr::member, defaults.member, baseFolder);
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_REGION_FIELD_READ)
#undef CORVANE_REGION_FIELD_READ

    region.hasSourceClipPoints = readBool (elementAttributes, attr::hasSourceClipPoints, false);
    if (region.hasSourceClipPoints)
        if (const auto points = findChild (element, "sourceClipPoints"); points.isValid())
            region.sourceClipPoints = readClipPointsFrom (points);

    region.hasClipPointsOverride = readBool (elementAttributes, attr::hasClipPointsOverride, false);
    if (region.hasClipPointsOverride)
        if (const auto points = findChild (element, "clipPointsOverride"); points.isValid())
            region.clipPointsOverride = readClipPointsFrom (points);

    forEachChild (findChild (element, "PendingSplitMarkers"), "Marker",
                  [&region] (const View& marker)
                  { region.pendingSplitMarkers.add (readInt64 (attributesOf (marker), attr::sample, 0)); });

    // Every value enters the map inside its field's range.
    sample_map_field_sanitising::sanitise (region);
    return region;
}

template <typename View>
void readRegions (const View& list, PathResolver& baseFolder, juce::Array<SampleMapRegionProjectState>& regions)
{
    std::vector<View> items;
    forEachChild (list, "Region", [&items] (const View& item)
                  { items.push_back (item); });

    const int first = regions.size();
    const int count = (int) items.size();
    regions.ensureStorageAllocated (first + count);
    // A large map's regions fill tens of megabytes of fresh memory, backed in a few
    // requests; each thread of a large map backs its own part, so the pages are cleared
    // on every core rather than one after another on this thread.
    large_buffer_hint::adviseHugePages (regions.data(), (size_t) (first + count) * sizeof (SampleMapRegionProjectState));
    auto* const storage = regions.data() + first;
    parallel_chunks::run (count, 2000, [storage] (int begin, int end)
                          { large_buffer_hint::populate (storage + begin, (size_t) (end - begin) * sizeof (SampleMapRegionProjectState)); });
    regions.resize (first + count);

    if constexpr (std::is_same_v<View, TreeView>)
    {
        // The tree is read-only and each region is read on its own, so a large map is
        // read on every core; each thread looks its paths up with a resolver of its own.
        parallel_chunks::run ((int) items.size(), 2000, [&] (int begin, int end)
                              {
            auto paths = baseFolder.sibling (end - begin);
            for (int i = begin; i < end; ++i)
                regions.getReference (first + i) = readRegion (items[(size_t) i], paths);
            paths.handOverAnswers(); });
    }
    else
    {
        for (size_t i = 0; i < items.size(); ++i)
            regions.getReference (first + (int) i) = readRegion (items[i], baseFolder);
    }
}

// A captured index must name a planned region: anything else (negative, beyond the
// regions, above the hard cap) is skipped, so the name list never grows past the
// region list. A repeated index keeps its first position and takes the last name.
template <typename View>
void readCapturedRegions (const View& list, CreatorProjectState& creator)
{
    if (! list.isValid())
        return;

    const int limit = juce::jmin (creator.regions.size(), CorvaneProjectDocument::Limits::maximumCapturedRegionIndex);
    std::vector<bool> listed ((size_t) juce::jmax (0, limit), false);
    for (const auto index : creator.capturedRegionIndices)
        if (index >= 0 && index < limit)
            listed[(size_t) index] = true;

    forEachChild (list, "CapturedRegion", [&] (const View& item)
                  {
        const auto itemAttributes = attributesOf (item);
        if (! itemAttributes.has (attr::index))
            return;

        const int index = readInt (itemAttributes, attr::index, -1);
        if (index < 0 || index >= limit)
            return;

        if (! listed[(size_t) index])
        {
            listed[(size_t) index] = true;
            creator.capturedRegionIndices.add (index);
        }

        while (creator.capturedRegionDisplayNames.size() <= index)
            creator.capturedRegionDisplayNames.add ({});

        creator.capturedRegionDisplayNames.set (index, readText (itemAttributes, attr::displayName)); });
}

template <typename View>
void readCreator (const View& element, CreatorProjectState& creator, PathResolver& baseFolder)
{
    const auto elementAttributes = attributesOf (element);
    creator.hasLoadedFile = readBool (elementAttributes, attr::hasLoadedFile, false);
    creator.filePath = resolveProjectPathAttribute (elementAttributes, attr::filePath, attr::relativeFilePath, baseFolder);
    creator.hasTimeSelection = readBool (elementAttributes, attr::hasTimeSelection, false);
    creator.timeSelectionStart = readInt64 (elementAttributes, attr::timeSelectionStart, 0);
    creator.timeSelectionEnd = readInt64 (elementAttributes, attr::timeSelectionEnd, 0);
    creator.channelModeId = readInt (elementAttributes, attr::channelModeId, creator.channelModeId);
    creator.hasExtendedState = readBool (elementAttributes, attr::hasExtendedState, false);
    creator.sourceModeId = readInt (elementAttributes, attr::sourceModeId, creator.sourceModeId);
    creator.onlineMidiOutputId = readText (elementAttributes, attr::onlineMidiOutputId);
    creator.onlineMidiChannel = sample_map_limits::midiChannel.clamp (readInt (elementAttributes, attr::onlineMidiChannel, creator.onlineMidiChannel));
    creator.onlineAudioInputId = readText (elementAttributes, attr::onlineAudioInputId);
    creator.offlineRenderChannelCount = readInt (elementAttributes, attr::offlineRenderChannelCount, creator.offlineRenderChannelCount);
    creator.processingMonitorGainLinear = sample_map_field_sanitising::finiteOr (
        readFloat (elementAttributes, attr::processingMonitorGainLinear, creator.processingMonitorGainLinear), 1.0f);

    if (const auto points = findChild (element, "clipPoints"); points.isValid())
        creator.clipPoints = readClipPointsFrom (points);

    if (const auto hosted = findChild (element, "HostedInstrument"); hosted.isValid())
    {
        const auto hostedAttributes = attributesOf (hosted);
        creator.hostedInstrumentPluginId = readText (hostedAttributes, attr::pluginId);
        creator.hostedInstrumentStateBase64 = readText (hostedAttributes, attr::stateBase64);
        creator.hasExtendedState = true;
    }

    if (const auto slots = findChild (element, "ProcessingSlots"); slots.isValid())
    {
        forEachChild (slots, "Slot", [&creator] (const View& item)
                      {
            const auto itemAttributes = attributesOf (item);
            CreatorProjectState::ProcessingSlotState slot;
            slot.index = readInt (itemAttributes, attr::index, 0);
            slot.pluginId = readText (itemAttributes, attr::pluginId);
            slot.bypassed = readBool (itemAttributes, attr::bypassed, false);
            slot.stateBase64 = readText (itemAttributes, attr::stateBase64);
            creator.processingSlots.add (slot); });
        creator.hasExtendedState = true;
    }

    if (const auto planElement = findChild (element, "PlanSettings"); planElement.isValid())
    {
        const auto planElementAttributes = attributesOf (planElement);
        auto& plan = creator.planSettings;
        plan.startMidiNote = readInt (planElementAttributes, attr::startMidiNote, plan.startMidiNote);
        plan.endMidiNote = readInt (planElementAttributes, attr::endMidiNote, plan.endMidiNote);
        plan.velocityLayers = readInt (planElementAttributes, attr::velocityLayers, plan.velocityLayers);
        plan.roundRobinCount = readInt (planElementAttributes, attr::roundRobinCount, plan.roundRobinCount);
        plan.noteStep = readInt (planElementAttributes, attr::noteStep, plan.noteStep);
        plan.velocityCurveAmount = readInt (planElementAttributes, attr::velocityCurveAmount, plan.velocityCurveAmount);
        plan.noteLengthSeconds = readDouble (planElementAttributes, attr::noteLengthSeconds, plan.noteLengthSeconds);
        plan.captureRelease = readBool (planElementAttributes, attr::captureRelease, plan.captureRelease);
        plan.releaseThresholdDb = readInt (planElementAttributes, attr::releaseThresholdDb, plan.releaseThresholdDb);
        plan.fileSampleRate = readInt (planElementAttributes, attr::fileSampleRate, plan.fileSampleRate);
        plan.fileBitRate = readInt (planElementAttributes, attr::fileBitRate, plan.fileBitRate);
        plan.noteCaptureDirection = readInt (planElementAttributes, attr::noteCaptureDirection, plan.noteCaptureDirection);
        plan.velocityCaptureDirection = readInt (planElementAttributes, attr::velocityCaptureDirection, plan.velocityCaptureDirection);
        creator.hasExtendedState = true;
    }

    if (const auto workspace = findChild (element, "Workspace"); workspace.isValid())
    {
        const auto workspaceAttributes = attributesOf (workspace);
        creator.hasState = readBool (workspaceAttributes, attr::hasState, false);
        creator.rootAnchorNote = readInt (workspaceAttributes, attr::rootAnchorNote, creator.rootAnchorNote);
        creator.selectedRegionIndex = readInt (workspaceAttributes, attr::selectedRegionIndex, -1);
        appendIntValues (findChild (workspace, "SelectedRegionIndices"), "Index", creator.selectedRegionIndices);
        readRegions (findChild (workspace, "Regions"), baseFolder, creator.regions);
        // After the regions, whatever the document order: captured indices are checked against them.
        readCapturedRegions (findChild (workspace, "CapturedRegions"), creator);
        creator.hasExtendedState = true;
    }
}

template <typename View>
void readSampleMap (const View& element, SampleMapProjectState& sampleMap, PathResolver& baseFolder)
{
    if (const auto envelopeElement = findChild (element, "InstrumentEnvelope"); envelopeElement.isValid())
    {
        const auto envelopeElementAttributes = attributesOf (envelopeElement);
        SampleMapInstrumentEnvelopeSettings envelope;
        envelope.attackMs = readInt (envelopeElementAttributes, attr::attackMs, 0);
        envelope.holdMs = readInt (envelopeElementAttributes, attr::holdMs, 0);
        envelope.decayMs = readInt (envelopeElementAttributes, attr::decayMs, 0);
        envelope.sustainPercent = readInt (envelopeElementAttributes, attr::sustainPercent, 100);
        envelope.releaseMs = readInt (envelopeElementAttributes, attr::releaseMs, 0);
        sampleMap.envelope = envelope.clamped();
        sampleMap.instrumentVolumeDb = limits::instrumentVolumeDb.clamp (readInt (envelopeElementAttributes, attr::instrumentVolumeDb, 0));
        sampleMap.velocitySensitivityDb = limits::velocitySensitivityDb.clamp (
            sample_map_field_sanitising::finiteOr (readFloat (envelopeElementAttributes, attr::velocitySensitivityDb, -30.0f),
                                                   limits::velocitySensitivityDb.defaultValue));
        sampleMap.drumsPercussionMode = readBool (envelopeElementAttributes, attr::drumsPercussionMode, false);
        sampleMap.soundFontVelocityResponse = readBool (envelopeElementAttributes, attr::soundFontVelocityResponse, false);
    }

    const auto elementAttributes = attributesOf (element);
    sampleMap.selectedLayerId = readInt (elementAttributes, attr::selectedLayerId, 1);
    sampleMap.selectedRegionIndex = readInt (elementAttributes, attr::selectedRegionIndex, -1);
    sampleMap.visibleNotes = sample_map_field_sanitising::finiteOr (readDouble (elementAttributes, attr::visibleNotes, 128.0), 128.0);
    sampleMap.viewPositionX = readInt (elementAttributes, attr::viewPositionX, 0);
    sampleMap.visibleLowVelocity = readInt (elementAttributes, attr::visibleLowVelocity, 0);
    sampleMap.visibleHighVelocity = readInt (elementAttributes, attr::visibleHighVelocity, 127);

    appendIntValues (findChild (element, "SelectedLayerIds"), "LayerId", sampleMap.selectedLayerIds);
    appendIntValues (findChild (element, "SelectedRegionIndices"), "Index", sampleMap.selectedRegionIndices);
    readRegions (findChild (element, "Regions"), baseFolder, sampleMap.regions);

    forEachChild (findChild (element, "Layers"), "Layer", [&sampleMap] (const View& item)
                  {
        const auto itemAttributes = attributesOf (item);
        SampleMapLayerProjectState layer;
        layer.id = readInt (itemAttributes, attr::id, 1);
        layer.name = readText (itemAttributes, attr::name, "Layer 1");
        layer.solo = readBool (itemAttributes, attr::solo, false);
        layer.mute = readBool (itemAttributes, attr::mute, false);
        layer.noteOffTrigger = readBool (itemAttributes, attr::noteOffTrigger, false);
        layer.levelingEnabled = readBool (itemAttributes, attr::levelingEnabled, false);
        layer.levelingScanStartPercent = readDouble (itemAttributes, attr::levelingScanStartPercent, 0.0);
        layer.levelingScanEndPercent = readDouble (itemAttributes, attr::levelingScanEndPercent, 100.0);
        layer.tiltDb = readInt (itemAttributes, attr::tiltDb, 0);
        layer.anchorNote = readInt (itemAttributes, attr::anchorNote, 60);
        sampleMap.layers.add (std::move (layer)); });

    if (const auto perrow = findChild (element, "PerrowNativeTemplate"); perrow.isValid())
    {
        forEachChild (findChild (perrow, "LayerTemplates"), "LayerTemplate", [&sampleMap] (const View& item)
                      {
            const auto itemAttributes = attributesOf (item);
            CorvanePerrowNativeLayerTemplateState layerTemplate;
            layerTemplate.layerId = readInt (itemAttributes, attr::layerId, -1);
            if (itemAttributes.has (attr::sourceLayerKey))
                layerTemplate.sourceLayerKey = readInt (itemAttributes, attr::sourceLayerKey, 0);
            layerTemplate.layerName = readText (itemAttributes, attr::layerName);
            layerTemplate.msampFileName = readText (itemAttributes, attr::msampFileName);
            layerTemplate.msampDataBase64 = readText (itemAttributes, attr::msampDataBase64);
            layerTemplate.msplFileName = readText (itemAttributes, attr::msplFileName);

            forEachChild (findChild (item, "EmbeddedWaveNames"), "WaveName",
                          [&] (const View& name) { layerTemplate.embeddedWaveNames.add (readText (attributesOf (name), attr::value)); });
            forEachChild (findChild (item, "MsplSegments"), "Segment",
                          [&] (const View& segment) { layerTemplate.msplSegments.add (readText (attributesOf (segment), attr::dataBase64)); });

            if (layerTemplate.layerId > 0 && layerTemplate.msampFileName.isNotEmpty() && layerTemplate.msplFileName.isNotEmpty())
                sampleMap.perrowNativeLayerTemplates.add (std::move (layerTemplate)); });
    }
}

using project_size_limits::countText;

int countChildren (const TreeView& list, juce::StringRef itemTag)
{
    int count = 0;
    forEachChild (list, itemTag, [&count] (const TreeView&)
                  { ++count; });
    return count;
}

// The sentence refusing a project whose regions or layers pass the limits (read as
// load reads the lists), or empty.
juce::String refusalForSize (const TreeView& root)
{
    auto creator = findChild (root, "Creator");
    if (! creator.isValid())
        creator = findChild (root, "SampleEdit");
    const auto sampleMap = findChild (root, "SampleMap");

    juce::int64 regions = 0;
    if (creator.isValid())
        if (const auto workspace = findChild (creator, "Workspace"); workspace.isValid())
            regions += countChildren (findChild (workspace, "Regions"), "Region");

    int layers = 0;
    if (sampleMap.isValid())
    {
        regions += countChildren (findChild (sampleMap, "Regions"), "Region");
        layers = countChildren (findChild (sampleMap, "Layers"), "Layer");
    }

    using Limits = CorvaneProjectDocument::Limits;
    if (regions > Limits::maximumRegions)
        return "The project holds more regions than Corvane can open (at most " + countText (Limits::maximumRegions) + ").";

    if (layers > Limits::maximumLayers)
        return "The project holds more layers than Corvane can open (at most " + countText (Limits::maximumLayers) + ").";

    return {};
}

//==============================================================================
// Size checks of what a save writes.

// Passes the writer's elements on and counts, as the reader will count them, what it
// writes: regions, layers, elements, their nesting and the attributes of each.
class CountingSink final : public ElementSink
{
public:
    explicit CountingSink (ElementSink& destination) : inner (destination) {}

    AttributeList& start (const juce::String& tagName) override
    {
        countAttributesSet();
        ++written.elements;
        // The writer names elements by the shared tags, so one look at the text's
        // address tells a region or a layer.
        if (tagName.getCharPointer() == tag::region.getCharPointer())
            ++written.regions;
        else if (tagName.getCharPointer() == tag::layer.getCharPointer())
            ++written.layers;

        deepest = juce::jmax (deepest, ++depth);
        attributes = &inner.start (tagName);
        return *attributes;
    }

    void end() override
    {
        countAttributesSet();
        --depth;
        inner.end();
    }

    bool isFull() const noexcept override { return inner.isFull(); }

    // What was written past a limit of the reader's, as the save's sentence; empty when
    // nothing was.
    juce::String refusal()
    {
        countAttributesSet();
        using Limits = CorvaneProjectDocument::Limits;
        if (auto counts = project_size_limits::refusalToSave (written); counts.isNotEmpty())
            return counts;
        if (deepest > Limits::maximumXmlDepth)
            return "The project is too large to save: its elements would nest deeper than Corvane can open.";
        if (mostAttributes > Limits::attributesPerElement)
            return "The project is too large to save: an element would hold more attributes than Corvane can open.";
        return {};
    }

private:
    void countAttributesSet()
    {
        if (attributes != nullptr)
            mostAttributes = juce::jmax (mostAttributes, (int) attributes->size());
        attributes = nullptr;
    }

    ElementSink& inner;
    project_size_limits::Size written;
    int depth = 0;
    int deepest = 0;
    int mostAttributes = 0;
    AttributeList* attributes = nullptr;
};

// UTF-8 bytes of the texts a save writes as attribute values, each relative path
// companion counted as at most its path, the home folder (for "~") and a "../" for
// each level of the project's folder.
class TextBytes
{
public:
    explicit TextBytes (const juce::File& baseFolder)
    {
        if (baseFolder != juce::File() && baseFolder.getFullPathName().isNotEmpty())
        {
            const auto base = baseFolder.getFullPathName();
            relativeExtra = (juce::int64) juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().getNumBytesAsUTF8()
                            + 3 * (juce::int64) (base.length() - base.removeCharacters ("/").length() + 1);
            hasBase = true;
        }
    }

    // By the bytes held: a text in bytes that are not UTF-8 (a path as it names its
    // file) can make JUCE's count of them short.
    void text (const juce::String& value) noexcept { total += (juce::int64) corvane::heldBytes (value).size(); }
    void path (const juce::String& value) noexcept
    {
        text (value);
        if (hasBase && value.isNotEmpty())
            total += (juce::int64) corvane::heldBytes (value).size() + relativeExtra;
    }

    void field (const juce::String& value) noexcept { text (value); }
    template <typename Number>
    void field (Number) noexcept
    {
    }

    void source (const SampleMapSourceDescriptor& descriptor) noexcept
    {
        const auto* level = descriptor.kind != 0 ? &descriptor : nullptr;
        for (int depth = 0; level != nullptr; ++depth)
        {
            path (level->sourceFilePath);
            text (level->sourceId);
            path (level->cacheFilePath);
            text (level->displayName);
            const auto* parent = level->parent.get();
            level = (parent != nullptr && parent->kind != 0 && depth < CorvaneProjectDocument::Limits::maximumParentSourceDepth) ? parent
                                                                                                                                 : nullptr;
        }
    }

    void region (const SampleMapRegionProjectState& region) noexcept
    {
        path (region.filePath);
#define CORVANE_REGION_FIELD_TEXT(Type, member, defaultValue, entry, xmlAttribute) field (region.member);
        CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_REGION_FIELD_TEXT)
#undef CORVANE_REGION_FIELD_TEXT
        source (region.source);
    }

    void project (const CorvaneProjectDocument::Data& data) noexcept
    {
        text (data.projectName);
        const auto& creator = data.creator;
        path (creator.filePath);
        text (creator.onlineMidiOutputId);
        text (creator.onlineAudioInputId);
        text (creator.hostedInstrumentPluginId);
        text (creator.hostedInstrumentStateBase64);
        for (const auto& slot : creator.processingSlots)
        {
            text (slot.pluginId);
            text (slot.stateBase64);
        }
        for (const auto& name : creator.capturedRegionDisplayNames)
            text (name);
        for (const auto& r : creator.regions)
            region (r);

        for (const auto& r : data.sampleMap.regions)
            region (r);
        for (const auto& layer : data.sampleMap.layers)
            text (layer.name);
        for (const auto& layerTemplate : data.sampleMap.perrowNativeLayerTemplates)
        {
            text (layerTemplate.layerName);
            text (layerTemplate.msampFileName);
            text (layerTemplate.msampDataBase64);
            text (layerTemplate.msplFileName);
            for (const auto& name : layerTemplate.embeddedWaveNames)
                text (name);
            for (const auto& segment : layerTemplate.msplSegments)
                text (segment);
        }
    }

    juce::int64 total = 0;

private:
    bool hasBase = false;
    juce::int64 relativeExtra = 0;
};

// The most bytes the writer spends on one element besides its text values: its tags at
// the deepest indentation it writes, and for each of at most 32 attributes a line of
// its own (a line end and the indentation under the tag), the name, the quotes and a
// number of at most 24 characters. About 5.3 KB; rounded up.
constexpr juce::int64 elementBytesAtMost = 6 * 1024;

// Each byte of a text is written as at most seven: a stray byte from 0x80 to 0x9F (a
// name as JUCE reads it from disk) as the reference to its Windows-1252 character, up
// to "&#8482;"; a quote as "&quot;"; a character of two bytes at most as "&#2047;".
constexpr juce::int64 escapedBytesPerTextByte = 7;

// The limit a save's text passes, or none.
enum class SaveLimit
{
    none,
    counts, // regions, layers or elements
    bytes,
};

SaveLimit limitPassedBySave (const CorvaneProjectDocument::Data& data,
                             const project_size_limits::Size& size,
                             const juce::File& folder,
                             juce::int64 maximumBytes)
{
    if (project_size_limits::refusalToSave (size).isNotEmpty())
        return SaveLimit::counts;

    // A project whose text can't come near the limit is not measured (its texts are
    // looked at only when its elements alone leave room).
    if (size.elements <= maximumBytes / elementBytesAtMost)
    {
        TextBytes texts (folder);
        texts.project (data);
        if (size.elements * elementBytesAtMost + texts.total * escapedBytesPerTextByte + 1024 <= maximumBytes)
            return SaveLimit::none;
    }

    // Otherwise the text is counted as the writer would make it (every escape and
    // number by its length), never made, up to the limit.
    project_xml::XmlTextSink counted (maximumBytes);
    writeDocument (counted, data, folder);
    counted.finish();
    return counted.isFull() ? SaveLimit::bytes : SaveLimit::none;
}

juce::String megabytesText (juce::int64 bytes)
{
    return bytes >= 1024 * 1024 ? juce::String (bytes / (1024 * 1024)) + " MB" : juce::String (bytes / 1024) + " KB";
}

juce::String tooLargeToSave (juce::int64 maximumBytes)
{
    return "The project is too large to save: its file would be larger than " + megabytesText (maximumBytes)
           + ", more than Corvane can open.";
}

// What the open is told of texts that decoding changed.

// The most regions named one by one in the warnings of one load.
constexpr int maximumRegionsNamed = 20;

// A path as the file holds it, for the user: bytes that are not UTF-8 as \xE9.
juce::String asWritten (const std::string& bytes)
{
    juce::String text;
    const auto* p = bytes.data();
    const auto* end = p + bytes.size();
    while (p < end)
    {
        const auto* start = p;
        corvane::strict_utf8::nextCharacter (p, end);
        if (corvane::strict_utf8::isValid (start, (size_t) (p - start)))
            text += juce::String::fromUTF8 (start, (int) (p - start));
        else
            for (; start < p; ++start)
                text += "\\x" + juce::String::toHexString ((int) (unsigned char) *start).toUpperCase().paddedLeft ('0', 2);
    }
    return text;
}

// The first path of a region held in bytes that are not UTF-8 (the reader keeps a
// path so when only those bytes name its file), or empty: its own path, then its
// source's paths from the region's level up.
std::string_view firstPathHeldInBytes (const SampleMapRegionProjectState& region)
{
    const auto isHeldInBytes = [] (const juce::String& path)
    {
        const auto bytes = corvane::heldBytes (path);
        return ! corvane::strict_utf8::isValid (bytes.data(), bytes.size());
    };

    if (isHeldInBytes (region.filePath))
        return corvane::heldBytes (region.filePath);

    const auto* level = region.source.kind != 0 ? &region.source : nullptr;
    for (int depth = 0; level != nullptr; ++depth)
    {
        for (const auto* path : { &level->sourceFilePath, &level->cacheFilePath })
            if (isHeldInBytes (*path))
                return corvane::heldBytes (*path);

        const auto* parent = level->parent.get();
        level = (parent != nullptr && parent->kind != 0 && depth < CorvaneProjectDocument::Limits::maximumParentSourceDepth) ? parent : nullptr;
    }
    return {};
}

// Tells, one warning a region, which regions read (from `first` of `regions` on) hold
// text that decoding replaced or a path kept in the bytes that name its file.
void warnAboutDecodedRegions (const ProjectXmlTree& tree,
                              const juce::Array<SampleMapRegionProjectState>& regions,
                              int first,
                              const juce::String& what,
                              juce::StringArray& warnings,
                              int& named,
                              int& unnamed)
{
    const bool replaced = tree.replacedCharacters() > 0;
    if (! replaced && ! tree.hasChangedBytes())
        return;

    for (int index = juce::jmax (0, first); index < regions.size(); ++index)
    {
        const auto& region = regions.getReference (index);
        // Made only for a warning; a long name is cut short.
        const auto label = [&]
        {
            const auto name = region.name.length() > 60 ? region.name.substring (0, 60) + "..." : region.name;
            return what + " " + juce::String (index + 1) + (name.isNotEmpty() ? " (\"" + name + "\")" : juce::String());
        };
        // The warning, made only for the regions named one by one.
        juce::String warning;

        if (const auto held = firstPathHeldInBytes (region); ! held.empty())
        {
            if (named < maximumRegionsNamed)
                warning = label() + ": its sample path " + asWritten (std::string (held))
                          + " names a file whose name is not UTF-8 text; saving keeps the path as written, so the project goes on naming that file.";
        }
        else if (constexpr juce::juce_wchar replacement = 0xfffd;
                 replaced
                 && (region.filePath.containsChar (replacement) || region.name.containsChar (replacement)
                     || region.source.sourceFilePath.containsChar (replacement) || region.source.cacheFilePath.containsChar (replacement)
                     || region.source.displayName.containsChar (replacement) || region.source.sourceId.containsChar (replacement)))
        {
            if (named < maximumRegionsNamed)
                warning = label() + ": its name or sample path held characters that a project file can't hold, read as \""
                          + juce::String::charToString (replacement) + "\".";
        }
        else
        {
            continue;
        }

        if (named < maximumRegionsNamed)
        {
            warnings.add (warning);
            ++named;
        }
        else
        {
            ++unnamed;
        }
    }
}

template <typename Integer>
Integer parseSaturating (juce::StringRef text) noexcept
{
    auto p = text.text;
    while (*p == ' ' || (*p >= 9 && *p <= 13) || (*p >= 0x80 && juce::CharacterFunctions::isWhitespace (*p)))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Accumulated as a negative number, whose range is the larger one.
    constexpr auto lowest = std::numeric_limits<Integer>::min();
    Integer value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (Integer) (*p - '0');
        if (value < (lowest + digit) / 10)
        {
            value = lowest;
            break;
        }
        value = (Integer) (value * 10 - digit);
    }

    if (negative)
        return value;

    return value == lowest ? std::numeric_limits<Integer>::max() : (Integer) -value;
}
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> CorvaneProjectDocument::createXml (const Data& data, const juce::File& baseFolder)
{
    project_xml::XmlTreeSink tree;
    writeDocument (tree, data, baseFolder);
    return tree.takeDocumentElement();
}

CorvaneProjectDocument::TextWrite CorvaneProjectDocument::writeText (const Data& data,
                                                                     const juce::File& baseFolder,
                                                                     juce::OutputStream& destination,
                                                                     juce::int64 maximumBytes)
{
    project_xml::XmlTextSink text (destination, maximumBytes);
    writeDocument (text, data, baseFolder);
    TextWrite result;
    result.whole = text.finish();
    result.tooLarge = text.isFull();
    result.bytes = text.getBytesMade();
    result.cleanedTexts = text.getCleanedTexts();
    return result;
}

bool CorvaneProjectDocument::save (const juce::File& target, const Data& data, juce::String& error, bool replaceReadOnly)
{
    return save (target, data, error, replaceReadOnly, Limits::maximumFileBytes);
}

bool CorvaneProjectDocument::save (const juce::File& target,
                                   const Data& data,
                                   juce::String& error,
                                   bool replaceReadOnly,
                                   juce::int64 maximumBytes)
{
    if (isFolder (target))
    {
        error = "Project path points to a directory.";
        return false;
    }

    // A project of more regions, layers or elements than the reader opens is refused
    // before any of its text is written. The size of its file the writer bounds itself
    // below: a text past the limit is never committed.
    if (const auto refusal = project_size_limits::refusalToSave (project_size_limits::sizeOf (data)); refusal.isNotEmpty())
    {
        error = refusal;
        return false;
    }

    AtomicFileReplacement::Options options;
    options.replaceReadOnly = replaceReadOnly;
    AtomicFileReplacement replacement (target, options);

    if (replacement.isRefusedAsReadOnly())
    {
        error = "The project file is read-only.";
        return false;
    }

    if (replacement.isRefusedAsNotAFile())
    {
        error = AtomicFileReplacement::describeNotAFile (target);
        if (error.isEmpty())
            error = "Couldn't write the .SMP project file.";
        return false;
    }

    // The captures the project plays live in the sampled-audio cache: their run folders
    // learn of the project before it names them, so no clean-up takes them from it.
    corvane::sampled_audio_cache::recordProjectSavedWith (target, data);

    // The text goes to the file as it is made, never held whole. Whether every byte
    // arrived, the commit checks.
    bool written = false;
    bool tooLarge = false;
    juce::String pastLimits;
    if (auto stream = replacement.createOutputStream())
    {
        // What is written is counted as the reader counts it, so that no file the reader
        // would refuse is ever committed.
        project_xml::XmlTextSink text (*stream, maximumBytes);
        CountingSink counted (text);
        writeDocument (counted, data, target.getParentDirectory());
        const bool whole = text.finish();
        stream.reset();
        tooLarge = text.isFull();
        pastLimits = counted.refusal();
        // A text cut short is never committed: the temporary file goes, the target stays.
        written = whole && pastLimits.isEmpty() && replacement.commit();
    }

    if (tooLarge)
    {
        error = tooLargeToSave (maximumBytes);
        return false;
    }

    if (pastLimits.isNotEmpty())
    {
        error = pastLimits;
        return false;
    }

    if (! written)
    {
        error = "Couldn't write the .SMP project file.";
        return false;
    }

    error.clear();
    return true;
}

juce::String CorvaneProjectDocument::refusalToSave (const Data& data, const juce::File& folder, juce::int64 maximumBytes)
{
    const auto size = project_size_limits::sizeOf (data);
    switch (limitPassedBySave (data, size, folder, maximumBytes))
    {
        case SaveLimit::counts:
            return project_size_limits::refusalToSave (size);
        case SaveLimit::bytes:
            return tooLargeToSave (maximumBytes);
        case SaveLimit::none:
            break;
    }
    return {};
}

juce::String CorvaneProjectDocument::serialise (const Data& data)
{
    juce::MemoryOutputStream text;
    if (! writeText (data, juce::File(), text).whole)
        return {};

    // At most maximumFileBytes, well inside what a juce::String counts.
    return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getDataSize());
}

void CorvaneProjectDocument::appendClipPoints (juce::XmlElement& parent, const juce::String& tagName, const WaveformClipPoints& points)
{
    project_xml::XmlTreeSink children (parent);
    writeClipPoints (children, tagName, points);
}

void CorvaneProjectDocument::appendSourceDescriptor (juce::XmlElement& parent,
                                                     const juce::String& tagName,
                                                     const SampleMapSourceDescriptor& descriptor,
                                                     const juce::File& baseFolder)
{
    project_xml::XmlTreeSink children (parent);
    writeSourceDescriptorLevel (children, tagName, descriptor, RelativeBase (baseFolder), 0);
}

//==============================================================================
bool CorvaneProjectDocument::load (const juce::File& file, Data& data, juce::String& error)
{
    juce::StringArray warnings;
    return load (file, data, error, warnings);
}

bool CorvaneProjectDocument::load (const juce::File& file, Data& data, juce::String& error, juce::StringArray& warnings)
{
    return load (file, data, error, warnings, {});
}

bool CorvaneProjectDocument::load (const juce::File& file, Data& data, juce::String& error, juce::StringArray& warnings,
                                   const HeldCreator& heldCreator)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        error = "Project file doesn't exist.";
        return false;
    }

    // Bounded first: size, then nesting depth and the number of elements. A reference
    // to a character no text can carry (which an earlier version wrote for a lone
    // surrogate) reads as U+FFFD and is told below like a surrogate in the text.
    bool tooManyElements = false;
    const auto tree = ProjectXmlTree::readFile (file, Limits::maximumXmlDepth, Limits::maximumFileBytes, nullptr,
                                                Limits::maximumXmlElements, &tooManyElements, ProjectXmlTree::defaultAttributesPerElement,
                                                corvane::xml_depth_limit::UncarriableReferences::acceptAsReplacement);
    const TreeView root (tree.get(), tree != nullptr ? 0 : -1);
    if (tooManyElements)
    {
        error = "The project is too large to open: it holds more than "
                + countText (Limits::maximumXmlElements) + " XML elements.";
        return false;
    }

    if (! root.isValid() || ! root.hasTag ("CorvaneProject"))
    {
        error = "Invalid .SMP project file.";
        return false;
    }

    // Then the regions and layers the window would hold, before any list is sized.
    if (const auto refusal = refusalForSize (root); refusal.isNotEmpty())
    {
        error = refusal;
        return false;
    }

    const auto rootAttributes = attributesOf (root);
    PathResolver baseFolder (file.getParentDirectory(), tree.get());

    // Read beside the caller's value, which stays as it was when the project is refused.
    auto loaded = data;
    loaded.projectName = corvane::project_name::fromFile (file, readText (rootAttributes, attr::projectName, "New Project"));

    const auto tab = readText (rootAttributes, attr::selectedTab, "sampleMap");
    loaded.selectedTab = (tab == "creator" || tab == "sampleEdit") ? 1 : 0;

    auto creator = findChild (root, "Creator");
    if (! creator.isValid())
        creator = findChild (root, "SampleEdit");
    const int firstPlannedRegion = data.creator.regions.size();
    if (creator.isValid())
        readCreator (creator, loaded.creator, baseFolder);

    const auto sampleMap = findChild (root, "SampleMap");
    const int firstRegion = data.sampleMap.regions.size();
    if (sampleMap.isValid())
        readSampleMap (sampleMap, loaded.sampleMap, baseFolder);

    // What opens can be saved where it is: the file its save writes (with the defaults
    // the file left out, every child the writer adds, its relative paths, the Creator
    // part as the window will hold it) is held to the same limits.
    std::optional<CreatorProjectState> creatorAsRead;
    if (heldCreator)
    {
        auto held = heldCreator (loaded.creator);
        creatorAsRead = std::exchange (loaded.creator, std::move (held));
    }
    const auto size = project_size_limits::sizeOf (loaded);
    const auto passed = limitPassedBySave (loaded, size, file.getParentDirectory(), Limits::maximumFileBytes);
    if (creatorAsRead.has_value())
        loaded.creator = std::move (*creatorAsRead);

    switch (passed)
    {
        case SaveLimit::counts:
            // The file's own regions and layers were counted above: past the region
            // limit now, the window's plan takes it there.
            if (size.regions > Limits::maximumRegions)
                error = "The project is too large to open: with the Creator's plan it would hold more regions than Corvane can open (at most "
                        + countText (Limits::maximumRegions) + ").";
            else if (size.layers > Limits::maximumLayers)
                error = "The project holds more layers than Corvane can open (at most " + countText (Limits::maximumLayers) + ").";
            else
                error = "The project is too large to open: saved again, its file would hold more than "
                        + countText (Limits::maximumXmlElements) + " XML elements.";
            return false;
        case SaveLimit::bytes:
            error = "The project is too large to open: saved again, its file would be larger than "
                    + megabytesText (Limits::maximumFileBytes) + ".";
            return false;
        case SaveLimit::none:
            break;
    }

    data = std::move (loaded);
    baseFolder.tellExistingFilesScope();

    // Text that decoding changed is told region by region.
    int named = 0, unnamed = 0;
    warnAboutDecodedRegions (*tree, data.sampleMap.regions, firstRegion, "Region", warnings, named, unnamed);
    warnAboutDecodedRegions (*tree, data.creator.regions, firstPlannedRegion, "Planned region", warnings, named, unnamed);
    if (unnamed > 0)
        warnings.add (juce::String (unnamed) + (unnamed == 1 ? " more region is" : " more regions are") + " affected in the same way.");
    if (! tree->allChangedBytesKnown())
        warnings.add ("The project holds more bytes that are not UTF-8 text than Corvane can keep as written, so its sample paths are "
                      "read as text; a path that names its file only in those bytes names no file after a save.");
    if (named == 0 && unnamed == 0 && tree->replacedCharacters() > 0)
        warnings.add ("Some text of the project held characters that a project file can't hold, read as \""
                      + juce::String::charToString ((juce::juce_wchar) 0xfffd) + "\".");
    return true;
}

WaveformClipPoints CorvaneProjectDocument::readClipPoints (const juce::XmlElement& element)
{
    return readClipPointsFrom (JuceView (&element));
}

SampleMapSourceDescriptor CorvaneProjectDocument::readSourceDescriptor (const juce::XmlElement& element, const juce::File& baseFolder)
{
    PathResolver paths (baseFolder);
    return readSourceDescriptorLevel (JuceView (&element), paths, 0);
}

//==============================================================================
int CorvaneProjectDocument::parseInt (juce::StringRef text) noexcept
{
    return parseSaturating<int> (text);
}

juce::int64 CorvaneProjectDocument::parseInt64 (juce::StringRef text) noexcept
{
    return parseSaturating<juce::int64> (text);
}

juce::String CorvaneProjectDocument::resolvePathPair (const juce::String& storedPath,
                                                      const juce::String& relativePath,
                                                      const juce::File& baseFolder)
{
    RegularFileAnswers files;
    return resolvePathPairWith (storedPath, relativePath, baseFolder, files);
}

juce::String CorvaneProjectDocument::relativePathText (const juce::String& path, const juce::File& baseFolder)
{
    return RelativeBase (baseFolder).relativeText (path);
}
