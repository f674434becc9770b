#include "model/AtomicFileReplacement.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace
{
std::atomic<int> commitFailuresForTesting { 0 };
std::atomic<juce::uint64> temporaryCounter { 0 };

// A name unique within this process (the counter) and between processes (the id).
juce::File makeTemporarySibling (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    for (;;)
    {
        const auto candidate = folder.getChildFile ("." + target.getFileName() + ".tmp-"
                                                    + juce::String ((int) ::getpid()) + "-"
                                                    + juce::String (++temporaryCounter));

        if (! candidate.exists())
            return candidate;
    }
}
} // namespace

AtomicFileReplacement::ScopedCommitFailureForTesting::ScopedCommitFailureForTesting()
{
    ++commitFailuresForTesting;
}

AtomicFileReplacement::ScopedCommitFailureForTesting::~ScopedCommitFailureForTesting()
{
    --commitFailuresForTesting;
}

AtomicFileReplacement::AtomicFileReplacement (const juce::File& targetFile)
    : target (targetFile), temporary (makeTemporarySibling (targetFile))
{
}

AtomicFileReplacement::~AtomicFileReplacement()
{
    if (! committed)
        temporary.deleteFile();
}

std::unique_ptr<juce::FileOutputStream> AtomicFileReplacement::createOutputStream (size_t bufferSize)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary, bufferSize);

    if (stream->failedToOpen())
        return nullptr;

    // The name was free when chosen; start from an empty file whatever happened since.
    if (! stream->setPosition (0) || stream->truncate().failed())
        return nullptr;

    return stream;
}

bool AtomicFileReplacement::commit()
{
    if (committed)
        return true;

    const bool renamed = commitFailuresForTesting.load() == 0
                         && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! renamed)
    {
        temporary.deleteFile();
        return false;
    }

    committed = true;
    return true;
}
