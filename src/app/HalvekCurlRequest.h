#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A blocking HTTP GET through one libcurl easy handle, collecting the response
// headers and body as text. TLS certificates are verified: a certificate that does
// not verify fails the request like any other transfer error.
//
// Confined to one thread at a time; never used on the message thread, since a get
// blocks for up to the total time-out.
namespace halvek::curl
{
class Request
{
public:
    struct Options
    {
        juce::String userAgent { "YourAppName/1.0" };
        // "user:password" sent with HTTP basic authentication; empty sends none.
        juce::String credential;
        long connectTimeoutMs = 5000;
        long totalTimeoutMs = 10000;
        // A PEM bundle of extra trusted certificates; a default file: the system's.
        juce::File certificateAuthorities;
        // Polled during the transfer (about once a second when idle); true aborts it.
        // By default the request aborts once its thread was asked to exit.
        std::function<bool()> shouldAbort { []
                                            { return juce::Thread::currentThreadShouldExit(); } };
    };

    struct Response
    {
        juce::String headers; // every response header line as received
        juce::String body;
        std::int32_t result = 0;     // libcurl result code of the last transfer, 0 = success
        std::int64_t httpStatus = 0; // response code of the last successful transfer
    };

    Request();
    explicit Request (Options options);
    ~Request();

    Request (const Request&) = delete;
    Request& operator= (const Request&) = delete;

    // Performs the transfer and returns the response record. A failed transfer
    // writes "Network Error [code]: description" to standard error and leaves the
    // HTTP status as it was. HTTP error statuses are not failures.
    const Response& get (const char* url);

    // libcurl's write callback for body and headers: appends each byte of the chunk
    // as one character (a zero byte ends the chunk's text early) and always takes the
    // whole chunk, so it never aborts a transfer.
    static std::size_t write_string_callback_static (char* data, std::size_t size, std::size_t count,
                                                     std::string* destination);

private:
    static int progressCallback (void* request, std::int64_t, std::int64_t, std::int64_t, std::int64_t);

    Options options;
    void* handle = nullptr;
    Response response;
    std::string rawHeaders, rawBody;
};
} // namespace halvek::curl
