#pragma once

#include "app/CorvaneFileChooserState.h"
#include "app/MainComponentExportHost.h"
#include "export/CorvaneExportSettings.h"
#include "export/CorvaneExporter.h"
#include "project/CorvaneProjectDocument.h"
#include "ui/SampleFileChooserSlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CorvaneExportReplacement;

// The File menu's "Export": the export dialog, the stored options, the chooser, the
// replace prompt, the export behind a cancellable progress window and the outcome.
// A chain of asynchronous steps on the message thread; only the export itself runs on
// the progress window's worker thread, over copies taken before it starts.
//
// "Replace" never deletes what the user made: an export that would replace the open
// project or the samples the map plays, that would write through a folder linked out
// of the target, or that would leave out a region whose audio is missing, is refused
// with a message (when the target is chosen, again after the replace prompt, and in
// the pipeline itself); the entries in the way are moved aside and deleted only once
// the export has succeeded (put back otherwise; see CorvaneExportReplacement), and
// entries an earlier export left aside when it was killed are put back, or named, at
// the next export into their folder.
namespace main_component_export
{
// The arranger's sample-maps folder from its path text, normalised as the setting
// stores it ("~" alone or "~/" for the home folder; empty text gives the default).
juce::File arrangerFolderFromPathText (const juce::String& pathText);

// The closing message of an export whose files do not all lie in the chosen `target`
// folder (the arranger's maps): "Export finished." and, for each folder in the order of
// its first file, one line naming the kinds of file that went there ("SFZ and WAV files
// went to /path."). Empty when every planned file lies in or below `target`.
juce::String describeWhereTheExportWent (const juce::File& target, const juce::Array<CorvaneExporter::PlannedOutput>& planned);

// The command. One per main component; it holds the open dialog and the chooser
// between the steps. Message thread only.
class ExportCommand
{
public:
    // A null chooser slot means the desktop's own chooser (JuceFileChooserSlot). The
    // host must outlive the command.
    ExportCommand (ExportHost& host, std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> chooser);
    ~ExportCommand();

    // Step 1: does nothing when the map has no regions; else closes a dialog still
    // open from an earlier call and opens the export dialog.
    void run();

    // The steps after the dialog, for the dialog's callback and for tests.
    void confirm (Settings settings);
    void chooserReturned (const juce::File& result, bool folderMode, const juce::String& baseName,
                          corvane::file_chooser_state::Purpose purpose);

    // Closes the chooser and lets go of the dialog (shutdown).
    void close();

    // The chooser slot (tests put in their own and answer its requests), and the open
    // dialog window.
    sample_map_import_export_ui::FileChooserSlot& getChooser() noexcept { return *chooser; }
    void setChooser (std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> slot);
    juce::Component* getOpenDialog() const noexcept { return openDialog.getComponent(); }

private:
    void start (const juce::File& target, const juce::String& baseName, const juce::File& nativeFolder,
                std::shared_ptr<CorvaneExportReplacement> replacement);
    void checkAndAsk (const juce::File& target, const juce::String& baseName, const juce::File& nativeFolder);
    juce::File openProjectFile() const;
    void showMessage (const juce::String& message) const;

    ExportHost& host;
    std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> chooser;
    juce::Component::SafePointer<juce::Component> openDialog;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ExportCommand)
};
} // namespace main_component_export
