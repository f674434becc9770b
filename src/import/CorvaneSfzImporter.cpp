/*
 * Turns an SFZ file into sample entries for the map, one for each region whose sample file can be
 * read. importFile decodes and parses the text, resolves each region's sample path, reads every
 * distinct file once, and lets applyRegionOpcodes write the region's settings over a copy of what
 * was read. Loop points stored in a sample file are fetched through a callback, only when a
 * looping region has none of its own. Unreadable samples and unknown triggers become warnings,
 * while an unreadable SFZ file or too many regions ends the import with an error.
 */
#include "import/CorvaneSfzImporter.h"

#include "import/CorvaneSfzSamplePaths.h"
#include "model/files/SampleFileMetadata.h"
#include "model/MetadataIntegerText.h"
#include "model/files/SampleFileReader.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapModes.h"
#include "model/files/RegularFile.h"

#include <algorithm>
#include <map>
#include <optional>

namespace corvane::sfz_import
{
namespace
{
// How many sample paths or trigger values a warning names before it only counts the rest.
constexpr int maxNamedInWarning = 10;

using corvane::BoundedReadOutcome;

// The file's text, read only from a regular file and never beyond `maxBytes`.
BoundedReadOutcome readText (const juce::File& file, int64_t maxBytes, juce::String& text)
{
    juce::MemoryBlock bytes;
    const auto outcome = corvane::readRegularFile (file, maxBytes, bytes);

    // `text` is left as it was when the read fails, so callers must look at the outcome first.
    if (outcome != BoundedReadOutcome::ok)
        return outcome;

    text = sfz_parse::decodeText (bytes.getData(), bytes.getSize());
    // Empty text counts as unreadable, so the user hears that the file couldn't be read and not
    // that it has no regions.
    return text.isEmpty() ? BoundedReadOutcome::unreadable : BoundedReadOutcome::ok;
}

// Null means the opcode is absent, which callers treat differently from one present with an empty
// value. The pointer leads into the map and is valid only while the map lives unchanged.
const juce::String* findOpcode (const sfz_parse::OpcodeMap& opcodes, const char* name)
{
    const auto it = opcodes.find (name);
    return it == opcodes.end() ? nullptr : &it->second;
}

// A missing or unknown type gives forward, so a looping region always gets a usable mode.
int loopModeIdForLoopType (const juce::String* loopType)
{
    const auto type = loopType != nullptr ? loopType->toLowerCase() : juce::String();

    if (type == "backward")
        return static_cast<int> (corvane::LoopMode::backward);

    if (type == "alternate")
        return static_cast<int> (corvane::LoopMode::alternating);

    return static_cast<int> (corvane::LoopMode::forward);
}

// Decides first whether the region loops, then sets the mode, and last looks for points: the
// region's own, or else those of the sample file. Without any points the mode stays set and the
// clip keeps the loop it had.
void applyLoop (const sfz_parse::OpcodeMap& opcodes, SampleMapImportedSampleInfo& info, const FileLoopReader& readFileLoop)
{
    using metadata_integer_text::toInt64;

    const auto* modeText = findOpcode (opcodes, "loop_mode");
    const auto mode = modeText != nullptr ? modeText->toLowerCase() : juce::String();
    const auto* startText = findOpcode (opcodes, "loop_start");
    const auto* endText = findOpcode (opcodes, "loop_end");

    std::optional<std::pair<int64_t, int64_t>> points;

    if (startText != nullptr && endText != nullptr)
    {
        const auto start = toInt64 (*startText);
        const auto end = toInt64 (*endText);

        // Reversed points are dropped as if none were given; equal ones are kept. The region can
        // then still loop by its mode, with the points of the file.
        if (end >= start)
            points = std::pair { start, end };
    }

    // A mode that says the region doesn't loop wins over loop points, which SFZ files
    // often carry for every region whatever their mode.
    const bool saysNoLoop = mode == "no_loop" || mode == "one_shot";
    // The prefix covers loop_continuous and loop_sustain. Points alone are enough when the mode is
    // missing or unknown, but one_shot with points 100 to 500 doesn't loop.
    const bool loops = ! saysNoLoop && (mode.startsWith ("loop") || points.has_value());

    if (! loops)
    {
        // The info is a copy of what was read from the file, so a loop mode it may carry has to be
        // cleared and not merely left unset.
        info.loopModeId.reset();
        return;
    }

    info.loopModeId = loopModeIdForLoopType (findOpcode (opcodes, "loop_type"));

    if (! info.clipPoints.has_value())
        return;

    auto& clip = *info.clipPoints;
    auto loop = points;

    // A looping mode without points of its own loops what the sample file stores.
    if (! loop.has_value() && readFileLoop)
    {
        const auto [start, end] = readFileLoop();

        // The reader reports -1 for both when it has no loop, which this test turns away.
        if (start >= 0 && end >= start)
            loop = std::pair { start, end };
    }

    if (! loop.has_value())
        return;

    // The start is clamped first because it is the lower bound for the end. In a clip from 0 to
    // 999, a loop from 200 to 5000 becomes 200 to 999, and one from 1200 to 1500 shrinks to 999
    // for both.
    clip.loopStart = std::clamp (loop->first, clip.sampleStart, clip.sampleEnd);
    clip.loopEnd = std::clamp (std::max (loop->second, (int64_t) -1), clip.loopStart, clip.sampleEnd);
}

// One sample file as read once per import; regions that name the same file share it.
struct LoadedSample
{
    // Tells a file not tried yet from one that failed, as `info` is empty in both cases. Without
    // it a missing file would be tried again for each region that names it.
    bool read = false;
    std::optional<SampleMapImportedSampleInfo> info;     // empty when the file couldn't be read
    std::optional<std::pair<int64_t, int64_t>> fileLoop; // read when first asked for
};

std::pair<int64_t, int64_t> readLoopStoredInFile (const juce::File& file)
{
    const auto opened = sample_file_reader::open (file);

    if (opened.reader == nullptr)
        return { -1, -1 };

    return audio_file_loop_info::readFromMetadata (file, opened.reader->metadataValues);
}

// "a", "a or b", "a, b or c".
juce::String joinAlternatives (const juce::StringArray& items)
{
    // Covers the empty list too, which gives an empty string; the code below needs a last item to
    // take off.
    if (items.size() <= 1)
        return items.joinIntoString ({});

    juce::StringArray head (items);
    const auto last = head[head.size() - 1];
    head.remove (head.size() - 1);
    return head.joinIntoString (", ") + " or " + last;
}

// The two counts are independent: 5 regions may share a single trigger value, so the verb follows
// the regions and the reason follows the values. With 12 values the first 10 are named and "and 2
// more" follows.
juce::String describeUnsupportedTriggers (int regionCount, const juce::StringArray& values)
{
    juce::StringArray named;

    for (int i = 0; i < std::min (values.size(), maxNamedInWarning); ++i)
        named.add ("trigger=" + values[i]);

    auto triggers = joinAlternatives (named);

    if (values.size() > maxNamedInWarning)
        triggers << " and " << (values.size() - maxNamedInWarning) << " more";

    const auto reason = values.size() == 1 ? ", because the map has no such trigger." : ", because the map has no such triggers.";

    return regionCount == 1 ? "1 region with " + triggers + " plays at every note-on" + reason
                            : juce::String (regionCount) + " regions with " + triggers + " play at every note-on" + reason;
}

// `names` holds distinct, non-blank sample texts, so it can be shorter than the skipped count. It
// is empty when the skipped regions had blank sample values, and then only the count is told.
juce::String describeSkippedRegions (int skippedCount, const juce::StringArray& names)
{
    juce::String text = skippedCount == 1 ? "1 region was skipped because its sample file couldn't be found or read"
                                          : juce::String (skippedCount) + " regions were skipped because their sample files couldn't be found or read";

    if (names.isEmpty())
        return text + ".";

    const int shown = std::min (names.size(), maxNamedInWarning);
    juce::StringArray listed;

    for (int i = 0; i < shown; ++i)
        listed.add (names[i]);

    text << ": " << listed.joinIntoString (", ");

    if (names.size() > shown)
        text << " and " << (names.size() - shown) << " more";

    return text + ".";
}
} // namespace

bool isNoteOffTrigger (const juce::String& trigger)
{
    const auto value = trigger.trim().toLowerCase();
    return value == "release" || value == "release_key";
}

// A blank value and "attack" both mean the plain note-on start, so neither deserves a warning.
// Anything else but the note-off triggers, such as "first" or "legato", counts as unsupported.
bool isUnsupportedTrigger (const juce::String& trigger)
{
    const auto value = trigger.trim().toLowerCase();
    return value.isNotEmpty() && value != "attack" && ! isNoteOffTrigger (value);
}

// Fields whose opcode is missing keep what `info` already holds. "key" must come before the single
// key opcodes, which refine it: key=60 with lokey=48 gives the range 48 to 60 with root 60.
void applyRegionOpcodes (const sfz_parse::Region& region, SampleMapImportedSampleInfo& info, const FileLoopReader& readFileLoop)
{
    using metadata_integer_text::toInt;
    using sfz_parse::parseIntOrNote;

    const auto& opcodes = region.opcodes;

    if (const auto* key = findOpcode (opcodes, "key"))
    {
        // An unreadable "key" changes nothing, unlike the three opcodes below, which clear their
        // field.
        if (const auto note = parseIntOrNote (*key))
        {
            info.keyLow = note;
            info.keyHigh = note;
            info.rootNote = note;
        }
    }

    // Present but unparseable clears what "key" set: the explicit opcode wins.
    if (const auto* v = findOpcode (opcodes, "lokey"))
        info.keyLow = parseIntOrNote (*v);
    if (const auto* v = findOpcode (opcodes, "hikey"))
        info.keyHigh = parseIntOrNote (*v);
    if (const auto* v = findOpcode (opcodes, "pitch_keycenter"))
        info.rootNote = parseIntOrNote (*v);

    // Velocities are brought into the map's range right here, so a hivel of 200 ends at the upper
    // limit.
    if (const auto* v = findOpcode (opcodes, "lovel"))
        info.lowVelocity = sample_map_limits::velocity.clamp (toInt (*v));
    if (const auto* v = findOpcode (opcodes, "hivel"))
        info.highVelocity = sample_map_limits::velocity.clamp (toInt (*v));

    // Leading integers as written (-6.5 gives -6); limits apply when the regions are made.
    const auto setInt = [&] (const char* name, std::optional<int>& field)
    {
        // An opcode with an empty value is treated as absent, so it doesn't overwrite the field
        // with a number.
        if (const auto* v = findOpcode (opcodes, name); v != nullptr && v->isNotEmpty())
            field = toInt (*v);
    };

    setInt ("transpose", info.tune); // semitones
    setInt ("tune", info.fineTune);  // cents
    setInt ("volume", info.volume);  // dB
    setInt ("pan", info.pan);        // -100..100

    applyLoop (opcodes, info, readFileLoop);

    // The map starts a note-off layer when the key is let go, whatever the sustain
    // pedal does: what release_key asks for, and what release does without the pedal.
    if (const auto* trigger = findOpcode (opcodes, "trigger"))
        info.noteOffTrigger = isNoteOffTrigger (*trigger);

    juce::String groupName;

    // Trimmed a second time because the quotes may enclose spaces of their own.
    if (const auto* label = findOpcode (opcodes, "group_label"))
        groupName = label->trim().unquoted().trim();

    // An unnamed group is numbered by its counter, so counter 3 gives "Group 3". A counter below 1
    // means no group: the name stays empty and the index unset.
    if (groupName.isEmpty() && region.groupCounter >= 1)
        groupName = "Group " + juce::String (region.groupCounter);

    info.groupName = groupName;
    info.groupIndex = region.groupCounter >= 1 ? std::optional<int> (region.groupCounter) : std::nullopt;
}

Result importFile (const juce::File& sfzFile)
{
    return importFile (sfzFile, Limits {});
}

Result importFile (const juce::File& sfzFile, const Limits& limits, const import_progress::Progress& progress)
{
    Result result;

    if (sfzFile.getFullPathName().isEmpty() || ! sfzFile.exists() || sfzFile.isDirectory())
    {
        result.error = "Couldn't find the SFZ file.";
        return result;
    }

    juce::String text;

    switch (readText (sfzFile, limits.maxFileBytes, text))
    {
        case BoundedReadOutcome::ok:
            break;
        case BoundedReadOutcome::tooLarge:
            result.error = "The SFZ file is too large to import.";
            return result;
        case BoundedReadOutcome::unreadable:
            result.error = "Couldn't read the SFZ file.";
            return result;
        case BoundedReadOutcome::notRegularFile:
            result.error = "Couldn't read the SFZ file, because it isn't a regular file.";
            return result;
    }

    // The limit goes into the parser as well, and a document that passed it is refused whole; no
    // shortened list of regions is imported.
    const auto document = sfz_parse::parseText (text, limits.maxRegions);

    if (document.regionLimitExceeded)
    {
        result.error = "The SFZ file has more than " + juce::String ((juce::int64) limits.maxRegions)
                       + " playable regions, which is more than can be imported.";
        return result;
    }

    std::map<juce::String, LoadedSample> loaded;
    int skippedCount = 0;
    juce::StringArray skippedNames;
    int unsupportedTriggerCount = 0;
    juce::StringArray unsupportedTriggers;
    import_progress::Steps steps (progress, document.regions.size());
    std::size_t regionsDone = 0;

    for (const auto& region : document.regions)
    {
        // Progress is reported on entering the next region, so that regions left early by
        // `continue` are counted as well. The first pass has nothing to report yet.
        if (regionsDone > 0 && ! steps.itemDone (regionsDone))
            break;

        ++regionsDone;

        // `at` throws when the key is missing, so this relies on the parser listing only regions
        // that have a "sample" opcode, even a blank one.
        const auto sampleText = region.opcodes.at ("sample").trim().unquoted();
        const auto defaultPath = region.defaultPath.trim().unquoted();
        const auto sampleFile = sfz_sample_paths::resolveSampleFile (sfzFile, sampleText, defaultPath);

        // Keyed by the resolved path, so different spellings that lead to the same full path share
        // one entry. References into a std::map survive later insertions, which the lambda below
        // needs.
        auto& sample = loaded[sampleFile.getFullPathName()];

        if (! sample.read)
        {
            sample.info = sample_map_file_operations::readImportedSampleInfo (sampleFile, true, sample_map_file_operations::ignoreFileMetadata);
            sample.read = true;
        }

        if (! sample.info.has_value())
        {
            // One bad sample doesn't stop the import: the region is counted, its name is listed
            // once, and the next region follows.
            ++skippedCount;

            if (sampleText.trim().isNotEmpty())
                skippedNames.addIfNotAlreadyThere (sampleText.trim());

            continue;
        }

        // A copy, because the opcodes of this region must not reach the next region that uses the
        // same file.
        auto info = *sample.info;

        SampleMapSourceDescriptor source;
        source.kind = static_cast<int> (SampleMapSourceKind::sfzSample);
        source.sourceFilePath = sfzFile.getFullPathName();
        // Regions can share one sample file, so the region's index is what tells their sources
        // apart.
        source.sourceId = juce::String (region.index);
        source.cacheFilePath = sampleFile.getFullPathName();
        source.displayName = sampleFile.getFileNameWithoutExtension();
        info.source = std::move (source);
        info.fileName = sampleFile.getFileNameWithoutExtension();

        applyRegionOpcodes (region, info, [&sample, &sampleFile]
                            {
            // The answer is kept even when it is -1 and -1, so the file is opened for its loop at
            // most once, however many regions ask.
            if (! sample.fileLoop.has_value())
                sample.fileLoop = readLoopStoredInFile (sampleFile);

            return *sample.fileLoop; });

        if (const auto trigger = region.opcodes.find ("trigger"); trigger != region.opcodes.end() && isUnsupportedTrigger (trigger->second))
        {
            ++unsupportedTriggerCount;
            // Lower case and trimmed, so "First" and "first" are named once. The region itself is
            // still imported.
            unsupportedTriggers.addIfNotAlreadyThere (trigger->second.trim().toLowerCase());
        }

        result.samples.add (std::move (info));
    }

    // Reports the last region and also catches a break from the loop, which counts on itemDone
    // returning false again after a cancel.
    if (! steps.itemDone (regionsDone))
    {
        // A fresh result, so no samples gathered before the cancel reach the caller.
        Result cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }

    juce::StringArray warnings;

    if (skippedCount > 0)
        warnings.add (describeSkippedRegions (skippedCount, skippedNames));

    if (unsupportedTriggerCount > 0)
        warnings.add (describeUnsupportedTriggers (unsupportedTriggerCount, unsupportedTriggers));

    result.warnings = warnings.joinIntoString ("\n");

    // Set after the warnings, which stay in the result and can tell why no region was left.
    if (result.samples.isEmpty())
        result.error = "Couldn't import any playable regions from the SFZ file.";

    return result;
}
} // namespace corvane::sfz_import
