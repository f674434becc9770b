#pragma once

#include "app/CorvaneVersionCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The update check as the user meets it: silently at start-up, with a report from
// the Help menu, and the "Update Available" prompt. The network work runs on a
// halvek::AsyncTask; everything here runs on the message thread, and the component a
// check reports to is reached only through a weak reference, so a check that ends
// after its window has gone shows nothing.
namespace main_component_actions
{
constexpr int startupVersionCheckDelayMs = 300;

// What the update check needs of the desktop.
class UpdateCheckPrompts
{
public:
    virtual ~UpdateCheckPrompts() = default;

    // The centred one-button message prompt: the button "OK", height scale 1, no
    // dismissal callback. Returns at once.
    virtual void showMessage (juce::Component* context, const juce::String& title, const juce::String& message) = 0;

    // Opens the address in the default browser; false when no browser could be
    // launched.
    virtual bool openInBrowser (const juce::String& address) = 0;
};

// The prompts in use: those installed, else a default that shows a one-button choice
// box and opens the browser with xdg-open. Installing null restores the default.
// The installer keeps ownership.
UpdateCheckPrompts& getUpdateCheckPrompts();
void setUpdateCheckPrompts (UpdateCheckPrompts* prompts);

// Start-up: 300 ms later, when the component still exists, checks in the background
// and shows the update prompt only when a newer version exists.
void triggerStartupVersionCheck (juce::Component* component);

// Drops every start-up check still waiting for its delay (the application calls it
// at shutdown, so an early quit leaves no timer behind).
void cancelPendingStartupVersionChecks();

// The Help menu's "Check for Updates": checks at once and reports every outcome on
// the component under the title "Check for Updates".
void checkForUpdates (juce::Component* component);

// What a check from the Help menu does with its result.
void reportManualCheckResult (juce::Component* component, const VersionCheckResult& result);

// The "Update Available" box: "OK" (Return, Escape) and "Download" (D). "Download"
// opens the download page; when no browser can be launched and the component still
// exists, a message says so.
void showUpdateAvailablePrompt (juce::Component* component, const VersionCheckResult& result);
} // namespace main_component_actions
