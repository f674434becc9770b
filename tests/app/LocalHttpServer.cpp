/*
 * Runs a small HTTP or HTTPS server on the loopback address for tests, with one background thread
 * that handles one connection at a time. The constructor binds and listens before the thread
 * starts, so a client can connect as soon as it returns. For each connection the thread records
 * what the client sent, then answers from the current reply. Test code may swap the reply or read
 * the recorded requests meanwhile; one mutex guards both.
 */
#include "app/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>

namespace corvane::test
{
namespace
{
// Longer waits on plain sockets are cut into steps of this length, so the thread soon notices that
// it must stop.
constexpr int pollStepMs = 20;

// Returns a bound socket that the caller must close, or -1 with boundPort left untouched.
int bindLocalSocket (int& boundPort)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;

    const int one = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads back which one it chose.
    address.sin_port = 0;

    socklen_t length = sizeof (address);
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (fd);
        return -1;
    }

    boundPort = ntohs (address.sin_port);
    return fd;
}

// Other codes get a filler word, so 503 gives "HTTP/1.1 503 Status".
const char* reasonFor (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// HTTP methods start with a capital letter, while a TLS handshake record starts with byte 22,
// below 'A' (65).
bool looksLikeHttp (char first)
{
    return first >= 'A' && first <= 'Z';
}
} // namespace

LocalHttpServer::LocalHttpServer (Reply initialReply, Transport t) : transport (t), reply (std::move (initialReply))
{
    if (transport == Transport::tls)
    {
        auto* context = SSL_CTX_new (TLS_server_method());
        const auto fixtures = std::string (CORVANE_TEST_FIXTURES_DIR) + "/tls/";
        if (context == nullptr
            || SSL_CTX_use_certificate_file (context, (fixtures + "local-test-cert.pem").c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_use_PrivateKey_file (context, (fixtures + "local-test-key.pem").c_str(), SSL_FILETYPE_PEM) != 1)
        {
            if (context != nullptr)
                SSL_CTX_free (context);
            return;
        }
        // Stored only once certificate and key are both loaded; the failure path above frees the
        // context itself.
        tlsContext = context;
    }

    listenSocket = bindLocalSocket (port);
    if (listenSocket < 0)
        return;

    if (::listen (listenSocket, 8) != 0)
    {
        ::close (listenSocket);
        // Keeps the destructor from closing the same descriptor again.
        listenSocket = -1;
        return;
    }

    thread = std::thread ([this]
                          { serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The thread uses the socket and the TLS context, so it must be stopped and joined before
    // either is released.
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listenSocket >= 0)
        ::close (listenSocket);
    if (tlsContext != nullptr)
        SSL_CTX_free (static_cast<SSL_CTX*> (tlsContext));
}

std::string LocalHttpServer::url (const std::string& path) const
{
    return urlWithScheme (transport == Transport::tls ? "https" : "http", path);
}

std::string LocalHttpServer::urlWithScheme (const std::string& scheme, const std::string& path) const
{
    return scheme + "://127.0.0.1:" + std::to_string (port) + path;
}

void LocalHttpServer::setReply (Reply newReply)
{
    std::lock_guard<std::mutex> guard (lock);
    reply = std::move (newReply);
}

// Returns a copy, so the lock isn't held while a slow client is being answered.
LocalHttpServer::Reply LocalHttpServer::currentReply() const
{
    std::lock_guard<std::mutex> guard (lock);
    return reply;
}

// A request is recorded before its answer is sent, so a client that has its response will find its
// request here.
std::vector<std::string> LocalHttpServer::getRequests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return requests;
}

std::string LocalHttpServer::certificatePath()
{
    return std::string (CORVANE_TEST_FIXTURES_DIR) + "/tls/local-test-cert.pem";
}

// Content-Length counts bytes, not characters: a body of "é" in UTF-8 gives 2.
std::string LocalHttpServer::responseText (const Reply& r)
{
    return "HTTP/1.1 " + std::to_string (r.status) + " " + reasonFor (r.status) + "\r\n"
           + "Content-Type: text/plain\r\n"
           + "Content-Length: " + std::to_string (r.body.size()) + "\r\n"
           + "Connection: close\r\n\r\n" + r.body;
}

void LocalHttpServer::serve()
{
    while (! stopping)
    {
        pollfd listening { listenSocket, POLLIN, 0 };
        // A timeout and an error both lead back to the check of the stop flag; accept is called
        // only when a connection is waiting.
        if (::poll (&listening, 1, pollStepMs) <= 0)
            continue;

        const int client = ::accept (listenSocket, nullptr, nullptr);
        if (client < 0)
            continue;

        // Counted before any handshake, so connections that fail TLS are included.
        ++connections;
        if (transport == Transport::tls)
            handleTls (client);
        else
            handlePlain (client);
        ::close (client);
    }
}

std::string LocalHttpServer::readRequestHead (int client)
{
    // Reads until the blank line that ends the head, or, when the first bytes are not
    // HTTP at all (a TLS hello on a plain port), after the first chunk.
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (! stopping && std::chrono::steady_clock::now() < deadline)
    {
        pollfd readable { client, POLLIN, 0 };
        if (::poll (&readable, 1, pollStepMs) <= 0)
            continue;

        char buffer[4096];
        const auto received = ::recv (client, buffer, sizeof (buffer), 0);
        if (received <= 0)
            break;

        head.append (buffer, (size_t) received);
        // At least one byte has arrived, so head[0] exists. Searching the whole head also finds a
        // blank line split between two chunks.
        if (! looksLikeHttp (head[0]) || head.find ("\r\n\r\n") != std::string::npos)
            break;
    }

    return head;
}

void LocalHttpServer::handlePlain (int client)
{
    const auto head = readRequestHead (client);
    {
        std::lock_guard<std::mutex> guard (lock);
        requests.push_back (head);
    }

    const auto r = currentReply();
    if (r.silent)
    {
        // Holds the connection open, answering nothing, until the client gives up.
        while (! stopping)
        {
            pollfd readable { client, POLLIN, 0 };
            if (::poll (&readable, 1, pollStepMs) > 0)
            {
                char buffer[256];
                if (::recv (client, buffer, sizeof (buffer), 0) <= 0)
                    break;
            }
        }
        return;
    }

    const auto text = responseText (r);
    size_t sent = 0;
    while (sent < text.size())
    {
        // May send only part of the text, hence the loop. MSG_NOSIGNAL turns a vanished client
        // into an error return instead of a SIGPIPE that would end the test process.
        const auto n = ::send (client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += (size_t) n;
    }

    // Let the client read everything before the socket closes, so no reset cuts it off.
    ::shutdown (client, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (! stopping && std::chrono::steady_clock::now() < deadline)
    {
        pollfd readable { client, POLLIN, 0 };
        if (::poll (&readable, 1, pollStepMs) > 0)
        {
            char buffer[256];
            if (::recv (client, buffer, sizeof (buffer), 0) <= 0)
                break;
        }
    }
}

void LocalHttpServer::handleTls (int client)
{
    if (tlsContext == nullptr)
        return;

    // Bounded blocking reads, so a stalled client cannot hold the server forever.
    timeval timeout { 5, 0 };
    ::setsockopt (client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));

    auto* ssl = SSL_new (static_cast<SSL_CTX*> (tlsContext));
    SSL_set_fd (ssl, client);

    if (SSL_accept (ssl) != 1)
    {
        std::lock_guard<std::mutex> guard (lock);
        // Leaves a marker, so a test can tell a refused handshake from a client that never
        // connected.
        requests.push_back ("<TLS handshake failed>");
    }
    else
    {
        std::string head;
        char buffer[4096];
        while (head.find ("\r\n\r\n") == std::string::npos)
        {
            const int n = SSL_read (ssl, buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            head.append (buffer, (size_t) n);
        }

        {
            std::lock_guard<std::mutex> guard (lock);
            requests.push_back (head);
        }

        const auto text = responseText (currentReply());
        SSL_write (ssl, text.data(), (int) text.size());
        SSL_shutdown (ssl);
    }

    SSL_free (ssl);
    // OpenSSL keeps its errors per thread, and this thread goes on to the next client.
    ERR_clear_error();
}

// The port was just free and its socket never listened, so connecting to it is refused as long as
// nobody else takes it. Returns 0 if binding fails.
int findClosedLocalPort()
{
    int port = 0;
    const int fd = bindLocalSocket (port);
    if (fd >= 0)
        ::close (fd);
    return port;
}
} // namespace corvane::test
