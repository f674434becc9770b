#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// The files through which the plug-in scan thread and its scan workers (child
// processes of this executable) talk, and the routines both sides share to write and
// read them. Nothing here starts a process or touches a plug-in format.
//
// Every file of the exchange folder is written whole: the text goes to a new
// temporary file beside the target that is then renamed over it, as UTF-8 without a
// byte-order mark, with CR LF line ends; a link at the target's name is replaced, never
// followed. Readers open a file without following a link and read only a regular file
// of bounded size; anything else reads as empty text. A reader running beside a writer
// therefore sees either the old or the new text. Text cut short (a disk that filled up,
// a file planted by hand) is read as far as it is whole and never taken for more.
//
// Plain functions; any thread.
class ProjectXmlTree;

namespace main_component_plugin_scan
{
// One plug-in file or identifier to scan.
struct ScanCandidate
{
    // The short name of its plug-in format ("VST3" for everything the scan writes).
    juce::String formatName;
    // The file path (or other identifier) handed to the plug-in format.
    juce::String identifier;
    // The name shown while it is scanned; may be empty.
    juce::String displayName;

    bool operator== (const ScanCandidate&) const = default;
};

// Names of the exchange folder and its files.
namespace exchange_names
{
inline constexpr const char* folder = "Corvane_pluginScan";
inline constexpr const char* pluginCandidates = "pluginCandidates.txt";
inline constexpr const char* waveshellCandidates = "waveshellCandidates.txt";
inline constexpr const char* deadMansPedal = "deadmanspedal";
inline constexpr const char* knownListIn = "knownPluginList_in.xml";
inline constexpr const char* knownListOut = "knownPluginList_out.xml";
inline constexpr const char* searchPaths = "pluginSearchPaths.txt";
inline constexpr const char* progress = "progress.txt";
inline constexpr const char* waveShellPreScan = "waveshell_prescan";
// The empty known list, written when a list yields no XML.
inline constexpr const char* emptyKnownList = "<KNOWNPLUGINS/>";
} // namespace exchange_names

// The largest exchange file that is read at all (a candidate list of a hundred
// thousand plug-ins stays far below it); a larger one reads as empty text.
inline constexpr juce::int64 maximumExchangeFileBytes = 32 * 1024 * 1024;

//==============================================================================
// The per-user private folder

// Creates `folder` when it is missing (mode 0700, its parent must exist) and checks
// it before use: it must be a real folder (no link), owned by the running user, with
// no access for group or others. Returns an empty text when it may be used, else one
// sentence saying why not; a folder that fails the check is left as it is.
juce::String preparePrivateFolder (const juce::File& folder);

// The folder under which the exchange folder is made: $XDG_RUNTIME_DIR when it is set,
// absolute, passes the private-folder check and can be written, else "corvane-<uid>" in the
// temporary folder ($TMPDIR or /tmp), which preparePrivateFolder then makes and
// checks. Nothing is created here.
juce::File getDefaultPrivateBase();

//==============================================================================
// Writing and reading whole files

// Writes the text, every line feed as CR LF, through a temporary file renamed over
// the target (a link at the target's name is replaced, not followed). False when
// anything failed; the target is then as it was.
bool writeExchangeText (const juce::File& file, const juce::String& text);

// The same for the list of skipped plug-ins kept in the settings folder: one of its own
// files, synced before the rename, its permissions kept; anything at its name that is
// not a regular file (a link, a folder, a FIFO, a device) is moved aside first and said
// in `notice` (own_files::clearName), never written through or onto.
bool writeSkippedListFile (const juce::File& file, const juce::String& text, juce::String& notice);

// The text of a regular file of at most `maximumBytes`, opened without following a
// link; empty when the file is missing, is a link, a folder or anything else, is
// larger, or cannot be read. Decoded as UTF-8 (bytes that are not are taken as
// Windows-1252); a NUL byte ends the text.
juce::String readExchangeText (const juce::File& file, juce::int64 maximumBytes = maximumExchangeFileBytes);

// Whether a regular file (not a link) exists at the path.
bool isRegularFile (const juce::File& file);

// Splits at LF, CR LF or CR, as juce::StringArray::addLines does.
juce::StringArray splitLines (const juce::String& text);

// The lines joined by line feeds, no line end after the last one.
juce::String joinLines (const juce::StringArray& lines);

// A path or identifier as one field of a line: a backslash, TAB, CR and LF written as
// "\\", "\t", "\r" and "\n", so that a file name holding them reads back exactly.
// Identifiers are escaped in candidate lines, progress texts, pedals, the dead-man's
// list and the search-path file; display names are not (their TABs and line breaks
// become spaces).
juce::String escapeLineField (const juce::String& text);
// The reverse; a backslash before any other character is kept as written.
juce::String unescapeLineField (const juce::String& text);

//==============================================================================
// Candidate lines

// True when the trimmed text starts with "/", "~/", "./" or "../", or ends with
// ".vst3" or ".component" (ignoring case).
bool isPathLikeIdentifier (const juce::String& text);

// One candidate line: format, TAB, identifier, TAB, display name; a line without a
// TAB is an identifier whose format is inferred from it. The identifier field is
// trimmed, unescaped (unescapeLineField) and trimmed again, so what makeCandidateLine
// writes for a candidate read here reads back exactly. Nothing for a blank line or an
// identifier that is empty or only white space once unescaped.
std::optional<ScanCandidate> parseCandidateLine (juce::String line);

// The line the scan writes for a candidate: each field trimmed, the identifier escaped
// (escapeLineField) and TAB, CR and LF in the display name made spaces, so the line
// holds exactly two TABs.
juce::String makeCandidateLine (const juce::String& formatName,
                                const juce::String& identifier,
                                const juce::String& displayName);

// The candidates of a candidate file's text: lines trimmed, blank ones dropped, those
// that parse kept, in order.
juce::Array<ScanCandidate> parseCandidateList (const juce::String& text);

// Whether the format's short name starts with "VST" (ignoring case).
bool isVstFamily (const juce::String& formatName);

// A WaveShell: a VST-family candidate whose identifier's last path component holds
// "waveshell" (ignoring case).
bool isWaveShellCandidate (const juce::String& formatName, const juce::String& identifier);

//==============================================================================
// Progress text

// What a progress text says: five lines (fraction with three decimals, checked/total,
// format short name, display name, identifier); shorter texts as stated in the .cpp.
struct ProgressInfo
{
    double fraction = -1.0;
    int checkedCount = 0;
    int totalCount = 0;
    juce::String format;
    juce::String name;
    juce::String identifier;
};

ProgressInfo parseProgressText (const juce::String& text);

// The same with the outputs as arguments; `identifier` may be null.
void parseProgressText (const juce::String& text,
                        double& fraction,
                        int& checkedCount,
                        int& totalCount,
                        juce::String& format,
                        juce::String& name,
                        juce::String* identifier = nullptr);

// The five-line text a worker writes when it begins a candidate.
juce::String makeProgressText (int checkedCount,
                               int totalCount,
                               const juce::String& format,
                               const juce::String& name,
                               const juce::String& identifier);

// The leading decimal integer of the text (optional sign, then digits), 0 when there
// is none; clamped to the int range.
int leadingInteger (const juce::String& text);

//==============================================================================
// Dead-man's pedal

// The lines of the pedal that hold a non-blank character, not trimmed, unescaped; none
// for a missing file.
juce::StringArray readDeadMansPedalFile (const juce::File& file);

// The lines, escaped, joined by line feeds (CR LF on disk, no final line end).
bool writeDeadMansPedalFile (const juce::File& file, const juce::StringArray& lines);

// The pedal as read at the start of a format's work: WaveShell bundles dropped (they
// are retried), duplicates dropped; the file is rewritten only when that changed it,
// and a file with no lines is never written.
void filterDeadMansCrashFile (const juce::File& file);

// Appends the identifier to the pedal after removing every line equal to it.
bool addToDeadMansPedal (const juce::File& file, const juce::String& identifier);

// Removes every line equal to the identifier; the file is rewritten only when one was there.
bool removeFromDeadMansPedal (const juce::File& file, const juce::String& identifier);

// The worker's pedal entry around one scan, in time independent of the pedal's length:
// appends the identifier as a line of its own (the file made when missing; a link or
// anything but a regular file refused) and returns the file's size before, or -1 when
// the line could not be written whole (nothing of it is left then). The worker is the
// pedal's only writer while it runs, so cutting the file back to that size afterwards
// removes exactly that line.
juce::int64 appendToDeadMansPedal (const juce::File& file, const juce::String& identifier);
bool truncateDeadMansPedal (const juce::File& file, juce::int64 size);

//==============================================================================
// The dead-man's list of a whole scan: each plug-in a worker was stuck on, with why.

struct SkippedPlugin
{
    juce::String identifier;
    // One sentence: "It crashed while it was scanned (signal 11)." and the like.
    juce::String reason;

    bool operator== (const SkippedPlugin&) const = default;
};

// One line an entry: identifier (escaped), TAB, reason; a line without a TAB is an
// identifier with no reason. Linear in the number of entries.
juce::Array<SkippedPlugin> parseDeadMansList (const juce::String& text);
juce::String makeDeadMansListText (const juce::Array<SkippedPlugin>& entries);

//==============================================================================
// Known-list files

// The known list's XML element in a known-list file's text. Text that does not parse
// as a whole (a file cut short) is read as far as its plug-in entries are whole: the
// text after the last complete "PLUGIN" element is dropped and the list closed. Null
// when not even that parses, when the document element is not "KNOWNPLUGINS", or for
// empty text.
std::unique_ptr<juce::XmlElement> parseKnownListText (const juce::String& text);

// The same known list as a tree over the text (its document element is element 0):
// the list's entries without an object for each of them and each of their attributes.
std::unique_ptr<ProjectXmlTree> parseKnownListTree (const juce::String& text);

// The text of a known list's XML as the exchange files hold it (JUCE's default text
// format: declaration, UTF-8, line width 60); the empty list's text for null.
juce::String knownListXmlText (const juce::XmlElement* element);

//==============================================================================
// Folders that may hold Audio Units (only a format named "AU" asks; none is
// registered on this platform, so with VST3 alone these decide nothing).

bool pathMayContainAudioUnits (const juce::File& folder);
bool searchPathsMayContainAudioUnits (const juce::FileSearchPath& path);
} // namespace main_component_plugin_scan
