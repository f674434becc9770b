#include "project/CorvaneProjectDocument.h"

#include "model/AtomicFileReplacement.h"
#include "model/XmlDepthLimit.h"
#include "project/CorvaneProjectName.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int formatVersion = 5;

//==============================================================================
// Writing.

void setBool (juce::XmlElement& element, const juce::Identifier& name, bool value)
{
    element.setAttribute (name, value ? 1 : 0);
}

void setInt64 (juce::XmlElement& element, const juce::Identifier& name, int64_t value)
{
    element.setAttribute (name, juce::String ((juce::int64) value));
}

// Floats are widened first, so 0.8f writes the double nearest to it (0.800000011920929).
void setReal (juce::XmlElement& element, const juce::Identifier& name, double value)
{
    element.setAttribute (name, value);
}

void setProjectPathAttributes (juce::XmlElement& element,
                               const juce::Identifier& pathName,
                               const juce::Identifier& relativeName,
                               const juce::String& path,
                               const juce::File& baseFolder)
{
    element.setAttribute (pathName, path);

    if (const auto relative = CorvaneProjectDocument::relativePathText (path, baseFolder); relative.isNotEmpty())
        element.setAttribute (relativeName, relative);
}

void appendSourceDescriptorLevel (juce::XmlElement& parent,
                                  const juce::String& tagName,
                                  const SampleMapSourceDescriptor& descriptor,
                                  const juce::File& baseFolder,
                                  int parentDepth)
{
    auto* element = new juce::XmlElement (tagName);
    element->setAttribute ("kind", descriptor.kind);
    setProjectPathAttributes (*element, "sourceFilePath", "relativeSourceFilePath", descriptor.sourceFilePath, baseFolder);
    element->setAttribute ("sourceId", descriptor.sourceId);
    setProjectPathAttributes (*element, "cacheFilePath", "relativeCacheFilePath", descriptor.cacheFilePath, baseFolder);
    element->setAttribute ("displayName", descriptor.displayName);
    setBool (*element, "hasRenderClipPoints", descriptor.hasRenderClipPoints);

    if (descriptor.hasRenderClipPoints)
        CorvaneProjectDocument::appendClipPoints (*element, "RenderClipPoints", descriptor.renderClipPoints);

    element->setAttribute ("renderChannelModeId", descriptor.renderChannelModeId);
    setReal (*element, "renderNormalizeGainDb", descriptor.renderNormalizeGainDb);
    element->setAttribute ("renderCrossfadeCurveId", descriptor.renderCrossfadeCurveId);
    element->setAttribute ("renderCrossfadeHiCutStartHz", descriptor.renderCrossfadeHiCutStartHz);
    element->setAttribute ("renderCrossfadeHiCutCurveMode", descriptor.renderCrossfadeHiCutCurveMode);
    element->setAttribute ("renderCrossfadeHiCutCurve", descriptor.renderCrossfadeHiCutCurve);
    element->setAttribute ("recipeRootNote", descriptor.recipeRootNote);
    element->setAttribute ("recipeLowVelocity", descriptor.recipeLowVelocity);
    element->setAttribute ("recipeHighVelocity", descriptor.recipeHighVelocity);
    element->setAttribute ("semitoneOffset", descriptor.semitoneOffset);

    // The chain is written as deep as the reader reads it; a longer (or, by a fault
    // elsewhere, circular) chain ends there instead of recursing without bound.
    if (descriptor.parent != nullptr && descriptor.parent->kind != 0
        && parentDepth < CorvaneProjectDocument::Limits::maximumParentSourceDepth)
        appendSourceDescriptorLevel (*element, "ParentSource", *descriptor.parent, baseFolder, parentDepth + 1);

    parent.addChildElement (element);
}

void appendRegion (juce::XmlElement& regions, const SampleMapRegionProjectState& region, const juce::File& baseFolder)
{
    auto* element = new juce::XmlElement ("Region");
    setProjectPathAttributes (*element, "filePath", "relativeFilePath", region.filePath, baseFolder);

    if (region.source.kind != 0)
        appendSourceDescriptorLevel (*element, "Source", region.source, baseFolder, 0);

    element->setAttribute ("name", region.name);
    element->setAttribute ("layerId", region.layerId);
    element->setAttribute ("lowNote", region.lowNote);
    element->setAttribute ("highNote", region.highNote);
    element->setAttribute ("lowVelocity", region.lowVelocity);
    element->setAttribute ("highVelocity", region.highVelocity);
    element->setAttribute ("rootNote", region.rootNote);
    element->setAttribute ("tune", region.tune);
    element->setAttribute ("fineTune", region.fineTune);
    element->setAttribute ("pitchCorrectionCents", region.pitchCorrectionCents);
    setBool (*element, "pitchCorrectionEnabled", region.pitchCorrectionEnabled);
    element->setAttribute ("volume", region.volume);
    element->setAttribute ("pan", region.pan);
    element->setAttribute ("crossfadeCurveId", region.crossfadeCurveId);
    element->setAttribute ("crossfadeHiCutStartHz", region.crossfadeHiCutStartHz);
    element->setAttribute ("crossfadeHiCutCurveMode", region.crossfadeHiCutCurveMode);
    element->setAttribute ("crossfadeHiCutCurve", region.crossfadeHiCutCurve);
    element->setAttribute ("loopModeId", region.loopModeId);
    element->setAttribute ("channelModeId", region.channelModeId);
    element->setAttribute ("normalizeModeId", region.normalizeModeId);
    element->setAttribute ("normalizeTargetTenthDbfs", region.normalizeTargetTenthDbfs);
    setReal (*element, "normalizeGainDb", region.normalizeGainDb);
    setReal (*element, "processGainDb", region.processGainDb);
    element->setAttribute ("sampleRate", region.sampleRate);
    element->setAttribute ("sourceNumChannels", region.sourceNumChannels);
    setBool (*element, "cameFromMetadata", region.cameFromMetadata);

    setBool (*element, "hasSourceClipPoints", region.hasSourceClipPoints);
    if (region.hasSourceClipPoints)
        CorvaneProjectDocument::appendClipPoints (*element, "sourceClipPoints", region.sourceClipPoints);

    setBool (*element, "hasClipPointsOverride", region.hasClipPointsOverride);
    if (region.hasClipPointsOverride)
        CorvaneProjectDocument::appendClipPoints (*element, "clipPointsOverride", region.clipPointsOverride);

    if (! region.pendingSplitMarkers.isEmpty())
    {
        auto* markers = element->createNewChildElement ("PendingSplitMarkers");
        for (const auto marker : region.pendingSplitMarkers)
            setInt64 (*markers->createNewChildElement ("Marker"), "sample", marker);
    }

    regions.addChildElement (element);
}

void appendIntList (juce::XmlElement& parent, const juce::String& listTag, const juce::String& itemTag, const juce::Array<int>& values)
{
    auto* list = parent.createNewChildElement (listTag);
    for (const auto value : values)
        list->createNewChildElement (itemTag)->setAttribute ("value", value);
}

void appendCreator (juce::XmlElement& root, const CreatorProjectState& creator, const juce::File& baseFolder)
{
    auto* element = new juce::XmlElement ("Creator");
    setBool (*element, "hasLoadedFile", creator.hasLoadedFile);
    setProjectPathAttributes (*element, "filePath", "relativeFilePath", creator.filePath, baseFolder);
    setBool (*element, "hasTimeSelection", creator.hasTimeSelection);
    setInt64 (*element, "timeSelectionStart", creator.timeSelectionStart);
    setInt64 (*element, "timeSelectionEnd", creator.timeSelectionEnd);
    element->setAttribute ("channelModeId", creator.channelModeId);
    setBool (*element, "hasExtendedState", creator.hasExtendedState);
    element->setAttribute ("sourceModeId", creator.sourceModeId);
    element->setAttribute ("onlineMidiOutputId", creator.onlineMidiOutputId);
    element->setAttribute ("onlineMidiChannel", juce::jlimit (1, 16, creator.onlineMidiChannel));
    element->setAttribute ("onlineAudioInputId", creator.onlineAudioInputId);
    element->setAttribute ("offlineRenderChannelCount", creator.offlineRenderChannelCount);
    setReal (*element, "processingMonitorGainLinear", creator.processingMonitorGainLinear);

    CorvaneProjectDocument::appendClipPoints (*element, "clipPoints", creator.clipPoints);

    const auto& plan = creator.planSettings;
    auto* planElement = element->createNewChildElement ("PlanSettings");
    planElement->setAttribute ("startMidiNote", plan.startMidiNote);
    planElement->setAttribute ("endMidiNote", plan.endMidiNote);
    planElement->setAttribute ("velocityLayers", plan.velocityLayers);
    planElement->setAttribute ("roundRobinCount", plan.roundRobinCount);
    planElement->setAttribute ("noteStep", plan.noteStep);
    planElement->setAttribute ("velocityCurveAmount", plan.velocityCurveAmount);
    setReal (*planElement, "noteLengthSeconds", plan.noteLengthSeconds);
    setBool (*planElement, "captureRelease", plan.captureRelease);
    planElement->setAttribute ("releaseThresholdDb", plan.releaseThresholdDb);
    planElement->setAttribute ("fileSampleRate", plan.fileSampleRate);
    planElement->setAttribute ("fileBitRate", plan.fileBitRate);
    planElement->setAttribute ("noteCaptureDirection", plan.noteCaptureDirection);
    planElement->setAttribute ("velocityCaptureDirection", plan.velocityCaptureDirection);

    auto* hosted = element->createNewChildElement ("HostedInstrument");
    hosted->setAttribute ("pluginId", creator.hostedInstrumentPluginId);
    hosted->setAttribute ("stateBase64", creator.hostedInstrumentStateBase64);

    auto* slots = element->createNewChildElement ("ProcessingSlots");
    for (const auto& slot : creator.processingSlots)
    {
        auto* slotElement = slots->createNewChildElement ("Slot");
        slotElement->setAttribute ("index", slot.index);
        slotElement->setAttribute ("pluginId", slot.pluginId);
        setBool (*slotElement, "bypassed", slot.bypassed);
        slotElement->setAttribute ("stateBase64", slot.stateBase64);
    }

    auto* workspace = new juce::XmlElement ("Workspace");
    setBool (*workspace, "hasState", creator.hasState);
    workspace->setAttribute ("rootAnchorNote", creator.rootAnchorNote);
    workspace->setAttribute ("selectedRegionIndex", creator.selectedRegionIndex);
    appendIntList (*workspace, "SelectedRegionIndices", "Index", creator.selectedRegionIndices);

    auto* regions = workspace->createNewChildElement ("Regions");
    for (const auto& region : creator.regions)
        appendRegion (*regions, region, baseFolder);

    // The name list is indexed by the captured index, not by position in the list.
    auto* captured = workspace->createNewChildElement ("CapturedRegions");
    for (const auto index : creator.capturedRegionIndices)
    {
        auto* entry = captured->createNewChildElement ("CapturedRegion");
        entry->setAttribute ("index", index);
        if (index >= 0 && index < creator.capturedRegionDisplayNames.size())
            entry->setAttribute ("displayName", creator.capturedRegionDisplayNames[index]);
    }

    element->addChildElement (workspace);
    root.addChildElement (element);
}

void appendSampleMap (juce::XmlElement& root, const SampleMapProjectState& sampleMap, const juce::File& baseFolder)
{
    auto* element = new juce::XmlElement ("SampleMap");
    element->setAttribute ("selectedLayerId", sampleMap.selectedLayerId);
    element->setAttribute ("selectedRegionIndex", sampleMap.selectedRegionIndex);
    setReal (*element, "visibleNotes", sampleMap.visibleNotes);
    element->setAttribute ("viewPositionX", sampleMap.viewPositionX);
    element->setAttribute ("visibleLowVelocity", sampleMap.visibleLowVelocity);
    element->setAttribute ("visibleHighVelocity", sampleMap.visibleHighVelocity);

    auto* envelope = element->createNewChildElement ("InstrumentEnvelope");
    envelope->setAttribute ("attackMs", sampleMap.envelope.attackMs);
    envelope->setAttribute ("holdMs", sampleMap.envelope.holdMs);
    envelope->setAttribute ("decayMs", sampleMap.envelope.decayMs);
    envelope->setAttribute ("sustainPercent", sampleMap.envelope.sustainPercent);
    envelope->setAttribute ("releaseMs", sampleMap.envelope.releaseMs);
    envelope->setAttribute ("instrumentVolumeDb", sampleMap.instrumentVolumeDb);
    setReal (*envelope, "velocitySensitivityDb", sampleMap.velocitySensitivityDb);
    setBool (*envelope, "drumsPercussionMode", sampleMap.drumsPercussionMode);

    appendIntList (*element, "SelectedLayerIds", "LayerId", sampleMap.selectedLayerIds);
    appendIntList (*element, "SelectedRegionIndices", "Index", sampleMap.selectedRegionIndices);

    auto* regions = element->createNewChildElement ("Regions");
    for (const auto& region : sampleMap.regions)
        appendRegion (*regions, region, baseFolder);

    auto* layers = element->createNewChildElement ("Layers");
    for (const auto& layer : sampleMap.layers)
    {
        auto* layerElement = layers->createNewChildElement ("Layer");
        layerElement->setAttribute ("id", layer.id);
        layerElement->setAttribute ("name", layer.name);
        setBool (*layerElement, "solo", layer.solo);
        setBool (*layerElement, "mute", layer.mute);
        setBool (*layerElement, "noteOffTrigger", layer.noteOffTrigger);
        setBool (*layerElement, "levelingEnabled", layer.levelingEnabled);
        setReal (*layerElement, "levelingScanStartPercent", layer.levelingScanStartPercent);
        setReal (*layerElement, "levelingScanEndPercent", layer.levelingScanEndPercent);
        layerElement->setAttribute ("tiltDb", layer.tiltDb);
        layerElement->setAttribute ("anchorNote", layer.anchorNote);
    }

    if (! sampleMap.perrowNativeLayerTemplates.isEmpty())
    {
        auto* templates = element->createNewChildElement ("PerrowNativeTemplate")->createNewChildElement ("LayerTemplates");
        for (const auto& layerTemplate : sampleMap.perrowNativeLayerTemplates)
        {
            auto* templateElement = templates->createNewChildElement ("LayerTemplate");
            templateElement->setAttribute ("layerId", layerTemplate.layerId);
            if (layerTemplate.sourceLayerKey.has_value())
                templateElement->setAttribute ("sourceLayerKey", *layerTemplate.sourceLayerKey);
            templateElement->setAttribute ("layerName", layerTemplate.layerName);
            templateElement->setAttribute ("msampFileName", layerTemplate.msampFileName);
            templateElement->setAttribute ("msampDataBase64", layerTemplate.msampDataBase64);
            templateElement->setAttribute ("msplFileName", layerTemplate.msplFileName);

            if (! layerTemplate.embeddedWaveNames.isEmpty())
            {
                auto* names = templateElement->createNewChildElement ("EmbeddedWaveNames");
                for (const auto& name : layerTemplate.embeddedWaveNames)
                    names->createNewChildElement ("WaveName")->setAttribute ("value", name);
            }

            if (! layerTemplate.msplSegments.isEmpty())
            {
                auto* segments = templateElement->createNewChildElement ("MsplSegments");
                for (const auto& segment : layerTemplate.msplSegments)
                    segments->createNewChildElement ("Segment")->setAttribute ("dataBase64", segment);
            }
        }
    }

    root.addChildElement (element);
}

//==============================================================================
// Reading.

// Element tags compare without regard to case; only direct children are searched.
const juce::XmlElement* findChild (const juce::XmlElement& parent, juce::StringRef tagName)
{
    for (auto* child = parent.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName().equalsIgnoreCase (tagName))
            return child;

    return nullptr;
}

template <typename Function>
void forEachChild (const juce::XmlElement* list, juce::StringRef itemTag, Function&& function)
{
    if (list == nullptr)
        return;

    for (auto* child = list->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName().equalsIgnoreCase (itemTag))
            function (*child);
}

int readInt (const juce::XmlElement& element, juce::StringRef name, int whenMissing)
{
    if (! element.hasAttribute (name))
        return whenMissing;

    return CorvaneProjectDocument::parseInt (element.getStringAttribute (name));
}

int64_t readInt64 (const juce::XmlElement& element, juce::StringRef name, int64_t whenMissing)
{
    if (! element.hasAttribute (name))
        return whenMissing;

    return (int64_t) CorvaneProjectDocument::parseInt64 (element.getStringAttribute (name));
}

bool readBool (const juce::XmlElement& element, juce::StringRef name, bool whenMissing)
{
    return element.getBoolAttribute (name, whenMissing);
}

double readDouble (const juce::XmlElement& element, juce::StringRef name, double whenMissing)
{
    return element.getDoubleAttribute (name, whenMissing);
}

// The nearest float; values beyond the float range become infinities instead of an
// undefined conversion.
float readFloat (const juce::XmlElement& element, juce::StringRef name, float whenMissing)
{
    const auto value = readDouble (element, name, (double) whenMissing);

    if (value > (double) FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (value < -(double) FLT_MAX)
        return -std::numeric_limits<float>::infinity();

    return (float) value;
}

juce::String readText (const juce::XmlElement& element, juce::StringRef name, const juce::String& whenMissing = {})
{
    return element.getStringAttribute (name, whenMissing);
}

juce::String resolveProjectPathAttribute (const juce::XmlElement& element,
                                          juce::StringRef pathName,
                                          juce::StringRef relativeName,
                                          const juce::File& baseFolder)
{
    return CorvaneProjectDocument::resolvePathPair (readText (element, pathName), readText (element, relativeName), baseFolder);
}

void appendIntValues (const juce::XmlElement* list, juce::StringRef itemTag, juce::Array<int>& values)
{
    forEachChild (list, itemTag, [&values] (const juce::XmlElement& item) { values.add (readInt (item, "value", 0)); });
}

SampleMapSourceDescriptor readSourceDescriptorLevel (const juce::XmlElement& element, const juce::File& baseFolder, int parentDepth)
{
    SampleMapSourceDescriptor descriptor;
    descriptor.kind = readInt (element, "kind", 0);
    descriptor.sourceFilePath = resolveProjectPathAttribute (element, "sourceFilePath", "relativeSourceFilePath", baseFolder);
    descriptor.sourceId = readText (element, "sourceId");
    descriptor.cacheFilePath = resolveProjectPathAttribute (element, "cacheFilePath", "relativeCacheFilePath", baseFolder);
    descriptor.displayName = readText (element, "displayName");

    descriptor.hasRenderClipPoints = readBool (element, "hasRenderClipPoints", false);
    if (descriptor.hasRenderClipPoints)
        if (auto* points = findChild (element, "RenderClipPoints"))
            descriptor.renderClipPoints = CorvaneProjectDocument::readClipPoints (*points);

    descriptor.renderChannelModeId = readInt (element, "renderChannelModeId", 1);
    descriptor.renderNormalizeGainDb = readFloat (element, "renderNormalizeGainDb", 0.0f);
    descriptor.renderCrossfadeCurveId = readInt (element, "renderCrossfadeCurveId", 2);
    descriptor.renderCrossfadeHiCutStartHz = readInt (element, "renderCrossfadeHiCutStartHz", 20000);
    descriptor.renderCrossfadeHiCutCurveMode = readInt (element, "renderCrossfadeHiCutCurveMode", 1);
    descriptor.renderCrossfadeHiCutCurve = readInt (element, "renderCrossfadeHiCutCurve", -70);
    descriptor.recipeRootNote = readInt (element, "recipeRootNote", 60);
    descriptor.recipeLowVelocity = readInt (element, "recipeLowVelocity", 0);
    descriptor.recipeHighVelocity = readInt (element, "recipeHighVelocity", 127);
    descriptor.semitoneOffset = readInt (element, "semitoneOffset", 0);

    // The chain stops at a fixed depth; levels below it are not read.
    if (parentDepth < CorvaneProjectDocument::Limits::maximumParentSourceDepth)
        if (auto* parent = findChild (element, "ParentSource"))
            descriptor.parent = std::make_shared<SampleMapSourceDescriptor> (readSourceDescriptorLevel (*parent, baseFolder, parentDepth + 1));

    return descriptor;
}

SampleMapRegionProjectState readRegion (const juce::XmlElement& element, const juce::File& baseFolder)
{
    SampleMapRegionProjectState region;
    region.filePath = resolveProjectPathAttribute (element, "filePath", "relativeFilePath", baseFolder);

    if (auto* source = findChild (element, "Source"))
        region.source = readSourceDescriptorLevel (*source, baseFolder, 0);

    region.name = readText (element, "name");
    region.layerId = readInt (element, "layerId", 1);
    region.lowNote = readInt (element, "lowNote", 0);
    region.highNote = readInt (element, "highNote", 0);
    region.lowVelocity = readInt (element, "lowVelocity", 0);
    region.highVelocity = readInt (element, "highVelocity", 127);
    region.rootNote = readInt (element, "rootNote", 0);
    region.tune = readInt (element, "tune", 0);
    region.fineTune = readInt (element, "fineTune", 0);
    region.pitchCorrectionCents = readInt (element, "pitchCorrectionCents", 0);
    region.pitchCorrectionEnabled = readBool (element, "pitchCorrectionEnabled", false);
    region.volume = readInt (element, "volume", 0);
    region.pan = readInt (element, "pan", 0);
    region.crossfadeCurveId = readInt (element, "crossfadeCurveId", 2);
    region.crossfadeHiCutStartHz = readInt (element, "crossfadeHiCutStartHz", 20000);
    region.crossfadeHiCutCurveMode = readInt (element, "crossfadeHiCutCurveMode", 1);
    region.crossfadeHiCutCurve = readInt (element, "crossfadeHiCutCurve", -70);
    region.loopModeId = readInt (element, "loopModeId", 1);
    region.channelModeId = readInt (element, "channelModeId", 1);
    region.normalizeModeId = readInt (element, "normalizeModeId", 1);
    region.normalizeTargetTenthDbfs = readInt (element, "normalizeTargetTenthDbfs", -1);
    region.normalizeGainDb = readFloat (element, "normalizeGainDb", 0.0f);
    region.processGainDb = readFloat (element, "processGainDb", 0.0f);
    region.sampleRate = readInt (element, "sampleRate", 44100);
    region.sourceNumChannels = readInt (element, "sourceNumChannels", 1);
    region.cameFromMetadata = readBool (element, "cameFromMetadata", false);

    region.hasSourceClipPoints = readBool (element, "hasSourceClipPoints", false);
    if (region.hasSourceClipPoints)
        if (auto* points = findChild (element, "sourceClipPoints"))
            region.sourceClipPoints = CorvaneProjectDocument::readClipPoints (*points);

    region.hasClipPointsOverride = readBool (element, "hasClipPointsOverride", false);
    if (region.hasClipPointsOverride)
        if (auto* points = findChild (element, "clipPointsOverride"))
            region.clipPointsOverride = CorvaneProjectDocument::readClipPoints (*points);

    forEachChild (findChild (element, "PendingSplitMarkers"), "Marker",
                  [&region] (const juce::XmlElement& marker) { region.pendingSplitMarkers.add (readInt64 (marker, "sample", 0)); });

    return region;
}

void readRegions (const juce::XmlElement* list, const juce::File& baseFolder, juce::Array<SampleMapRegionProjectState>& regions)
{
    forEachChild (list, "Region", [&] (const juce::XmlElement& item) { regions.add (readRegion (item, baseFolder)); });
}

// A captured index must name a planned region: anything else (negative, beyond the
// regions, above the hard cap) is skipped, so the name list never grows past the
// region list. A repeated index keeps its first position and takes the last name.
void readCapturedRegions (const juce::XmlElement* list, CreatorProjectState& creator)
{
    if (list == nullptr)
        return;

    const int limit = juce::jmin (creator.regions.size(), CorvaneProjectDocument::Limits::maximumCapturedRegionIndex);
    std::vector<bool> listed ((size_t) juce::jmax (0, limit), false);
    for (const auto index : creator.capturedRegionIndices)
        if (index >= 0 && index < limit)
            listed[(size_t) index] = true;

    forEachChild (list, "CapturedRegion", [&] (const juce::XmlElement& item)
    {
        if (! item.hasAttribute ("index"))
            return;

        const int index = readInt (item, "index", -1);
        if (index < 0 || index >= limit)
            return;

        if (! listed[(size_t) index])
        {
            listed[(size_t) index] = true;
            creator.capturedRegionIndices.add (index);
        }

        while (creator.capturedRegionDisplayNames.size() <= index)
            creator.capturedRegionDisplayNames.add ({});

        creator.capturedRegionDisplayNames.set (index, readText (item, "displayName"));
    });
}

void readCreator (const juce::XmlElement& element, CreatorProjectState& creator, const juce::File& baseFolder)
{
    creator.hasLoadedFile = readBool (element, "hasLoadedFile", false);
    creator.filePath = resolveProjectPathAttribute (element, "filePath", "relativeFilePath", baseFolder);
    creator.hasTimeSelection = readBool (element, "hasTimeSelection", false);
    creator.timeSelectionStart = readInt64 (element, "timeSelectionStart", 0);
    creator.timeSelectionEnd = readInt64 (element, "timeSelectionEnd", 0);
    creator.channelModeId = readInt (element, "channelModeId", creator.channelModeId);
    creator.hasExtendedState = readBool (element, "hasExtendedState", false);
    creator.sourceModeId = readInt (element, "sourceModeId", creator.sourceModeId);
    creator.onlineMidiOutputId = readText (element, "onlineMidiOutputId");
    creator.onlineMidiChannel = juce::jlimit (1, 16, readInt (element, "onlineMidiChannel", creator.onlineMidiChannel));
    creator.onlineAudioInputId = readText (element, "onlineAudioInputId");
    creator.offlineRenderChannelCount = readInt (element, "offlineRenderChannelCount", creator.offlineRenderChannelCount);
    creator.processingMonitorGainLinear = readFloat (element, "processingMonitorGainLinear", creator.processingMonitorGainLinear);

    if (auto* points = findChild (element, "clipPoints"))
        creator.clipPoints = CorvaneProjectDocument::readClipPoints (*points);

    if (auto* hosted = findChild (element, "HostedInstrument"))
    {
        creator.hostedInstrumentPluginId = readText (*hosted, "pluginId");
        creator.hostedInstrumentStateBase64 = readText (*hosted, "stateBase64");
        creator.hasExtendedState = true;
    }

    if (auto* slots = findChild (element, "ProcessingSlots"))
    {
        forEachChild (slots, "Slot", [&creator] (const juce::XmlElement& item)
        {
            CreatorProjectState::ProcessingSlotState slot;
            slot.index = readInt (item, "index", 0);
            slot.pluginId = readText (item, "pluginId");
            slot.bypassed = readBool (item, "bypassed", false);
            slot.stateBase64 = readText (item, "stateBase64");
            creator.processingSlots.add (slot);
        });
        creator.hasExtendedState = true;
    }

    if (auto* planElement = findChild (element, "PlanSettings"))
    {
        auto& plan = creator.planSettings;
        plan.startMidiNote = readInt (*planElement, "startMidiNote", plan.startMidiNote);
        plan.endMidiNote = readInt (*planElement, "endMidiNote", plan.endMidiNote);
        plan.velocityLayers = readInt (*planElement, "velocityLayers", plan.velocityLayers);
        plan.roundRobinCount = readInt (*planElement, "roundRobinCount", plan.roundRobinCount);
        plan.noteStep = readInt (*planElement, "noteStep", plan.noteStep);
        plan.velocityCurveAmount = readInt (*planElement, "velocityCurveAmount", plan.velocityCurveAmount);
        plan.noteLengthSeconds = readDouble (*planElement, "noteLengthSeconds", plan.noteLengthSeconds);
        plan.captureRelease = readBool (*planElement, "captureRelease", plan.captureRelease);
        plan.releaseThresholdDb = readInt (*planElement, "releaseThresholdDb", plan.releaseThresholdDb);
        plan.fileSampleRate = readInt (*planElement, "fileSampleRate", plan.fileSampleRate);
        plan.fileBitRate = readInt (*planElement, "fileBitRate", plan.fileBitRate);
        plan.noteCaptureDirection = readInt (*planElement, "noteCaptureDirection", plan.noteCaptureDirection);
        plan.velocityCaptureDirection = readInt (*planElement, "velocityCaptureDirection", plan.velocityCaptureDirection);
        creator.hasExtendedState = true;
    }

    if (auto* workspace = findChild (element, "Workspace"))
    {
        creator.hasState = readBool (*workspace, "hasState", false);
        creator.rootAnchorNote = readInt (*workspace, "rootAnchorNote", creator.rootAnchorNote);
        creator.selectedRegionIndex = readInt (*workspace, "selectedRegionIndex", -1);
        appendIntValues (findChild (*workspace, "SelectedRegionIndices"), "Index", creator.selectedRegionIndices);
        readRegions (findChild (*workspace, "Regions"), baseFolder, creator.regions);
        // After the regions, whatever the document order: captured indices are checked against them.
        readCapturedRegions (findChild (*workspace, "CapturedRegions"), creator);
        creator.hasExtendedState = true;
    }
}

void readSampleMap (const juce::XmlElement& element, SampleMapProjectState& sampleMap, const juce::File& baseFolder)
{
    if (auto* envelopeElement = findChild (element, "InstrumentEnvelope"))
    {
        SampleMapInstrumentEnvelopeSettings envelope;
        envelope.attackMs = readInt (*envelopeElement, "attackMs", 0);
        envelope.holdMs = readInt (*envelopeElement, "holdMs", 0);
        envelope.decayMs = readInt (*envelopeElement, "decayMs", 0);
        envelope.sustainPercent = readInt (*envelopeElement, "sustainPercent", 100);
        envelope.releaseMs = readInt (*envelopeElement, "releaseMs", 0);
        sampleMap.envelope = envelope.clamped();
        sampleMap.instrumentVolumeDb = readInt (*envelopeElement, "instrumentVolumeDb", 0);
        sampleMap.velocitySensitivityDb = readFloat (*envelopeElement, "velocitySensitivityDb", -30.0f);
        sampleMap.drumsPercussionMode = readBool (*envelopeElement, "drumsPercussionMode", false);
    }

    sampleMap.selectedLayerId = readInt (element, "selectedLayerId", 1);
    sampleMap.selectedRegionIndex = readInt (element, "selectedRegionIndex", -1);
    sampleMap.visibleNotes = readDouble (element, "visibleNotes", 128.0);
    sampleMap.viewPositionX = readInt (element, "viewPositionX", 0);
    sampleMap.visibleLowVelocity = readInt (element, "visibleLowVelocity", 0);
    sampleMap.visibleHighVelocity = readInt (element, "visibleHighVelocity", 127);

    appendIntValues (findChild (element, "SelectedLayerIds"), "LayerId", sampleMap.selectedLayerIds);
    appendIntValues (findChild (element, "SelectedRegionIndices"), "Index", sampleMap.selectedRegionIndices);
    readRegions (findChild (element, "Regions"), baseFolder, sampleMap.regions);

    forEachChild (findChild (element, "Layers"), "Layer", [&sampleMap] (const juce::XmlElement& item)
    {
        SampleMapLayerProjectState layer;
        layer.id = readInt (item, "id", 1);
        layer.name = readText (item, "name", "Layer 1");
        layer.solo = readBool (item, "solo", false);
        layer.mute = readBool (item, "mute", false);
        layer.noteOffTrigger = readBool (item, "noteOffTrigger", false);
        layer.levelingEnabled = readBool (item, "levelingEnabled", false);
        layer.levelingScanStartPercent = readDouble (item, "levelingScanStartPercent", 0.0);
        layer.levelingScanEndPercent = readDouble (item, "levelingScanEndPercent", 100.0);
        layer.tiltDb = readInt (item, "tiltDb", 0);
        layer.anchorNote = readInt (item, "anchorNote", 60);
        sampleMap.layers.add (layer);
    });

    if (auto* perrow = findChild (element, "PerrowNativeTemplate"))
    {
        forEachChild (findChild (*perrow, "LayerTemplates"), "LayerTemplate", [&sampleMap] (const juce::XmlElement& item)
        {
            CorvanePerrowNativeLayerTemplateState layerTemplate;
            layerTemplate.layerId = readInt (item, "layerId", -1);
            if (item.hasAttribute ("sourceLayerKey"))
                layerTemplate.sourceLayerKey = readInt (item, "sourceLayerKey", 0);
            layerTemplate.layerName = readText (item, "layerName");
            layerTemplate.msampFileName = readText (item, "msampFileName");
            layerTemplate.msampDataBase64 = readText (item, "msampDataBase64");
            layerTemplate.msplFileName = readText (item, "msplFileName");

            forEachChild (findChild (item, "EmbeddedWaveNames"), "WaveName",
                          [&] (const juce::XmlElement& name) { layerTemplate.embeddedWaveNames.add (readText (name, "value")); });
            forEachChild (findChild (item, "MsplSegments"), "Segment",
                          [&] (const juce::XmlElement& segment) { layerTemplate.msplSegments.add (readText (segment, "dataBase64")); });

            if (layerTemplate.layerId > 0 && layerTemplate.msampFileName.isNotEmpty() && layerTemplate.msplFileName.isNotEmpty())
                sampleMap.perrowNativeLayerTemplates.add (std::move (layerTemplate));
        });
    }
}

template <typename Integer>
Integer parseSaturating (juce::StringRef text) noexcept
{
    auto p = text.text;
    while (juce::CharacterFunctions::isWhitespace (*p))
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
    auto root = std::make_unique<juce::XmlElement> ("CorvaneProject");
    root->setAttribute ("formatVersion", formatVersion);
    root->setAttribute ("projectName", corvane::project_name::normalise (data.projectName, "New Project"));
    root->setAttribute ("selectedTab", data.selectedTab == 1 ? "creator" : "sampleMap");

    appendCreator (*root, data.creator, baseFolder);
    appendSampleMap (*root, data.sampleMap, baseFolder);
    return root;
}

bool CorvaneProjectDocument::save (const juce::File& target, const Data& data, juce::String& error)
{
    if (target.isDirectory())
    {
        error = "Project path points to a directory.";
        return false;
    }

    const auto root = createXml (data, target.getParentDirectory());

    AtomicFileReplacement replacement (target);
    bool written = false;
    if (auto stream = replacement.createOutputStream())
    {
        root->writeTo (*stream, juce::XmlElement::TextFormat());
        stream->flush();
        written = stream->getStatus().wasOk();
        stream.reset();
    }

    if (! written || ! replacement.commit())
    {
        error = "Couldn't write the .SMP project file.";
        return false;
    }

    error.clear();
    return true;
}

juce::String CorvaneProjectDocument::serialise (const Data& data)
{
    return createXml (data, juce::File())->toString (juce::XmlElement::TextFormat());
}

void CorvaneProjectDocument::appendClipPoints (juce::XmlElement& parent, const juce::String& tagName, const WaveformClipPoints& points)
{
    auto* element = parent.createNewChildElement (tagName);
    setInt64 (*element, "sampleStart", points.sampleStart);
    setInt64 (*element, "sampleEnd", points.sampleEnd);
    setInt64 (*element, "loopStart", points.loopStart);
    setInt64 (*element, "loopEnd", points.loopEnd);
    setInt64 (*element, "crossfadeSamples", points.crossfadeLength);
    setInt64 (*element, "fadeInSamples", points.fadeInLength);
    setInt64 (*element, "fadeOutSamples", points.fadeOutLength);
}

void CorvaneProjectDocument::appendSourceDescriptor (juce::XmlElement& parent,
                                                     const juce::String& tagName,
                                                     const SampleMapSourceDescriptor& descriptor,
                                                     const juce::File& baseFolder)
{
    appendSourceDescriptorLevel (parent, tagName, descriptor, baseFolder, 0);
}

//==============================================================================
bool CorvaneProjectDocument::load (const juce::File& file, Data& data, juce::String& error)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        error = "Project file doesn't exist.";
        return false;
    }

    // Bounded before JUCE's recursive reader sees it: size, then nesting depth.
    const auto read = corvane::xml_depth_limit::readFile (file, Limits::maximumXmlDepth, Limits::maximumFileBytes);
    if (read.element == nullptr || ! read.element->getTagName().equalsIgnoreCase ("CorvaneProject"))
    {
        error = "Invalid .SMP project file.";
        return false;
    }

    const auto& root = *read.element;
    const auto baseFolder = file.getParentDirectory();

    data.projectName = corvane::project_name::fromFile (file, readText (root, "projectName", "New Project"));

    const auto tab = readText (root, "selectedTab", "sampleMap");
    data.selectedTab = (tab == "creator" || tab == "sampleEdit") ? 1 : 0;

    const auto* creator = findChild (root, "Creator");
    if (creator == nullptr)
        creator = findChild (root, "SampleEdit");
    if (creator != nullptr)
        readCreator (*creator, data.creator, baseFolder);

    if (auto* sampleMap = findChild (root, "SampleMap"))
        readSampleMap (*sampleMap, data.sampleMap, baseFolder);

    return true;
}

WaveformClipPoints CorvaneProjectDocument::readClipPoints (const juce::XmlElement& element)
{
    // A missing attribute reads 0, the loop points included.
    WaveformClipPoints points;
    points.sampleStart = readInt64 (element, "sampleStart", 0);
    points.sampleEnd = readInt64 (element, "sampleEnd", 0);
    points.loopStart = readInt64 (element, "loopStart", 0);
    points.loopEnd = readInt64 (element, "loopEnd", 0);
    points.crossfadeLength = readInt64 (element, "crossfadeSamples", 0);
    points.fadeInLength = readInt64 (element, "fadeInSamples", 0);
    points.fadeOutLength = readInt64 (element, "fadeOutSamples", 0);
    return points;
}

SampleMapSourceDescriptor CorvaneProjectDocument::readSourceDescriptor (const juce::XmlElement& element, const juce::File& baseFolder)
{
    return readSourceDescriptorLevel (element, baseFolder, 0);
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
    if (relativePath.isEmpty() || baseFolder.getFullPathName().isEmpty())
        return storedPath;

    const auto candidate = (relativePath.startsWithChar ('/') || relativePath.startsWithChar ('~'))
                               ? juce::File (relativePath)
                               : baseFolder.getChildFile (relativePath);

    if (candidate.existsAsFile())
        return candidate.getFullPathName();

    if (storedPath.isNotEmpty() && juce::File::isAbsolutePath (storedPath) && juce::File (storedPath).existsAsFile())
        return storedPath;

    return candidate.getFullPathName();
}

juce::String CorvaneProjectDocument::relativePathText (const juce::String& path, const juce::File& baseFolder)
{
    if (path.isEmpty() || baseFolder == juce::File() || baseFolder.getFullPathName().isEmpty())
        return {};

    if (path.startsWithChar ('/') || path.startsWithChar ('~'))
        return juce::File (path).getRelativePathFrom (baseFolder);

    return path;
}
