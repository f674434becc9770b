#include "instance/CorvaneInstanceHandover.h"

#include "model/FolderCreation.h"
#include "model/files/RegularFile.h"
#include "model/StrictUtf8.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane::instance_handover
{
namespace
{
const char* const lockFileName = "instance.lock";
const char* const socketFileName = "instance.socket";
const std::string requestHeaderStart = "CORVANE-HANDOVER 2 ";
const std::string acknowledgement = "OK\n";
// "CORVANE-HANDOVER 2 " and at most three digits and the line feed: more is no header.
constexpr size_t maximumHeaderBytes = 32;

using Clock = std::chrono::steady_clock;

int millisecondsLeft (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? (int) std::min<long long> (left, 1 << 30) : 0;
}

// A file descriptor closed on destruction.
class ScopedFd
{
public:
    explicit ScopedFd (int descriptor = -1) : fd (descriptor) {}
    ~ScopedFd() { reset(); }
    ScopedFd (const ScopedFd&) = delete;
    ScopedFd& operator= (const ScopedFd&) = delete;

    int get() const noexcept { return fd; }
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

        if (path.size() + 1 > sizeof (address.sun_path))
        {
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

        const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;

        sent += (size_t) n;
    }

    return true;
}

// Reads until the peer ends its side. False on a time-out, an error or more than
// `limit` bytes.
bool receiveAll (int fd, std::string& bytes, size_t limit, Clock::time_point deadline)
{
    char buffer[256];

    for (;;)
    {
        pollfd p { fd, POLLIN, 0 };
        const auto ready = ::poll (&p, 1, millisecondsLeft (deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;

        const auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;

        if (bytes.size() + (size_t) n > limit)
            return false;

        bytes.append (buffer, (size_t) n);
    }
}

bool peerIsSameUser (int fd)
{
    ucred credentials {};
    socklen_t length = sizeof (credentials);
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

// How a file is named whose name no part of the application can read, before the
// name itself.
constexpr const char* nameNotUtf8Text = "a file whose name is not valid UTF-8: ";

void logLine (const juce::String& text)
{
    std::fprintf (stderr, "[Handover] %s\n", text.toRawUTF8());
}

// Joins `relative` to `base` (both bytes) and removes "." and ".." components and
// repeated separators, as a path is written out in full.
std::string joinAndNormalise (const std::string& base, const std::string& relative)
{
    std::vector<std::string> parts;
    const auto add = [&parts] (const std::string& path)
    {
        size_t start = 0;
        while (start <= path.size())
        {
            const auto end = std::min (path.find ('/', start), path.size());
            const auto part = path.substr (start, end - start);

            if (part == "..")
            {
                if (! parts.empty())
                    parts.pop_back();
            }
            else if (! part.empty() && part != ".")
            {
                parts.push_back (part);
            }

            start = end + 1;
        }
    };

    add (base);
    add (relative);

    std::string result;
    for (const auto& part : parts)
        result += "/" + part;

    return result.empty() ? std::string ("/") : result;
}

// Files of the kernel's pseudo file systems (/proc, /sys) look like regular files but
// are views of a process or the system: /proc/self/mem is the running instance's own
// memory. None of them is a document.
bool isOnPseudoFileSystem (const std::string& path)
{
    constexpr long procMagic = 0x9fa0;
    constexpr long sysfsMagic = 0x62656572;

    struct statfs info
    {};
    if (::statfs (path.c_str(), &info) != 0)
        return true;

    return (long) info.f_type == procMagic || (long) info.f_type == sysfsMagic;
}

std::vector<std::string>& processArgumentBytes()
{
    static std::vector<std::string> arguments;
    return arguments;
}
} // namespace

//==============================================================================
// Serves every client of the listening socket on its own thread: all clients at
// once, each within receiveTimeoutMs, and posts the accepted paths of each complete
// hand-over to the message thread. Owns the listening socket. Stopped by a byte on
// its wake pipe and waited for, never killed.
class CorvaneInstanceHandover::Listener final : public juce::Thread
{
public:
    Listener (int listeningFd, juce::WeakReference<CorvaneInstanceHandover> ownerRef)
        : juce::Thread ("Instance Handover"), fd (listeningFd), owner (std::move (ownerRef))
    {
        int ends[2] { -1, -1 };
        if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0)
        {
            wakeRead.reset (ends[0]);
            wakeWrite.reset (ends[1]);
        }
    }

    ~Listener() override
    {
        stop();
    }

    bool canStart() const noexcept { return wakeRead.get() >= 0 && wakeWrite.get() >= 0; }

    // Asks the thread to end and waits until it has: every wait in run() also watches
    // the wake pipe, so this returns as soon as the thread sees the byte.
    void stop()
    {
        signalThreadShouldExit();

        if (wakeWrite.get() >= 0)
        {
            const char byte = 0;
            [[maybe_unused]] const auto written = ::write (wakeWrite.get(), &byte, 1);
        }

        waitForThreadToExit (-1);
    }

    void run() override
    {
        std::vector<std::unique_ptr<Client>> clients;
        std::vector<pollfd> polled;

        while (! threadShouldExit())
        {
            polled.clear();
            polled.push_back ({ wakeRead.get(), POLLIN, 0 });
            polled.push_back ({ fd.get(), POLLIN, 0 });
            for (const auto& client : clients)
                polled.push_back ({ client->fd.get(), POLLIN, 0 });

            int timeout = -1;
            for (const auto& client : clients)
                timeout = timeout < 0 ? millisecondsLeft (client->deadline)
                                      : std::min (timeout, millisecondsLeft (client->deadline));

            const auto ready = ::poll (polled.data(), (nfds_t) polled.size(), timeout);
            if (ready < 0 && errno != EINTR)
            {
                logLine ("stopped listening: " + juce::String (std::strerror (errno)));
                break;
            }
            if (threadShouldExit())
                break;

            // Clients first (their entries match the list as it was polled), then the
            // newcomers, which the next round polls.
            for (size_t i = 0; i < clients.size(); ++i)
                if (ready > 0 && (polled[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    serve (*clients[i]);

            const auto now = Clock::now();
            for (auto& client : clients)
                if (! client->finished && client->deadline <= now)
                {
                    // Silent clients are dropped without a line each: a flood of them
                    // would fill the log.
                    if (client->heard)
                        logLine ("gave up on a hand-over that did not arrive in time");
                    client->finished = true;
                }

            // One line a second at most, however many keep coming.
            if (displacedClients > 0 && now - lastDisplacementLine >= std::chrono::seconds (1))
            {
                logLine ("too many hand-overs at once; gave up on " + juce::String (displacedClients) + " of them");
                displacedClients = 0;
                lastDisplacementLine = now;
            }

            clients.erase (std::remove_if (clients.begin(), clients.end(), [] (const auto& c)
                                           { return c->finished; }),
                           clients.end());

            if (ready > 0 && (polled[1].revents & POLLIN) != 0)
                acceptClients (clients);
        }
    }

private:
    struct Client
    {
        ScopedFd fd;
        Clock::time_point accepted;
        Clock::time_point deadline;
        std::string buffer;
        std::vector<PathBytes> paths;
        int requests = 0;
        bool heard = false; // a byte has arrived
        bool finished = false;
    };

    // Takes waiting connections, at most acceptsPerRound of them, so that the
    // clients already in hand are served between rounds however many keep arriving.
    // Each newcomer is served at once: a real second start has sent its whole
    // hand-over by the time it is accepted, so it is done before anyone can displace
    // it. A client that has sent nothing is given only idleTimeoutMs; when all
    // maximumClients places are taken, a newcomer displaces the client that has sent
    // nothing for longest, or else the oldest.
    void acceptClients (std::vector<std::unique_ptr<Client>>& clients)
    {
        for (int taken = 0; taken < acceptsPerRound; ++taken)
        {
            ScopedFd accepted (::accept4 (fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (accepted.get() < 0)
            {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }

            if (! peerIsSameUser (accepted.get()))
                continue;

            auto client = std::make_unique<Client>();
            client->fd.reset (accepted.release());
            client->accepted = Clock::now();
            client->deadline = client->accepted + std::chrono::milliseconds (idleTimeoutMs);
            serve (*client);

            if (client->finished)
                continue;

            if ((int) clients.size() >= maximumClients)
            {
                const auto idle = std::find_if (clients.begin(), clients.end(), [] (const auto& c)
                                                { return ! c->heard; });
                clients.erase (idle != clients.end() ? idle : clients.begin());
                ++displacedClients;
            }

            clients.push_back (std::move (client));
        }
    }

    // Reads what the client has sent so far and takes every complete request from it.
    void serve (Client& client)
    {
        char chunk[16384];

        for (;;)
        {
            const auto n = ::recv (client.fd.get(), chunk, sizeof (chunk), MSG_DONTWAIT);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;

            if (n < 0)
            {
                client.finished = true;
                return;
            }

            if (n == 0)
            {
                finish (client);
                return;
            }

            if (! client.heard)
            {
                // A client that speaks gets the whole receive time from its start.
                client.heard = true;
                client.deadline = client.accepted + std::chrono::milliseconds (receiveTimeoutMs);
            }

            client.buffer.append (chunk, (size_t) n);

            if (! takeRequests (client))
            {
                logLine ("ignored a malformed hand-over");
                client.finished = true;
                return;
            }
        }
    }

    static bool takeRequests (Client& client)
    {
        size_t start = 0;

        for (;;)
        {
            std::vector<PathBytes> paths;
            size_t consumed = 0;
            const auto parse = parseRequest (client.buffer.data() + start, client.buffer.size() - start, paths, consumed);

            if (parse == Parse::malformed)
                return false;

            if (parse == Parse::incomplete)
                break;

            if (++client.requests > maximumRequestsPerHandOver)
                return false;

            client.paths.insert (client.paths.end(), paths.begin(), paths.end());
            start += consumed;
        }

        client.buffer.erase (0, start);
        return true;
    }

    void finish (Client& client)
    {
        client.finished = true;

        if (! client.buffer.empty() || client.requests == 0)
        {
            logLine ("ignored a malformed hand-over");
            return;
        }

        auto accepted = selectAcceptablePaths (client.paths);
        sendAll (client.fd.get(), acknowledgement, Clock::now() + std::chrono::milliseconds (100));

        juce::MessageManager::callAsync ([ref = owner, accepted]
                                         {
                                             if (auto* handover = ref.get())
                                                 handover->deliver (accepted); });
    }

    // At most half the places a round, so a client accepted in one round is still held
    // in the next, when what it sent since is read.
    static constexpr int acceptsPerRound = maximumClients / 2;

    ScopedFd fd;
    ScopedFd wakeRead;
    ScopedFd wakeWrite;
    juce::WeakReference<CorvaneInstanceHandover> owner;
    int displacedClients = 0;
    Clock::time_point lastDisplacementLine;
};

//==============================================================================
CorvaneInstanceHandover::CorvaneInstanceHandover (const juce::File& settingsFolder)
    : folder (settingsFolder)
{
}

CorvaneInstanceHandover::~CorvaneInstanceHandover()
{
    if (listener != nullptr)
    {
        listener.reset();
        ::unlink (getSocketFile (folder).getFullPathName().toRawUTF8());
    }

    if (lockFd >= 0)
        ::close (lockFd);

    if (folderLockFd >= 0)
        ::close (folderLockFd);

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

bool CorvaneInstanceHandover::isListening() const noexcept
{
    return listener != nullptr;
}

CorvaneInstanceHandover::Role CorvaneInstanceHandover::claimOrHandOver (const juce::StringArray& paths)
{
    std::vector<PathBytes> bytes;
    for (const auto& path : paths)
        bytes.push_back (path.toStdString());

    return claimOrHandOver (bytes);
}

CorvaneInstanceHandover::Role CorvaneInstanceHandover::claimOrHandOver (const std::vector<PathBytes>& paths)
{
    jassert (lockFd < 0 && folderLockFd < 0 && listener == nullptr);
    folder_creation::ensureFolder (folder);

    // Two locks, both needed to run: the lock file, and the settings folder itself. The
    // folder's lock holds when something other than a file stands at the lock file's
    // name (a folder, a pipe, a link), which can't be locked as a file: a start that
    // finds it so still finds the running instance through the folder.
    ScopedFd lock (::open (getLockFile (folder).getFullPathName().toRawUTF8(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat lockInfo
    {};

    if (lock.get() >= 0 && (::fstat (lock.get(), &lockInfo) != 0 || ! S_ISREG (lockInfo.st_mode)))
        lock.reset();

    if (lock.get() < 0)
    {
        lastError = "Something other than a file stands at \"" + getLockFile (folder).getFullPathName()
                    + "\", so Corvane keeps to one instance by locking its settings folder instead.";
        logLine (lastError);
    }

    ScopedFd folderLock (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto takeLock = [] (const ScopedFd& fd)
    { return fd.get() < 0 || ::flock (fd.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno; };
    const auto lockError = takeLock (lock);
    const auto folderLockError = lockError == 0 ? takeLock (folderLock) : 0;

    if (lock.get() < 0 && folderLock.get() < 0)
    {
        lastError = "Couldn't lock the instance lock file or the settings folder, so Corvane can't tell whether it is running already.";
        logLine (lastError);
        return Role::handOverFailed;
    }

    if (lockError != 0 || folderLockError != 0)
    {
        if (lockError != EWOULDBLOCK && folderLockError != EWOULDBLOCK)
        {
            // Locks aren't supported here: nothing can keep a second instance out.
            lastError = "Couldn't lock the instance lock file.";
            logLine (lastError);
            lockFd = lock.release();
            folderLockFd = folderLock.release();
            return Role::running;
        }

        // Another instance runs (or is starting and will listen shortly).
        const auto deadline = Clock::now() + std::chrono::milliseconds (handOverTimeoutMs);
        const SocketAddress address (getSocketFile (folder));

        if ((int) paths.size() > maximumPathsPerHandOver)
            logLine ("handing over the first " + juce::String (maximumPathsPerHandOver) + " of "
                     + juce::String ((int) paths.size()) + " files");

        std::string handOver;
        for (const auto& request : encodeHandOver (paths))
            handOver += request;

        while (address.isUsable() && millisecondsLeft (deadline) > 0)
        {
            ScopedFd client (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            if (client.get() < 0)
                break;

            // Refused or missing while the running instance is still starting; a full
            // backlog answers EAGAIN on a non-blocking socket. Either way: try again
            // a little later.
            if (::connect (client.get(), address.get(), address.size()) != 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (std::min (50, millisecondsLeft (deadline))));
                continue;
            }

            std::string answer;
            if (sendAll (client.get(), handOver, deadline) && ::shutdown (client.get(), SHUT_WR) == 0
                && receiveAll (client.get(), answer, 64, deadline) && answer == acknowledgement)
                return Role::handedOver;

            // Closed without an answer: the running instance had more callers at once
            // than it serves and let this one go. Try again while there is time.
            std::this_thread::sleep_for (std::chrono::milliseconds (std::min (20, millisecondsLeft (deadline))));
        }

        lastError = "Corvane is already running but did not take the files.";
        return Role::handOverFailed;
    }

    lockFd = lock.release();
    folderLockFd = folderLock.release();

    const auto socketFile = getSocketFile (folder);
    const auto socketPath = socketFile.getFullPathName().toStdString();
    // Whatever is there was left by an instance that no longer holds the lock.
    ::unlink (socketPath.c_str());

    const SocketAddress address (socketFile);
    ScopedFd listening (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));

    if (! address.isUsable() || listening.get() < 0
        || ::bind (listening.get(), address.get(), address.size()) != 0)
    {
        lastError = "Couldn't create the hand-over socket; files from later starts will not open here.";
        logLine (lastError);
        return Role::running;
    }

    ::chmod (socketPath.c_str(), 0600);

    if (::listen (listening.get(), SOMAXCONN) != 0)
    {
        ::unlink (socketPath.c_str());
        lastError = "Couldn't listen on the hand-over socket; files from later starts will not open here.";
        logLine (lastError);
        return Role::running;
    }

    auto newListener = std::make_unique<Listener> (listening.release(), juce::WeakReference<CorvaneInstanceHandover> (this));

    if (! newListener->canStart() || ! newListener->startThread())
    {
        newListener.reset();
        ::unlink (socketPath.c_str());
        lastError = "Couldn't start listening for hand-overs; files from later starts will not open here.";
        logLine (lastError);
        return Role::running;
    }

    listener = std::move (newListener);
    return Role::running;
}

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

//==============================================================================
std::string CorvaneInstanceHandover::encodeRequest (const std::vector<PathBytes>& paths)
{
    jassert ((int) paths.size() <= maximumPaths);

    std::string request = requestHeaderStart + std::to_string (paths.size()) + "\n";

    for (const auto& path : paths)
    {
        request += path;
        request.push_back ('\0');
    }

    return request;
}

std::vector<std::string> CorvaneInstanceHandover::encodeHandOver (const std::vector<PathBytes>& paths)
{
    std::vector<std::string> requests;
    const auto count = std::min (paths.size(), (size_t) maximumPathsPerHandOver);

    for (size_t start = 0; start < count || requests.empty(); start += (size_t) maximumPaths)
    {
        const auto end = std::min (count, start + (size_t) maximumPaths);
        requests.push_back (encodeRequest ({ paths.begin() + (std::ptrdiff_t) start, paths.begin() + (std::ptrdiff_t) end }));
    }

    return requests;
}

CorvaneInstanceHandover::Parse CorvaneInstanceHandover::parseRequest (const char* bytes, size_t size,
                                                                      std::vector<PathBytes>& paths, size_t& consumed)
{
    paths.clear();
    consumed = 0;

    // The header: the fixed start, 1 to 3 digits without a leading zero, a line feed.
    const auto known = std::min (size, requestHeaderStart.size());
    if (std::memcmp (bytes, requestHeaderStart.data(), known) != 0)
        return Parse::malformed;
    if (size <= requestHeaderStart.size())
        return Parse::incomplete;

    size_t position = requestHeaderStart.size();
    int count = 0;
    int digits = 0;

    for (;; ++position)
    {
        if (position >= size)
            return position >= maximumHeaderBytes ? Parse::malformed : Parse::incomplete;

        const char c = bytes[position];

        if (c == '\n')
            break;

        if (c < '0' || c > '9' || digits == 3 || (digits == 1 && count == 0))
            return Parse::malformed;

        count = count * 10 + (c - '0');
        ++digits;
    }

    if (digits == 0 || count > maximumPaths)
        return Parse::malformed;

    ++position;

    std::vector<PathBytes> read;
    read.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const auto left = size - position;
        const auto* end = static_cast<const char*> (std::memchr (bytes + position, '\0', std::min (left, (size_t) maximumPathBytes + 1)));

        if (end == nullptr)
            return left > (size_t) maximumPathBytes ? Parse::malformed : Parse::incomplete;

        const auto length = (size_t) (end - (bytes + position));
        if (length == 0)
            return Parse::malformed;

        read.emplace_back (bytes + position, length);
        position += length + 1;
    }

    if (position > (size_t) maximumRequestBytes)
        return Parse::malformed;

    paths = std::move (read);
    consumed = position;
    return Parse::complete;
}

bool CorvaneInstanceHandover::decodeHandOver (const std::string& bytes, std::vector<PathBytes>& paths)
{
    paths.clear();

    size_t start = 0;
    int requests = 0;

    while (start < bytes.size() || requests == 0)
    {
        std::vector<PathBytes> some;
        size_t consumed = 0;

        if (parseRequest (bytes.data() + start, bytes.size() - start, some, consumed) != Parse::complete
            || ++requests > maximumRequestsPerHandOver)
        {
            paths.clear();
            return false;
        }

        paths.insert (paths.end(), some.begin(), some.end());
        start += consumed;
    }

    return true;
}

bool CorvaneInstanceHandover::isValidUtf8 (const char* bytes, size_t size) noexcept
{
    return strict_utf8::isValid (bytes, size);
}

juce::StringArray CorvaneInstanceHandover::findNamesNotUtf8 (const std::vector<PathBytes>& paths)
{
    juce::StringArray names;

    for (const auto& path : paths)
        if (! isValidUtf8 (path.data(), path.size()))
            names.add (juce::String (toValidUtf8 (path)));

    return names;
}

juce::String CorvaneInstanceHandover::describeNamesNotUtf8 (const juce::StringArray& readableNames)
{
    if (readableNames.isEmpty())
        return {};

    return "Couldn't open " + juce::String (nameNotUtf8Text) + readableNames.joinIntoString (", ");
}

juce::StringArray CorvaneInstanceHandover::selectAcceptablePaths (const std::vector<PathBytes>& paths)
{
    juce::StringArray accepted;

    for (const auto& path : paths)
    {
        if (path.empty() || path.front() != '/')
            continue;

        if (! isValidUtf8 (path.data(), path.size()))
        {
            logLine ("passed over " + juce::String (nameNotUtf8Text) + juce::String (toValidUtf8 (path)));
            continue;
        }

        const juce::File file (juce::String::fromUTF8 (path.data(), (int) path.size()));
        if (isRegularFile (file) && ! isOnPseudoFileSystem (path))
            accepted.addIfNotAlreadyThere (file.getFullPathName());
    }

    return accepted;
}

//==============================================================================
void CorvaneInstanceHandover::keepProcessArguments (int argc, const char* const* argv)
{
    auto& arguments = processArgumentBytes();
    arguments.clear();

    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
        arguments.emplace_back (argv[i]);
}

const std::vector<std::string>& CorvaneInstanceHandover::getProcessArgumentBytes()
{
    return processArgumentBytes();
}

std::string CorvaneInstanceHandover::toValidUtf8 (const std::string& bytes)
{
    std::string result;
    result.reserve (bytes.size());

    size_t i = 0;
    while (i < bytes.size())
    {
        // The longest valid sequence starting here: 1 to 4 bytes.
        size_t length = 0;
        for (size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n)
            if (isValidUtf8 (bytes.data() + i, n))
            {
                length = n;
                break;
            }

        if (length == 0)
        {
            result += "\xef\xbf\xbd";
            ++i;
        }
        else
        {
            result.append (bytes, i, length);
            i += length;
        }
    }

    return result;
}

std::vector<CorvaneInstanceHandover::PathBytes>
    CorvaneInstanceHandover::findCandidatePaths (const std::vector<std::string>& arguments, const std::string& workingFolder)
{
    std::vector<PathBytes> candidates;
    const char* home = std::getenv ("HOME");
    const std::string homeFolder = home != nullptr ? home : "";

    for (const auto& argument : arguments)
    {
        if (argument.empty() || argument.front() == '-')
            continue;

        std::string path;

        if (argument.front() == '/')
            path = joinAndNormalise ("/", argument);
        else if (argument.front() == '~' && (argument.size() == 1 || argument[1] == '/'))
            path = joinAndNormalise (homeFolder, argument.substr (1));
        else if (argument.front() == '~')
            path = joinAndNormalise (homeFolder + "/..", argument.substr (1)); // "~name": that user's home
        else if (! workingFolder.empty())
            path = joinAndNormalise (workingFolder, argument);
        else
            continue; // no working folder known: a relative name names nothing

        struct stat info
        {};
        if (::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode))
            candidates.push_back (path);
    }

    return candidates;
}
} // namespace corvane::instance_handover
