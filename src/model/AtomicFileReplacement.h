#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Writes a file whole or not at all: the content goes to a temporary file beside the
// target (same folder, hidden name), which commit() renames over the target in one
// step. Until then the target is untouched; a replacement that is never committed, or
// whose commit fails, removes its temporary file.
//
// The temporary file is named "." + the target's name + ".tmp-" + the writing
// process's id + "-" + a number, so that a file left behind by a process that was
// killed while writing can be told from one that is still being written. Such stale
// files of the same target are removed when the next replacement of that target
// starts (and the settings folder is swept as a whole at start-up).
//
// One object per write, used on one thread. Parallel writers must use different targets.
class AtomicFileReplacement
{
public:
    // Removes the stale temporary files of this target first.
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

    // The whole sequence for bytes already in memory: a replacement of `target`,
    // `size` bytes from `data` written and flushed, then the commit. False when any
    // step fails; the target is then as it was and no temporary file is left.
    static bool writeWhole (const juce::File& target, const void* data, size_t size);

    // Removes, from `folder`, the regular files named as our temporary files whose
    // writing process is gone: those of `targetName` only, or of every target when
    // `targetName` is empty. Files of this process and of running processes stay
    // (a process id taken over by another process keeps its files until that one
    // ends, too). Returns how many were removed. Any thread.
    static int removeStaleTemporaryFiles (const juce::File& folder, const juce::String& targetName = {});

    // Whether a process with this id exists (a zombie still does). Any thread.
    static bool isProcessRunning (int processId);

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
