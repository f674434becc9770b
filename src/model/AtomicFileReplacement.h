#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Writes a file whole or not at all: the content goes to a temporary file beside the
// target (same folder, hidden name), which commit() renames over the target in one
// step. Until then the target is untouched; a replacement that is never committed, or
// whose commit fails, removes its temporary file.
//
// One object per write, used on one thread. Parallel writers must use different targets.
class AtomicFileReplacement
{
public:
    explicit AtomicFileReplacement (const juce::File& target);
    ~AtomicFileReplacement();

    AtomicFileReplacement (const AtomicFileReplacement&) = delete;
    AtomicFileReplacement& operator= (const AtomicFileReplacement&) = delete;

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    // An empty stream on the temporary file, or null when it can't be created (for
    // example when the target's folder is missing or not writable).
    std::unique_ptr<juce::FileOutputStream> createOutputStream (size_t bufferSize = 32768);

    // Renames the temporary file over the target. Close every stream on it first.
    // False when the rename fails; the target is then as it was and the temporary
    // file is removed.
    bool commit();

    // Tests only: while one of these exists, every commit fails as a refused rename does.
    struct ScopedCommitFailureForTesting
    {
        ScopedCommitFailureForTesting();
        ~ScopedCommitFailureForTesting();
    };

private:
    juce::File target;
    juce::File temporary;
    bool committed = false;
};
