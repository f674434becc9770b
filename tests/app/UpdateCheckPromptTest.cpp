#include "MessageLoopTestSupport.h"
#include "app/CorvaneAppSettingsStore.h"
#include "app/HalvekAsyncTask.h"
#include "app/LocalHttpServer.h"
#include "app/MainComponentUpdateCheck.h"
#include "app/SettingsTestFolder.h"
#include "ui/CorvaneChoiceBox.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace actions = main_component_actions;
using corvane::test::LocalHttpServer;
using corvane::test::SettingsTestFolder;

namespace
{
using message_loop_test::pumpUntil;

juce::AlertWindow* currentAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

juce::TextButton* findButton (juce::AlertWindow& box, const juce::String& text)
{
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;
    return nullptr;
}

// How a test closes a box: a click on a button, or a key.
struct Gesture
{
    juce::String button; // clicked when not empty
    juce::KeyPress key;  // pressed otherwise
};

void perform (juce::AlertWindow& box, const Gesture& gesture)
{
    if (gesture.button.isNotEmpty())
    {
        auto* button = findButton (box, gesture.button);
        ASSERT_NE (button, nullptr) << gesture.button;
        button->triggerClick();
    }
    else
    {
        // Through Component, where keyPressed is public; AlertWindow's override runs.
        EXPECT_TRUE (static_cast<juce::Component&> (box).keyPressed (gesture.key));
    }
}

class RecordingPrompts final : public actions::UpdateCheckPrompts
{
public:
    struct Message
    {
        juce::Component* context;
        juce::String title;
        juce::String text;
    };

    void showMessage (juce::Component* context, const juce::String& title, const juce::String& text) override
    {
        messages.push_back ({ context, title, text });
    }

    bool openInBrowser (const juce::String& address) override
    {
        opened.add (address);
        return browserWorks;
    }

    std::vector<Message> messages;
    juce::StringArray opened;
    bool browserWorks = true;
};

// Installs recording prompts for one test and closes whatever box it left open.
struct PromptsFixture : public ::testing::Test
{
    PromptsFixture() { actions::setUpdateCheckPrompts (&prompts); }

    ~PromptsFixture() override
    {
        // Boxes delete themselves once dismissed, a message later.
        while (auto* open = currentAlert())
        {
            juce::Component::SafePointer<juce::AlertWindow> box (open);
            box->exitModalState (0);
            pumpUntil ([&]
                       { return box == nullptr; });
        }
        actions::setUpdateCheckPrompts (nullptr);
    }

    RecordingPrompts prompts;
    juce::Component anchor;
};

//==============================================================================
TEST_F (PromptsFixture, UpdateAvailableOffersOkAndDownload)
{
    VersionCheckResult result;
    result.status = actions::newerVersionAvailable;
    result.serverVersion = "1.6";

    struct Case
    {
        const char* name;
        Gesture gesture;
        bool opensDownloadPage;
    };

    const Case cases[] = {
        { "OK", { "OK", {} }, false },
        { "Download", { "Download", {} }, true },
        { "Return", { {}, juce::KeyPress (juce::KeyPress::returnKey) }, false },
        { "Escape", { {}, juce::KeyPress (juce::KeyPress::escapeKey) }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prompts.opened.clear();

        actions::showUpdateAvailablePrompt (&anchor, result);
        juce::Component::SafePointer<juce::AlertWindow> box (currentAlert());
        ASSERT_NE (box.getComponent(), nullptr);
        EXPECT_EQ (box->getName(), "Update Available");
        EXPECT_EQ (box->getNumButtons(), 2);
        EXPECT_NE (findButton (*box, "OK"), nullptr);
        EXPECT_NE (findButton (*box, "Download"), nullptr);

        perform (*box, c.gesture);
        ASSERT_TRUE (pumpUntil ([&]
                                { return box == nullptr; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (prompts.opened, c.opensDownloadPage ? juce::StringArray (actions::getDownloadPageUrl())
                                                       : juce::StringArray());
        EXPECT_TRUE (prompts.messages.empty());
    }

    EXPECT_EQ (actions::describeUpdateAvailable (result),
               "Installed version: 1.5.1\nLatest version: 1.6\n\nA newer version of Corvane is available.");
}

TEST_F (PromptsFixture, ADownloadWithoutABrowserSaysSoWhileTheWindowExists)
{
    VersionCheckResult result;
    result.status = actions::newerVersionAvailable;
    result.serverVersion = "2.0";
    prompts.browserWorks = false;

    actions::showUpdateAvailablePrompt (&anchor, result);
    juce::Component::SafePointer<juce::AlertWindow> box (currentAlert());
    ASSERT_NE (box.getComponent(), nullptr);
    findButton (*box, "Download")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! prompts.messages.empty(); }));

    EXPECT_EQ (prompts.messages[0].context, &anchor);
    EXPECT_EQ (prompts.messages[0].title, "Update Available");
    EXPECT_EQ (prompts.messages[0].text, "Couldn't open the download link in the default browser.");

    // With the window gone there is nobody to tell.
    prompts.messages.clear();
    auto doomed = std::make_unique<juce::Component>();
    actions::showUpdateAvailablePrompt (doomed.get(), result);
    box = currentAlert();
    ASSERT_NE (box.getComponent(), nullptr);
    doomed.reset();
    findButton (*box, "Download")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return box == nullptr; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (prompts.opened.size(), 2);
    EXPECT_TRUE (prompts.messages.empty());
}

//==============================================================================
TEST_F (PromptsFixture, ManualCheckReportsEveryOutcome)
{
    SettingsTestFolder folder;
    LocalHttpServer server ({ 200, "1.5.1\r\n" });
    juce::XmlElement section ("UpdateCheckSettings");
    section.setAttribute ("versionFileUrl", juce::String (server.url()));
    ASSERT_TRUE (corvane::app_settings_store::saveSection (section));

    actions::checkForUpdates (&anchor);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! prompts.messages.empty(); }));
    ASSERT_EQ (prompts.messages.size(), 1u);
    EXPECT_EQ (prompts.messages[0].context, &anchor);
    EXPECT_EQ (prompts.messages[0].title, "Check for Updates");
    EXPECT_EQ (prompts.messages[0].text, "Installed version: 1.5.1\nLatest version: 1.5.1\n\nYou're already up to date.");

    server.setReply ({ 404, "" });
    prompts.messages.clear();
    actions::checkForUpdates (&anchor);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! prompts.messages.empty(); }));
    EXPECT_EQ (prompts.messages[0].text,
               "Installed version: 1.5.1\n\nCouldn't check for updates.\nHTTP status: 404\nReason: HTTP 404");

    // A newer version opens the update box instead of a message.
    server.setReply ({ 200, "1.6" });
    prompts.messages.clear();
    actions::checkForUpdates (&anchor);
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentAlert() != nullptr; }));
    EXPECT_EQ (currentAlert()->getName(), "Update Available");
    EXPECT_TRUE (prompts.messages.empty());
}

TEST_F (PromptsFixture, ACheckThatEndsAfterItsWindowHasGoneShowsNothing)
{
    SettingsTestFolder folder;
    LocalHttpServer server ({ 200, "1.6" });
    juce::XmlElement section ("UpdateCheckSettings");
    section.setAttribute ("versionFileUrl", juce::String (server.url()));
    ASSERT_TRUE (corvane::app_settings_store::saveSection (section));

    auto window = std::make_unique<juce::Component>();
    actions::checkForUpdates (window.get());
    window.reset();

    ASSERT_TRUE (pumpUntil ([]
                            { return halvek::async_tasks::getNumLiveTasks() == 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (currentAlert(), nullptr);
    EXPECT_TRUE (prompts.messages.empty());
    EXPECT_EQ (server.getNumConnections(), 1);
}

TEST_F (PromptsFixture, StartupCheckWaitsAndSpeaksOnlyOfANewerVersion)
{
    SettingsTestFolder folder;

    struct Case
    {
        const char* name;
        LocalHttpServer::Reply reply;
        bool showsPrompt;
    };

    const Case cases[] = {
        { "up to date", { 200, "1.5.1\n" }, false },
        { "not found", { 404, "" }, false },
        { "invalid", { 200, "v2" }, false },
        { "newer", { 200, "1.6" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LocalHttpServer server (c.reply);
        juce::XmlElement section ("UpdateCheckSettings");
        section.setAttribute ("versionFileUrl", juce::String (server.url()));
        ASSERT_TRUE (corvane::app_settings_store::saveSection (section));

        const auto start = juce::Time::getMillisecondCounter();
        actions::triggerStartupVersionCheck (&anchor);

        ASSERT_TRUE (pumpUntil ([&]
                                { return server.getNumConnections() == 1; }));
        // The framework's timer thread wakes at least every 100 ms and may fire that
        // much early; the check must not start at once.
        EXPECT_GE (juce::Time::getMillisecondCounter() - start, (juce::uint32) actions::startupVersionCheckDelayMs - 110);
        ASSERT_TRUE (pumpUntil ([]
                                { return halvek::async_tasks::getNumLiveTasks() == 0; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (currentAlert() != nullptr, c.showsPrompt);
        EXPECT_TRUE (prompts.messages.empty());
        if (auto* open = currentAlert())
        {
            juce::Component::SafePointer<juce::AlertWindow> box (open);
            EXPECT_EQ (box->getName(), "Update Available");
            box->exitModalState (0);
            ASSERT_TRUE (pumpUntil ([&]
                                    { return box == nullptr; }));
        }
    }
}

TEST_F (PromptsFixture, StartupCheckWithItsWindowGoneBeforeTheDelayDoesNothing)
{
    SettingsTestFolder folder;
    LocalHttpServer server ({ 200, "1.6" });
    juce::XmlElement section ("UpdateCheckSettings");
    section.setAttribute ("versionFileUrl", juce::String (server.url()));
    ASSERT_TRUE (corvane::app_settings_store::saveSection (section));

    auto window = std::make_unique<juce::Component>();
    actions::triggerStartupVersionCheck (window.get());
    // A marker with the same delay, set after it, fires after the delayed step: once it
    // has, that step has run (and found no window).
    bool markerFired = false;
    juce::Timer::callAfterDelay (actions::startupVersionCheckDelayMs, [&markerFired]
                                 { markerFired = true; });
    window.reset();

    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return markerFired; },
                                               10000));
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (server.getNumConnections(), 0);
    EXPECT_EQ (halvek::async_tasks::getNumLiveTasks(), 0);
    EXPECT_EQ (currentAlert(), nullptr);
}

TEST_F (PromptsFixture, ShutdownCancelsAStartupCheckStillWaitingForItsDelay)
{
    SettingsTestFolder folder;
    LocalHttpServer server ({ 200, "1.6" });
    juce::XmlElement section ("UpdateCheckSettings");
    section.setAttribute ("versionFileUrl", juce::String (server.url()));
    ASSERT_TRUE (corvane::app_settings_store::saveSection (section));

    actions::triggerStartupVersionCheck (&anchor);
    actions::triggerStartupVersionCheck (&anchor);
    actions::cancelPendingStartupVersionChecks();

    // Past the delay, with the window still there: neither check asks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (actions::startupVersionCheckDelayMs + 200);
    EXPECT_EQ (server.getNumConnections(), 0);
    EXPECT_EQ (halvek::async_tasks::getNumLiveTasks(), 0);
    EXPECT_EQ (currentAlert(), nullptr);

    // A later start-up check still runs.
    actions::triggerStartupVersionCheck (&anchor);
    ASSERT_TRUE (pumpUntil ([&]
                            { return server.getNumConnections() == 1; }));
    ASSERT_TRUE (pumpUntil ([]
                            { return halvek::async_tasks::getNumLiveTasks() == 0; }));
    ASSERT_TRUE (pumpUntil ([]
                            { return currentAlert() != nullptr; }));
    juce::Component::SafePointer<juce::AlertWindow> box (currentAlert());
    box->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&]
                            { return box == nullptr; }));
}
} // namespace
