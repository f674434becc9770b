/*
 * Runs blocking GETs on one libcurl handle that is created with the object and reused by each get.
 * During a transfer libcurl appends raw bytes to two string members through a shared write
 * callback, while the progress callback polls the abort check; afterwards both buffers are turned
 * into text for the response record. The returned reference points at that record, so the next get
 * overwrites it.
 */
#include "app/HalvekCurlRequest.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace halvek::curl
{
namespace
{
// curl_easy_init would run the global set-up itself if it had not happened yet, so the constructor
// calls this before it creates the handle.
void ensureCurlInitialised()
{
    // curl_global_init is not safe to run on two threads at once.
    static std::once_flag once;
    std::call_once (once, []
                    { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

// Each byte becomes one character of the same code (0..255).
juce::String textFromBytes (const std::string& bytes)
{
    juce::String text;
    // Codes 128 to 255 take two bytes each in UTF-8, hence the factor of two. The unsigned char
    // step below keeps such bytes from going negative: 0xE9 becomes 233.
    text.preallocateBytes (bytes.size() * 2 + 1);
    for (const auto byte : bytes)
        text += (juce::juce_wchar) (unsigned char) byte;
    return text;
}
} // namespace

Request::Request() : Request (Options {})
{
}

Request::Request (Options requestOptions) : options (std::move (requestOptions))
{
    ensureCurlInitialised();
    handle = curl_easy_init();
}

Request::~Request()
{
    if (handle != nullptr)
        curl_easy_cleanup (static_cast<CURL*> (handle));
}

std::size_t Request::write_string_callback_static (char* data, std::size_t size, std::size_t count,
                                                   std::string* destination)
{
    const auto total = size * count;
    if (destination != nullptr && data != nullptr)
    {
        // For the five bytes "ab", zero, "cd" this appends "ab" and still returns 5; a smaller
        // return value would make libcurl fail the transfer.
        const auto* end = static_cast<const char*> (std::memchr (data, 0, total));
        destination->append (data, end != nullptr ? (std::size_t) (end - data) : total);
    }
    return total;
}

int Request::progressCallback (void* request, std::int64_t, std::int64_t, std::int64_t, std::int64_t)
{
    const auto& abortCheck = static_cast<Request*> (request)->options.shouldAbort;
    // A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK; an empty
    // check never aborts.
    return abortCheck && abortCheck() ? 1 : 0;
}

const Request::Response& Request::get (const char* url)
{
    rawBody.clear();
    rawHeaders.clear();
    response.body.clear();
    response.headers.clear();

    auto* curl = static_cast<CURL*> (handle);
    // Without a handle this value stays, and the get is reported as a failed transfer.
    CURLcode code = CURLE_FAILED_INIT;

    if (curl != nullptr)
    {
        using WriteFunction = std::size_t (*) (char*, std::size_t, std::size_t, std::string*);
        using ProgressFunction = int (*) (void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
        // curl_easy_setopt takes its value as a variadic argument, so these typed pointers let the
        // compiler check both signatures.
        const WriteFunction writeFunction = &Request::write_string_callback_static;
        const ProgressFunction progressFunction = &Request::progressCallback;
        const auto userAgent = options.userAgent.toStdString();
        const auto credential = options.credential.toStdString();
        const auto caBundle = options.certificateAuthorities == juce::File()
                                  ? std::string()
                                  : options.certificateAuthorities.getFullPathName().toStdString();

        curl_easy_setopt (curl, CURLOPT_URL, url);
        // Progress calls are the only way to abort a blocking transfer cooperatively.
        curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, progressFunction);
        curl_easy_setopt (curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt (curl, CURLOPT_IPRESOLVE, (long) CURL_IPRESOLVE_V4);
        curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (curl, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
        curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
        curl_easy_setopt (curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (! caBundle.empty())
            curl_easy_setopt (curl, CURLOPT_CAINFO, caBundle.c_str());
        curl_easy_setopt (curl, CURLOPT_USERAGENT, userAgent.c_str());
        // The handle keeps its options from one get to the next, so the empty case resets both
        // authentication options explicitly.
        if (credential.empty())
        {
            curl_easy_setopt (curl, CURLOPT_HTTPAUTH, (long) CURLAUTH_NONE);
            curl_easy_setopt (curl, CURLOPT_USERPWD, nullptr);
        }
        else
        {
            curl_easy_setopt (curl, CURLOPT_HTTPAUTH, (long) CURLAUTH_BASIC);
            curl_easy_setopt (curl, CURLOPT_USERPWD, credential.c_str());
        }
        curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, writeFunction);
        curl_easy_setopt (curl, CURLOPT_WRITEDATA, &rawBody);
        // No header function: libcurl hands header data to the write function too.
        curl_easy_setopt (curl, CURLOPT_HEADERDATA, &rawHeaders);

        code = curl_easy_perform (curl);
    }

    response.result = (std::int32_t) code;

    if (code != CURLE_OK)
    {
        std::fprintf (stderr, "Network Error [%d]: %s\n", (int) code, curl_easy_strerror (code));
    }
    else
    {
        long status = 0;
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
        response.httpStatus = status;
    }

    // Also done after a failure, so the record may then hold the part that arrived before the
    // error.
    response.body = textFromBytes (rawBody);
    response.headers = textFromBytes (rawHeaders);
    return response;
}
} // namespace halvek::curl
