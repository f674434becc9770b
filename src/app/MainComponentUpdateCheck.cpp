/*
 * Runs a version check in the background and turns its result into prompts, by two routes that
 * share startCheck. At start-up a timer waits in pendingStartupChecks, then hands its weak
 * component reference to startStartupCheck, which speaks up only for a newer version. The Help
 * menu's route starts at once and gives its result to reportManualCheckResult. Both use
 * showUpdateAvailablePrompt for a newer version. Plain messages and the browser go through
 * getUpdateCheckPrompts, so installed prompts serve both routes.
 */
#include "app/MainComponentUpdateCheck.h"

#include "app/CorvaneBrowserLauncher.h"
#include "app/HalvekAsyncTask.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneChoiceBox.h"

namespace main_component_actions
{
namespace
{
class DefaultUpdateCheckPrompts final : public UpdateCheckPrompts
{
public:
    void showMessage (juce::Component* context, const juce::String& title, const juce::String& message) override
    {
        corvane::ui::showCenteredMessagePrompt (context, title, message, "OK", 1.0f, {});
    }

    bool openInBrowser (const juce::String& address) override
    {
        return corvane::browser_launcher::openUrl (address);
    }
};

// Returns the static pointer by reference, so that setUpdateCheckPrompts writes the same slot that
// getUpdateCheckPrompts reads. Null means the default prompts are in use.
UpdateCheckPrompts*& installedPrompts()
{
    static UpdateCheckPrompts* prompts = nullptr;
    return prompts;
}

using WeakComponent = juce::Component::SafePointer<juce::Component>;

void startCheck (std::function<void (const VersionCheckResult&)> completion)
{
    // Read on the message thread, so the work touches nothing but the network.
    const auto settings = loadUpdateCheckSettings();
    // The settings are captured by value, since startCheck can return while the work is still
    // running.
    halvek::AsyncTask<VersionCheckResult>::start ([settings]
                                                  { return fetchVersionCheckResult (settings); },
                                                  std::move (completion),
                                                  juce::Thread::Priority::low);
}

void startStartupCheck (WeakComponent weak)
{
    // The component may have gone during the delay; leaving here saves the settings read and the
    // request.
    if (weak == nullptr)
        return;

    startCheck ([weak] (const VersionCheckResult& result)
                {
                    // Tested again because the component can also go while the request runs. Any
                    // other status stays silent at start-up.
                    if (weak != nullptr && result.status == newerVersionAvailable)
                        showUpdateAvailablePrompt (weak.getComponent(), result); });
}

// The delay before a start-up check. Unlike Timer::callAfterDelay, whose timer is
// freed only when it fires, a pending one here can be cancelled, so a quit within
// the delay leaves nothing behind. Message thread only.
class StartupCheckTimer final : public juce::Timer
{
public:
    explicit StartupCheckTimer (WeakComponent componentToReport) : weak (std::move (componentToReport))
    {
        startTimer (startupVersionCheckDelayMs);
    }

    // Defined further down because it uses pendingStartupChecks, which is declared after this
    // class.
    void timerCallback() override;

private:
    WeakComponent weak;
};

// Deliberately never destroyed: timers still pending at exit stay reachable and are
// not torn down after JUCE itself has gone. The application cancels them at shutdown.
juce::OwnedArray<StartupCheckTimer>& pendingStartupChecks()
{
    static auto* pending = new juce::OwnedArray<StartupCheckTimer>();
    return *pending;
}

void StartupCheckTimer::timerCallback()
{
    stopTimer();
    // Copied to the stack first: removeObject frees this timer and its weak member with it, so
    // after that call only the local may be used.
    const auto componentToReport = weak;
    pendingStartupChecks().removeObject (this); // deletes this
    startStartupCheck (componentToReport);
}
} // namespace

UpdateCheckPrompts& getUpdateCheckPrompts()
{
    static DefaultUpdateCheckPrompts defaults;
    auto* installed = installedPrompts();
    return installed != nullptr ? *installed : defaults;
}

void setUpdateCheckPrompts (UpdateCheckPrompts* prompts)
{
    installedPrompts() = prompts;
}

void triggerStartupVersionCheck (juce::Component* component)
{
    if (component == nullptr)
        return;

    // Each call adds a timer of its own, so two calls within the delay lead to two checks.
    pendingStartupChecks().add (new StartupCheckTimer (WeakComponent (component)));
}

void cancelPendingStartupVersionChecks()
{
    // Deleting a timer stops it. A check whose delay has run out is no longer in the array and
    // carries on.
    pendingStartupChecks().clear();
}

void checkForUpdates (juce::Component* component)
{
    WeakComponent weak (component);
    startCheck ([weak] (const VersionCheckResult& result)
                {
                    if (weak != nullptr)
                        reportManualCheckResult (weak.getComponent(), result); });
}

void reportManualCheckResult (juce::Component* component, const VersionCheckResult& result)
{
    if (result.status == newerVersionAvailable)
        showUpdateAvailablePrompt (component, result);
    else
        getUpdateCheckPrompts().showMessage (component, "Check for Updates", describeManualCheckOutcome (result));
}

void showUpdateAvailablePrompt (juce::Component* component, const VersionCheckResult& result)
{
    using corvane::ui::ChoiceBox;
    constexpr int downloadResult = static_cast<int> (corvane::ui::UpdateAvailableChoice::download);

    WeakComponent weak (component);
    ChoiceBox::show (ChoiceBox::updateAvailable (describeUpdateAvailable (result), component),
                     [weak] (int chosen)
                     {
                         if (chosen != downloadResult)
                             return;

                         // Looked up when the user chooses, not when the box opens, so prompts
                         // installed in between are the ones used. The browser is tried whether or
                         // not the component still exists; only the failure message needs it.
                         auto& prompts = getUpdateCheckPrompts();
                         if (! prompts.openInBrowser (getDownloadPageUrl()) && weak != nullptr)
                             prompts.showMessage (weak.getComponent(),
                                                  "Update Available",
                                                  "Couldn't open the download link in the default browser.");
                     });
}
} // namespace main_component_actions
