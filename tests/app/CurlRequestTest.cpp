/*
 * Drives the HTTP request class against a small server on the local machine and checks the
 * response for plain replies, refused connections, time-outs, aborts and TLS failures. A test
 * gives the server its reply, hands the server's url to get(), which blocks until the transfer
 * ends, and reads result code, status, headers and body. Limits, credential, abort question and
 * certificate authorities go in through Options when the request is built. The result code tells
 * whether a transfer completed and the HTTP status what the server answered, so a 404 still has
 * result 0.
 */
#include "app/HalvekCurlRequest.h"
#include "app/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <thread>

using corvane::test::LocalHttpServer;
using halvek::curl::Request;

namespace
{
using Clock = std::chrono::steady_clock;

// Whole milliseconds since the given point, cut off and not rounded: 299.9 ms gives 299. The
// steady clock keeps a change of the system time out of the result.
long long elapsedMs (Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - since).count();
}

TEST (CurlRequest, ReturnsStatusBodyAndHeaders)
{
    struct Case
    {
        const char* name;
        int status;
        std::string body;
    };

    const Case cases[] = {
        { "version with CR LF arrives unchanged", 200, "1.5.1\r\n" },
        { "not found is a completed transfer", 404, "<html>missing</html>" },
        { "server error", 500, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LocalHttpServer server ({ c.status, c.body });
        ASSERT_TRUE (server.isListening());

        Request request;
        const auto& response = request.get (server.url().c_str());
        EXPECT_EQ (response.result, 0);
        EXPECT_EQ (response.httpStatus, c.status);
        EXPECT_EQ (response.body, juce::String (c.body));
        EXPECT_TRUE (response.headers.startsWith ("HTTP/1.1 " + juce::String (c.status))) << response.headers;
        // The length counts bytes, line end included: "1.5.1" with CR LF is 5 + 2 = 7, and the
        // empty body gives 0.
        EXPECT_TRUE (response.headers.contains ("Content-Length: " + juce::String ((int) c.body.size())));
    }
}

TEST (CurlRequest, SendsTheUserAgentAndTheConfiguredCredential)
{
    LocalHttpServer server ({ 200, "1.0" });

    Request::Options options;
    options.credential = "kiwi:lamp";
    Request request (options);
    ASSERT_EQ (request.get (server.url().c_str()).result, 0);

    Request anonymous;
    ASSERT_EQ (anonymous.get (server.url().c_str()).result, 0);

    const auto requests = server.getRequests();
    // The requests stand in order of arrival, and the two transfers ran one after the other, so
    // entry 0 carries the credential and entry 1 does not.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_NE (requests[0].find ("GET /latest-version.txt HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE (requests[0].find ("User-Agent: YourAppName/1.0\r\n"), std::string::npos);
    // Basic authentication sends the Base64 text of user, colon and password; nine bytes make
    // twelve characters, so no padding follows.
    EXPECT_NE (requests[0].find ("Authorization: Basic a2l3aTpsYW1w\r\n"), std::string::npos) << requests[0];
    EXPECT_EQ (requests[1].find ("Authorization:"), std::string::npos) << requests[1];
}

TEST (CurlRequest, ASecondGetOnTheSameObjectStartsWithEmptyTexts)
{
    LocalHttpServer server ({ 200, "first body" });
    Request request;
    ASSERT_EQ (request.get (server.url().c_str()).body, "first body");

    // The reply changes between the two transfers; texts appended to the first ones would leave
    // "first body" and the 200 status line behind.
    server.setReply ({ 404, "" });
    const auto& response = request.get (server.url().c_str());
    EXPECT_EQ (response.httpStatus, 404);
    EXPECT_EQ (response.body, juce::String());
    EXPECT_FALSE (response.headers.contains ("200"));
}

TEST (CurlRequest, FailuresAreResultCodesAndKeepTheEarlierStatus)
{
    // A refused connection.
    {
        Request request;
        const auto url = "http://127.0.0.1:" + std::to_string (corvane::test::findClosedLocalPort()) + "/v.txt";
        const auto& response = request.get (url.c_str());
        EXPECT_EQ (response.result, CURLE_COULDNT_CONNECT);
        EXPECT_EQ (response.httpStatus, 0);
    }

    // After a successful transfer a failure leaves the status as it was.
    {
        LocalHttpServer server ({ 200, "ok" });
        Request request;
        ASSERT_EQ (request.get (server.url().c_str()).httpStatus, 200);
        const auto url = "http://127.0.0.1:" + std::to_string (corvane::test::findClosedLocalPort()) + "/v.txt";
        const auto& response = request.get (url.c_str());
        EXPECT_NE (response.result, 0);
        EXPECT_EQ (response.httpStatus, 200);
        // The body of the first transfer, "ok", is cleared although its status stays, so a caller
        // has to look at the result before the status.
        EXPECT_TRUE (response.body.isEmpty());
    }
}

TEST (CurlRequest, AServerThatSendsNothingEndsWithATimeOut)
{
    LocalHttpServer server ({ 200, "", true });

    Request::Options options;
    options.totalTimeoutMs = 300;
    Request request (options);

    const auto start = Clock::now();
    const auto& response = request.get (server.url().c_str());
    EXPECT_EQ (response.result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ (response.httpStatus, 0);
    // The limit is 300 ms. The lower bound leaves 50 ms for timer differences, and the upper one
    // lies below the default total of 10000 ms, so it was the option set here that ended the
    // transfer.
    EXPECT_GE (elapsedMs (start), 250);
    EXPECT_LT (elapsedMs (start), 5000);
}

TEST (CurlRequest, DefaultTimeOutsAreFiveAndTenSeconds)
{
    const Request::Options options;
    EXPECT_EQ (options.connectTimeoutMs, 5000);
    EXPECT_EQ (options.totalTimeoutMs, 10000);
    EXPECT_TRUE (options.credential.isEmpty());
}

TEST (CurlRequest, ARunningTransferAbortsWhenAsked)
{
    LocalHttpServer server ({ 200, "", true });

    std::atomic<bool> abort { false };
    Request::Options options;
    // The trigger thread sets the flag while get() is running, so it has to be atomic.
    options.shouldAbort = [&]
    { return abort.load(); };
    Request request (options);

    // Asked once the server holds the request: the transfer is running then.
    std::atomic<bool> requestArrived { false };
    std::thread trigger ([&]
                         {
                             const auto deadline = Clock::now() + std::chrono::seconds (30);
                             while (server.getRequests().empty() && Clock::now() < deadline)
                                 std::this_thread::sleep_for (std::chrono::milliseconds (5));
                             requestArrived = ! server.getRequests().empty();
                             // Set even when no request came within 30 seconds, so that the
                             // transfer ends either way; requestArrived tells the two cases apart.
                             abort = true; });
    const auto start = Clock::now();
    const auto& response = request.get (server.url().c_str());
    // Joined before the checks: the thread uses locals of this test, and destroying a joinable
    // std::thread ends the program.
    trigger.join();

    EXPECT_TRUE (requestArrived.load());
    EXPECT_EQ (response.result, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_LT (elapsedMs (start), 5000);
}

TEST (CurlRequest, TlsFailuresAreFailedRequests)
{
    // https spoken to a plain HTTP port.
    {
        LocalHttpServer plain ({ 200, "1.6" });
        Request request;
        const auto& response = request.get (plain.urlWithScheme ("https").c_str());
        EXPECT_EQ (response.result, CURLE_SSL_CONNECT_ERROR);
        EXPECT_EQ (response.httpStatus, 0);
        EXPECT_TRUE (response.body.isEmpty());
    }

    // A certificate nobody vouches for is refused, so the body never arrives.
    {
        LocalHttpServer tls ({ 200, "1.6" }, LocalHttpServer::Transport::tls);
        ASSERT_TRUE (tls.isListening());
        Request request;
        const auto& response = request.get (tls.url().c_str());
        EXPECT_EQ (response.result, CURLE_PEER_FAILED_VERIFICATION);
        EXPECT_EQ (response.httpStatus, 0);
        EXPECT_TRUE (response.body.isEmpty());
    }

    // The same server is fine once its certificate is trusted: the refusal above was
    // the verification, not a broken server.
    {
        LocalHttpServer tls ({ 200, "1.6" }, LocalHttpServer::Transport::tls);
        Request::Options options;
        options.certificateAuthorities = juce::File (LocalHttpServer::certificatePath());
        Request request (options);
        const auto& response = request.get (tls.url().c_str());
        EXPECT_EQ (response.result, 0);
        EXPECT_EQ (response.httpStatus, 200);
        EXPECT_EQ (response.body, "1.6");
    }
}

TEST (CurlRequest, WriteCallbackTakesBytesAsCharactersAndStopsAtAZeroByte)
{
    struct Case
    {
        const char* name;
        std::string chunk;
        // The callback gets its bytes as size times count, as libcurl passes them; here 6 bytes of
        // size 2 make a count of 3.
        size_t size;
        std::string expectedAppended;
    };

    const Case cases[] = {
        { "plain text", "1.5.1\r\n", 1, "1.5.1\r\n" },
        { "zero byte ends the text", std::string ("ab\0cd", 5), 1, "ab" },
        { "size times count", "abcdef", 2, "abcdef" },
        { "empty chunk", "", 1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::string destination ("x");
        auto chunk = c.chunk;
        const auto count = chunk.size() / c.size;
        // The return value is the full byte count even where the text was cut: "ab", zero, "cd"
        // appends two characters and returns 5. libcurl takes a smaller number as an error and
        // ends the transfer.
        EXPECT_EQ (Request::write_string_callback_static (chunk.data(), c.size, count, &destination), chunk.size());
        // The leading x shows that the callback appends and does not replace.
        EXPECT_EQ (destination, "x" + c.expectedAppended);
    }

    // Bytes above 127 become characters of the same code, one each.
    LocalHttpServer server ({ 200, "caf\xc3\xa9" });
    Request request;
    const auto& body = request.get (server.url().c_str()).body;
    // Three letters and two single bytes make 5; decoding the bytes as UTF-8 would give 4.
    ASSERT_EQ (body.length(), 5);
    EXPECT_EQ ((int) body[3], 0xc3);
    EXPECT_EQ ((int) body[4], 0xa9);
}
} // namespace
