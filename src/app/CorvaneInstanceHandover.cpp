/*
 * Lets a second start pass its file paths to the instance that already runs for the same settings
 * folder. An exclusive lock on a file decides the role: the holder binds a Unix socket and listens
 * on a thread, while a later start connects, sends its paths and waits for the acknowledgement.
 * Accepted paths travel from the listener thread to the message thread, where they reach the
 * receiver or wait until one is set. The socket file is created and removed only while the lock is
 * held, so one instance never deletes the socket of another.
 */
#include "app/CorvaneInstanceHandover.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane::instance_handover
{
namespace
{
const char* const lockFileName = "instance.lock";
const char* const socketFileName = "instance.socket";
const std::string requestHeader = "CORVANE-HANDOVER 1\n";
const std::string acknowledgement = "OK\n";

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever". Fractions are cut off, so
// 0.6 ms left counts as 0.
int millisecondsLeft (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? (int) left : 0;
}

// A file descriptor closed on destruction.
class ScopedFd
{
public:
    // Takes ownership of the descriptor; -1 means none. Copying is deleted because two owners
    // would close the same number twice, perhaps after the system had reused it.
    explicit ScopedFd (int descriptor = -1) : fd (descriptor) {}
    ~ScopedFd() { reset(); }
    ScopedFd (const ScopedFd&) = delete;
    ScopedFd& operator= (const ScopedFd&) = delete;

    int get() const noexcept { return fd; }
    // Hands ownership to the caller, who must close the descriptor from then on.
    int release() noexcept { return std::exchange (fd, -1); }

    void reset (int descriptor = -1)
    {
        if (fd >= 0)
            ::close (fd);
        fd = descriptor;
    }

private:
    int fd;
};

// The address of the socket file. A path too long for sun_path is reached through
// the folder's descriptor under /proc/self/fd, which the descriptor keeps valid.
class SocketAddress
{
public:
    explicit SocketAddress (const juce::File& socketFile)
    {
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;

        std::string path = socketFile.getFullPathName().toStdString();

        // The + 1 counts the terminating zero, which must fit in sun_path as well.
        if (path.size() + 1 > sizeof (address.sun_path))
        {
            // O_PATH is enough here, since the descriptor only serves as a starting point for path
            // lookup. It is a member, so the address works just as long as this object lives.
            folderFd.reset (::open (socketFile.getParentDirectory().getFullPathName().toRawUTF8(),
                                    O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (folderFd.get() < 0)
                return;

            path = "/proc/self/fd/" + std::to_string (folderFd.get()) + "/" + socketFile.getFileName().toStdString();
            if (path.size() + 1 > sizeof (address.sun_path))
                return;
        }

        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        usable = true;
    }

    bool isUsable() const noexcept { return usable; }
    const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*> (&address); }
    socklen_t size() const noexcept { return (socklen_t) sizeof (address); }

private:
    sockaddr_un address;
    ScopedFd folderFd;
    bool usable = false;
};

// Sends all bytes or returns false; part of them may have gone out by then. One deadline covers
// the whole message, however many rounds it takes.
bool sendAll (int fd, const std::string& bytes, Clock::time_point deadline)
{
    size_t sent = 0;

    while (sent < bytes.size())
    {
        pollfd p { fd, POLLOUT, 0 };
        const auto ready = ::poll (&p, 1, millisecondsLeft (deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;

        // MSG_NOSIGNAL turns a closed peer into an error return; without it, SIGPIPE would by
        // default end the process.
        const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;

        sent += (size_t) n;
    }

    return true;
}

// Reads until the peer ends its side. False on a time-out, an error, more than
// `limit` bytes, or when the calling JUCE thread is asked to stop.
bool receiveAll (int fd, std::string& bytes, size_t limit, Clock::time_point deadline)
{
    char buffer[4096];

    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        const auto left = millisecondsLeft (deadline);
        if (left <= 0)
            return false;

        // Waits in slices of at most 100 ms, so a stop request is noticed soon even when the peer
        // sends nothing.
        pollfd p { fd, POLLIN, 0 };
        const auto ready = ::poll (&p, 1, juce::jmin (left, 100));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;

        const auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0)
            return false;
        // Zero bytes means that the peer has shut down its sending side, which is the only end
        // mark of a message; there is no length field.
        if (n == 0)
            return true;

        if (bytes.size() + (size_t) n > limit)
            return false;

        bytes.append (buffer, (size_t) n);
    }
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends. A failed query counts as a different user.
bool peerIsSameUser (int fd)
{
    ucred credentials {};
    socklen_t length = sizeof (credentials);
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

void logLine (const juce::String& text)
{
    std::fprintf (stderr, "[Handover] %s\n", text.toRawUTF8());
}
} // namespace

//==============================================================================
// Accepts hand-overs on its own thread and posts the accepted paths to the message
// thread. Owns the listening socket.
class CorvaneInstanceHandover::Listener final : public juce::Thread
{
public:
    Listener (int listeningFd, juce::WeakReference<CorvaneInstanceHandover> ownerRef)
        : juce::Thread ("Instance Handover"), fd (listeningFd), owner (std::move (ownerRef))
    {
    }

    ~Listener() override
    {
        // The thread must have ended before the members go, as it uses the descriptor. It looks
        // for a stop request between polls of 100 ms, and a client being served is bound by the
        // receive deadline.
        stopThread (4 * receiveTimeoutMs);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd p { fd.get(), POLLIN, 0 };
            const auto ready = ::poll (&p, 1, 100);
            if (ready <= 0)
                continue;

            // Closes the connection at the end of each round. The sender reads until that close,
            // so its answer is complete only once handleClient has returned.
            ScopedFd client (::accept4 (fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (client.get() < 0)
                continue;

            if (! peerIsSameUser (client.get()))
                continue;

            handleClient (client.get());
        }
    }

private:
    // Serves one client at a time under a single deadline for request and answer. A malformed
    // request gets no acknowledgement, which the sender sees as a failed hand-over.
    void handleClient (int client)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (receiveTimeoutMs);

        std::string request;
        juce::StringArray paths;

        if (! receiveAll (client, request, (size_t) maximumRequestBytes, deadline) || ! decodeRequest (request, paths))
        {
            logLine ("ignored a malformed hand-over");
            return;
        }

        auto accepted = selectAcceptablePaths (paths);
        // Confirms that the request was understood, not that files were opened: it is sent even if
        // no path was acceptable, and before the paths are delivered.
        sendAll (client, acknowledgement, deadline);

        // The weak reference is looked up on the message thread when the callback runs. If the
        // owner has gone by then, the paths are dropped.
        juce::MessageManager::callAsync ([ref = owner, accepted]
                                         {
                                             if (auto* handover = ref.get())
                                                 handover->deliver (accepted);
                                         });
    }

    ScopedFd fd;
    juce::WeakReference<CorvaneInstanceHandover> owner;
};

//==============================================================================
CorvaneInstanceHandover::CorvaneInstanceHandover (const juce::File& settingsFolder)
    : folder (settingsFolder)
{
}

// The order matters. The listener thread stops first, then the socket file goes, and the lock is
// released last. Releasing it earlier would let a new instance bind its socket just before this
// one unlinks the path.
CorvaneInstanceHandover::~CorvaneInstanceHandover()
{
    if (listener != nullptr)
    {
        listener.reset();
        ::unlink (getSocketFile (folder).getFullPathName().toRawUTF8());
    }

    if (lockFd >= 0)
        ::close (lockFd);

    masterReference.clear();
}

juce::File CorvaneInstanceHandover::getLockFile (const juce::File& settingsFolder)
{
    return settingsFolder.getChildFile (lockFileName);
}

juce::File CorvaneInstanceHandover::getSocketFile (const juce::File& settingsFolder)
{
    return settingsFolder.getChildFile (socketFileName);
}

// False also for an instance that runs without a socket because the lock or the socket could not
// be set up.
bool CorvaneInstanceHandover::isListening() const noexcept
{
    return listener != nullptr;
}

// Call once per object. Failures of the lock file or the socket still give Role::running, so the
// application starts, only without taking files from later starts. handOverFailed is kept for the
// case where another instance holds the lock but did not confirm.
CorvaneInstanceHandover::Role CorvaneInstanceHandover::claimOrHandOver (const juce::StringArray& paths)
{
    jassert (lockFd < 0 && listener == nullptr);
    folder.createDirectory();

    // The file's content is never used, only the lock on it. The system drops that lock when the
    // holder's descriptor closes, even after a crash, so a leftover file does not block the next
    // start. O_CLOEXEC keeps programs started from here from inheriting it.
    ScopedFd lock (::open (getLockFile (folder).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0)
    {
        lastError = "Couldn't open the instance lock file.";
        logLine (lastError);
        return Role::running;
    }

    // LOCK_NB makes a held lock return EWOULDBLOCK at once instead of waiting for the other
    // instance to quit.
    if (::flock (lock.get(), LOCK_EX | LOCK_NB) != 0)
    {
        if (errno != EWOULDBLOCK)
        {
            lastError = "Couldn't lock the instance lock file.";
            logLine (lastError);
            return Role::running;
        }

        // Another instance runs (or is starting and will listen shortly).
        const auto deadline = Clock::now() + std::chrono::milliseconds (handOverTimeoutMs);
        const SocketAddress address (getSocketFile (folder));
        const auto request = encodeRequest (paths);

        while (address.isUsable() && millisecondsLeft (deadline) > 0)
        {
            ScopedFd client (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            if (client.get() < 0)
                break;

            // Refused or missing while the running instance is still starting; a full
            // backlog answers EAGAIN on a non-blocking socket. Either way: try again.
            if (::connect (client.get(), address.get(), address.size()) != 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                continue;
            }

            std::string answer;
            // Shutting down the sending side marks the end of the request; without it the listener
            // would read on until its deadline. The answer must match exactly, and more than 64
            // bytes counts as failure.
            if (sendAll (client.get(), request, deadline) && ::shutdown (client.get(), SHUT_WR) == 0
                && receiveAll (client.get(), answer, 64, deadline) && answer == acknowledgement)
                return Role::handedOver;

            // Only connecting is retried. After a connection the other side may already have taken
            // the paths, so a second attempt could deliver them twice.
            break;
        }

        lastError = "Corvane is already running but did not take the files.";
        return Role::handOverFailed;
    }

    // From here the lock lives as long as this object; the early returns above let ScopedFd close
    // it.
    lockFd = lock.release();

    const auto socketFile = getSocketFile (folder);
    const auto socketPath = socketFile.getFullPathName().toStdString();
    // Whatever is there was left by an instance that no longer holds the lock.
    ::unlink (socketPath.c_str());

    const SocketAddress address (socketFile);
    ScopedFd listening (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

    if (! address.isUsable() || listening.get() < 0
        || ::bind (listening.get(), address.get(), address.size()) != 0)
    {
        lastError = "Couldn't create the hand-over socket; files from later starts will not open here.";
        logLine (lastError);
        return Role::running;
    }

    ::chmod (socketPath.c_str(), 0600);

    if (::listen (listening.get(), 8) != 0)
    {
        ::unlink (socketPath.c_str());
        lastError = "Couldn't listen on the hand-over socket; files from later starts will not open here.";
        logLine (lastError);
        return Role::running;
    }

    listener = std::make_unique<Listener> (listening.release(), juce::WeakReference<CorvaneInstanceHandover> (this));
    listener->startThread();
    return Role::running;
}

// Hand-overs that arrived before a receiver was set are passed on now, in order of arrival. The
// queue is emptied before the first call, so none is delivered twice if the receiver calls back
// into this object. With an empty function, later ones queue up again.
void CorvaneInstanceHandover::setReceiver (FilesReceived newReceiver)
{
    receiver = std::move (newReceiver);

    if (receiver)
    {
        const auto waiting = std::exchange (pending, {});
        for (const auto& paths : waiting)
            receiver (paths);
    }
}

void CorvaneInstanceHandover::deliver (const juce::StringArray& paths)
{
    if (receiver)
        receiver (paths);
    else
        pending.add (paths);
}

// Writes the header, then each path followed by a zero byte, which cannot occur in a file path. An
// empty path would make the receiving side reject the whole request.
std::string CorvaneInstanceHandover::encodeRequest (const juce::StringArray& paths)
{
    std::string request = requestHeader;

    for (const auto& path : paths)
    {
        request += path.toStdString();
        request.push_back ('\0');
    }

    return request;
}

// All or nothing: one bad entry rejects the request, and `paths` may then hold the entries before
// it, so use it only on true. A request with just the header is valid and gives no paths.
bool CorvaneInstanceHandover::decodeRequest (const std::string& request, juce::StringArray& paths)
{
    paths.clear();

    if (request.size() > (size_t) maximumRequestBytes || request.compare (0, requestHeader.size(), requestHeader) != 0)
        return false;

    size_t start = requestHeader.size();

    // With the 19-byte header and the single path "/a.wav", start is 19 and the zero byte is found
    // at 25. The length is 6, and start becomes 26, the size of the request, which ends the loop.
    while (start < request.size())
    {
        const auto end = request.find ('\0', start);
        // The last path needs its zero byte too, so a request cut off in the middle of a path is
        // refused rather than read as a shorter path.
        if (end == std::string::npos)
            return false;

        const auto length = end - start;
        if (length == 0 || length > (size_t) maximumPathBytes || paths.size() >= maximumPaths)
            return false;

        if (! juce::CharPointer_UTF8::isValidString (request.data() + start, (int) length))
            return false;

        paths.add (juce::String::fromUTF8 (request.data() + start, (int) length));
        start = end + 1;
    }

    return true;
}

// Keeps existing files in their order and drops folders, missing files and repeats.
juce::StringArray CorvaneInstanceHandover::selectAcceptablePaths (const juce::StringArray& paths)
{
    juce::StringArray accepted;

    for (const auto& path : paths)
    {
        // A relative path was meant for the sender's working folder, which this process does not
        // know.
        if (! path.startsWithChar ('/'))
            continue;

        const juce::File file (path);
        if (file.existsAsFile())
            accepted.addIfNotAlreadyThere (file.getFullPathName());
    }

    return accepted;
}
} // namespace corvane::instance_handover
