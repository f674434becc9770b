#pragma once

// Scratch folders for tests. CTest runs every test in a process of its own and many
// of them side by side, so a test writes only into a folder no other test (nor
// another run of the same build) uses, and a folder that could not be made fails
// the test there and then, with the reason, instead of a later write failing
// somewhere else.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

namespace test_scratch
{
// The file's whole content as bytes; empty when it cannot be read.
inline std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Creates the folder and its missing parents. Unlike juce::File::createDirectory,
// this holds when another process creates one of the same parents at the same
// moment. Returns an empty string when the folder exists afterwards, else why not.
inline juce::String createFolder (const juce::File& folder)
{
    std::error_code error;
    std::filesystem::create_directories (folder.getFullPathName().toStdString(), error);

    if (folder.isDirectory())
        return {};

    return error ? juce::String (error.message()) : juce::String ("a file of that name is in the way");
}

// createFolder that fails the running test (without stopping it) when the folder
// cannot be made.
inline bool expectFolder (const juce::File& folder)
{
    const auto problem = createFolder (folder);

    if (problem.isEmpty())
        return true;

    ADD_FAILURE() << "Couldn't create the folder " << folder.getFullPathName() << ": " << problem;
    return false;
}

// The running test's own folder under the build's test output:
// scratch/<suite>/<test>-<process id>. Not created here.
inline juce::File testFolder()
{
    juce::String name ("no-test");

    if (const auto* info = testing::UnitTest::GetInstance()->current_test_info())
        name = juce::String (info->test_suite_name()) + "/" + info->name();

    return juce::File (CORVANE_TEST_OUTPUT_DIR)
        .getChildFile ("scratch")
        .getChildFile (name + "-" + juce::String ((int) ::getpid()));
}

// A fresh, empty folder `name` inside the running test's own folder.
inline juce::File freshFolder (const juce::String& name)
{
    auto folder = testFolder().getChildFile (name);
    folder.deleteRecursively();
    expectFolder (folder);
    return folder;
}

// A new folder of its own under the system's temporary folder, for paths that must
// stay short (local sockets) or lie outside the build (a stand-in home folder). The
// caller deletes it.
inline juce::File uniqueTemporaryFolder (const juce::String& prefix)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    expectFolder (temp);

    std::string pattern = (temp.getChildFile (prefix).getFullPathName() + "-XXXXXX").toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
    {
        ADD_FAILURE() << "Couldn't create a temporary folder " << pattern << ": " << std::strerror (errno);
        return temp.getChildFile (prefix + "-not-created");
    }

    return juce::File (pattern);
}

// Removes the running test's own folder (the test main does so after every test
// that passed, so a failed test leaves its files for a look). Sockets and all.
inline void removeTestFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all (testFolder().getFullPathName().toStdString(), ignored);
}
} // namespace test_scratch
