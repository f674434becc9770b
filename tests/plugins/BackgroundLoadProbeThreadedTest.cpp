// Load probes run away from the message thread: an outcome reaches the message thread
// once, and a probe for which no thread can be made fails with a sentence instead of
// throwing on the message thread.

#include "MessageLoopTestSupport.h"
#include "plugins/CorvaneBackgroundLoadProbe.h"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

namespace
{
using Outcome = CorvanePluginLoadProbe::Outcome;

CorvaneBackgroundLoadProbe::Check passing()
{
    return [] (const std::atomic<bool>&)
    { return Outcome { true, {} }; };
}
} // namespace

TEST (BackgroundLoadProbeThreaded, AnOutcomeReachesTheMessageThreadOnce)
{
    CorvaneBackgroundLoadProbe probes;
    int calls = 0;
    std::optional<Outcome> got;
    probes.start (passing(), [&] (const Outcome& outcome)
                  {
        ++calls;
        got = outcome; });
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return got.has_value(); }));
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (got->passed);
}

TEST (BackgroundLoadProbeThreaded, AProbeWithoutAThreadFailsWithASentence)
{
    // The process is out of threads: std::thread's constructor throws this.
    bool refused = false;
    CorvaneBackgroundLoadProbe probes ([&] (std::function<void()>) -> std::thread
                                       {
        refused = true;
        throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again)); });

    int calls = 0;
    std::optional<Outcome> got;
    bool checkRan = false;
    EXPECT_NO_THROW (probes.start (
        [&] (const std::atomic<bool>&)
        {
            checkRan = true;
            return Outcome { true, {} };
        },
        [&] (const Outcome& outcome)
        {
            ++calls;
            got = outcome;
        }));
    EXPECT_TRUE (refused);

    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return got.has_value(); }));
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (checkRan);
    EXPECT_FALSE (got->passed);
    EXPECT_EQ (got->reason, "Could not start a thread for the isolated plug-in load probe.");
}
