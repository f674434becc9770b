#include "TestScratchFolder.h"
#include "TestXErrorHandler.h"

#include "app/CorvaneProjectSettingsWiring.h"
#include "app/HalvekAsyncTask.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{
// Points XDG_CONFIG_HOME at a private folder for the whole run, so that no test (nor
// a process a test starts) can read or write the real settings folder, even one that
// forgets to redirect the settings itself.
class ScopedPrivateConfigurationFolder
{
public:
    ScopedPrivateConfigurationFolder()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/corvane-tests-XXXXXX";
        if (::mkdtemp (pattern.data()) != nullptr)
        {
            folder = pattern;
            ::setenv ("XDG_CONFIG_HOME", folder.c_str(), 1);
        }
    }

    ~ScopedPrivateConfigurationFolder()
    {
        if (! folder.empty())
            juce::File (folder).deleteRecursively();
    }

private:
    std::string folder;
};

// A test that passed leaves no scratch files; a failed one keeps them for a look.
class ScratchFolderCleaner final : public testing::EmptyTestEventListener
{
    void OnTestEnd (const testing::TestInfo& info) override
    {
        if (info.result() != nullptr && info.result()->Passed())
            test_scratch::removeTestFolder();
    }
};

} // namespace

// Holds JUCE's GUI initialiser for the whole run so tests can create components
// and pump the message loop with MessageManager::runDispatchLoopUntil.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    testing::UnitTest::GetInstance()->listeners().Append (new ScratchFolderCleaner());
    ScopedPrivateConfigurationFolder configurationFolder;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    installTestXErrorHandler();
    // As the application does at start-up: the project library reaches the settings
    // through the shell's store.
    corvane::settings_wiring::installProjectSettingsAccess();
    // Every document edit of every test checks that it declared what it changed.
    SampleMapDocument::setEditChecks (true, sample_map_test::failOnUndeclaredEdit);
    const int result = RUN_ALL_TESTS();
    // As the application does at quit: a background job a test started and left (a
    // cache clean-up's reading of projects) is stopped and its thread waited for before
    // the message queue it posts to goes.
    if (! halvek::async_tasks::abortAllAndWait (30000))
    {
        std::fprintf (stderr, "A background task the tests started was still running 30 s after the last test.\n");
        return 1;
    }
    return result;
}
