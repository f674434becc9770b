#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets or clears an environment variable of this test process (which a started child
// inherits) for one scope, and puts back what was there.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = std::string (old);
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

// Sends the HTTP requests of programs started while it lives (the update check of a
// started instance whose settings are lost) to a proxy on this machine where nothing
// listens: they fail at once and never reach the network.
struct ScopedRequestsKeptLocal
{
    ScopedEnvironment httpsProxy { "https_proxy", "http://127.0.0.1:9" };
    ScopedEnvironment httpsProxyUpper { "HTTPS_PROXY", "http://127.0.0.1:9" };
    ScopedEnvironment httpProxy { "http_proxy", "http://127.0.0.1:9" };
    ScopedEnvironment allProxy { "ALL_PROXY", "http://127.0.0.1:9" };
    ScopedEnvironment noProxy { "no_proxy", nullptr };
    ScopedEnvironment noProxyUpper { "NO_PROXY", nullptr };
};
