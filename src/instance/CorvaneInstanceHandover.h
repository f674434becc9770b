#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::instance_handover
{
// One running instance of the normal application per user, and the hand-over of
// files from a second start to it.
//
// The first start takes an exclusive lock on "instance.lock" in the settings folder,
// and one on the settings folder itself (which still holds when something other than
// a file stands at "instance.lock"), and listens on the local socket "instance.socket" beside it (mode 0600; only
// processes of the same user are heard). A later start finds the lock taken, sends
// the paths of the existing files it was given over the socket and ends. The
// running instance accepts only absolute paths of existing regular files, never
// switches or other text, and hands them to its receiver on the message thread.
//
// Paths travel as the bytes the file system uses. A hand-over is one connection that
// carries its paths in requests of at most maximumPaths each, so any number of files
// up to maximumPathsPerHandOver goes over; the listener serves all its clients at
// once, so a client that connects and says nothing holds up no other start.
//
// Both files live in the settings folder, which is per user; the lock goes with the
// process, so an instance that crashed leaves nothing that blocks the next start.
class CorvaneInstanceHandover
{
public:
    // One path as the file system spells it (any bytes but NUL).
    using PathBytes = std::string;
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

    // Limits of one request, which the running instance enforces.
    static constexpr int maximumPaths = 64;
    static constexpr int maximumPathBytes = 4096;
    static constexpr int maximumRequestBytes = 512 * 1024;
    // Limits of one hand-over (one connection): the requests it may carry, and so the
    // paths a second start sends at most; further paths are not sent.
    static constexpr int maximumRequestsPerHandOver = 64;
    static constexpr int maximumPathsPerHandOver = maximumPaths * maximumRequestsPerHandOver;
    // Clients the running instance serves at once; a further one displaces the one
    // that has sent nothing for longest, or else the one that has waited longest.
    static constexpr int maximumClients = 16;
    // How long the running instance keeps a client that has sent nothing yet: a second
    // start sends its hand-over as soon as it is connected, so a peer that stays silent
    // this long is let go and holds no place that a real start needs.
    static constexpr int idleTimeoutMs = 250;
    // How long a second start tries to reach the running instance and to get its answer.
    static constexpr int handOverTimeoutMs = 5000;
    // How long the running instance gives one client to send its whole hand-over.
    static constexpr int receiveTimeoutMs = 2000;

    // `folder` is created when missing. Nothing else happens until claimOrHandOver.
    explicit CorvaneInstanceHandover (const juce::File& folder);

    // Stops listening (the listener is told to stop and waited for), removes the
    // socket and releases the lock. Message thread.
    ~CorvaneInstanceHandover();

    CorvaneInstanceHandover (const CorvaneInstanceHandover&) = delete;
    CorvaneInstanceHandover& operator= (const CorvaneInstanceHandover&) = delete;

    // Message thread, once. Becomes the running instance when no other holds the lock;
    // otherwise sends `paths` (absolute paths) to it and waits up to handOverTimeoutMs
    // for its answer.
    Role claimOrHandOver (const std::vector<PathBytes>& paths);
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

    //==============================================================================
    // The wire format. A request is the header line "CORVANE-HANDOVER 2 <count>\n"
    // (count in decimal, 0..maximumPaths) followed by that many paths, each ended by
    // a NUL byte. A hand-over is one or more requests, then the end of the stream.

    // One request; the paths must be at most maximumPaths.
    static std::string encodeRequest (const std::vector<PathBytes>& paths);

    // The requests a second start sends for its paths: each with at most maximumPaths,
    // at most maximumRequestsPerHandOver of them (at least one, also for no paths).
    static std::vector<std::string> encodeHandOver (const std::vector<PathBytes>& paths);

    enum class Parse
    {
        complete,   // one request read; `consumed` says how many bytes it took
        incomplete, // a well-formed beginning: more bytes are needed
        malformed   // wrong header or count, an empty or too long path, too large
    };

    // Reads the request at the start of `bytes` (further bytes are left alone).
    static Parse parseRequest (const char* bytes, size_t size, std::vector<PathBytes>& paths, size_t& consumed);

    // The paths of a whole hand-over; false when any request is malformed, the last
    // one is cut short, or there are more than maximumRequestsPerHandOver.
    static bool decodeHandOver (const std::string& bytes, std::vector<PathBytes>& paths);

    // The paths a running instance opens: absolute paths of existing regular files
    // (none of /proc or /sys), in order, without repeats. A name that is not valid UTF-8 cannot be opened through
    // the rest of the application and is passed over with a line on standard error.
    static juce::StringArray selectAcceptablePaths (const std::vector<PathBytes>& paths);

    // The paths among `paths` whose names are not valid UTF-8, each made readable
    // (toValidUtf8), in order: those selectAcceptablePaths passes over for their name.
    static juce::StringArray findNamesNotUtf8 (const std::vector<PathBytes>& paths);

    // The sentence the window shows when a start is given such files: a fixed lead-in,
    // then the readable names separated by ", "; empty for no names.
    static juce::String describeNamesNotUtf8 (const juce::StringArray& readableNames);

    // Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
    static bool isValidUtf8 (const char* bytes, size_t size) noexcept;

    //==============================================================================
    // The bytes of the process arguments (after the program), kept by main before
    // anything reads them as text.
    static void keepProcessArguments (int argc, const char* const* argv);
    static const std::vector<std::string>& getProcessArgumentBytes();

    // The argument made safe to read as UTF-8 text: every byte of an invalid sequence
    // becomes U+FFFD. JUCE reads its arguments as UTF-8 and does not cope with
    // anything else.
    static std::string toValidUtf8 (const std::string& bytes);

    // The existing regular files the arguments name, as absolute paths in bytes, in
    // order: empty arguments and those beginning with "-" are skipped; "/..." and
    // "~/..." are absolute, anything else is relative to `workingFolder` (bytes).
    static std::vector<PathBytes> findCandidatePaths (const std::vector<std::string>& arguments,
                                                      const std::string& workingFolder);

private:
    class Listener;

    void deliver (const juce::StringArray& paths);

    juce::File folder;
    int lockFd = -1;
    int folderLockFd = -1;
    std::unique_ptr<Listener> listener;
    FilesReceived receiver;
    juce::Array<juce::StringArray> pending;
    juce::String lastError;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CorvaneInstanceHandover)
};
} // namespace corvane::instance_handover
