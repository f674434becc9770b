#pragma once

#include "samplemap/SampleMapPageCommands.h"
#include "ui/CanvasZoomCommands.h"

#include <juce_core/juce_core.h>

// What the application commands and the menu bar run, one small interface an area,
// each implemented by the object that owns the work. The main component holds a
// pointer to each (MainComponentCommandTargets); a command or menu item whose
// interface is absent (a null pointer) stays disabled and does nothing.
//
// Message thread only.

// The project document's File menu commands. MainComponent implements them.
class ProjectCommands
{
public:
    virtual ~ProjectCommands() = default;

    virtual void newProject() = 0;
    // Update SFZ: whether a linked region's source SFZ can be rewritten, and the rewrite.
    virtual bool canUpdateSourceSfz() const = 0;
    virtual void updateSourceSfz() = 0;
    virtual void exportProject() = 0;
    // The number of regions in the project data as it would be saved.
    virtual int countProjectRegions() const = 0;
    // The recent projects, newest first: existing files with an accepted extension.
    virtual juce::Array<juce::File> getRecentProjectFiles() const = 0;
    // File > Quit: asks about unsaved work as closing the window does, and quits
    // the application unless the answer keeps it running.
    virtual void requestQuit() = 0;
};

// The File menu's sample items: the load prompt, and the selected samples written back
// to their files or to a chosen file or folder. MainComponent implements them on the
// Sample Map page it shows; nothing happens while another page is shown.
class SampleFileCommands
{
public:
    virtual ~SampleFileCommands() = default;

    virtual void loadSample() = 0;
    virtual void saveSample() = 0;
    virtual void saveSampleAs() = 0;
};

// The chooser-driven instrument imports of the File menu's "Import" sub-menu.
// MainComponent implements them.
class InstrumentImportCommands
{
public:
    enum class Format
    {
        sfz,
        sf2,
        perrowNative
    };

    virtual ~InstrumentImportCommands() = default;

    // Whether the format can be imported at all (its item is disabled otherwise).
    virtual bool canImportInstrument (Format format) const = 0;
    // Opens the chooser for the format; nothing while the Sample Map page is hidden.
    virtual void importInstrument (Format format) = 0;
};

// The Options menu's settings dialog.
class SettingsCommands
{
public:
    virtual ~SettingsCommands() = default;

    virtual void openSettings() = 0;
};

// The interfaces the commands and menus reach, none owned: each points into the page,
// the canvas panel or the main component that implements it, and all of them outlive
// the main component's use. Null means absent: its commands stay disabled.
struct MainComponentCommandTargets
{
    ProjectCommands* project = nullptr;
    SampleFileCommands* sampleFiles = nullptr;
    InstrumentImportCommands* imports = nullptr;
    // The Sample Map page's editing.
    SampleMapPageCommands* sampleMap = nullptr;
    // Each page's canvas zoom; the shown page picks which one the View menu reaches.
    CanvasZoomCommands* sampleMapCanvas = nullptr;
    CanvasZoomCommands* creatorCanvas = nullptr;
    SettingsCommands* settings = nullptr;
};
