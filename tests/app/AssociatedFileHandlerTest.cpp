#include "app/CorvaneAssociatedFileHandler.h"

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using corvane::app_associated_files::CorvaneAssociatedFileHandler;

// A scratch folder with a few files, and the working folder moved into it.
struct Scratch
{
    juce::File folder = test_scratch::uniqueTemporaryFolder ("corvane-files");
    juce::File previousWorkingFolder = juce::File::getCurrentWorkingDirectory();

    Scratch()
    {
        folder.setAsCurrentWorkingDirectory();
    }

    ~Scratch()
    {
        previousWorkingFolder.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }

    juce::File make (const juce::String& name) const
    {
        auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        return file;
    }
};

// Records what the handler tried to open; the files in `failing` do not open.
struct Opener
{
    std::vector<juce::File> attempts;
    juce::Array<juce::File> failing;

    CorvaneAssociatedFileHandler::OpenFile function()
    {
        return [this] (const juce::File& f)
        {
            attempts.push_back (f);
            return ! failing.contains (f);
        };
    }
};

TEST (AssociatedFileHandler, OpensTheFirstSupportedFileThatOpens)
{
    Scratch s;
    const auto text = s.make ("notes.txt");
    const auto sfz = s.make ("Strings.SFZ");
    const auto project = s.make ("Piano.smp");
    const auto folderNamedSmp = s.folder.getChildFile ("Folder.smp");
    folderNamedSmp.createDirectory();

    {
        Opener opener;
        CorvaneAssociatedFileHandler handler;
        handler.handleArguments ({ "-psn_0_1", folderNamedSmp.getFullPathName(), text.getFullPathName(),
                                   "missing.smp", sfz.getFullPathName(), project.getFullPathName() },
                                 opener.function());
        ASSERT_EQ (opener.attempts.size(), 1u);
        EXPECT_EQ (opener.attempts[0], sfz);
        EXPECT_EQ (handler.getLastOpenedFileKey(), sfz.getFullPathName());
    }
    {
        // The import fails: the project opens instead.
        Opener opener;
        opener.failing.add (sfz);
        CorvaneAssociatedFileHandler handler;
        handler.handleArguments ({ sfz.getFullPathName(), project.getFullPathName() }, opener.function());
        ASSERT_EQ (opener.attempts.size(), 2u);
        EXPECT_EQ (opener.attempts[1], project);
        EXPECT_EQ (handler.getLastOpenedFileKey(), project.getFullPathName());
    }
    {
        // Nothing opens: nothing is remembered.
        Opener opener;
        opener.failing.add (sfz);
        CorvaneAssociatedFileHandler handler;
        handler.handleArguments ({ sfz.getFullPathName() }, opener.function());
        EXPECT_EQ (opener.attempts.size(), 1u);
        EXPECT_TRUE (handler.getLastOpenedFileKey().isEmpty());
    }
    {
        // Without an open function nothing happens.
        CorvaneAssociatedFileHandler handler;
        handler.handleArguments ({ sfz.getFullPathName() }, {});
        EXPECT_TRUE (handler.getLastOpenedFileKey().isEmpty());
    }
}

TEST (AssociatedFileHandler, ResolvesNamesAndQuotedCommandLines)
{
    Scratch s;
    const auto spaced = s.make ("My Maps/Big Piano.sf2");
    const auto relative = s.make ("rel/Map.msamp");

    Opener opener;
    CorvaneAssociatedFileHandler handler;
    handler.handleCommandLine ("--flag \"" + spaced.getFullPathName() + "\"", opener.function());
    ASSERT_EQ (opener.attempts.size(), 1u);
    EXPECT_EQ (opener.attempts[0], spaced);

    Opener second;
    CorvaneAssociatedFileHandler other;
    other.handleCommandLine ("rel/Map.msamp", second.function());
    ASSERT_EQ (second.attempts.size(), 1u);
    EXPECT_EQ (second.attempts[0], relative) << "relative to the working folder";

    // "~" is the home folder; "-" never starts a file.
    EXPECT_EQ (CorvaneAssociatedFileHandler::resolveArgument ("~/x.smp", s.folder),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x.smp"));
    EXPECT_EQ (CorvaneAssociatedFileHandler::resolveArgument ("a/../b.smp", s.folder), s.folder.getChildFile ("b.smp"));
    s.make ("-dash.smp");
    EXPECT_TRUE (CorvaneAssociatedFileHandler::findCandidateFiles ({ "-dash.smp" }, s.folder).isEmpty());
    EXPECT_EQ (CorvaneAssociatedFileHandler::findCandidateFiles ({ "./-dash.smp" }, s.folder).size(), 1);

    for (const char* name : { "a.smp", "a.SMP", "a.Sfz", "a.sf2", "a.MSAMP" })
        EXPECT_TRUE (CorvaneAssociatedFileHandler::hasSupportedExtension (juce::File ("/x/" + juce::String (name)))) << name;
    for (const char* name : { "a.smp.txt", "a.sf", "a.wav", "asmp", "a.mspl" })
        EXPECT_FALSE (CorvaneAssociatedFileHandler::hasSupportedExtension (juce::File ("/x/" + juce::String (name)))) << name;
}

TEST (AssociatedFileHandler, PassesOverARepeatOnlyWhileItIsADuplicate)
{
    Scratch s;
    const auto project = s.make ("Piano.smp");
    const auto sfz = s.make ("Strings.sfz");

    double now = 1000.0;
    juce::File openProject;
    Opener opener;
    CorvaneAssociatedFileHandler handler;
    handler.clock = [&now]
    { return now; };
    const auto isOpenProject = [&openProject] (const juce::File& f)
    { return f == openProject; };

    const auto hand = [&] (const juce::File& f)
    { handler.handleArguments ({ f.getFullPathName() }, opener.function(), isOpenProject); };

    hand (sfz); // opens
    now += 500.0;
    hand (sfz); // the same document again at once: passed over
    EXPECT_EQ (opener.attempts.size(), 1u);

    now += 1499.0; // 1999 ms after the open: still a duplicate
    hand (sfz);
    EXPECT_EQ (opener.attempts.size(), 1u);

    now += 1.0; // 2000 ms after: a new request, which opens again
    hand (sfz);
    EXPECT_EQ (opener.attempts.size(), 2u);

    // The open project is never opened over itself, however late the request.
    hand (project);
    EXPECT_EQ (opener.attempts.size(), 3u);
    openProject = project;
    now += 60'000.0;
    hand (project);
    EXPECT_EQ (opener.attempts.size(), 3u);

    // A failed open is not remembered: the next request tries again at once.
    opener.failing.add (sfz);
    hand (sfz);
    hand (sfz);
    EXPECT_EQ (opener.attempts.size(), 5u);
}

// Opens that answer later (an import behind its progress window): the next candidate
// waits for a failure, and the file whose open is under way is passed over meanwhile.
TEST (AssociatedFileHandler, AnOpenThatAnswersLaterHoldsTheNextCandidateBack)
{
    Scratch s;
    const auto broken = s.make ("Broken.sfz");
    const auto good = s.make ("Good.sf2");
    const auto project = s.make ("Piano.smp");

    std::vector<std::pair<juce::File, std::function<void (bool)>>> pending;
    CorvaneAssociatedFileHandler handler;
    const CorvaneAssociatedFileHandler::OpenFileLater openLater = [&pending] (const juce::File& f, std::function<void (bool)> opened)
    { pending.emplace_back (f, std::move (opened)); };
    const juce::StringArray arguments { broken.getFullPathName(), good.getFullPathName(), project.getFullPathName() };

    handler.handleArgumentsOpenedLater (arguments, openLater);
    ASSERT_EQ (pending.size(), 1u);
    EXPECT_EQ (pending[0].first, broken);

    // The same request again while the first open runs: passed over.
    handler.handleArgumentsOpenedLater ({ broken.getFullPathName() }, openLater);
    EXPECT_EQ (pending.size(), 1u);

    // The first fails: the second is tried, and opens; the third never is.
    pending[0].second (false);
    ASSERT_EQ (pending.size(), 2u);
    EXPECT_EQ (pending[1].first, good);
    EXPECT_TRUE (handler.getLastOpenedFileKey().isEmpty());
    pending[1].second (true);
    EXPECT_EQ (pending.size(), 2u);
    EXPECT_EQ (handler.getLastOpenedFileKey(), good.getFullPathName());

    // The failed file is no longer under way: asked again, it is tried again.
    handler.handleArgumentsOpenedLater ({ broken.getFullPathName() }, openLater);
    ASSERT_EQ (pending.size(), 3u);
    EXPECT_EQ (pending[2].first, broken);
}
} // namespace
