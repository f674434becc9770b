#pragma once

#include "model/SampleMapProjectState.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"
#include "project/CreatorProjectState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The ".SMP" project file: the whole project as one XML document, every sample
// referenced by path (each path stored twice: as held and relative to the project's
// folder), never any audio.
//
// Static operations only. They read nothing but their arguments and keep no state,
// so they run on any thread as long as the Data is not changed meanwhile (the project
// commands call them on the message thread, the instrument export from its worker).
class CorvaneProjectDocument
{
public:
    CorvaneProjectDocument() = delete;

    // The whole in-memory project.
    struct Data
    {
        juce::String projectName { "New Project" };
        int selectedTab = 0; // 0 the Sample Map page, 1 the Creator page
        CreatorProjectState creator;
        SampleMapProjectState sampleMap;
    };

    // What the reader accepts of a file, so that nothing read sizes an allocation or
    // drives recursion without bound. Files the writer makes stay far inside these.
    struct Limits
    {
        // Larger files are refused as invalid (plug-in states and arranger-native
        // templates are stored inline, and a map of 100,000 regions saves as about
        // 140 MB, so real projects can run to hundreds of MB).
        static constexpr juce::int64 maximumFileBytes = 512 * 1024 * 1024;
        // ParentSource levels below a region's Source; deeper ones are not read (and
        // not written). Real chains are two or three levels deep.
        static constexpr int maximumParentSourceDepth = 32;
        // Element nesting accepted by the XML reader: the deepest element the writer
        // makes (a RenderClipPoints under the last allowed ParentSource) plus room.
        static constexpr int maximumXmlDepth = 48;
        // Captured-region indices at or above this are skipped whatever the number of
        // planned regions.
        static constexpr int maximumCapturedRegionIndex = 1 << 20;

        // The most regions (the sample map's and the Creator plan's together) and the
        // most layers a project may hold, so that the window keeps within a budget of
        // about 1 GB: it spends about 2 KB on each region it holds (300,000 regions on
        // eight layers peak at about 600 MB) and less on each layer (300,000 layers of
        // one region each peak at about 770 MB). A project past either limit is
        // refused before anything is sized by its count.
        static constexpr int maximumRegions = 300000;
        static constexpr int maximumLayers = 300000;

        // Elements of the document: room for every region at the limit with its
        // source chain, clip points and selection entry, and for every layer.
        static constexpr int maximumXmlElements = 8 * maximumRegions + 2 * maximumLayers;

        // Attributes an element holds without counting against maximumXmlElements
        // (more than twice the most the writer sets on one element, a region's 30).
        // Each attribute beyond them counts as one element, so that repeated attributes
        // are bounded, and refused, as elements are.
        static constexpr int attributesPerElement = 64;
    };

    //==============================================================================
    // Writing.

    // The document's root element for the Data. Relative path companions are written
    // only when `baseFolder` is a real folder (not the default juce::File).
    static std::unique_ptr<juce::XmlElement> createXml (const Data& data, const juce::File& baseFolder);

    // Writes the project onto `target` whole or not at all (AtomicFileReplacement: a
    // link is followed to its file, and the file's permissions are kept), with paths
    // relative to the target's folder; the text goes to the file as it is made. A
    // target that is read-only for the user is replaced only with `replaceReadOnly`
    // (the user was asked). A project of more regions, layers or elements than the
    // reader opens is refused before any text is written; one whose file would be
    // larger than Limits::maximumFileBytes is refused by the writer, which never
    // commits a text past the limit. On failure sets `error` to one sentence and an
    // existing file keeps its bytes; on success empties `error`.
    static bool save (const juce::File& target, const Data& data, juce::String& error, bool replaceReadOnly = false);

    // The same with a smaller limit than the file limit (the refusal is tested
    // through it).
    static bool save (const juce::File& target, const Data& data, juce::String& error, bool replaceReadOnly, juce::int64 maximumBytes);

    // Why a save of `data` into `folder` would be refused for its size, found before
    // any text is written: the project holds more regions, layers or elements than the
    // reader opens, or its file would be larger than `maximumBytes`. The file's size is
    // worked out (every length of its text counted, none of it made) only for a project
    // that could come near the limit. Empty when the save may go ahead.
    static juce::String refusalToSave (const Data& data, const juce::File& folder, juce::int64 maximumBytes = Limits::maximumFileBytes);

    // The project's text as `save` would write it, but without relative paths: the
    // same Data always gives the same text (the dirty test compares these). Empty
    // when the text would be larger than Limits::maximumFileBytes (no project's text
    // is empty, so such a project never counts as unchanged).
    static juce::String serialise (const Data& data);

    // What writeText wrote.
    struct TextWrite
    {
        juce::int64 bytes = 0; // of text made (up to where the limit stopped it)
        bool tooLarge = false; // the text is longer than the limit allowed
        bool whole = false;    // the whole text fitted and the stream took every byte
        // Texts (names, paths) that could not be written as held (a surrogate, bytes
        // that are not UTF-8) and were written as the reader reads them back instead.
        int cleanedTexts = 0;
    };

    // Writes the project's text (the file's, with relative paths against
    // `baseFolder` when it is a real folder) onto `destination` as it is made, so
    // that neither the element tree nor the text is ever held whole. Stops once the
    // text would pass `maximumBytes`; what reached the stream is then only its
    // beginning. Any thread, like the other operations.
    static TextWrite writeText (const Data& data,
                                const juce::File& baseFolder,
                                juce::OutputStream& destination,
                                juce::int64 maximumBytes = Limits::maximumFileBytes);

    static void appendClipPoints (juce::XmlElement& parent, const juce::String& tagName, const WaveformClipPoints& points);
    static void appendSourceDescriptor (juce::XmlElement& parent,
                                        const juce::String& tagName,
                                        const SampleMapSourceDescriptor& descriptor,
                                        const juce::File& baseFolder);

    //==============================================================================
    // Reading.

    // Reads the project file into `data`, leniently: missing attributes and elements
    // keep the caller's values or take fixed defaults, lists are appended to, unknown
    // content is ignored. Region, source and instrument values are brought into their
    // fields' ranges as they are read (sample_map_field_sanitising), so a hand-made
    // file can't put a value into the map that the map could not hold. False (with
    // `error` set and `data` untouched) when the file does not exist as a file, is not
    // a readable project document, passes the limits, or holds a project that could not
    // be saved again where it is (refusalToSave): what opens can be saved. On true
    // `error` is not touched.
    static bool load (const juce::File& file, Data& data, juce::String& error);

    // The same, adding to `warnings` one sentence for each region whose text decoding
    // changed in a way the user must know of: characters no file can hold (a lone
    // surrogate) read as U+FFFD, or a sample path whose file exists only under bytes
    // that are not UTF-8 (the path as read names no file). At most a few regions are
    // named; one more sentence counts the rest.
    static bool load (const juce::File& file, Data& data, juce::String& error, juce::StringArray& warnings);

    // The Creator part a window holds once it has applied a loaded one: the project's
    // own plan, the plan its settings make when it stored none, the window's present
    // Creator part when the project has none. Message thread, like the window.
    using HeldCreator = std::function<CreatorProjectState (const CreatorProjectState& loaded)>;

    // The same, counting the project as the window will hold it (its Creator part as
    // `heldCreator` gives it), so that what opens in the window can be saved from it.
    // `data` receives the project as the file holds it.
    static bool load (const juce::File& file, Data& data, juce::String& error, juce::StringArray& warnings,
                      const HeldCreator& heldCreator);

    static WaveformClipPoints readClipPoints (const juce::XmlElement& element);
    static SampleMapSourceDescriptor readSourceDescriptor (const juce::XmlElement& element, const juce::File& baseFolder);

    //==============================================================================
    // The text forms, shared with the tests.

    // Integer text as atoi reads it (leading white space, optional sign, digits up to
    // the first other character; no number reads 0), saturating at the type's range
    // instead of overflowing.
    static int parseInt (juce::StringRef text) noexcept;
    static juce::int64 parseInt64 (juce::StringRef text) noexcept;

    // A stored path and its relative companion turned back into one path, for a
    // project in `baseFolder`: the relative candidate when a regular file exists there,
    // else the stored path when it is absolute and a regular file exists there, else
    // the candidate.
    static juce::String resolvePathPair (const juce::String& storedPath,
                                         const juce::String& relativePath,
                                         const juce::File& baseFolder);

    // The relative companion written for a path (empty: none is written).
    static juce::String relativePathText (const juce::String& path, const juce::File& baseFolder);
};
