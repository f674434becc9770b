// The user manual: found in share/corvane/ beside the executable's folder and
// opened in the document viewer, else the manual's page in the browser.

#include "app/CorvaneUserManual.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
namespace manual = corvane::user_manual;

class RecordingOpener final : public manual::Opener
{
public:
    bool openDocument (const juce::File& file) override
    {
        calls.add ("document " + file.getFullPathName());
        return viewerStarts;
    }
    bool openInBrowser (const juce::String& address) override
    {
        calls.add ("browser " + address);
        return browserStarts;
    }

    juce::StringArray calls;
    bool viewerStarts = true;
    bool browserStarts = true;
};

// An installed layout in a temporary folder: <root>/bin/Corvane and
// <root>/share/corvane/.
class UserManual : public testing::Test
{
protected:
    void SetUp() override
    {
        root = test_scratch::uniqueTemporaryFolder ("corvane-manual");
        executable = root.getChildFile ("bin").getChildFile ("Corvane");
        executable.getParentDirectory().createDirectory();
        executable.replaceWithText ("");
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File installedManual() const { return root.getChildFile ("share/corvane/User Manual.pdf"); }

    juce::File root, executable;
    RecordingOpener opener;
};

TEST_F (UserManual, NamesAndPlaces)
{
    EXPECT_EQ (manual::getManualFileName(), "User Manual.pdf");
    EXPECT_TRUE (manual::getManualPageAddress().startsWith ("https://"));
    EXPECT_EQ (manual::getCandidateFiles (executable), juce::Array<juce::File> { installedManual() });
    EXPECT_TRUE (manual::getCandidateFiles (juce::File()).isEmpty());
}

TEST_F (UserManual, OpensTheInstalledManual)
{
    ASSERT_TRUE (installedManual().getParentDirectory().createDirectory());
    ASSERT_TRUE (installedManual().replaceWithText ("%PDF-1.4"));

    EXPECT_EQ (manual::openUserManual (executable, opener), manual::Outcome::openedManual);
    EXPECT_EQ (opener.calls, juce::StringArray { "document " + installedManual().getFullPathName() });
}

TEST_F (UserManual, FallsBackToThePageInTheBrowser)
{
    const auto page = "browser " + manual::getManualPageAddress();
    const struct
    {
        const char* name;
        bool manualFile, manualFolder, viewerStarts, browserStarts;
        manual::Outcome outcome;
        int calls;
    } cases[] = {
        { "no manual installed", false, false, true, true, manual::Outcome::openedPage, 1 },
        { "a folder of the manual's name is no manual", false, true, true, true, manual::Outcome::openedPage, 1 },
        { "the viewer does not start", true, false, false, true, manual::Outcome::openedPage, 2 },
        { "neither starts: nothing is shown", true, false, false, false, manual::Outcome::openedNothing, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        installedManual().getParentDirectory().deleteRecursively();
        installedManual().getParentDirectory().createDirectory();
        if (c.manualFile)
            installedManual().replaceWithText ("%PDF-1.4");
        if (c.manualFolder)
            installedManual().createDirectory();

        opener.calls.clear();
        opener.viewerStarts = c.viewerStarts;
        opener.browserStarts = c.browserStarts;
        EXPECT_EQ (manual::openUserManual (executable, opener), c.outcome);
        ASSERT_EQ (opener.calls.size(), c.calls);
        EXPECT_EQ (opener.calls[c.calls - 1], page);
    }
}
} // namespace
