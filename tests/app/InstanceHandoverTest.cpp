/*
 * Plays several starts of the program inside one process: each CorvaneInstanceHandover object
 * built on the same scratch folder stands for one start. The first to claim the folder gets
 * Role::running and listens on that folder's socket; a later claim sends its file paths there and
 * gets Role::handedOver, or Role::handOverFailed when the holder of the lock never answers.
 * Accepted paths end in the callback given to setReceiver, and the tests pump the message loop
 * before they look for them. Raw sockets and a raw file lock take the place of broken, silent,
 * crashed and hung peers.
 */
#include "app/CorvaneInstanceHandover.h"

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using corvane::instance_handover::CorvaneInstanceHandover;
using Role = CorvaneInstanceHandover::Role;

// Declare it before the handover objects of a test: locals are destroyed in reverse order, so the
// folder is deleted only after the objects using it have gone.
struct Folder
{
    juce::File path = test_scratch::uniqueTemporaryFolder ("corvane-handover");
    ~Folder() { path.deleteRecursively(); }

    juce::File make (const juce::String& name) const
    {
        auto f = path.getChildFile (name);
        f.replaceWithText ("x");
        return f;
    }
};

// Pumps the message loop until the condition holds or a few seconds pass.
template <typename Condition>
bool pumpUntil (Condition condition)
{
    // At most 250 rounds of 20 ms, so about 5 s. The condition is evaluated again after the loop,
    // so it must have no side effects.
    for (int i = 0; i < 250 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return condition();
}

TEST (InstanceHandover, EncodesAndDecodesRequests)
{
    // A space, non-ASCII letters and a line break are all legal in a file name, so a path has to
    // survive the round trip with each of them.
    const juce::StringArray paths { "/tmp/a b.smp", juce::CharPointer_UTF8 ("/tmp/\xc3\xa9t\xc3\xa9.sfz"), "/tmp/line\nbreak.sf2" };
    juce::StringArray decoded;
    ASSERT_TRUE (CorvaneInstanceHandover::decodeRequest (CorvaneInstanceHandover::encodeRequest (paths), decoded));
    EXPECT_EQ (decoded, paths);

    // decoded still holds the three paths from above, so the empty result also shows that decoding
    // replaces the old content of the list.
    ASSERT_TRUE (CorvaneInstanceHandover::decodeRequest (CorvaneInstanceHandover::encodeRequest ({}), decoded));
    EXPECT_TRUE (decoded.isEmpty());

    const auto good = CorvaneInstanceHandover::encodeRequest ({ "/a" });
    // The encoded path takes the last three bytes, '/', 'a' and the terminating NUL; what is left
    // before them is a valid header for the cases below.
    const std::string header = good.substr (0, good.size() - 3);

    // Apart from the empty and the wrong-header case, each request starts with the valid header,
    // so the header cannot be what gets it refused. The NUL is added as std::string (1, '\0')
    // because a "\0" literal would convert to an empty string. The path that is too long has one
    // byte over the limit: the slash plus maximumPathBytes letters.
    const struct
    {
        const char* what;
        std::string request;
    } bad[] = {
        { "empty", "" },
        { "wrong header", "HELLO\n/a" + std::string (1, '\0') },
        { "unterminated path", header + "/a" },
        { "empty path", header + std::string (1, '\0') },
        { "invalid UTF-8", header + "/\xff\xfe" + std::string (1, '\0') },
        { "path too long", header + "/" + std::string (CorvaneInstanceHandover::maximumPathBytes, 'a') + std::string (1, '\0') },
        { "too many paths", [&] {
              std::string r = header;
              // The <= makes maximumPaths + 1 entries, one more than is allowed.
              for (int i = 0; i <= CorvaneInstanceHandover::maximumPaths; ++i)
                  r += "/a" + std::string (1, '\0');
              return r;
          }() },
    };

    for (const auto& b : bad)
        EXPECT_FALSE (CorvaneInstanceHandover::decodeRequest (b.request, decoded)) << b.what;
}

TEST (InstanceHandover, AcceptsOnlyAbsolutePathsOfExistingFiles)
{
    Folder f;
    const auto file = f.make ("Piano.smp");
    // A folder with an instrument file's extension: the name alone must not get it accepted.
    const auto sub = f.path.getChildFile ("Sub.smp");
    sub.createDirectory();

    // Of the eight arguments only the full path of Piano.smp qualifies, and though it is given
    // twice it comes back once.
    const auto accepted = CorvaneInstanceHandover::selectAcceptablePaths (
        { "--plugin-scan", "--plugin-load-probe", "Piano.smp", file.getFullPathName(), sub.getFullPathName(),
          f.path.getChildFile ("missing.smp").getFullPathName(), file.getFullPathName(), "~/Piano.smp" });

    EXPECT_EQ (accepted, juce::StringArray (file.getFullPathName()));
}

TEST (InstanceHandover, SecondClaimHandsItsFilesToTheFirst)
{
    Folder f;
    const auto a = f.make ("A.smp");
    const auto b = f.make ("B b.sfz");

    CorvaneInstanceHandover first (f.path);
    ASSERT_EQ (first.claimOrHandOver ({}), Role::running);
    ASSERT_TRUE (first.isListening()) << first.getLastError();

    struct stat info {};
    ASSERT_EQ (::stat (CorvaneInstanceHandover::getSocketFile (f.path).getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "only the user may connect";

    juce::Array<juce::StringArray> received;

    {
        // Arrives before the receiver is installed: kept for it.
        CorvaneInstanceHandover second (f.path);
        // This call blocks the test's own thread and no message loop runs meanwhile, so the first
        // instance has to answer from another thread.
        EXPECT_EQ (second.claimOrHandOver ({ a.getFullPathName() }), Role::handedOver);
        EXPECT_FALSE (second.isListening());
    }

    // Gives anything already posted a chance to run while there is no receiver. The size is then
    // checked without another pump, so setReceiver itself has to deliver the kept request before
    // it returns.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    first.setReceiver ([&] (const juce::StringArray& paths) { received.add (paths); });
    ASSERT_EQ (received.size(), 1);
    EXPECT_EQ (received[0], juce::StringArray (a.getFullPathName()));

    {
        CorvaneInstanceHandover third (f.path);
        EXPECT_EQ (third.claimOrHandOver ({ b.getFullPathName(), "--plugin-scan", "/nowhere/x.smp" }), Role::handedOver);
    }

    ASSERT_TRUE (pumpUntil ([&] { return received.size() == 2; }));
    EXPECT_EQ (received[1], juce::StringArray (b.getFullPathName())) << "switches and missing files are dropped";
}

TEST (InstanceHandover, MalformedClientsAreIgnoredAndTheListenerKeepsServing)
{
    Folder f;
    const auto a = f.make ("A.smp");

    CorvaneInstanceHandover first (f.path);
    ASSERT_EQ (first.claimOrHandOver ({}), Role::running);

    juce::Array<juce::StringArray> received;
    first.setReceiver ([&] (const juce::StringArray& paths) { received.add (paths); });

    // A client that sends garbage, and one that connects and says nothing (the
    // listener gives up on it after its receive time-out).
    const auto connectRaw = [&] {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = CorvaneInstanceHandover::getSocketFile (f.path).getFullPathName().toStdString();
        // Copies at most one byte less than the array holds; the zeroed address keeps the last
        // byte NUL.
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a lambda
        // that returns the descriptor.
        EXPECT_EQ (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        return fd;
    };

    const int garbage = connectRaw();
    ASSERT_GT (::write (garbage, "--plugin-scan\n", 14), 0);
    ::shutdown (garbage, SHUT_WR);
    char answer[8] {};
    // The write side is shut down, so the listener sees the end of the request while this end can
    // still read. A result of 0 means it closed the connection without sending a byte.
    EXPECT_EQ (::read (garbage, answer, sizeof (answer)), 0) << "no acknowledgement";
    ::close (garbage);

    // Stays open during the next claim, which succeeds only if the listener gets to it before that
    // claim's own time-out.
    const int silent = connectRaw();

    {
        CorvaneInstanceHandover second (f.path);
        EXPECT_EQ (second.claimOrHandOver ({ a.getFullPathName() }), Role::handedOver);
    }
    ::close (silent);

    ASSERT_TRUE (pumpUntil ([&] { return received.size() == 1; }));
    // A.smp as the first entry also shows that the garbage client delivered nothing before it.
    EXPECT_EQ (received[0], juce::StringArray (a.getFullPathName()));
}

TEST (InstanceHandover, ANewInstanceTakesOverAfterTheLastOneEnded)
{
    Folder f;

    {
        CorvaneInstanceHandover first (f.path);
        ASSERT_EQ (first.claimOrHandOver ({}), Role::running);
    }
    EXPECT_FALSE (CorvaneInstanceHandover::getSocketFile (f.path).exists()) << "removed at the end";

    // A stale socket file, as a crashed instance leaves it.
    {
        // Closing a bound Unix socket does not remove its file, and binding to an existing path
        // fails, so the next instance has to clear the file away before it can listen.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = CorvaneInstanceHandover::getSocketFile (f.path).getFullPathName().toStdString();
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }

    CorvaneInstanceHandover next (f.path);
    EXPECT_EQ (next.claimOrHandOver ({}), Role::running);
    EXPECT_TRUE (next.isListening()) << next.getLastError();
}

TEST (InstanceHandover, WorksInAFolderWhosePathIsTooLongForASocketAddress)
{
    Folder f;
    auto deep = f.path;
    // Each round adds 26 characters, so a path of 40 grows to 222 in seven rounds. That is well
    // over the 108 bytes Linux has for a socket path.
    while (deep.getFullPathName().length() < 200)
        deep = deep.getChildFile ("a-rather-long-folder-name");
    ASSERT_TRUE (deep.createDirectory().wasOk());

    const auto file = f.make ("Deep.smp");

    CorvaneInstanceHandover first (deep);
    ASSERT_EQ (first.claimOrHandOver ({}), Role::running);
    ASSERT_TRUE (first.isListening()) << first.getLastError();
    EXPECT_TRUE (CorvaneInstanceHandover::getSocketFile (deep).exists());

    juce::Array<juce::StringArray> received;
    first.setReceiver ([&] (const juce::StringArray& paths) { received.add (paths); });

    {
        CorvaneInstanceHandover second (deep);
        EXPECT_EQ (second.claimOrHandOver ({ file.getFullPathName() }), Role::handedOver);
    }
    ASSERT_TRUE (pumpUntil ([&] { return received.size() == 1; }));
}

TEST (InstanceHandover, AHungInstanceFailsTheHandOver)
{
    Folder f;

    // Holds the lock without ever listening.
    const int lock = ::open (CorvaneInstanceHandover::getLockFile (f.path).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE (lock, 0);
    // flock belongs to the open file description, so this lock also shuts out another open of the
    // same file within this process.
    ASSERT_EQ (::flock (lock, LOCK_EX | LOCK_NB), 0);

    CorvaneInstanceHandover second (f.path);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (second.claimOrHandOver ({}), Role::handOverFailed);
    // The lower bound shows that the claim kept trying until its time-out instead of giving up at
    // the first refusal; 100 ms are allowed for timer differences.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, CorvaneInstanceHandover::handOverTimeoutMs - 100);
    EXPECT_FALSE (second.getLastError().isEmpty());
    ::close (lock);
}
} // namespace

namespace
{
TEST (InstanceHandover, StopsPromptlyWhileAClientSaysNothing)
{
    Folder f;
    // Held by pointer so that the test can destroy it at a chosen moment and time the destructor.
    auto first = std::make_unique<CorvaneInstanceHandover> (f.path);
    ASSERT_EQ (first->claimOrHandOver ({}), Role::running);

    const int silent = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = CorvaneInstanceHandover::getSocketFile (f.path).getFullPathName().toStdString();
    std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::connect (silent, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    juce::Thread::sleep (200); // the listener is now reading from it

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The silent client is still connected here, so its hanging up cannot be what ends the
    // listener's read.
    first.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    ::close (silent);

    // The lock went with it: the next start runs.
    CorvaneInstanceHandover next (f.path);
    EXPECT_EQ (next.claimOrHandOver ({}), Role::running);
}
} // namespace
