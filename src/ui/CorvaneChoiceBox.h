#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace corvane::ui
{
// The answers of the system's choice boxes, numbered as the boxes list their
// buttons.
enum class UpdateAvailableChoice
{
    ok = 0,
    download = 1
};

enum class ProjectImportModeChoice
{
    add = 0,
    replace = 1,
    cancel = 2
};

enum class ReplaceExistingExportChoice
{
    replace = 0,
    cancel = 1
};

enum class ReplaceFileChoice
{
    replace = 0,
    cancel = 1
};

enum class ClearCacheChoice
{
    clear = 0,
    cancel = 1
};

enum class PartialRunChoice
{
    keep = 0,
    remove = 1
};

enum class LocateSamplesChoice
{
    searchAgain = 0,
    openWithoutThem = 1
};

// The one adapter for the system's asynchronous message boxes with choices.
// Every box is a juce::AlertWindow whose buttons each carry an explicit result
// and explicit keys, so an answer never depends on how the platform's own
// message boxes number their buttons or which button they give Escape. Keys go
// to the window, never to a focused button. Every box wears the program's dialog
// look (dialog_style). Message thread only.
class ChoiceBox
{
public:
    struct Button
    {
        juce::String text;
        int result = 0;
        // Shortcuts of the button; an invalid key press means none.
        juce::KeyPress key {};
        juce::KeyPress secondKey {};
    };

    struct Options
    {
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        juce::String title;
        juce::String message;
        std::vector<Button> buttons;
        // The answer when the window is closed through the window manager.
        int closeResult = 0;
        // The component the box is centred on; may be null.
        juce::Component* associatedComponent = nullptr;
    };

    // Shows the box. onResult (may be empty) runs once, on the message thread
    // after the box has closed, with the result of the pressed button (or
    // closeResult). It never runs when the box was closed by something else
    // (the application's shutdown closes every open box without an answer).
    // Returns the window, owned by the modal manager and deleted when
    // answered, or null while the application shuts down.
    static juce::AlertWindow* show (const Options& options, std::function<void (int result)> onResult);

    // The box show() shows, laid out as it is shown (its size, its buttons' places) but
    // neither shown nor answered: where a user finds its buttons.
    static std::unique_ptr<juce::AlertWindow> create (const Options& options);

    // The icon of a box: a disc (information, question) or a triangle (warning) with its
    // sign cut out, side iconSide, centred in the column of iconColumnWidth left of the
    // text and level with the title's top (textTop), kept above the buttons: the area
    // for text that ends at textAreaBottom (box coordinates). Empty when no icon fits.
    static constexpr int iconColumnWidth = 80;
    static constexpr int iconSide = 44;
    static constexpr int textTop = 30;
    static juce::Rectangle<int> iconArea (int textAreaBottom);
    static juce::Colour iconColour (juce::MessageBoxIconType type);
    static juce::Colour questionIconColour();

    // "Update Available": information icon; "OK" (Return, Escape) and
    // "Download"; the results are UpdateAvailableChoice.
    static Options updateAvailable (const juce::String& message, juce::Component* associatedComponent);

    // The add-or-replace question: question icon; "Add" (Return), "Replace"
    // and "Cancel" (Escape); closing cancels. Results: ProjectImportModeChoice.
    static Options projectImportMode (const juce::String& title, const juce::String& message,
                                      juce::Component* associatedComponent);

    // "Replace Existing Export?": warning icon; "Replace" (no key) and
    // "Cancel" (Return, Escape); closing cancels. Results:
    // ReplaceExistingExportChoice.
    static Options replaceExistingExport (const juce::String& message, juce::Component* associatedComponent);

    // Whether to replace a file the user did not name exactly or made read-only:
    // warning icon; "Replace" (no key) and "Cancel" (Return, Escape); closing
    // cancels. Results: ReplaceFileChoice.
    static Options replaceFile (const juce::String& title, const juce::String& message,
                                juce::Component* associatedComponent);

    // Shows replaceFile and hands `answer` true for "Replace", false for "Cancel",
    // Escape, Return or closing the box, and false at once when no box can be shown.
    static void askToReplaceFile (const juce::String& title, const juce::String& message,
                                  juce::Component* associatedComponent, std::function<void (bool replace)> answer);

    // "Clear Cache" while the open map plays files from the cache: warning icon;
    // "Clear" (no key) and "Cancel" (Return, Escape); closing cancels. Results:
    // ClearCacheChoice.
    static Options clearCacheInUse (const juce::String& message, juce::Component* associatedComponent);

    // "Create Samples" after a run that stopped with captures made: warning icon;
    // "Keep" (Return, Escape) and "Remove" (no key); closing keeps, so nothing is
    // deleted without the button that says so. Results: PartialRunChoice.
    static Options keepPartialRun (const juce::String& message, juce::Component* associatedComponent);

    // "Locate Samples" after a search that found none of a project's missing samples:
    // warning icon; "Search Again" (Return, Escape) and "Open Without Them" (no key);
    // closing searches again. Results: LocateSamplesChoice.
    static Options locateSamplesNothingFound (const juce::String& message, juce::Component* associatedComponent);

    // A notice with one "OK" (Return, Escape), result 0.
    static Options notice (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                           juce::Component* associatedComponent);
};
} // namespace corvane::ui
