/*
 * Exercises handing file paths from a second start of the program to the instance already running,
 * from the bytes of one request up to whole exchanges over a Unix socket. The early tests call
 * static functions for encoding, parsing, UTF-8 checks and choosing paths. The later ones claim a
 * temporary folder with Running or a bare CorvaneInstanceHandover, let handOver play the second
 * start, and pump the message loop, because paths reach the receiver through the message thread
 * after handedOver has been returned. Raw sockets play clients that stay silent, stall or send
 * garbage. A Folder is declared before the instances that use it, so that it is destroyed after
 * them.
 */
#include "instance/CorvaneInstanceHandover.h"

#include "MessageLoopTestSupport.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using corvane::instance_handover::CorvaneInstanceHandover;
using Role = CorvaneInstanceHandover::Role;
using Parse = CorvaneInstanceHandover::Parse;
using Bytes = std::vector<std::string>;
using namespace std::string_literals;

// Plays the settings folder of one test. The lock and socket names are derived from its path, so
// two instances meet only when they are given the same folder.
struct Folder
{
    juce::File path = test_scratch::uniqueTemporaryFolder ("corvane-handover");
    // The result of unlink is ignored: tests that never listen, or whose instance has removed its
    // socket already, leave nothing to unlink.
    ~Folder()
    {
        ::unlink (CorvaneInstanceHandover::getSocketFile (path).getFullPathName().toRawUTF8());
        path.deleteRecursively();
    }

    // Writes one byte so that the name belongs to an existing regular file, which the choice of
    // acceptable paths asks for.
    juce::File make (const juce::String& name) const
    {
        auto f = path.getChildFile (name);
        f.replaceWithText ("x");
        return f;
    }

    // A file whose name is given as bytes (need not be UTF-8).
    std::string makeRaw (const std::string& name) const
    {
        // Joined as a std::string because a juce::String holds Unicode text: a lone byte such as
        // 0xe9 would not come through it unchanged.
        const auto full = path.getFullPathName().toStdString() + "/" + name;
        const int fd = ::open (full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which a function
        // returning a string can't do.
        EXPECT_GE (fd, 0) << "could not create " << full;
        if (fd >= 0)
            ::close (fd);
        return full;
    }
};

// Runs the message loop until the condition holds; fails after 10 s.
template <typename Condition>
bool pumpUntil (Condition condition)
{
    return message_loop_test::pumpUntil (condition, 10000);
}

// A blocking client connection that sends nothing by itself. The caller owns the descriptor and
// closes it; a failed connect is reported as a test failure, but the descriptor is returned all
// the same.
int connectTo (const juce::File& folder)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = CorvaneInstanceHandover::getSocketFile (folder).getFullPathName().toStdString();
    // The address starts zeroed and at most one byte less than sun_path is copied, so the path
    // ends in a NUL even if it has to be cut.
    std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
    EXPECT_EQ (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    return fd;
}

// True once the peer has closed the connection (or within the time-out, false).
bool peerClosed (int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    // 0 means the time ran out and a negative value an error; both count as not closed. With a
    // time-out of 0 this only asks for the state at this moment.
    if (::poll (&p, 1, timeoutMs) <= 0)
        return false;
    char byte;
    // recv gives 0 only at the end of the stream. A waiting byte gives 1 (and is consumed), an
    // error gives -1, so neither passes for a close.
    return ::recv (fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// A running instance in `folder` that records what it receives.
struct Running
{
    // The folder must have no instance yet, or the claim does not return running. The receiver
    // captures this, so a Running has to stay at its address: make it in place or hold it by
    // pointer.
    explicit Running (const juce::File& folder) : handover (folder)
    {
        EXPECT_EQ (handover.claimOrHandOver (Bytes {}), Role::running);
        EXPECT_TRUE (handover.isListening()) << handover.getLastError();
        handover.setReceiver ([this] (const juce::StringArray& paths)
                              { received.add (paths); });
    }

    CorvaneInstanceHandover handover;
    // One entry for each call of the receiver, so its size counts hand-overs, not files: 150 files
    // sent together make one entry of 150 paths.
    juce::Array<juce::StringArray> received;
};

// A second start from beginning to end: its own object on the same folder, one claim that blocks
// until it is answered or gives up, then destruction. It must never listen, as that is the running
// instance's part.
Role handOver (const juce::File& folder, const Bytes& paths)
{
    CorvaneInstanceHandover second (folder);
    const auto role = second.claimOrHandOver (paths);
    EXPECT_FALSE (second.isListening());
    return role;
}

//==============================================================================
TEST (InstanceHandover, RequestsHaveTheirByteLayout)
{
    // Header "CORVANE-HANDOVER 2 " + count + line feed, then each path and a NUL.
    EXPECT_EQ (CorvaneInstanceHandover::encodeRequest ({ "/a", "/b c" }), "CORVANE-HANDOVER 2 2\n/a\0/b c\0"s);
    // No files still make a whole request, so a start without arguments has something to send and
    // to have answered.
    EXPECT_EQ (CorvaneInstanceHandover::encodeRequest ({}), "CORVANE-HANDOVER 2 0\n"s);
    // The s suffix keeps the literal's full length. As a plain C string it would end before the
    // NUL that closes the path, and the comparison would miss it.
    EXPECT_EQ (CorvaneInstanceHandover::encodeRequest ({ "/caf\xe9.sfz" }), "CORVANE-HANDOVER 2 1\n/caf\xe9.sfz\0"s)
        << "names go over as bytes";
}

// The three results differ in what more bytes could do: incomplete may still become a request,
// malformed can't. So "65 paths" is refused from its header alone, and a path one byte over the
// limit is refused before its NUL has come.
TEST (InstanceHandover, ParsesWellFormedRequestsAndRefusesTheRest)
{
    const std::string longest (CorvaneInstanceHandover::maximumPathBytes, 'a');
    // 22 bytes of header and 64 paths of 3 bytes each, 214 bytes together: the largest count one
    // request may have.
    std::string sixtyFour = "CORVANE-HANDOVER 2 64\n";
    for (int i = 0; i < 64; ++i)
        sixtyFour += "/p\0"s;

    const struct
    {
        const char* what;
        std::string bytes;
        Parse expected;
        Bytes paths;
        // Bytes taken from the front, so that the caller can go on with the next request. With
        // "CORV" following, 21 + 3 = 24 are taken and those four stay. It is 0 unless the request
        // is complete.
        size_t consumed;
    } cases[] = {
        // The header "CORVANE-HANDOVER 2 2\n" is 16 + 3 + 1 + 1 = 21 bytes; "/a\0" is 3.
        { "two paths", "CORVANE-HANDOVER 2 2\n/a\0/b\0"s, Parse::complete, { "/a", "/b" }, 27 },
        { "followed by the next request", "CORVANE-HANDOVER 2 1\n/a\0CORV"s, Parse::complete, { "/a" }, 24 },
        { "no paths", "CORVANE-HANDOVER 2 0\n"s, Parse::complete, {}, 21 },
        { "not UTF-8", "CORVANE-HANDOVER 2 1\n/\xff\xfe\0"s, Parse::complete, { "/\xff\xfe" }, 25 },
        { "longest path", "CORVANE-HANDOVER 2 1\n" + longest + "\0"s, Parse::complete, { longest }, 21 + longest.size() + 1 },
        { "64 paths", sixtyFour, Parse::complete, Bytes (64, "/p"), sixtyFour.size() },
        { "nothing yet", "", Parse::incomplete, {}, 0 },
        { "half a header", "CORVANE-HAND", Parse::incomplete, {}, 0 },
        { "count without line feed", "CORVANE-HANDOVER 2 12", Parse::incomplete, {}, 0 },
        { "path cut short", "CORVANE-HANDOVER 2 2\n/a\0/b"s, Parse::incomplete, {}, 0 },
        { "wrong header", "HELLO\n/a\0"s, Parse::malformed, {}, 0 },
        { "old version", "CORVANE-HANDOVER 1\n/a\0"s, Parse::malformed, {}, 0 },
        { "65 paths", "CORVANE-HANDOVER 2 65\n", Parse::malformed, {}, 0 },
        { "four digits", "CORVANE-HANDOVER 2 0001\n", Parse::malformed, {}, 0 },
        { "leading zero", "CORVANE-HANDOVER 2 01\n", Parse::malformed, {}, 0 },
        { "no count", "CORVANE-HANDOVER 2 \n", Parse::malformed, {}, 0 },
        { "sign", "CORVANE-HANDOVER 2 -1\n", Parse::malformed, {}, 0 },
        { "empty path", "CORVANE-HANDOVER 2 1\n\0"s, Parse::malformed, {}, 0 },
        { "path too long", "CORVANE-HANDOVER 2 1\n" + longest + "a\0"s, Parse::malformed, {}, 0 },
        { "path too long and cut", "CORVANE-HANDOVER 2 1\n" + longest + "a", Parse::malformed, {}, 0 },
    };

    for (const auto& c : cases)
    {
        // Both outputs start with wrong values, so a parse that fails without clearing them shows
        // up: those cases expect no paths and 0.
        Bytes paths { "left over" };
        size_t consumed = 99;
        EXPECT_EQ (CorvaneInstanceHandover::parseRequest (c.bytes.data(), c.bytes.size(), paths, consumed), c.expected) << c.what;
        EXPECT_EQ (paths, c.paths) << c.what;
        EXPECT_EQ (consumed, c.consumed) << c.what;
    }
}

// Takes lists of paths through encodeHandOver, checks each request by itself with parseRequest,
// then joins them and has decodeHandOver give back the list.
TEST (InstanceHandover, AHandOverIsSplitIntoRequestsWithinTheLimit)
{
    // Numbered names make each path different, so a lost, doubled or reordered one is seen in the
    // comparison.
    const auto paths = [] (int n)
    {
        Bytes result;
        for (int i = 0; i < n; ++i)
            result.push_back ("/file-" + std::to_string (i) + ".sfz");
        return result;
    };

    // 0 -> one empty request; 64 -> one; 65 -> 64 + 1; 150 -> 64 + 64 + 22;
    // 5000 -> the first 4096 in 64 requests of 64.
    const struct
    {
        int paths;
        std::vector<size_t> perRequest;
    } cases[] = {
        { 0, { 0 } },
        { 1, { 1 } },
        { 64, { 64 } },
        { 65, { 64, 1 } },
        { 150, { 64, 64, 22 } },
        { 5000, std::vector<size_t> (64, 64) },
    };

    for (const auto& c : cases)
    {
        const auto all = paths (c.paths);
        const auto requests = CorvaneInstanceHandover::encodeHandOver (all);
        // Has to stop the test on a mismatch: the loop below uses the index of a request to read
        // perRequest, which would run past its end if there were more requests than expected.
        ASSERT_EQ (requests.size(), c.perRequest.size()) << c.paths;

        std::string stream;
        for (size_t i = 0; i < requests.size(); ++i)
        {
            Bytes one;
            size_t consumed = 0;
            ASSERT_EQ (CorvaneInstanceHandover::parseRequest (requests[i].data(), requests[i].size(), one, consumed), Parse::complete);
            EXPECT_EQ (one.size(), c.perRequest[i]) << c.paths << " request " << i;
            EXPECT_EQ (consumed, requests[i].size());
            // Requests follow one another with nothing between them; the count and the NULs in
            // each tell where the next one begins.
            stream += requests[i];
        }

        Bytes decoded;
        ASSERT_TRUE (CorvaneInstanceHandover::decodeHandOver (stream, decoded)) << c.paths;
        // For 5000 paths this is 4096: the last 904 are left out by the encoding and the rest
        // still goes over. For 150 it is 150.
        const auto sent = std::min (c.paths, CorvaneInstanceHandover::maximumPathsPerHandOver);
        EXPECT_EQ (decoded, Bytes (all.begin(), all.begin() + sent)) << c.paths;
    }

    Bytes decoded;
    EXPECT_FALSE (CorvaneInstanceHandover::decodeHandOver ("", decoded)) << "at least one request";
    // The first request is whole, but the bytes after it only begin another. The result is false
    // all the same: a hand-over counts as a whole or not at all.
    EXPECT_FALSE (CorvaneInstanceHandover::decodeHandOver ("CORVANE-HANDOVER 2 1\n/a\0CORVANE"s, decoded)) << "cut short";
    std::string tooMany;
    // The <= makes one request more than the limit. Each is well formed by itself, so it is their
    // number that gets refused.
    for (int i = 0; i <= CorvaneInstanceHandover::maximumRequestsPerHandOver; ++i)
        tooMany += CorvaneInstanceHandover::encodeRequest ({ "/a" });
    EXPECT_FALSE (CorvaneInstanceHandover::decodeHandOver (tooMany, decoded));
}

// The repair puts one U+FFFD (bytes ef bf bd) for each bad byte, not one for each bad sequence:
// the two bytes c0 80 become two of them, e0 80 af three. Valid text comes back unchanged.
TEST (InstanceHandover, Utf8IsCheckedStrictly)
{
    const struct
    {
        std::string bytes;
        bool valid;
        std::string repaired;
    } cases[] = {
        { "plain", true, "plain" },
        { "\xc3\xa9t\xc3\xa9", true, "\xc3\xa9t\xc3\xa9" },                                // U+00E9 twice
        { "\xf0\x9f\x8e\xb9", true, "\xf0\x9f\x8e\xb9" },                                  // U+1F3B9, four bytes
        { "caf\xe9", false, "caf\xef\xbf\xbd" },                                           // Latin-1 e-acute
        { "\x80", false, "\xef\xbf\xbd" },                                                 // lone continuation
        { "\xc0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd" },                                 // overlong NUL
        { "\xe0\x80\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },                 // overlong '/'
        { "\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },                 // surrogate U+D800
        { "\xf4\x90\x80\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // above U+10FFFF
        { "\xc3", false, "\xef\xbf\xbd" },                                                 // cut short
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (CorvaneInstanceHandover::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
        EXPECT_EQ (CorvaneInstanceHandover::toValidUtf8 (c.bytes), c.repaired) << c.bytes;
    }
}

// Of the thirteen entries one path is left. The good file is listed twice and comes back once; the
// file with the Latin-1 name exists but is dropped for its name, since the result is a list of
// juce::String.
TEST (InstanceHandover, AcceptsOnlyAbsolutePathsOfExistingRegularFiles)
{
    Folder f;
    const auto file = f.make ("Piano.smp").getFullPathName().toStdString();
    // The folder and the pipe below carry names like those of sample files, so they can only be
    // told apart by looking at what they are.
    const auto sub = f.path.getChildFile ("Sub.smp");
    sub.createDirectory();
    const auto fifo = f.path.getChildFile ("Pipe.sfz").getFullPathName().toStdString();
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const auto latin1 = f.makeRaw ("caf\xe9.sfz");

    // /proc/self/status is refused although stat reports it as a regular file, so the file type
    // alone does not decide.
    const auto accepted = CorvaneInstanceHandover::selectAcceptablePaths (
        { "--plugin-scan", "--plugin-load-probe", "Piano.smp", file, sub.getFullPathName().toStdString(),
          f.path.getChildFile ("missing.smp").getFullPathName().toStdString(), file, "~/Piano.smp", fifo,
          "/dev/null", "/proc/self/mem", "/proc/self/status", latin1 });

    EXPECT_EQ (accepted, juce::StringArray (juce::String (file))) << accepted.joinIntoString ("|");
}

// Unlike selectAcceptablePaths, this step keeps duplicates and names that are not UTF-8, and
// returns bytes. Names that are not UTF-8 must survive here so that findNamesNotUtf8 can report
// them afterwards.
TEST (InstanceHandover, ArgumentsNameCandidatesAsBytes)
{
    Folder f;
    const auto base = f.path.getFullPathName().toStdString();
    const auto piano = f.make ("Piano.smp").getFullPathName().toStdString();
    const auto latin1 = f.makeRaw ("caf\xe9.sfz");
    f.path.getChildFile ("sub").createDirectory();
    const auto fifo = base + "/Pipe.sfz";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);

    // Relative arguments are resolved against the folder passed as the second argument, so the
    // test need not change the working directory.
    const auto found = CorvaneInstanceHandover::findCandidatePaths (
        { "", "-x", "--plugin-scan", "Piano.smp", "./sub/../Piano.smp", "caf\xe9.sfz", latin1, "sub", "missing.smp",
          "Pipe.sfz", base + "//Piano.smp" },
        base);

    // In the order of the arguments: "Piano.smp" and "./sub/../Piano.smp" give the first two, the
    // relative and the absolute Latin-1 name the next two, and the path with the doubled slash the
    // last. Dots and double slashes are gone from the results.
    EXPECT_EQ (found, (Bytes { piano, piano, latin1, latin1, piano }));
}

// The files a start cannot open for their names: found among the candidates, shown
// with U+FFFD for each byte that is not UTF-8, and told in one sentence.
TEST (InstanceHandover, NamesThatAreNotUtf8AreFoundAndToldInOneSentence)
{
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    // Only the second and fourth names are returned. The third has the same letter as the second,
    // but encoded as c3 a9, which is valid.
    const auto names = CorvaneInstanceHandover::findNamesNotUtf8 (
        { "/a/Piano.smp", "/a/caf\xe9.sfz", "/a/caf\xc3\xa9.sfz", "/a/\xc0\x80.smp" });
    EXPECT_EQ (names, (juce::StringArray { "/a/caf" + replacement + ".sfz", "/a/" + replacement + replacement + ".smp" }));

    // An empty list gives an empty text, which a caller can take as nothing to tell.
    EXPECT_EQ (CorvaneInstanceHandover::describeNamesNotUtf8 ({}), "");
    EXPECT_EQ (CorvaneInstanceHandover::describeNamesNotUtf8 (names),
               "Couldn't open a file whose name is not valid UTF-8: /a/caf" + replacement + ".sfz, /a/" + replacement
                   + replacement + ".smp");
}

//==============================================================================
TEST (InstanceHandover, SecondClaimHandsItsFilesToTheFirst)
{
    Folder f;
    const auto a = f.make ("A.smp");
    const auto b = f.make ("B b.sfz");

    // The order of claims decides the roles: this one comes first and gets the lock, so every
    // later claim on the folder has to hand over while it lives.
    CorvaneInstanceHandover first (f.path);
    ASSERT_EQ (first.claimOrHandOver (Bytes {}), Role::running);
    ASSERT_TRUE (first.isListening()) << first.getLastError();

    struct stat info
    {};
    ASSERT_EQ (::stat (CorvaneInstanceHandover::getSocketFile (f.path).getFullPathName().toRawUTF8(), &info), 0);
    // The mask leaves the permission bits; st_mode also holds the file type, which would make the
    // comparison fail.
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "only the user may connect";

    juce::Array<juce::StringArray> received;

    // Arrives before the receiver is installed: kept for it. handedOver means the
    // listener has taken the paths; its post to the message thread follows.
    EXPECT_EQ (handOver (f.path, { a.getFullPathName().toStdString() }), Role::handedOver);

    // Set by a message of the test's own. Pumping until it has run lets the loop handle messages
    // while no receiver is installed, so paths posted in that time have to be kept.
    bool kept = false;
    juce::MessageManager::callAsync ([&]
                                     { kept = true; });
    ASSERT_TRUE (pumpUntil ([&]
                            { return kept; }));
    // Kept paths are passed on inside setReceiver itself: the next line checks for them without
    // pumping the loop again.
    first.setReceiver ([&] (const juce::StringArray& paths)
                       { received.add (paths); });
    ASSERT_EQ (received.size(), 1);
    EXPECT_EQ (received[0], juce::StringArray (a.getFullPathName()));

    EXPECT_EQ (handOver (f.path, { b.getFullPathName().toStdString(), "--plugin-scan", "/nowhere/x.smp" }), Role::handedOver);

    ASSERT_TRUE (pumpUntil ([&]
                            { return received.size() == 2; }));
    EXPECT_EQ (received[1], juce::StringArray (b.getFullPathName())) << "switches and missing files are dropped";
}

// By the limit of 64 paths a request, the 150 files travel as 64 + 64 + 22, and the listener has
// to put the three together before it posts them.
TEST (InstanceHandover, ManyFilesGoOverInOneHandOver)
{
    Folder f;
    Running first (f.path);

    // 150 files: more than one request holds; all arrive together, in order.
    Bytes paths;
    juce::StringArray expected;
    for (int i = 0; i < 150; ++i)
    {
        const auto file = f.make ("Sample " + juce::String (i) + ".sfz");
        paths.push_back (file.getFullPathName().toStdString());
        expected.add (file.getFullPathName());
    }

    ASSERT_EQ (handOver (f.path, paths), Role::handedOver);
    ASSERT_TRUE (pumpUntil ([&]
                            { return first.received.size() == 1; }));
    // If each request were delivered by itself, the first entry would hold 64 paths and this
    // comparison would fail.
    EXPECT_EQ (first.received[0], expected);
}

TEST (InstanceHandover, ANameThatIsNotUtf8DoesNotSpoilTheHandOver)
{
    Folder f;
    Running first (f.path);

    const auto good = f.make ("Good.sfz");
    const auto latin1 = f.makeRaw ("caf\xe9.sfz");
    const auto overlong = f.makeRaw ("\xc0\x80.sfz");

    // A bad name stands on each side of the good one, so neither the paths after a bad name nor
    // those before it may be lost.
    ASSERT_EQ (handOver (f.path, { latin1, good.getFullPathName().toStdString(), overlong }), Role::handedOver);
    ASSERT_TRUE (pumpUntil ([&]
                            { return first.received.size() == 1; }));
    EXPECT_EQ (first.received[0], juce::StringArray (good.getFullPathName()));
}

// Each client breaks the protocol in another way and must get no answer. The real hand-over at the
// end shows that the listener is still serving after all of them.
TEST (InstanceHandover, MalformedClientsAreIgnoredAndTheListenerKeepsServing)
{
    Folder f;
    const auto a = f.make ("A.smp");
    Running first (f.path);

    const struct
    {
        const char* what;
        std::string bytes;
    } garbage[] = {
        { "a switch", "--plugin-scan\n" },
        { "nothing at all", "" },
        { "65 paths in one request", "CORVANE-HANDOVER 2 65\n" },
        { "a request cut short", "CORVANE-HANDOVER 2 2\n/a\0"s },
        { "an empty path", "CORVANE-HANDOVER 2 1\n\0"s },
    };

    for (const auto& g : garbage)
    {
        const int fd = connectTo (f.path);
        ASSERT_EQ (::write (fd, g.bytes.data(), g.bytes.size()), (ssize_t) g.bytes.size()) << g.what;
        ::shutdown (fd, SHUT_WR);
        char answer[8] {};
        // The client has shut its sending side, so the listener sees that no more is coming. This
        // read blocks until the connection is closed; 0 means that not a single byte was sent
        // back.
        EXPECT_EQ (::read (fd, answer, sizeof (answer)), 0) << g.what << ": no acknowledgement";
        ::close (fd);
    }

    EXPECT_EQ (handOver (f.path, { a.getFullPathName().toStdString() }), Role::handedOver);
    ASSERT_TRUE (pumpUntil ([&]
                            { return first.received.size() == 1; }));
    EXPECT_EQ (first.received[0], juce::StringArray (a.getFullPathName())) << "only the good hand-over arrived";
}

TEST (InstanceHandover, IdleClientsHoldUpNoRealStart)
{
    Folder f;
    const auto a = f.make ("A.smp");
    Running first (f.path);

    // More silent clients than the listener serves at once, all connected before the
    // real start. Served one at a time, each would hold it up for the receive time-out.
    std::vector<int> idle;
    for (int i = 0; i < CorvaneInstanceHandover::maximumClients + 8; ++i)
        idle.push_back (connectTo (f.path));

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ (handOver (f.path, { a.getFullPathName().toStdString() }), Role::handedOver);
    // Printed for the reader and not checked, as it depends on the machine. The limit is the
    // claim's own time-out, past which the role would be handOverFailed.
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
    std::cout << "hand-over beside " << idle.size() << " idle clients took " << tookMs << " ms\n";

    ASSERT_TRUE (pumpUntil ([&]
                            { return first.received.size() == 1; }));
    EXPECT_EQ (first.received[0], juce::StringArray (a.getFullPathName()));

    // The idle ones are let go: displaced, or at the end of their time-out.
    for (const int fd : idle)
    {
        // The time-out applies to each descriptor anew, but connections closed while an earlier
        // one was waited for answer at once.
        EXPECT_TRUE (peerClosed (fd, 4 * CorvaneInstanceHandover::receiveTimeoutMs));
        ::close (fd);
    }
}

TEST (InstanceHandover, ANewInstanceTakesOverAfterTheLastOneEnded)
{
    Folder f;

    {
        // The inner scope ends the instance before the checks below: its destructor removes the
        // socket file and gives up the lock.
        CorvaneInstanceHandover first (f.path);
        ASSERT_EQ (first.claimOrHandOver (Bytes {}), Role::running);
    }
    EXPECT_FALSE (CorvaneInstanceHandover::getSocketFile (f.path).exists()) << "removed at the end";

    // A stale socket file, as a crashed instance leaves it.
    {
        // bind creates the socket file, and closing the descriptor does not remove it. What stays
        // is a name that nobody listens on and that a plain bind would refuse as already in use,
        // so the next instance has to clear it away.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = CorvaneInstanceHandover::getSocketFile (f.path).getFullPathName().toStdString();
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }

    CorvaneInstanceHandover next (f.path);
    // The role follows from the free lock, not from the socket file: a leftover name must not be
    // taken for a running instance.
    EXPECT_EQ (next.claimOrHandOver (Bytes {}), Role::running);
    EXPECT_TRUE (next.isListening()) << next.getLastError();
}

TEST (InstanceHandover, WorksInAFolderWhosePathIsTooLongForASocketAddress)
{
    Folder f;
    // sun_path holds 108 bytes on Linux. Each step adds 26 characters (a slash and 25 letters and
    // hyphens), so the loop ends with a path of 200 to 225, well past that. It nests folders
    // because a single name is limited to 255 bytes.
    auto deep = f.path;
    while (deep.getFullPathName().length() < 200)
        deep = deep.getChildFile ("a-rather-long-folder-name");
    ASSERT_TRUE (deep.createDirectory().wasOk());

    // Made in the short outer folder: only the folder of the instance has the long path, not the
    // file handed over.
    const auto file = f.make ("Deep.smp");

    Running first (deep);
    EXPECT_TRUE (CorvaneInstanceHandover::getSocketFile (deep).exists());

    EXPECT_EQ (handOver (deep, { file.getFullPathName().toStdString() }), Role::handedOver);
    ASSERT_TRUE (pumpUntil ([&]
                            { return first.received.size() == 1; }));
    ::unlink (CorvaneInstanceHandover::getSocketFile (deep).getFullPathName().toRawUTF8());
}

TEST (InstanceHandover, AHungInstanceFailsTheHandOver)
{
    Folder f;

    // Holds the lock without ever listening.
    const int lock = ::open (CorvaneInstanceHandover::getLockFile (f.path).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE (lock, 0);
    // flock belongs to the opened file and not to the process, so this lock keeps out the claim
    // below just as one held by another process would.
    ASSERT_EQ (::flock (lock, LOCK_EX | LOCK_NB), 0);

    CorvaneInstanceHandover second (f.path);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The taken lock rules out running, and with no listener there is nobody to hand over to, so
    // the claim can only end at its time-out.
    EXPECT_EQ (second.claimOrHandOver (Bytes {}), Role::handOverFailed);
    // A lower bound only: it kept trying for its whole time-out.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, CorvaneInstanceHandover::handOverTimeoutMs - 100);
    EXPECT_FALSE (second.getLastError().isEmpty());
    ::close (lock);
}

TEST (InstanceHandover, StopsWithoutWaitingForAClientThatSaysNothing)
{
    Folder f;
    const auto a = f.make ("A.smp");
    // Held by pointer so that the test can end the instance in the middle, and so that the address
    // captured by its receiver stays the same.
    auto first = std::make_unique<Running> (f.path);

    // Connected before a real hand-over, so the listener has taken it on by the time
    // that hand-over is answered.
    const int silent = connectTo (f.path);
    ASSERT_EQ (handOver (f.path, { a.getFullPathName().toStdString() }), Role::handedOver);

    // The listener is told to stop and waited for; it does not sit out the silent
    // client's receive time-out.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Returns only when the listener has ended, so the time measured below covers the whole stop.
    first.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, (double) CorvaneInstanceHandover::receiveTimeoutMs);
    // Time-out 0: the connection must be closed already when reset returns, not some time later.
    EXPECT_TRUE (peerClosed (silent, 0)) << "the listener closed its connections as it ended";
    ::close (silent);

    // The lock went with it: the next start runs.
    CorvaneInstanceHandover next (f.path);
    EXPECT_EQ (next.claimOrHandOver (Bytes {}), Role::running);
}
} // namespace

namespace
{
// A connection to the running instance made without waiting: -1 when the listener's
// queue is full (the kernel then refuses more) or no descriptor is left.
int connectWithoutWaiting (const juce::File& folder)
{
    // Without SOCK_NONBLOCK, connect would wait for room in a full queue, and the flood below
    // would stand still at that point.
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = CorvaneInstanceHandover::getSocketFile (folder).getFullPathName().toStdString();
    std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
    // Any failure closes the descriptor here, so -1 leaves the caller nothing to close. On success
    // the caller owns it, and it stays non-blocking.
    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace

// Thousands of peers that connect and say nothing, or start a request and stall, all
// still connected when a real second start comes: the start hands its file over within
// its time-out, and the silent peers are let go.
TEST (InstanceHandover, AFloodOfIdleConnectionsDoesNotKeepARealStartOut)
{
    const struct
    {
        const char* what;
        int peers;
        // The second text announces one path but has no NUL after "/tmp", so it parses as
        // incomplete and the listener is left waiting for the rest.
        std::string says;
    } cases[] = {
        { "silent peers", 12000, "" },
        { "peers that stall inside a request", 200, "CORVANE-HANDOVER 2 1\n/tmp" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Folder f;
        const auto a = f.make ("A.smp");
        Running first (f.path);

        std::vector<int> peers;
        for (int i = 0; i < c.peers; ++i)
        {
            const int fd = connectWithoutWaiting (f.path);
            // A refused attempt is skipped, not repeated, so peers may end up with fewer entries
            // than c.peers.
            if (fd < 0)
                continue;
            if (! c.says.empty())
            {
                // MSG_NOSIGNAL matters if the listener has closed this connection already: send
                // then returns -1 and fails the check, where SIGPIPE would end the whole test
                // program.
                EXPECT_EQ (::send (fd, c.says.data(), c.says.size(), MSG_NOSIGNAL), (ssize_t) c.says.size());
            }
            peers.push_back (fd);
        }
        std::cout << c.what << ": " << peers.size() << " connected\n";
        // With no more peers than the listener serves at once, a real start would find a free
        // place anyway and the test would show nothing.
        ASSERT_GT (peers.size(), (size_t) CorvaneInstanceHandover::maximumClients);

        // More arrive while the real start is under way.
        std::vector<int> later;
        for (int i = 0; i < 100; ++i)
            if (const int fd = connectWithoutWaiting (f.path); fd >= 0)
                later.push_back (fd);

        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ (handOver (f.path, { a.getFullPathName().toStdString() }), Role::handedOver);
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
        std::cout << c.what << ": the hand-over took " << tookMs << " ms\n";

        ASSERT_TRUE (pumpUntil ([&]
                                { return first.received.size() == 1; }));
        EXPECT_EQ (first.received[0], juce::StringArray (a.getFullPathName()));

        // Silent peers are let go within their short time; each one accepted ends
        // closed, none is held on to.
        if (c.says.empty() && ! later.empty())
        {
            // Looks at the newest of the late connections, as it joined the queue behind the
            // others. Peers that stalled inside a request are not checked here.
            EXPECT_TRUE (peerClosed (later.back(), 10 * CorvaneInstanceHandover::idleTimeoutMs));
        }

        for (const int fd : peers)
            ::close (fd);
        for (const int fd : later)
            ::close (fd);
    }
}

// Something other than a file at "instance.lock" (here a folder) can't be locked as a
// file; the settings folder's own lock still keeps a second instance out, which hands
// its files over. The folder at the name is left as it is.
TEST (InstanceHandover, AFolderInPlaceOfTheLockFileStillAllowsOnlyOneInstance)
{
    Folder f;
    const auto a = f.make ("A.smp");
    const auto lockName = CorvaneInstanceHandover::getLockFile (f.path);
    ASSERT_TRUE (lockName.createDirectory().wasOk());
    // A file inside shows whether the folder is left alone: if it were removed or replaced to make
    // room for a lock file, the text would be gone.
    ASSERT_TRUE (lockName.getChildFile ("inside.txt").replaceWithText ("kept"));

    CorvaneInstanceHandover first (f.path);
    ASSERT_EQ (first.claimOrHandOver (Bytes {}), Role::running);
    EXPECT_TRUE (first.isListening());
    // An error text does not mean that the claim failed: the instance runs and listens, and the
    // text only tells that the lock file could not be used. Judge success by the role and
    // isListening.
    EXPECT_TRUE (first.getLastError().contains ("instance.lock")) << first.getLastError();
    juce::Array<juce::StringArray> received;
    first.setReceiver ([&received] (const juce::StringArray& paths)
                       { received.add (paths); });

    EXPECT_EQ (handOver (f.path, { a.getFullPathName().toStdString() }), Role::handedOver);
    ASSERT_TRUE (pumpUntil ([&]
                            { return received.size() == 1; }));
    EXPECT_EQ (received[0], juce::StringArray (a.getFullPathName()));

    EXPECT_TRUE (lockName.isDirectory());
    EXPECT_EQ (lockName.getChildFile ("inside.txt").loadFileAsString(), "kept");

    // A pipe or a link at the name is not opened either: it is never waited on or
    // written through.
    Folder g;
    // Opening a pipe for reading or writing normally waits for the other end, and nobody opens it
    // here; a claim that did so would hang this test.
    const auto pipeName = CorvaneInstanceHandover::getLockFile (g.path);
    ASSERT_EQ (::mkfifo (pipeName.getFullPathName().toRawUTF8(), 0600), 0);
    CorvaneInstanceHandover withPipe (g.path);
    EXPECT_EQ (withPipe.claimOrHandOver (Bytes {}), Role::running);
    // An empty list still makes one request with count 0, so the second start gets its answer, and
    // the instance beside the pipe is shown to hold the folder.
    EXPECT_EQ (handOver (g.path, {}), Role::handedOver);
}
