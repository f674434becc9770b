/*
 * Runs the SFZ importer end to end on generated files, and checks its text parser and path helpers
 * on their own without touching the disk. A typical import test makes a scratch folder, writes
 * small synthetic samples, writes the SFZ text beside them and calls importFile on it. The samples
 * have to be there first, because a region whose file can't be found is skipped and changes both
 * the sample list and the warnings. The table cases flatten each imported sample into one line of
 * text and compare it with an expected line; the separate tests look at fields that line leaves
 * out, at error sentences, at limits and at the region finally built for the map.
 */
#include "model/SampleFileTestSupport.h"

#include "import/CorvaneSfzImporter.h"
#include "import/CorvaneSfzParser.h"
#include "import/CorvaneSfzSamplePaths.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapRegionBuilding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
using corvane::sfz_import::importFile;
using sample_file_test::Bytes;

// Callers pass a name of their own, so tests don't find each other's files. The folder has to
// start out empty: a sample left from an earlier run could turn an expected "missing" warning into
// a successful import, and mkfifo fails when its path already exists.
juce::File scratch (const juce::String& name)
{
    return test_scratch::freshFolder (name);
}

// One sample file of a case, relative to the SFZ file's folder: 16-bit mono, 1000 frames
// (so the last frame is 999), with a loop over the frames `loop` gives when set: a WAV
// keeps it in its sampler chunk (first and last frame), an AIFF (".aif") in two markers
// of its instrument's sustain loop, which lie between frames (before the first looped
// frame and after the last).
struct SampleFile
{
    // UTF-8 bytes, because writeSample decodes it as such; subfolders are written with "/" and are
    // created on demand.
    const char* path;
    // Both ends are included and count from 0: { 100, 899 } loops 800 frames, and 999 is the
    // largest end that fits the 1000 frames.
    std::optional<std::pair<uint32_t, uint32_t>> loop = std::nullopt;
    int channels = 1;
};

// Builds an AIFF in memory from its chunks, with the loop chunks only when a loop is asked for.
// The end marker sits one past the last looped frame, so { 100, 899 } is stored as markers 100 and
// 900, and the importer has to give 899 back. With a last frame of 999 the marker is 1000, equal
// to the frame count, which must still be accepted.
sample_file_test::Bytes aiffSample (int channels, const std::optional<std::pair<uint32_t, uint32_t>>& loop)
{
    using namespace sample_file_test;
    // The channel and frame counts here must agree with those given to the sound data chunk below,
    // or the header would describe audio that isn't there.
    std::vector<Bytes> chunks { aiffChunk ("COMM", aiffCommBody (channels, 1000, 16, 44100)) };

    if (loop)
    {
        Bytes mark;
        // The marker count comes first, then each marker as id, 32-bit position and name. The two
        // zero bytes are an empty name: a zero length and the pad byte that keeps the record an
        // even size.
        mark.be16 (2);
        mark.be16 (1).be32 (loop->first).u8 (0).u8 (0);
        mark.be16 (2).be32 (loop->second + 1).u8 (0).u8 (0);
        Bytes inst;
        // Base note, detune, low and high note, low and high velocity, then a 16-bit gain. These
        // describe the whole keyboard, and no expected line repeats them, since mapping values
        // come from the SFZ text.
        inst.u8 (60).u8 (0).u8 (0).u8 (127).u8 (1).u8 (127).be16 (0);
        // Two loops of three words each: play mode, begin marker id and end marker id. The sustain
        // loop plays forward between markers 1 and 2, so these ids must match the ones written to
        // the marker chunk; the release loop is all zero, meaning no loop.
        inst.be16 (1).be16 (1).be16 (2).be16 (0).be16 (0).be16 (0);
        chunks.push_back (aiffChunk ("MARK", mark));
        chunks.push_back (aiffChunk ("INST", inst));
    }

    chunks.push_back (aiffChunk ("SSND", aiffSsndBody (channels, 1000)));
    return aiffFile (chunks);
}

// Writes one sample of a case and picks the container by extension: ".aif" gives an AIFF, anything
// else gives WAV bytes. The "x.ogg" of the unsupported-path case therefore holds the same bytes as
// a readable WAV, yet its region is still expected to be skipped.
void writeSample (const juce::File& folder, const SampleFile& spec)
{
    // Extra chunks go into the WAV only. An AIFF gets its loop from aiffSample, which is handed
    // the same pair.
    std::vector<Bytes> extra;

    if (spec.loop)
        extra.push_back (sample_file_test::riffChunk ("smpl", sample_file_test::smplBody (60, spec.loop->first, spec.loop->second)));

    // "./" keeps a leading "~" a part of the name instead of the home folder.
    const auto file = folder.getChildFile ("./" + juce::String::fromUTF8 (spec.path));
    // Paths such as "Samples/Piano/a.wav" need their folders before the file can be written.
    file.getParentDirectory().createDirectory();

    if (file.hasFileExtension ("aif"))
        sample_file_test::writeBytes (file, aiffSample (spec.channels, spec.loop));
    else
        sample_file_test::writeBytes (file, sample_file_test::simpleWav (spec.channels, 44100, 1000, extra));
}

// Writes the text byte for byte, without any conversion, so that a case can hold a byte-order
// mark, Windows-1252 letters or NUL bytes and the importer's own decoding is what gets tested.
juce::File writeSfz (const juce::File& folder, const std::string& bytes)
{
    const auto file = folder.getChildFile ("inst.sfz");
    // create() leaves the contents of an existing file alone, so without this an empty text could
    // leave earlier bytes in place.
    file.deleteFile();

    // replaceWithData deletes the file when there are no bytes.
    if (bytes.empty())
        file.create();
    else
        file.replaceWithData (bytes.data(), bytes.size());

    return file;
}

// Shows an unset value as "-", which keeps a half-set range apart from one that is set to 0:
// "10..-" has no upper key, "0..10" has a lower key of 0.
juce::String orDash (const std::optional<int>& v)
{
    return v ? juce::String (*v) : juce::String ("-");
}

// One line per imported sample, naming only what is set: the sample path relative to
// the SFZ folder, the source id, then group, keys, root, velocities, tuning, level,
// loop mode, loop points and "note-off" for a region that plays at note-off.
juce::String describe (const SampleMapImportedSampleInfo& info, const juce::File& sfzFolder)
{
    juce::StringArray parts;
    // A file outside the SFZ folder would show up here with a leading "..", so the expected lines
    // also check that paths stay inside the folder.
    parts.add (juce::File (info.source.cacheFilePath).getRelativePathFrom (sfzFolder));
    parts.add ("#" + info.source.sourceId);

    // The index counts <group> headers from 1, and a group without a label is named after it: the
    // second header without one gives "group=Group 2/2". A region ahead of the first <group> has
    // neither name nor index and prints nothing.
    if (info.groupName.isNotEmpty() || info.groupIndex)
        parts.add ("group=" + info.groupName + "/" + orDash (info.groupIndex));
    // One set end is enough to print the range, so a region with only lokey=10 reads "keys=10..-".
    if (info.keyLow || info.keyHigh)
        parts.add ("keys=" + orDash (info.keyLow) + ".." + orDash (info.keyHigh));
    if (info.rootNote)
        parts.add ("root=" + orDash (info.rootNote));
    // Velocities are clamped one by one and not put in order: lovel=200 with hivel=-5 is expected
    // as "vel=127..0".
    if (info.lowVelocity || info.highVelocity)
        parts.add ("vel=" + orDash (info.lowVelocity) + ".." + orDash (info.highVelocity));
    // The names shift between the two formats: the SFZ opcode transpose arrives in tune, and the
    // SFZ opcode tune arrives in fineTune. So "transpose=-12 tune=-6.5" prints "tune=-12 fine=-6",
    // with the fraction cut off.
    if (info.tune)
        parts.add ("tune=" + orDash (info.tune));
    if (info.fineTune)
        parts.add ("fine=" + orDash (info.fineTune));
    if (info.volume)
        parts.add ("vol=" + orDash (info.volume));
    if (info.pan)
        parts.add ("pan=" + orDash (info.pan));
    // The table pairs 1 with a forward loop, 2 with loop_type=backward and 3 with
    // loop_type=alternate. For one_shot and no_loop nothing is set, so a region that overrides an
    // inherited loop_continuous with one_shot prints no loop at all.
    if (info.loopModeId)
        parts.add ("loop=" + orDash (info.loopModeId));
    // Clip points are also present on a sample without a loop, where they hold just its start and
    // end, hence the second test. A loop reaching past the audio is cut to it: 900..1200 in 1000
    // frames prints "points=900..999". A reversed one, 100..50, prints neither mode nor points.
    if (info.clipPoints && info.clipPoints->hasLoop())
        parts.add ("points=" + juce::String (info.clipPoints->loopStart) + ".." + juce::String (info.clipPoints->loopEnd));
    // Set for trigger=release and trigger=release_key in any letter case. Other triggers leave it
    // unset, and those the map lacks are reported in the warnings instead.
    if (info.noteOffTrigger)
        parts.add ("note-off");

    return parts.joinIntoString (" ");
}

// One row of the import table: the files to put on disk, the SFZ text, and everything importFile
// should report for it. The error text isn't a field, because each row expects it to be empty;
// failing imports have their own table, ErrorCase.
struct ImportCase
{
    // Serves as the scratch folder's name and as the test's name in GoogleTest, so it must be
    // unique in the table and made of letters, digits and underscores only.
    const char* name;
    std::vector<SampleFile> files;
    // Filled from a plain literal, which ends at its first NUL; text with NUL bytes therefore has
    // its own test.
    std::string sfz;
    // The "#" number counts regions that have a sample opcode, skipped ones included. In the
    // missing-samples case a.wav takes 0, the region with only lokey takes none, missing.wav uses
    // up 1, and c.wav is "#2".
    std::vector<const char*> expected; // describe() of each sample, in order
    // Compared exactly, so a row that leaves this out also checks that the import gives no
    // warning. A region with an empty sample path is counted but has no name to list: x.ogg and ""
    // give "2 regions" and the single name x.ogg.
    const char* warnings = "";
};

// Defined ahead of the table because the rows copy it while the table is being built, and objects
// in one source file are initialised in the order they appear.
const std::vector<SampleFile> abc { { "a.wav" }, { "b.wav" }, { "c.wav" } };

// A region's opcodes override its group's, which override the global ones. In the inheritance case
// b.wav takes velocities 10 from <global> and 90 from <group>, and key=60 from the group; its own
// lokey=50 then changes only the low end, giving 50..60 with root 60. A new <group> starts from
// the global level again, so c.wav has lost the key and hivel=90 but keeps volume -6. Within a
// region key works on top of what it inherits: key=64 replaces a group's 10..20 by 64..64 and its
// root by 64.
const ImportCase importCases[] = {
    { "header_sample_and_note_name_on_one_line", abc, "<region> sample=a.wav key=C4", { "a.wav #0 keys=60..60 root=60" } },

    { "unparseable_lokey_clears_what_key_set", abc, "<region> sample=a.wav key=60 lokey=xyz", { "a.wav #0 keys=-..60 root=60" } },

    { "quoted_sample_keeps_spaces_and_velocities_clamp", { { "My Piano C4.wav" } }, "<region> sample=\"My Piano C4.wav\" lovel=200 hivel=-5", { "My Piano C4.wav #0 vel=127..0" } },

    { "unquoted_sample_with_spaces_ends_before_next_opcode", { { "My Piano C4.wav" } }, "<region>sample=My Piano C4.wav lokey=60 hikey=62 pitch_keycenter=61", { "My Piano C4.wav #0 keys=60..62 root=61" } },

    { "line_comments_cut_everything_after_them", abc, "// a comment line <region> sample=b.wav\n"
                                                      "<region> sample=a.wav// lokey=10\n"
                                                      "<region> sample=b.wav lokey=10 // hikey=20\n",
      { "a.wav #0", "b.wav #1 keys=10..-" } },

    { "block_comments_within_and_across_lines", abc, "/* <region> sample=b.wav */\n"
                                                     "<region> sample=a.wav /* lokey=10 */ hikey=20\n"
                                                     "/* spans\n"
                                                     "<region> sample=c.wav\n"
                                                     "lines */ <region> sample=b.wav lovel=5\n"
                                                     "<region> sample=c.wav /* never closed\n"
                                                     "<region> sample=a.wav\n",
      { "a.wav #0 keys=-..20", "b.wav #1 vel=5..-", "c.wav #2" } },

    { "odd_white_space", abc, "\t<region>\tsample = a.wav\t lokey =\t48   hikey=  50  \n\n   < Region >sample=b.wav\f\v\n  \t \n", { "a.wav #0 keys=48..50", "b.wav #1" } },

    { "crlf_and_lone_cr_line_ends", abc, "<region> sample=a.wav\r\nlokey=10\r\n<region>\rsample=b.wav\rhikey=12\r\n", { "a.wav #0 keys=10..-", "b.wav #1 keys=-..12" } },

    { "regions_inherit_from_group_then_global", abc, "<global> lovel=10 volume=-6 loop_mode=loop_continuous\n"
                                                     "<group> hivel=90 key=60 group_label=\"Soft\"\n"
                                                     "<region> sample=a.wav\n"
                                                     "<region> sample=b.wav lokey=50 volume=-3 loop_mode=one_shot\n"
                                                     "<group> lovel=91\n"
                                                     "<region> sample=c.wav\n",
      { "a.wav #0 group=Soft/1 keys=60..60 root=60 vel=10..90 vol=-6 loop=1", "b.wav #1 group=Soft/1 keys=50..60 root=60 vel=10..90 vol=-3", "c.wav #2 group=Group 2/2 vel=91..- vol=-6 loop=1" } },

    { "key_of_region_replaces_inherited_key_range", abc, "<group> lokey=10 hikey=20 pitch_keycenter=15\n"
                                                         "<region> sample=a.wav key=64\n"
                                                         "<region> sample=b.wav\n"
                                                         "<region> sample=c.wav hikey=30\n",
      { "a.wav #0 group=Group 1/1 keys=64..64 root=64", "b.wav #1 group=Group 1/1 keys=10..20 root=15", "c.wav #2 group=Group 1/1 keys=10..30 root=15" } },

    { "sample_inherited_from_group", abc, "<group> sample=a.wav\n"
                                          "<region> lokey=0 hikey=59\n"
                                          "<region> lokey=60 hikey=127 sample=b.wav\n"
                                          "<region>",
      { "a.wav #0 group=Group 1/1 keys=0..59", "b.wav #1 group=Group 1/1 keys=60..127", "a.wav #2 group=Group 1/1" } },

    { "note_names_follow_c4_is_60", abc, "<region> sample=a.wav lokey=c-1 hikey=G9 pitch_keycenter=bb3\n"
                                         "<region> sample=a.wav lokey=C# hikey=Db4 pitch_keycenter=c#4\n"
                                         "<region> sample=a.wav lokey=H4 hikey=200 pitch_keycenter=-3\n"
                                         "<region> sample=a.wav lokey=e5 hikey=F#-1 pitch_keycenter=C\n",
      { "a.wav #0 keys=0..127 root=58", "a.wav #1 keys=13..61 root=61", "a.wav #2 keys=-..127 root=0", "a.wav #3 keys=76..6" } },

    { "backslashes_and_leading_separators_stay_inside_the_folder", { { "Samples/Piano/a.wav" } }, "<region> sample=Samples\\Piano\\a.wav\n"
                                                                                                  "<region> sample=\\Samples\\Piano\\a.wav\n"
                                                                                                  "<region> sample=/Samples/Piano/a.wav\n",
      { "Samples/Piano/a.wav #0", "Samples/Piano/a.wav #1", "Samples/Piano/a.wav #2" } },

    { "default_path_is_not_added_twice", { { "Samples/Piano/a.wav" } }, "<control> default_path=Samples/\n"
                                                                        "<region> sample=Samples/Piano/a.wav\n",
      { "Samples/Piano/a.wav #0" } },

    { "default_path_then_its_folder_then_the_sample_path", { { "Samples/Piano/a.wav" }, { "Samples/b.wav" }, { "Piano/c.wav" } }, "<control> default_path=\"Samples\\\"\n"
                                                                                                                                  "<region> sample=Piano/a.wav\n"
                                                                                                                                  "<region> sample=Piano\\b.wav\n"
                                                                                                                                  "<region> sample=Piano/c.wav\n",
      { "Samples/Piano/a.wav #0", "Samples/b.wav #1", "Piano/c.wav #2" } },

    { "missing_samples_are_skipped_but_use_up_their_index", { { "a.wav" }, { "c.wav" } }, "<region> sample=a.wav\n"
                                                                                          "<region> lokey=1\n"
                                                                                          "<region> sample=missing.wav\n"
                                                                                          "<region> sample=c.wav\n",
      { "a.wav #0", "c.wav #2" },
      "1 region was skipped because its sample file couldn't be found or read: missing.wav." },

    { "loop_modes_and_points", { { "a.wav" }, { "l.wav", std::pair { 100u, 899u } } }, "<region> sample=a.wav loop_mode=loop_continuous\n"
                                                                                       "<region> sample=l.wav loop_mode=loop_continuous\n"
                                                                                       "<region> sample=a.wav loop_start=100 loop_end=50\n"
                                                                                       "<region> sample=a.wav loop_start=10 loop_end=20\n"
                                                                                       "<region> sample=a.wav loop_start=-5 loop_end=5000 loop_type=backward\n"
                                                                                       "<region> sample=a.wav loop_mode=loop_sustain loop_start=10 loop_end=20 loop_type=Alternate\n"
                                                                                       "<region> sample=a.wav loop_mode=one_shot loop_start=10 loop_end=20\n"
                                                                                       "<region> sample=l.wav loop_mode=no_loop\n"
                                                                                       "<region> sample=l.wav\n"
                                                                                       "<region> sample=a.wav loop_start=900 loop_end=1200\n",
      { "a.wav #0 loop=1", "l.wav #1 loop=1 points=100..899", "a.wav #2", "a.wav #3 loop=1 points=10..20", "a.wav #4 loop=2 points=0..999", "a.wav #5 loop=3 points=10..20", "a.wav #6", "l.wav #7", "l.wav #8", "a.wav #9 loop=1 points=900..999" } },

    { "aiff_loops_end_before_their_end_marker", { { "l.aif", std::pair { 100u, 899u } }, { "e.aif", std::pair { 100u, 999u } } }, "<region> sample=l.aif loop_mode=loop_continuous\n"
                                                                                                                                  "<region> sample=e.aif loop_mode=loop_continuous\n",
      { "l.aif #0 loop=1 points=100..899", "e.aif #1 loop=1 points=100..999" } },

    { "group_names_and_indices", abc, "<region> sample=a.wav\n"
                                      "<group> group_label=\" Strings \"\n"
                                      "<region> sample=a.wav\n"
                                      "<region> sample=a.wav group_label=Solo Violin\n"
                                      "<group>\n"
                                      "<region> sample=a.wav\n"
                                      "<group> group_label=\"\"\n"
                                      "<region> sample=a.wav\n",
      { "a.wav #0", "a.wav #1 group=Strings/1", "a.wav #2 group=Solo Violin/1", "a.wav #3 group=Group 2/2", "a.wav #4 group=Group 3/3" } },

    { "headers_anywhere_on_a_line", abc, "<region> sample=a.wav <region> sample=b.wav lokey=5\n"
                                         "<group> lovel=0 hivel=60 <region> sample=c.wav\n",
      { "a.wav #0", "b.wav #1 keys=5..-", "c.wav #2 group=Group 1/1 vel=0..60" } },

    { "unknown_headers_end_regions_and_drop_their_opcodes", { { "Samples/a.wav" }, { "Other/b.wav" } }, "<control> default_path=Samples/\n"
                                                                                                        "<curve> lokey=40\n"
                                                                                                        "<region> sample=a.wav\n"
                                                                                                        "<effect> sample=b.wav lokey=3\n"
                                                                                                        "<control> default_path=Other/\n"
                                                                                                        "<master> hivel=3\n"
                                                                                                        "<region> sample=b.wav\n",
      { "Samples/a.wav #0", "Other/b.wav #1" } },

    { "unclosed_header_is_ignored_with_the_rest_of_its_line", abc, "<region> sample=a.wav\n"
                                                                   "<region sample=b.wav\n"
                                                                   "lokey=3\n",
      { "a.wav #0 keys=3..-" } },

    { "tuning_level_and_pan_take_leading_integers", abc, "<region> sample=a.wav transpose=-12 tune=-6.5 volume=-3.9 pan=-100.5\n"
                                                         "<region> sample=b.wav transpose=\n",
      { "a.wav #0 tune=-12 fine=-6 vol=-3 pan=-100", "b.wav #1" } },

    { "quoted_numbers_parse", abc, "<region> sample=a.wav lokey=\"48\" hivel=\"100\"\n", { "a.wav #0 keys=48..- vel=-..100" } },

    { "utf8_byte_order_mark", abc, "\xEF\xBB\xBF<region> sample=a.wav\n", { "a.wav #0" } },

    { "windows_1252_file_names", { { "Fl\xC3\xBCgel.wav" } }, "<region> sample=Fl\xFCgel.wav\n", { "Fl\xC3\xBCgel.wav #0" } },

    { "tilde_is_part_of_a_name", { { "~a.wav" } }, "<region> sample=~a.wav\n", { "~a.wav #0" } },

    // The note-off starts a release region, whatever level names its trigger; a region
    // may say attack again under a release group.
    { "release_triggers_play_at_note_off", abc, "<global> trigger=release\n"
                                                "<region> sample=a.wav key=60\n"
                                                "<group> trigger=attack\n"
                                                "<region> sample=b.wav key=60\n"
                                                "<region> sample=c.wav key=60 trigger=Release\n"
                                                "<group> trigger=attack\n"
                                                "<region> sample=a.wav key=62 trigger=release_key\n"
                                                "<region> sample=b.wav key=62 trigger=\" release \"\n",
      { "a.wav #0 keys=60..60 root=60 note-off", "b.wav #1 group=Group 1/1 keys=60..60 root=60", "c.wav #2 group=Group 1/1 keys=60..60 root=60 note-off", "a.wav #3 group=Group 2/2 keys=62..62 root=62 note-off", "b.wav #4 group=Group 2/2 keys=62..62 root=62 note-off" } },

    // Triggers the map has no counterpart for play at note-on and are named once each,
    // in the order they first appear.
    { "other_triggers_play_at_note_on_and_are_named", abc, "<group> trigger=first\n"
                                                           "<region> sample=a.wav key=60\n"
                                                           "<group> trigger=legato\n"
                                                           "<region> sample=b.wav key=60\n"
                                                           "<region> sample=c.wav key=62 trigger=LEGATO\n"
                                                           "<region> sample=c.wav key=64 trigger=release_key\n"
                                                           "<region> sample=c.wav key=65 trigger=attack\n",
      { "a.wav #0 group=Group 1/1 keys=60..60 root=60", "b.wav #1 group=Group 2/2 keys=60..60 root=60", "c.wav #2 group=Group 2/2 keys=62..62 root=62", "c.wav #3 group=Group 2/2 keys=64..64 root=64 note-off", "c.wav #4 group=Group 2/2 keys=65..65 root=65" },
      "3 regions with trigger=first or trigger=legato play at every note-on, because the map has no such triggers." },

    { "one_unknown_trigger_after_a_skipped_region", abc, "<region> sample=a.wav trigger=sostenuto\n"
                                                         "<region> sample=gone.wav trigger=first\n",
      { "a.wav #0" },
      "1 region was skipped because its sample file couldn't be found or read: gone.wav.\n"
      "1 region with trigger=sostenuto plays at every note-on, because the map has no such trigger." },

    { "unsupported_or_empty_sample_paths_are_skipped", { { "a.wav" }, { "x.ogg" } }, "<region> sample=x.ogg\n<region> sample=\"\"\n<region> sample=a.wav\n", { "a.wav #2" }, "2 regions were skipped because their sample files couldn't be found or read: x.ogg." },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ImportCase. Without it a failing case would be printed as a dump of the struct's raw bytes.
void PrintTo (const ImportCase& c, std::ostream* os)
{
    *os << c.name;
}

// Carries no state; TEST_P needs a fixture class that knows the parameter type.
class SfzImportTable : public testing::TestWithParam<ImportCase>
{
};

// Runs one row of the table: samples first, then the SFZ file, then the import. Warnings and error
// are checked ahead of the count, so when a region is wrongly skipped the report also shows which
// path was not found.
TEST_P (SfzImportTable, GivesTheExpectedSampleInfos)
{
    const auto& c = GetParam();
    const auto folder = scratch (c.name);

    for (const auto& f : c.files)
        writeSample (folder, f);

    const auto sfz = writeSfz (folder, c.sfz);
    const auto result = importFile (sfz);

    EXPECT_EQ (result.warnings, juce::String::fromUTF8 (c.warnings));
    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    // Must stop the test on a mismatch, because the loop below indexes the imported samples by the
    // number of expected ones.
    ASSERT_EQ ((size_t) result.samples.size(), c.expected.size());

    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ (describe (result.samples[(int) i], folder), juce::String::fromUTF8 (c.expected[i])) << "sample " << i;
}

// The third argument turns each row's name into the test's name, so a single case can be run with
// a filter instead of by its position in the table.
INSTANTIATE_TEST_SUITE_P (Cases, SfzImportTable, testing::ValuesIn (importCases),
                          [] (const testing::TestParamInfo<ImportCase>& param)
                          { return std::string (param.param.name); });

// Checks the fields that describe() leaves out: the source descriptor, names, audio format,
// decoded audio and clip points.
TEST (SfzImport, SampleInfoCarriesTheSfzDescriptorAndSharedAudio)
{
    const auto folder = scratch ("descriptor");
    writeSample (folder, { "Samples/Violin C4.wav", std::nullopt, 2 });
    // The second region spells the same path with a backslash. Both must resolve to one file, or
    // the shared-audio check at the end would fail.
    const auto sfz = writeSfz (folder, "<region> sample=Samples/Violin C4.wav\n<region> sample=Samples\\Violin C4.wav lokey=3\n");

    const auto result = importFile (sfz);
    ASSERT_EQ (result.samples.size(), 2);

    const auto& first = result.samples[0];
    const auto sampleFile = folder.getChildFile ("Samples/Violin C4.wav");
    EXPECT_EQ (first.source.kind, static_cast<int> (SampleMapSourceKind::sfzSample));
    // The descriptor keeps two paths: the source is the SFZ file itself, while the cache path is
    // the audio file that the region names.
    EXPECT_EQ (first.source.sourceFilePath, sfz.getFullPathName());
    // The region's index as decimal text, counted from 0.
    EXPECT_EQ (first.source.sourceId, "0");
    EXPECT_EQ (first.source.cacheFilePath, sampleFile.getFullPathName());
    EXPECT_EQ (first.source.displayName, "Violin C4");
    EXPECT_EQ (first.fileName, "Violin C4");
    EXPECT_EQ (first.file, sampleFile);
    EXPECT_EQ (first.sampleRate, 44100);
    EXPECT_EQ (first.numChannels, 2);
    ASSERT_NE (first.sampleData, nullptr);
    // Guards the [0] on the next line; the size is 2 because the sample was written in stereo.
    ASSERT_EQ (first.sampleData->floatChannels().size(), 2u);
    EXPECT_EQ (first.sampleData->floatChannels()[0].size(), 1000u);
    ASSERT_TRUE (first.clipPoints.has_value());
    EXPECT_EQ (first.clipPoints->sampleStart, 0);
    // The end is the last frame, not the frame count: 1000 frames end at 999.
    EXPECT_EQ (first.clipPoints->sampleEnd, 999);
    EXPECT_FALSE (first.clipPoints->hasLoop());

    // The file's own metadata is ignored: its sampler chunk root is not the region's.
    EXPECT_FALSE (first.rootNote.has_value());

    // Both regions name the same file: it is read once and its audio shared.
    EXPECT_EQ (result.samples[1].sampleData, first.sampleData);
    EXPECT_EQ (result.samples[1].source.sourceId, "1");
}

// A whole small instrument as a Windows editor saves it (tests/fixtures/sfz/piano.sfz).
TEST (SfzImport, FixtureInstrument)
{
    // The fixture is copied into a scratch folder because its sample paths are resolved relative
    // to the SFZ file, and the samples are generated here rather than stored with it.
    const auto folder = scratch ("piano");
    const auto sfz = folder.getChildFile ("piano.sfz");
    ASSERT_TRUE (juce::File (CORVANE_TEST_FIXTURES_DIR).getChildFile ("sfz/piano.sfz").copyFileTo (sfz));

    // Only the loud C4 carries a loop in its file. The points 100..899 expected for the soft E4
    // can therefore come only from the SFZ text.
    for (const auto& f : std::vector<SampleFile> { { "Samples/Piano/soft/C4.wav" },
                                                   { "Samples/Piano/soft/E4.wav" },
                                                   { "Samples/Piano/loud/C4.wav", std::pair { 200u, 700u } },
                                                   { "Samples/Piano/loud/E4.wav", std::nullopt, 2 },
                                                   { "Samples/Piano/release.wav" } })
        writeSample (folder, f);

    const auto result = importFile (sfz);
    EXPECT_EQ (result.error, "");
    // The path is quoted as the SFZ file spells it, backslash included, so that a user can search
    // for it there.
    EXPECT_EQ (result.warnings, "1 region was skipped because its sample file couldn't be found or read: missing\\G4.wav.");

    const char* expected[] = {
        "Samples/Piano/soft/C4.wav #0 group=Soft/1 keys=59..61 root=60 vel=1..63 vol=-3 loop=1",
        "Samples/Piano/soft/E4.wav #1 group=Soft/1 keys=62..65 root=64 vel=1..63 fine=-12 vol=-3 loop=1 points=100..899",
        "Samples/Piano/loud/C4.wav #2 group=Loud/2 keys=60..60 root=60 vel=64..127 vol=-3 loop=3 points=200..700",
        "Samples/Piano/loud/E4.wav #3 group=Loud/2 keys=62..65 root=64 vel=64..127 vol=-3 pan=-20 loop=1",
        "Samples/Piano/release.wav #4 group=Group 3/3 keys=0..127 vol=-12 note-off",
    };

    // Stops before the loop if the count differs, since the loop runs over the imported samples
    // and indexes the expected array with the same number.
    ASSERT_EQ (result.samples.size(), (int) std::size (expected));

    for (int i = 0; i < result.samples.size(); ++i)
        EXPECT_EQ (describe (result.samples[i], folder), expected[i]) << "sample " << i;

    // describe() doesn't show channels, so the stereo sample is checked separately.
    EXPECT_EQ (result.samples[3].numChannels, 2);
}

// A loop stored in the sample file counts only when the region asks for looping. Here the file
// loops over 10..20 but the region has no loop opcode, so the line ends after the index; the
// table's l.wav with loop_mode=loop_continuous does pick up its file's points.
TEST (SfzImport, FileMetadataDoesNotReachTheMapping)
{
    const auto folder = scratch ("metadata-ignored");
    writeSample (folder, { "l.wav", std::pair { 10u, 20u } });
    const auto sfz = writeSfz (folder, "<region> sample=l.wav\n");

    const auto result = importFile (sfz);
    ASSERT_EQ (result.samples.size(), 1);
    EXPECT_EQ (describe (result.samples[0], folder), "l.wav #0");
}

// One SFZ text that must fail as a whole, with the exact sentence for the user. The limits can be
// lowered per case, which lets a few bytes or three regions reach them.
struct ErrorCase
{
    const char* name;
    std::string sfz;
    const char* error;
    corvane::sfz_import::Limits limits = {};
};

TEST (SfzImport, BrokenFilesGiveOneSentenceAndNoSamples)
{
    corvane::sfz_import::Limits tiny;
    // The text of the "too_large" case is 61 bytes long, above this limit, although the region in
    // its first 21 bytes would be playable.
    tiny.maxFileBytes = 40;
    corvane::sfz_import::Limits twoRegions;
    // The case has three regions. Going over the limit rejects the entire file instead of
    // importing the first two, and the sentence names the limit, not the number found.
    twoRegions.maxRegions = 2;

    const ErrorCase cases[] = {
        { "empty", "", "Couldn't read the SFZ file." },
        { "no_sample_opcode", "<group> lovel=1\n<region> lokey=1\n<region>\n", "Couldn't import any playable regions from the SFZ file." },
        { "comments_only", "// <region> sample=a.wav\n/* <region> sample=a.wav */", "Couldn't import any playable regions from the SFZ file." },
        { "only_missing_samples", "<region> sample=nothing.wav", "Couldn't import any playable regions from the SFZ file." },
        { "opcodes_before_any_header", "sample=a.wav", "Couldn't import any playable regions from the SFZ file." },
        { "too_large", "<region> sample=a.wav // this line is longer than forty bytes", "The SFZ file is too large to import.", tiny },
        { "too_many_regions", "<region> sample=a.wav\n<region> sample=a.wav\n<region> sample=a.wav\n",
          "The SFZ file has more than 2 playable regions, which is more than can be imported.", twoRegions },
    };

    for (const auto& c : cases)
    {
        const auto folder = scratch (juce::String ("error-") + c.name);
        // a.wav exists in each case, so an import that fails does so because of the SFZ text or
        // the limits, not because this sample is missing.
        writeSample (folder, { "a.wav" });
        const auto result = importFile (writeSfz (folder, c.sfz), c.limits);

        // An error and samples must not come together: a caller can take a non-empty error to mean
        // that there is nothing to add.
        EXPECT_TRUE (result.samples.isEmpty()) << c.name;
        EXPECT_EQ (result.error, juce::String (c.error)) << c.name;
    }
}

// Covers what must be turned away before any SFZ text is parsed: an empty path, a path that
// doesn't exist, a folder, and something that exists but is not a regular file.
TEST (SfzImport, MissingFolderAndSpecialFilesAreRefused)
{
    const auto folder = scratch ("special");

    EXPECT_EQ (importFile (juce::File()).error, "Couldn't find the SFZ file.");
    EXPECT_EQ (importFile (folder.getChildFile ("absent.sfz")).error, "Couldn't find the SFZ file.");
    EXPECT_EQ (importFile (folder).error, "Couldn't find the SFZ file.");

    // A FIFO would block the read until a writer appears: it is not read at all.
    const auto fifo = folder.getChildFile ("pipe.sfz");
    // An assertion, because without the pipe the next check would get the "couldn't find" sentence
    // and fail for the wrong reason.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (importFile (fifo).error, "Couldn't read the SFZ file, because it isn't a regular file.");
}

// A NUL byte (a damaged or padded file) reads as a space: no region after it is lost.
TEST (SfzImport, NulBytesDoNotDropRegions)
{
    const auto folder = scratch ("nul");
    writeSample (folder, { "a.wav" });
    writeSample (folder, { "b.wav" });

    // The NULs stand after a value, between a header and its opcode, and at the end of the file.
    // They are held in an array, since a plain C string would end at the first one.
    const char raw[] = "<region> sample=a.wav key=60\0\n<region>\0sample=b.wav key=62\n\0\0";
    // The explicit length keeps the written NULs, including the two at the end; the minus one
    // drops only the terminator that the compiler adds to the literal.
    const std::string text (raw, sizeof (raw) - 1);
    const auto result = importFile (writeSfz (folder, text));
    EXPECT_EQ (result.error, juce::String());
    ASSERT_EQ (result.samples.size(), 2);
    EXPECT_EQ (result.samples[0].fileName, "a");
    EXPECT_EQ (result.samples[0].keyLow, 60);
    EXPECT_EQ (result.samples[1].fileName, "b");
    EXPECT_EQ (result.samples[1].keyLow, 62);
}

// The warning counts regions but lists paths. There are 13 missing files, m0 to m12, and m0 is
// used twice, so 14 regions are skipped. Ten paths are named and "3 more" is 13 - 10: the repeated
// m0 adds to the region count but not to the list.
TEST (SfzImport, SkippedRegionsWarningNamesTheFirstTenPaths)
{
    const auto folder = scratch ("many-missing");
    writeSample (folder, { "a.wav" });
    std::string text = "<region> sample=a.wav\n";

    for (int i = 0; i < 13; ++i)
        text += "<region> sample=m" + std::to_string (i) + ".wav\n";

    // The repeat comes last, after the ten named paths are used up, so a path counted twice would
    // show as "4 more".
    text += "<region> sample=m0.wav\n";
    const auto result = importFile (writeSfz (folder, text));

    ASSERT_EQ (result.samples.size(), 1);
    EXPECT_EQ (result.warnings,
               "14 regions were skipped because their sample files couldn't be found or read: m0.wav, m1.wav, m2.wav, m3.wav, "
               "m4.wav, m5.wav, m6.wav, m7.wav, m8.wav, m9.wav and 3 more.");
}

//==============================================================================
struct OpcodeCase
{
    const char* text;
    // The complete result for the text, as pairs of opcode name and UTF-8 value. An empty list
    // means that no opcode is found.
    std::vector<std::pair<const char*, const char*>> expected;
};

TEST (SfzParse, NulReadsAsSpaceInEveryEncoding)
{
    using corvane::sfz_parse::decodeText;

    // The length passed on is 3, which leaves out the literal's own terminator; counting it would
    // add a trailing space to the result.
    const char utf8[] = "a\0b";
    EXPECT_EQ (decodeText (utf8, 3), "a b");

    // UTF-16 with a byte-order mark: only a zero code unit is a NUL; the zero bytes of
    // the other characters stay as they are.
    const unsigned char little[] = { 0xff, 0xfe, 'a', 0, 0, 0, 'b', 0 };
    // After the mark the two-byte units are 'a', 0 and 'b' with the low byte first. Replacing zero
    // bytes before decoding would damage the letters, whose high bytes are zero as well.
    EXPECT_EQ (decodeText (little, sizeof (little)), "a b");
    const unsigned char big[] = { 0xfe, 0xff, 0, 'a', 0, 0, 0, 'b' };
    EXPECT_EQ (decodeText (big, sizeof (big)), "a b");
}

TEST (SfzParse, OpcodeText)
{
    // A value runs on through spaces until a word that is directly a name for the next "=", which
    // is how "My Piano C4.wav" stays whole ahead of lokey. Names are lower-cased and the last
    // duplicate wins. Only the first "=" splits, so "x=a=b" gives "a=b", and an "=" with no name
    // before it stays in the value. White space after "=" is skipped before the value starts, so
    // "x= y=2" is one opcode with the value "y=2". Quotes keep inner spaces, and words ahead of
    // the first name are dropped.
    const OpcodeCase cases[] = {
        { "sample=My Piano C4.wav lokey=60", { { "lokey", "60" }, { "sample", "My Piano C4.wav" } } },
        { "  a = 1   b=2  ", { { "a", "1" }, { "b", "2" } } },
        { "Sample=x.wav SAMPLE=y.wav", { { "sample", "y.wav" } } },
        { "name x=\" spaced \"", { { "x", " spaced " } } },
        { "\"quoted\" x=1", { { "x", "1" } } },
        { "x=\"unterminated value", { { "x", "unterminated value" } } },
        { "x=a=b y=2", { { "x", "a=b" }, { "y", "2" } } },
        { "loneword x=1 = =2 ==", { { "x", "1 = =2 ==" } } },
        { "x=1 2 3 y_z-w=4", { { "x", "1 2 3" }, { "y_z-w", "4" } } },
        { "x=", { { "x", "" } } },
        { "x= y=2", { { "x", "y=2" } } },
        { "=== ", {} },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        corvane::sfz_parse::OpcodeMap expected;

        for (const auto& [name, value] : c.expected)
            expected[name] = juce::String::fromUTF8 (value);

        // Compares whole maps, so an opcode too many fails just as a missing one does.
        EXPECT_EQ (corvane::sfz_parse::parseOpcodeText (c.text), expected) << c.text;
    }
}

TEST (SfzParse, IntOrNote)
{
    // A note is (octave + 1) * 12 plus its step, with a sharp adding 1 and a flat taking 1 away:
    // C4 is 5 * 12 = 60, bb3 is 48 + 11 - 1 = 58, and B#4 crosses into the next octave at 72. "C#"
    // without an octave is read as octave 0, giving 13, while a bare "C" gives nothing. Results
    // are clamped to 0..127, even for numbers too long for an int. Trailing text such as ".5"
    // makes the whole value unset instead of being cut off.
    const std::pair<const char*, std::optional<int>> cases[] = {
        { "60", 60 },
        { " 60 ", 60 },
        { "200", 127 },
        { "-3", 0 },
        { "-", 0 },
        { "6-0", 6 },
        { "99999999999999", 127 },
        { "", std::nullopt },
        { "  ", std::nullopt },
        { "C4", 60 },
        { "c4", 60 },
        { "c-1", 0 },
        { "bb3", 58 },
        { "G9", 127 },
        { "C#", 13 },
        { "Db4", 61 },
        { "B#4", 72 },
        { "Cb4", 59 },
        { "g#99999999999", 127 },
        { "c-99999999999", 0 },
        { "C", std::nullopt },
        { "H4", std::nullopt },
        { "C4.5", std::nullopt },
        { "C#x", std::nullopt },
        { "60.5", std::nullopt },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (corvane::sfz_parse::parseIntOrNote (text), expected) << text;
}

// Regions are stored with inherited values already merged in, so volume=1 from <global> appears
// among the region's own opcodes. amp_veltrack and cutoff are dropped, which also keeps regions
// small when a header lists many opcodes.
TEST (SfzParse, RegionsKeepOnlyTheOpcodesTheImporterReads)
{
    const auto doc = corvane::sfz_parse::parseText ("<global> amp_veltrack=0 volume=1\n<region> sample=a.wav cutoff=100\n");
    ASSERT_EQ (doc.regions.size(), 1u);

    corvane::sfz_parse::OpcodeMap expected { { "sample", "a.wav" }, { "volume", "1" } };
    EXPECT_EQ (doc.regions[0].opcodes, expected);
    // Zero means that no <group> header came before the region.
    EXPECT_EQ (doc.regions[0].groupCounter, 0);
    EXPECT_FALSE (doc.regionLimitExceeded);
}

// Long runs of white space or of words without "=" must not make the value scan
// quadratic; at a few microseconds a character this finishes at once.
TEST (SfzParse, LongLinesParseInLinearTime)
{
    // There is no timer: a scan that looked back over the whole run at each character would need
    // about 4 * 10^12 steps here, which shows up as a test that doesn't finish.
    const int n = 2'000'000;
    juce::String spaces = "<region> sample=a" + juce::String::repeatedString (" ", n) + "b";
    // Each "w" could be the start of the next opcode's name until the scan finds that no "="
    // follows it; only the word at the very end has one.
    juce::String words = "<region> sample=" + juce::String::repeatedString ("w ", n / 2) + "lokey=1";

    auto doc = corvane::sfz_parse::parseText (spaces);
    ASSERT_EQ (doc.regions.size(), 1u);
    // Spaces inside a value are kept, so the length is the "a", the n spaces and the "b".
    EXPECT_EQ (doc.regions[0].opcodes["sample"].length(), n + 2);

    doc = corvane::sfz_parse::parseText (words);
    ASSERT_EQ (doc.regions.size(), 1u);
    EXPECT_EQ (doc.regions[0].opcodes["lokey"], "1");

    // A global header with many opcodes the importer doesn't read, then many regions.
    std::string wide = "<global>";

    for (int i = 0; i < 100'000; ++i)
        wide += " op" + std::to_string (i) + "=" + std::to_string (i);

    // Copying the whole global header into each region would mean 100'000 * 100'000 = 10^10
    // opcodes. It stays cheap only if the opcodes that aren't read are left out before regions
    // inherit them.
    doc = corvane::sfz_parse::parseText (juce::String (wide) + "\n" + juce::String::repeatedString ("<region> sample=a\n", 100'000));
    EXPECT_EQ (doc.regions.size(), 100'000u);

    // Many headers on one line ahead of a long tail without ">".
    const int headers = 200'000;
    // If the search for a closing ">" ran to the end of the line again for each header, the two
    // million characters of the tail would be read 200'000 times.
    juce::String many = juce::String::repeatedString ("<group>x=1", headers) + juce::String::repeatedString ("a", n);
    doc = corvane::sfz_parse::parseText (many + "\n<region> sample=a");
    ASSERT_EQ (doc.regions.size(), 1u);
    // Each <group> header counts, even one without regions, so the single region after them
    // belongs to group 200'000.
    EXPECT_EQ (doc.regions[0].groupCounter, headers);
}

TEST (SfzSamplePaths, TrimAndJoin)
{
    using namespace corvane::sfz_sample_paths;

    // Outer white space and quotes go first, then backslashes become "/" and leading separators
    // are dropped, so the first entry ends as "a/b.wav". Leading separators must go because JUCE
    // takes a child path that starts with one as absolute, which would leave the SFZ folder. A
    // trailing separator stays, since a default path may end in one.
    const std::pair<const char*, const char*> trims[] = {
        { " \"\\\\a\\b.wav\" ", "a/b.wav" },
        { "//a", "a" },
        { "a/", "a/" },
        { "", "" },
        { "'x.wav'", "x.wav" },
    };

    for (const auto& [text, expected] : trims)
        EXPECT_EQ (trimLeadingPathSeparators (text), expected) << text;

    // Exactly one "/" joins the parts however many separators meet there: two backslashes after
    // "Samples" and one before "a.wav" still give "Samples/a.wav". When one side is empty the
    // other is returned without an added separator, so an unset default path changes nothing.
    const std::tuple<const char*, const char*, const char*> joins[] = {
        { "Samples/", "a.wav", "Samples/a.wav" },
        { "Samples\\\\", "\\a.wav", "Samples/a.wav" },
        { "", "a.wav", "a.wav" },
        { "Samples", "", "Samples" },
        { "", "", "" },
    };

    for (const auto& [base, path, expected] : joins)
        EXPECT_EQ (joinSfzPaths (base, path), expected) << base << " + " << path;
}
// An SFZ region whose opcodes hold values no map can hold: the region made from it has
// each in its field's range (keys 0..127, tune -48..48 semitones, fine tune -100..100
// cents, volume -60..12 dB, pan -100..100).
TEST (SfzImport, OpcodesBeyondTheirRangesEnterTheMapInRange)
{
    const auto folder = scratch ("hostile");
    writeSample (folder, { "a.wav" });
    // transpose is the largest 32-bit int, so adding to it before it is clamped would overflow.
    // Most of the other values lie outside both the SFZ and the map ranges.
    const auto result = importFile (writeSfz (folder, "<region> sample=a.wav lokey=-5 hikey=400 pitch_keycenter=400 lovel=-5 hivel=400"
                                                      " transpose=2147483647 tune=-99999 volume=120 pan=400\n"));
    ASSERT_EQ (result.samples.size(), 1) << result.error;

    // Checks the end of the path, the region that goes into the map, and so doesn't depend on
    // whether a value is limited while parsing or while the region is made.
    const auto region = sample_map_file_operations::makeRegion (result.samples[0], 1);
    EXPECT_EQ (region.lowNote, 0);
    EXPECT_EQ (region.highNote, 127);
    EXPECT_EQ (region.rootNote, 127);
    EXPECT_EQ (region.lowVelocity, 0);
    EXPECT_EQ (region.highVelocity, 127);
    // The positive transpose ends at the upper bound of tune, and the negative SFZ tune below at
    // the lower bound of fineTune, so both directions of clamping are covered.
    EXPECT_EQ (region.tune, 48);
    EXPECT_EQ (region.fineTune, -100);
    EXPECT_EQ (region.volume, 12);
    EXPECT_EQ (region.pan, 100);
}
} // namespace
