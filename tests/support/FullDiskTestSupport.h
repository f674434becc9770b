#pragma once

// A full disk for one test: while the guard lives, no file of this process grows past
// `bytes` (the process's file size limit, RLIMIT_FSIZE). A write that crosses the
// limit is cut short and the next one fails, as on a disk that has filled up; SIGXFSZ,
// which would end the process there, is ignored meanwhile. The limit and the signal's
// handling are restored when the guard goes.
//
// Make every file the test needs before the guard and keep other threads from
// writing files while it lives: the limit holds for the whole process.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace test_support
{
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        struct sigaction ignore
        {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        signalIgnored = ::sigaction (SIGXFSZ, &ignore, &previousAction) == 0;

        if (::getrlimit (RLIMIT_FSIZE, &previousLimit) == 0)
        {
            auto limit = previousLimit;
            limit.rlim_cur = bytes;
            limited = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
        }

        EXPECT_TRUE (signalIgnored && limited) << "the file size limit could not be set";
    }

    ~ScopedFileSizeLimit()
    {
        if (limited)
            ::setrlimit (RLIMIT_FSIZE, &previousLimit);

        if (signalIgnored)
            ::sigaction (SIGXFSZ, &previousAction, nullptr);
    }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    bool isActive() const noexcept { return signalIgnored && limited; }

private:
    struct rlimit previousLimit
    {};
    struct sigaction previousAction
    {};
    bool signalIgnored = false;
    bool limited = false;
};

// The names in `folder` of the temporary files replacements make (".<name>.tmp-<pid>-<n>"),
// sorted: what a failed write must not leave behind.
inline juce::StringArray temporaryFilesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (const auto name = entry.getFile().getFileName(); name.startsWithChar ('.') && name.contains (".tmp-"))
            names.add (name);

    names.sort (false);
    return names;
}
} // namespace test_support
