#pragma once

#include <functional>

// The operating system's permission to use audio input (any input counts as the
// microphone). The platform is reached through a small interface, so that tests can
// give every answer the system may give.
namespace corvane::microphone_permission
{
// The platform's authorisation status values.
enum Status : int
{
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3
};

enum class Access
{
    granted, // authorised, or a status this system does not know
    refused, // restricted or denied
    notAsked // not determined: ask
};

Access classify (int status) noexcept;

class Platform
{
public:
    virtual ~Platform() = default;
    // Any thread.
    virtual int authorizationStatus() = 0;
    // Asks the user; the platform calls `answer` once, on any thread.
    virtual void request (std::function<void (bool granted)> answer) = 0;
};

// This platform's: it has no such permission, so access is granted.
Platform& systemPlatform();

// Calls `completion` once, on the message thread, with whether access is granted:
// posted at once when the status is already determined, else after the platform's
// answer (which may come on any thread).
void requestAccess (Platform& platform, std::function<void (bool granted)> completion);
} // namespace corvane::microphone_permission
