// libFuzzer target for reading a ".SMP" project: any bytes either load or are refused
// with one of the two messages, and what loads respects the reader's bounds (captured
// names never outgrow the regions, parent chains end at their limit, every region and
// instrument value lies in its field's range) and is saved as a file that opens again
// with the same regions and layers. The input is written to a file of this process's
// own, since the reader takes a file. Needs juce_core.

#include "model/SampleMapFieldLimits.h"
#include "model/XmlDepthLimit.h"
#include "project/CorvaneProjectDocument.h"
#include "project/ProjectXmlTree.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace
{
// A folder of this process's own, removed when the run ends.
struct InputFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("corvane-fuzz-project-" + juce::String ((int) ::getpid()));
    juce::File file = folder.getChildFile ("Fuzz.SMP");
    juce::File saved = folder.getChildFile ("Saved.SMP");

    InputFolder() { folder.createDirectory(); }
    ~InputFolder() { folder.deleteRecursively(); }
};

const InputFolder& input()
{
    static const InputFolder folder;
    return folder;
}

int chainLength (const SampleMapSourceDescriptor& descriptor)
{
    int levels = 0;
    for (auto parent = descriptor.parent; parent != nullptr; parent = parent->parent)
        ++levels;
    return levels;
}

// The reader's element tree must hold what JUCE's reader builds from the same file:
// the same elements in order, the same attributes (repeats included), the same texts.
bool sameElement (const ProjectXmlTree& tree, int index, const juce::XmlElement& expected)
{
    const auto& element = tree.element (index);
    if (juce::String (juce::CharPointer_UTF8 (element.tag), juce::CharPointer_UTF8 (element.tag + element.tagBytes)) != expected.getTagName()
        || element.numAttributes != expected.getNumAttributes())
        return false;

    std::vector<ProjectXmlTree::Attribute> attributes;
    ProjectXmlTree::readAttributes (element, attributes);
    if ((int) attributes.size() != element.numAttributes)
        return false;

    for (int i = 0; i < element.numAttributes; ++i)
    {
        const auto& a = attributes[(size_t) i];
        if (juce::String (juce::CharPointer_UTF8 (a.name), juce::CharPointer_UTF8 (a.name + a.nameBytes)) != expected.getAttributeName (i)
            || ProjectXmlTree::decodedValue (a) != expected.getAttributeValue (i))
            return false;
    }

    int child = element.firstChild;
    for (auto* e = expected.getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (e->isTextElement())
            continue;
        if (child < 0 || ! sameElement (tree, child, *e))
            return false;
        child = tree.element (child).nextSibling;
    }
    return child == -1;
}

void checkTreeAgainstJuce (const juce::File& file)
{
    const auto limits = CorvaneProjectDocument::Limits();
    const auto juceRead = corvane::xml_depth_limit::readFile (file, limits.maximumXmlDepth, limits.maximumFileBytes);
    auto treeOutcome = corvane::xml_depth_limit::Outcome::unreadable;
    const auto tree = ProjectXmlTree::readFile (file, limits.maximumXmlDepth, limits.maximumFileBytes, &treeOutcome);
    if (juceRead.outcome != treeOutcome)
        std::abort();
    if (juceRead.element == nullptr)
        return;

    if (tree == nullptr || ! sameElement (*tree, 0, *juceRead.element))
        std::abort();
}

// Every value a region brings into the map lies in its field's range.
bool inRange (const SampleMapRegionProjectState& r)
{
    namespace limits = sample_map_limits;
    const auto gain = [] (float db)
    { return std::isfinite (db) && limits::regionGainDb.contains (db); };

    return limits::note.contains (r.lowNote) && limits::note.contains (r.highNote) && r.lowNote <= r.highNote
           && limits::note.contains (r.rootNote) && limits::velocity.contains (r.lowVelocity)
           && limits::velocity.contains (r.highVelocity) && r.lowVelocity <= r.highVelocity && limits::tune.contains (r.tune)
           && limits::fineTuneCents.contains (r.fineTune) && limits::pitchCorrection.contains (r.pitchCorrectionCents)
           && limits::volume.contains (r.volume) && limits::pan.contains (r.pan) && limits::crossfadeCurveId.contains (r.crossfadeCurveId)
           && limits::hiCutStartHz.contains (r.crossfadeHiCutStartHz) && limits::hiCutCurveMode.contains (r.crossfadeHiCutCurveMode)
           && limits::hiCutCurve.contains (r.crossfadeHiCutCurve) && limits::loopModeId.contains (r.loopModeId)
           && limits::channelModeId.contains (r.channelModeId) && limits::normalizeModeId.contains (r.normalizeModeId)
           && limits::normalizeTargetTenthDbfs.contains (r.normalizeTargetTenthDbfs) && gain (r.normalizeGainDb) && gain (r.processGainDb)
           && r.sampleRate >= 0 && r.sampleRate <= limits::sampleRate.maximum && limits::sourceNumChannels.contains (r.sourceNumChannels)
           && gain (r.source.renderNormalizeGainDb) && limits::semitoneOffset.contains (r.source.semitoneOffset);
}

void checkRegions (const juce::Array<SampleMapRegionProjectState>& regions)
{
    for (const auto& region : regions)
        if (chainLength (region.source) > CorvaneProjectDocument::Limits::maximumParentSourceDepth || ! inRange (region))
            std::abort();
}
// The region with its sample paths set aside (parent chain included), and whether
// each path names a regular file.
SampleMapRegionProjectState withoutPaths (SampleMapRegionProjectState region, juce::String& existing)
{
    const auto note = [&existing] (const juce::String& path)
    { existing << (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile() ? juce::File (path).getFullPathName() : juce::String()) << "\n"; };

    note (region.filePath);
    region.filePath = {};

    // The levels the file holds: a descriptor of kind 0 is not written, nor are its
    // parents.
    for (auto* descriptor = region.source.kind != 0 ? &region.source : nullptr; descriptor != nullptr;)
    {
        note (descriptor->sourceFilePath);
        note (descriptor->cacheFilePath);
        descriptor->sourceFilePath = {};
        descriptor->cacheFilePath = {};
        if (descriptor->parent == nullptr || descriptor->parent->kind == 0)
            break;
        // A copy of the parent of its own, so that the project's stays as it is.
        descriptor->parent = std::make_shared<SampleMapSourceDescriptor> (*descriptor->parent);
        descriptor = descriptor->parent.get();
    }
    return region;
}

// The same regions: every saved field alike (by the saved text, which holds them
// all), and every sample path that named a file names the same file. (A path that
// names no file may read back as another text for the same place: the relative
// companion of the save is resolved against the project's folder.)
bool sameRegions (const juce::Array<SampleMapRegionProjectState>& a, const juce::Array<SampleMapRegionProjectState>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
    {
        juce::String existingA, existingB;
        CorvaneProjectDocument::Data one, other;
        one.sampleMap.regions.add (withoutPaths (a.getReference (i), existingA));
        other.sampleMap.regions.add (withoutPaths (b.getReference (i), existingB));
        if (CorvaneProjectDocument::serialise (one) != CorvaneProjectDocument::serialise (other) || existingA != existingB)
            return false;
    }
    return true;
}

// A save of what loaded is a file the reader takes, with the same regions and layers.
void checkSavedProjectOpensAgain (const CorvaneProjectDocument::Data& project)
{
    juce::String error;
    if (! CorvaneProjectDocument::save (input().saved, project, error))
    {
        // Only a project too large to save may be refused.
        if (! error.startsWith ("The project is too large to save"))
            std::abort();
        return;
    }

    CorvaneProjectDocument::Data reopened;
    if (! CorvaneProjectDocument::load (input().saved, reopened, error))
        std::abort();

    if (! sameRegions (project.sampleMap.regions, reopened.sampleMap.regions)
        || ! sameRegions (project.creator.regions, reopened.creator.regions)
        || project.sampleMap.layers.size() != reopened.sampleMap.layers.size())
        std::abort();

    for (int i = 0; i < project.sampleMap.layers.size(); ++i)
        if (project.sampleMap.layers.getReference (i).name != reopened.sampleMap.layers.getReference (i).name)
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& file = input().file;
    if (! file.replaceWithData (data, size))
        return 0;

    checkTreeAgainstJuce (file);

    CorvaneProjectDocument::Data project;
    juce::String error;
    if (! CorvaneProjectDocument::load (file, project, error))
    {
        // JUCE removes a file replaced by no bytes at all.
        // Or, for a file past the size limits, a sentence saying which.
        const juce::String expected = size == 0 ? "Project file doesn't exist." : "Invalid .SMP project file.";
        if (error != expected && ! (size > 0 && error.startsWith ("The project ")))
            std::abort();
        return 0;
    }

    const auto& creator = project.creator;
    if (creator.capturedRegionDisplayNames.size() > creator.regions.size()
        || creator.capturedRegionIndices.size() > creator.regions.size()
        || creator.onlineMidiChannel < 1 || creator.onlineMidiChannel > 16
        || ! std::isfinite (creator.processingMonitorGainLinear))
        std::abort();

    const auto& sampleMap = project.sampleMap;
    if (! sample_map_limits::instrumentVolumeDb.contains (sampleMap.instrumentVolumeDb)
        || ! std::isfinite (sampleMap.velocitySensitivityDb) || ! sample_map_limits::velocitySensitivityDb.contains (sampleMap.velocitySensitivityDb)
        || ! std::isfinite (sampleMap.visibleNotes))
        std::abort();

    checkRegions (creator.regions);
    checkRegions (project.sampleMap.regions);

    // What loaded can be written again.
    if (CorvaneProjectDocument::serialise (project).isEmpty())
        std::abort();

    checkSavedProjectOpensAgain (project);
    return 0;
}
