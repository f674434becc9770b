/*
 * Turns the platform's numeric permission status into one yes-or-no answer for the caller.
 * requestAccess classifies the status first and asks the platform only when nothing has been
 * decided yet; both routes end in the same posting lambda, so the completion runs from a posted
 * message and not inside requestAccess.
 */
#include "app/CorvaneMicrophonePermission.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace corvane::microphone_permission
{
Access classify (int status) noexcept
{
    switch (status)
    {
        case notDetermined:
            return Access::notAsked;
        case restricted:
        case denied:
            return Access::refused;
        // Covers authorized (3) and every number outside the enumeration: a status of 7 also gives
        // granted.
        default:
            return Access::granted;
    }
}

namespace
{
class GrantedPlatform final : public Platform
{
public:
    int authorizationStatus() override { return authorized; }
    void request (std::function<void (bool)> answer) override { answer (true); }
};
} // namespace

Platform& systemPlatform()
{
    static GrantedPlatform platform;
    return platform;
}

void requestAccess (Platform& platform, std::function<void (bool granted)> completion)
{
    // Shared by the posted message and the platform's answer, which may outlive this call.
    auto shared = std::make_shared<std::function<void (bool)>> (std::move (completion));
    const auto post = [shared] (bool granted)
    {
        juce::MessageManager::callAsync ([shared, granted]
                                         {
                                             // Calling an empty std::function throws, so an empty
                                             // completion is skipped.
                                             if (*shared)
                                                 (*shared) (granted); });
    };

    const auto access = classify (platform.authorizationStatus());
    if (access != Access::notAsked)
    {
        post (access == Access::granted);
        return;
    }
    platform.request (post);
}
} // namespace corvane::microphone_permission
