#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>

namespace corvane::instance_handover
{
// One running instance of the normal application per user, and the hand-over of
// files from a second start to it.
//
// The first start takes an exclusive lock on "instance.lock" in the settings folder
// and listens on the local socket "instance.socket" beside it (mode 0600; only
// processes of the same user are heard). A later start finds the lock taken, sends
// the paths of the existing files it was given over the socket and ends. The
// running instance accepts only absolute paths of existing files, never switches or
// other text, and hands them to its receiver on the message thread.
//
// Both files live in the settings folder, which is per user; the lock goes with the
// process, so an instance that crashed leaves nothing that blocks the next start.
class CorvaneInstanceHandover
{
public:
    using FilesReceived = std::function<void (const juce::StringArray& paths)>;

    enum class Role
    {
        // This process is the running instance (also when the socket could not be set
        // up: it then runs without hand-over, as getLastError says).
        running,
        // Another instance runs and has received the paths.
        handedOver,
        // Another instance holds the lock but did not take the paths in time.
        handOverFailed
    };

    // Limits of one hand-over, which the running instance enforces.
    static constexpr int maximumPaths = 64;
    static constexpr int maximumPathBytes = 4096;
    static constexpr int maximumRequestBytes = 512 * 1024;
    // How long a second start tries to reach the running instance and to get its answer.
    static constexpr int handOverTimeoutMs = 5000;
    // How long the running instance waits for one client to send its request.
    static constexpr int receiveTimeoutMs = 2000;

    // `folder` is created when missing. Nothing else happens until claimOrHandOver.
    explicit CorvaneInstanceHandover (const juce::File& folder);

    // Stops listening, removes the socket and releases the lock. Message thread.
    ~CorvaneInstanceHandover();

    CorvaneInstanceHandover (const CorvaneInstanceHandover&) = delete;
    CorvaneInstanceHandover& operator= (const CorvaneInstanceHandover&) = delete;

    // Message thread, once. Becomes the running instance when no other holds the lock;
    // otherwise sends `paths` (absolute paths) to it and waits up to handOverTimeoutMs
    // for its answer.
    Role claimOrHandOver (const juce::StringArray& paths);

    // The running instance's receiver, called on the message thread with each hand-over's
    // accepted paths (possibly none). Hand-overs that arrive before a receiver is set
    // are kept and delivered when it is set.
    void setReceiver (FilesReceived receiver);

    bool isListening() const noexcept;

    // One sentence on what went wrong in claimOrHandOver, or empty.
    const juce::String& getLastError() const noexcept { return lastError; }

    static juce::File getLockFile (const juce::File& folder);
    static juce::File getSocketFile (const juce::File& folder);

    // The request a second start sends: a header line, then every path in UTF-8
    // followed by a NUL byte.
    static std::string encodeRequest (const juce::StringArray& paths);

    // The paths of a request; false when the header is wrong, the last path is not
    // ended, a path is empty, too long or not valid UTF-8, there are too many paths,
    // or the request is larger than maximumRequestBytes.
    static bool decodeRequest (const std::string& request, juce::StringArray& paths);

    // The paths a running instance opens: absolute paths of existing files that are
    // not folders, in order, without repeats.
    static juce::StringArray selectAcceptablePaths (const juce::StringArray& paths);

private:
    class Listener;

    void deliver (const juce::StringArray& paths);

    juce::File folder;
    int lockFd = -1;
    std::unique_ptr<Listener> listener;
    FilesReceived receiver;
    juce::Array<juce::StringArray> pending;
    juce::String lastError;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CorvaneInstanceHandover)
};
} // namespace corvane::instance_handover
