#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Writes a file whole or not at all: the content goes to a temporary file beside the
// target (same folder, hidden name), which commit() renames over the target in one
// step. Until then the target is untouched; a replacement that is never committed, or
// whose commit fails, removes its temporary file.
//
// Every replacement of the system goes through here, in this one form (a cache file
// differs where Kind says):
// - The target is taken after its symbolic links: a link, or a chain of links, is
//   followed to the file it names, which is replaced while the links stay links; a
//   dangling link is written where it points. getTarget() names that file.
// - Only a regular file, or nothing, is replaced: a device, a FIFO, a socket or a
//   folder found there (after the links) is refused and left as it is, nothing is
//   written (isRefusedAsNotAFile, describeNotAFile). The check only looks at the name,
//   never opens it. A cache file is the exception (Kind).
// - The stream handed out writes every byte or records the failure (a short write on
//   a full disk included), and its flush() never syncs.
// - Finishing checks that the temporary file holds exactly as many bytes as were
//   written, syncs it to the disk once (a user's file; a cache file is not synced) and
//   gives it the permission bits, owner and group of the file it replaces, so a
//   private file stays private and a read-only one stays read-only.
// - A target the user may not write by its mode bits is replaced only when the
//   replacement was told so (the user was asked first); otherwise nothing is written.
// - The rename gives the target's name a new file: other hard links to the old file
//   keep the old content.
//
// The temporary file is named "." + the target's name + ".tmp-" + the writing
// process's id + "-" + a number, so that a file left behind by a process that was
// killed while writing can be told from one that is still being written. Such stale
// files of the same target are removed when the next replacement of that target
// starts (and the settings folder is swept as a whole at start-up). A job that writes
// many files into one folder sweeps that folder once instead (FolderSweep), so that
// its cost does not grow with the product of the folder's size and the files written.
//
// One object per write, used on one thread. Parallel writers must use different targets.
class AtomicFileReplacement
{
public:
    enum class Kind
    {
        // Synced once before the rename; links followed; keeps the replaced file's
        // permissions; a read-only target is refused unless allowed, and anything but
        // a regular file at the target (after the links) is refused.
        userFile,
        // Derived data in our own cache folders, made again when lost: not synced; a
        // link at the name is replaced itself, never followed out of the cache; the
        // new file has the default permissions; the mode bits refuse nothing.
        cacheFile,
        // A file the program keeps in its own folders (the settings file, the plug-in
        // lists, the audio device state): synced once and keeping the replaced file's
        // permissions, as a user's file, but taken only as the regular file it must be.
        // Anything else at the name (a symbolic link, a folder, a FIFO, a device, a
        // socket) is refused: nothing is written (isRefusedAsNotAFile), and the rename
        // never goes through a link. own_files::clearName moves such an entry aside.
        ownFile
    };

    struct Options
    {
        Kind kind = Kind::userFile;
        // A target that is read-only for the user (isReadOnly) is replaced only when
        // this is set; otherwise createOutputStream gives nothing and commit fails.
        bool replaceReadOnly = false;
        // When it names an existing file, the new file takes its permission bits,
        // owner and group instead of the target's (a backup takes those of the file
        // it backs up). After its links, like the target.
        juce::File permissionsFrom;
    };

    // Follows the target's links and removes the stale temporary files of the file
    // found there first, unless a FolderSweep holds the folder found there.
    explicit AtomicFileReplacement (const juce::File& target);
    AtomicFileReplacement (const juce::File& target, Options options);
    ~AtomicFileReplacement();

    AtomicFileReplacement (const AtomicFileReplacement&) = delete;
    AtomicFileReplacement& operator= (const AtomicFileReplacement&) = delete;

    // The file really replaced: the requested target after its symbolic links.
    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    // Whether the target is read-only for the user and the options did not allow
    // replacing it: nothing is written then.
    bool isRefusedAsReadOnly() const noexcept { return refusedAsReadOnly; }

    // A user's file whose target (after its links), or an own file (Kind::ownFile)
    // whose name, holds something other than a regular file: a device, a FIFO, a
    // socket, a folder (or, for an own file, a link). Nothing is written then; the
    // thing at the name is left as it is.
    bool isRefusedAsNotAFile() const noexcept { return refusedAsNotAFile; }

    // The sentence that tells the user why nothing was written to `file`, when its
    // name leads (through its links) to something other than a regular file: a
    // device, a named pipe, a socket or a folder. Empty when it leads to a regular
    // file or to nothing. Only asks the file system about the name. Any thread.
    static juce::String describeNotAFile (const juce::File& file);

    // An empty stream on a new temporary file, or null when it can't be created (the
    // target's folder is missing or not writable, the target is refused as read-only
    // or as not a file, its links loop, or a stream was already made). A write or seek that the file
    // refuses, in whole or in part, returns false and fails the replacement; flush()
    // writes the stream's buffer out without syncing. The stream may be destroyed
    // before or after finishing; once finished it writes nothing more.
    std::unique_ptr<juce::OutputStream> createOutputStream (size_t bufferSize = 32768);

    // Completes the temporary file without replacing anything yet: writes out what
    // the stream holds, checks that no write failed and that the file's size on disk
    // equals the furthest byte written, syncs a user's file once, gives it the
    // permissions of the file it replaces and closes it. With no stream made, the file
    // is empty. False when any step fails; the temporary file is then removed and the
    // target is as it was. Once finished, later calls give the same answer.
    bool finishWriting();

    // finishWriting() when that has not run yet, then renames the temporary file over
    // the target. False when either fails; the target is then as it was and the
    // temporary file is removed.
    bool commit();

    // The whole sequence for bytes already in memory: a replacement of `target`,
    // `size` bytes from `data` written, then the commit. False when any step fails;
    // the target is then as it was and no temporary file is left.
    static bool writeWhole (const juce::File& target, const void* data, size_t size);
    static bool writeWhole (const juce::File& target, const void* data, size_t size, Options options);

    // The file a path names after its symbolic links: each link in turn is replaced by
    // what it points to (relative to the link's folder), and the folder of the last
    // name by its real path. A dangling link gives where it points; a path with no
    // link is given as it is. An empty file when the links loop (more than 40 steps).
    // Any thread.
    static juce::File resolveLinks (const juce::File& file);

    // Whether the file (after its links) exists and the mode bits deny the running
    // user writing it: the owner's write bit for its owner, the group's for a member
    // of its group, the others' for everyone else. For the superuser, whom the bits
    // don't stop, a file with no write bit at all counts as read-only, so the user is
    // asked as anyone else would be. Any thread.
    static bool isReadOnly (const juce::File& file);

    // The rule of isReadOnly on plain values: the file's mode and owner, the user's id
    // and whether the user is a member of the file's group.
    static bool isReadOnlyFor (unsigned int mode, unsigned int owner, unsigned int user, bool userInGroup) noexcept;

    // Removes, from `folder`, the regular files named as our temporary files whose
    // writing process is gone: those of `targetName` only, or of every target when
    // `targetName` is empty. Files of this process and of running processes stay
    // (a process id taken over by another process keeps its files until that one
    // ends, too). Returns how many were removed. Any thread.
    static int removeStaleTemporaryFiles (const juce::File& folder, const juce::String& targetName = {});

    // The same for the temporary files of any of `targetNames` (file names in `folder`),
    // in one listing.
    static int removeStaleTemporaryFiles (const juce::File& folder, const juce::StringArray& targetNames);

    // The stale temporary files of every target in `folder` and in every folder below
    // it, reached without following a link (at most 16 levels down). Only for folders
    // that are the program's own (the settings folder with its caches); a folder that is
    // itself a link is not listed. Returns how many were removed. Any thread.
    static int removeStaleTemporaryFilesBelow (const juce::File& folder);

    // From now on SIGTERM and SIGHUP first remove the temporary files this process is
    // writing at that moment, then end the process as the signal would have (a file
    // being replaced is then as it was, with nothing left beside it). The handler only
    // unlinks names kept in fixed slots, as a signal handler may. Main thread, once at
    // start-up; later calls do nothing.
    static void installTerminationCleanup();

    // Whether a process with this id exists (a zombie still does). Any thread.
    static bool isProcessRunning (int processId);

    // One sweep of a folder for a job that writes many files into it (an import's
    // cache folder, an export's folders). Making the first one for a folder removes
    // the stale temporary files of every target there (removeStaleTemporaryFiles with
    // no name); while any one for the folder lives, replacements whose target lies in
    // it skip their own sweep, so a job of n files lists the folder once, not n times.
    // A file left by a writer that dies during the job goes at the folder's next
    // sweep. The folder is matched by its path text: a target reached through another
    // spelling of the folder just sweeps as usual. Made and destroyed on one thread;
    // replacements on any thread see it.
    //
    // A folder of the user's (an export's target) is swept only of the temporary files
    // of the files the job writes there again (`targetNames`): another stale file of
    // ours there may be kept by the user, and is not guessed at.
    class FolderSweep
    {
    public:
        explicit FolderSweep (const juce::File& folder);
        FolderSweep (const juce::File& folder, const juce::StringArray& targetNames);
        ~FolderSweep();

        FolderSweep (const FolderSweep&) = delete;
        FolderSweep& operator= (const FolderSweep&) = delete;

    private:
        FolderSweep (const juce::File& folder, const juce::StringArray& targetNames, bool everyTarget);

        juce::String path;
    };

    // Tests only: how many times this process has listed a folder to find stale
    // temporary files.
    static int getFolderListingCountForTesting() noexcept;

    // Tests only: while one of these exists, every commit fails as a refused rename does.
    struct ScopedCommitFailureForTesting
    {
        ScopedCommitFailureForTesting();
        ~ScopedCommitFailureForTesting();
    };

    // Tests only: how many times a replacement of this process has synced a file.
    static int getSyncCountForTesting() noexcept;

    // The temporary file's descriptor and the stream's buffer, shared by the
    // replacement and its stream; defined with them.
    class Sink;

private:
    bool createTemporary();
    void fail();

    juce::File target;
    juce::File temporary;
    Options options;
    std::shared_ptr<Sink> sink;
    int inFlightSlot = -1; // the temporary file's slot for the termination handler
    bool targetUsable = true;
    bool refusedAsReadOnly = false;
    bool refusedAsNotAFile = false;
    bool streamMade = false;
    size_t pendingBufferSize = 0;
    enum class State
    {
        writing,
        finished,
        failed,
        committed
    };
    State state = State::writing;
};
