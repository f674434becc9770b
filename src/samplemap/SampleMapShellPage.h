#pragma once

#include "model/SampleMapModes.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class AudioEngineInterface;
class SampleMapPagePreviewLink;

// The narrow faces the main window sees of the full Sample Map page, beyond
// SampleMapPageInterface. A page answers each through SampleMapPageInterface
// (getDisplayOptions, getInstrumentImporter, getPreviewHost); a placeholder or a test
// page answers null and the window goes without. Message thread only.

// The page's display options, which the Settings dialog shows and changes. Each
// setter returns false when the changed options could not be saved.
class SampleMapDisplayOptions
{
public:
    virtual ~SampleMapDisplayOptions() = default;

    virtual MiddleCStandard getMiddleCStandard() const = 0;
    // Stores the standard with the other options, then the keyboard strip takes the
    // new octave numbers.
    virtual bool changeMiddleCStandard (MiddleCStandard standard) = 0;
    virtual bool isSelectRegionWithMidiEnabled() const noexcept = 0;
    virtual bool changeSelectRegionsWithMidi (bool enabled) = 0;
    virtual bool isShowRegionNamesEnabled() const noexcept = 0;
    virtual bool changeShowRegionNames (bool enabled) = 0;
};

// Instrument files (.sfz, .sf2 and the arranger's native maps) into the page's map.
class SampleMapInstrumentImporter
{
public:
    virtual ~SampleMapInstrumentImporter() = default;

    // The page asks these around an import; empty ones ask nothing and tell no one.
    struct Callbacks
    {
        // An import that replaces a map with content asks first; `done` hears whether
        // the map may be replaced.
        std::function<void (std::function<void (bool mayReplace)> done)> confirmReplaceProject;
        // An instrument file was loaded: replaced tells whether it replaced the map.
        std::function<void (const juce::File& file, bool replaced)> fileImported;
        // Several instrument files replaced the map in one import.
        std::function<void()> severalFilesReplacedMap;
    };
    virtual void setImportCallbacks (Callbacks callbacks) = 0;

    // The choosers of File > Import.
    virtual void promptImportSfz() = 0;
    virtual void promptImportSf2() = 0;
    virtual void promptImportPerrowNativeSampleMaps() = 0;

    // The import of a file the user named; onFinished hears whether it imported.
    virtual void importSfzFile (const juce::File& file, std::function<void (bool imported)> onFinished) = 0;
    virtual void importSf2File (const juce::File& file, std::function<void (bool imported)> onFinished) = 0;
    virtual bool importPerrowNativeSampleMapFiles (const juce::Array<juce::File>& files,
                                                   std::function<void (bool imported)> onFinished) = 0;
};

// The page's sound: the link that keeps its mirror and single-region preview in step
// with it, and the notice that a note was played.
class SampleMapPreviewHost
{
public:
    virtual ~SampleMapPreviewHost() = default;

    // A link for this page and the engine (SampleMapPagePreviewLink), not yet connected;
    // both must outlive it.
    virtual std::unique_ptr<SampleMapPagePreviewLink> makePreviewLink (AudioEngineInterface& engine,
                                                                       std::function<void()> fileInfoChanged) = 0;
    // Told whenever the page plays a note, from its keys or its canvas.
    virtual void setPlayedCallback (std::function<void()> played) = 0;
};
