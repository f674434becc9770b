#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test
{
// A tiny HTTP server on 127.0.0.1 (an ephemeral port) for tests, one connection at
// a time on its own thread. Each connection gets the current reply; a silent reply
// accepts the connection and never answers. With TLS it serves the self-signed
// fixture identity for 127.0.0.1 (tests/fixtures/tls).
class LocalHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        bool silent = false;
    };

    enum class Transport
    {
        plain,
        tls
    };

    explicit LocalHttpServer (Reply reply, Transport transport = Transport::plain);
    ~LocalHttpServer();

    LocalHttpServer (const LocalHttpServer&) = delete;
    LocalHttpServer& operator= (const LocalHttpServer&) = delete;

    bool isListening() const { return listenSocket >= 0; }
    int getPort() const { return port; }

    // "http://127.0.0.1:port/path" (or https with TLS).
    std::string url (const std::string& path = "/latest-version.txt") const;
    // The same port with the other scheme: https on a plain server.
    std::string urlWithScheme (const std::string& scheme, const std::string& path = "/latest-version.txt") const;

    void setReply (Reply reply);

    // The request heads received so far (request line and headers).
    std::vector<std::string> getRequests() const;
    int getNumConnections() const { return connections.load(); }

    // The fixture certificate, to be trusted explicitly.
    static std::string certificatePath();

private:
    void serve();
    void handlePlain (int client);
    void handleTls (int client);
    std::string readRequestHead (int client);
    static std::string responseText (const Reply& reply);
    Reply currentReply() const;

    Transport transport;
    int listenSocket = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> connections { 0 };
    mutable std::mutex lock;
    Reply reply;
    std::vector<std::string> requests;
    void* tlsContext = nullptr;
    std::thread thread;
};

// A port on 127.0.0.1 on which nothing listens (bound and closed again).
int findClosedLocalPort();
} // namespace corvane::test
