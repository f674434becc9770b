/*
 * Drives PluginLoadChecks with a scripted probe and checks which outcomes are reported, how often
 * and on which thread. The probe runs on the checks' threads, counts its start and files a record
 * of its call under a lock when it ends; the tests poll those records. Reports arrive on the
 * message thread, which is the test's own, so a test must pump the loop to receive them. Blocking
 * probes are waited for before they are dropped, so that the drop meets a running probe.
 */
#include "plugins/PluginLoadChecks.h"

#include "MessageLoopTestSupport.h"
#include "support/ThreadWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

// The load checks of the Creator's plug-in choices: a check per target on a thread of
// its own with the options set, a later check or a cancel of the same target dropping
// the one in progress, checks of other targets left alone. The probe is a stand-in: a
// plug-in whose name starts with "Blocking" holds its check until the check is
// cancelled; any other passes unless its name starts with "Bad".

namespace
{
juce::PluginDescription plugin (const juce::String& name)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/plugins/" + name + ".vst3";
    return d;
}

// A started count without a record in `calls` means the probe is still running, since the record
// is written only as it ends. Records are kept by plug-in name, so a second call with the same
// name would replace the first.
struct StandInProbe
{
    struct Call
    {
        juce::String state;
        int timeLimitMs = 0;
        bool hadCancelFlag = false;
        bool sawCancel = false;
        std::thread::id thread;
    };

    // Guards `calls`, which the checks' threads write while the test reads.
    std::mutex lock;
    std::map<juce::String, Call> calls; // by plug-in name
    thread_waits::Count started;

    PluginLoadChecks::Probe probe()
    {
        return [this] (const juce::PluginDescription& description, const juce::String& state,
                       const CorvanePluginLoadProbe::Options& options)
        {
            Call call;
            call.state = state;
            call.timeLimitMs = options.timeLimitMs;
            call.hadCancelFlag = options.cancel != nullptr;
            call.thread = std::this_thread::get_id();
            // Counted before the wait below, so a test can tell that a blocking probe is under
            // way.
            started.add();

            CorvanePluginLoadProbe::Outcome outcome;
            // Without a cancel flag there would be nothing to wait on, so such a call takes the
            // other branch and passes.
            if (description.name.startsWith ("Blocking") && options.cancel != nullptr)
            {
                call.sawCancel = thread_waits::spinUntil ([&options]
                                                          { return options.cancel->load(); });
                outcome.reason = "cancelled";
            }
            else
            {
                outcome.passed = ! description.name.startsWith ("Bad");
                outcome.reason = outcome.passed ? juce::String() : juce::String ("crashed");
            }

            // Taken only after the wait; held any earlier, one blocked probe would keep the others
            // from filing their records and the test from reading them.
            const std::lock_guard<std::mutex> hold (lock);
            calls[description.name] = call;
            return outcome;
        };
    }

    // Gives a copy made under the lock, so the caller can read it while other probes add theirs.
    // Empty until the named probe has ended.
    std::optional<Call> callOf (const juce::String& name)
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto found = calls.find (name);
        return found != calls.end() ? std::optional<Call> (found->second) : std::nullopt;
    }
};

// The lowest target: a target of -7 is read as this one.
constexpr int instrument = CorvaneHostedPluginSelection::instrumentProbe;
} // namespace

TEST (PluginLoadChecksThreadedTest, ACheckReportsItsOutcomeOnceOnTheMessageThreadWithTheOptionsSet)
{
    StandInProbe stand;
    PluginLoadChecks checks (stand.probe());
    CorvanePluginLoadProbe::Options options;
    options.timeLimitMs = 1234;
    checks.setOptions (options);

    int reported = 0;
    std::optional<CorvanePluginLoadProbe::Outcome> outcome;
    std::optional<std::thread::id> reportThread;
    checks.check (instrument, plugin ("Bad Synth"), "c3RhdGU=", [&] (const CorvanePluginLoadProbe::Outcome& o)
                  {
                      ++reported;
                      outcome = o;
                      reportThread = std::this_thread::get_id(); });

    ASSERT_TRUE (message_loop_test::pumpUntil ([&reported]
                                               { return reported > 0; }));
    // Lets a second report, if one were posted, arrive before the count is checked.
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (reported, 1);
    EXPECT_FALSE (outcome->passed);
    EXPECT_EQ (outcome->reason, "crashed");
    // The check was started here and its report came back here, although the probe ran elsewhere.
    EXPECT_EQ (reportThread, std::this_thread::get_id());

    const auto call = stand.callOf ("Bad Synth");
    ASSERT_TRUE (call.has_value());
    EXPECT_EQ (call->state, "c3RhdGU=");
    EXPECT_EQ (call->timeLimitMs, 1234);
    // The test puts no flag in the options, so the one the probe saw was added by the checks.
    EXPECT_TRUE (call->hadCancelFlag);
    EXPECT_NE (call->thread, std::this_thread::get_id());
}

TEST (PluginLoadChecksThreadedTest, ALaterCheckOfATargetDropsTheOneInProgressThereAndLeavesOtherTargetsAlone)
{
    // Each row: the target the blocking check runs on, and the target given to the later
    // check that must supersede it (targets beyond the ends read as the nearest).
    struct Case
    {
        int blockingTarget;
        int laterTarget;
    };
    // The last two rows start the blocking check out of range: 99 lands on the last slot and -7 on
    // the instrument. If they were not brought into range, the later check would run beside the
    // blocking one and not cancel it.
    const Case cases[] = { { 2, 2 }, { instrument, instrument }, { 99, CorvaneHostedPluginSelection::numSlots - 1 }, { -7, instrument } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.blockingTarget) + " then " + juce::String (c.laterTarget));
        StandInProbe stand;
        PluginLoadChecks checks (stand.probe());
        std::vector<juce::String> reported;
        // The name is captured by value because the report runs after this call has returned; the
        // list is shared by reference.
        const auto reportAs = [&reported] (const juce::String& name)
        {
            return [&reported, name] (const CorvanePluginLoadProbe::Outcome& o)
            { reported.push_back (name + (o.passed ? " passed" : " failed")); };
        };

        checks.check (c.blockingTarget, plugin ("Blocking"), {}, reportAs ("Blocking"));
        ASSERT_TRUE (stand.started.waitForAtLeast (1));
        // Another target: runs beside it.
        const int other = c.laterTarget == instrument ? 0 : instrument;
        // The instrument when the later target is a slot, slot 0 when it is the instrument, so it
        // differs from the blocking target in every row.
        checks.check (other, plugin ("Other"), {}, reportAs ("Other"));
        // Other reports while Blocking is still held, so the checks do not queue behind one
        // another.
        ASSERT_TRUE (message_loop_test::pumpUntil ([&reported]
                                                   { return reported.size() == 1; }));

        checks.check (c.laterTarget, plugin ("Later"), {}, reportAs ("Later"));
        ASSERT_TRUE (message_loop_test::pumpUntil ([&reported]
                                                   { return reported.size() == 2; }));
        // The cancelled probe ends on its own thread, perhaps after Later has reported. Its record
        // must be there before it is read below.
        ASSERT_TRUE (thread_waits::spinUntil ([&stand]
                                              { return stand.callOf ("Blocking").has_value(); }));
        ASSERT_TRUE (message_loop_test::drainPostedMessages());

        // The waits above fix the order. A report from the dropped check would show up as a third
        // entry, "Blocking failed".
        EXPECT_EQ (reported, (std::vector<juce::String> { "Other passed", "Later passed" }));
        EXPECT_TRUE (stand.callOf ("Blocking")->sawCancel) << "the superseded probe was cancelled";
    }
}

TEST (PluginLoadChecksThreadedTest, CancelDropsTheCheckOfItsTargetAndCancelAllEveryCheck)
{
    StandInProbe stand;
    PluginLoadChecks checks (stand.probe());
    int reported = 0;
    const auto count = [&reported] (const CorvanePluginLoadProbe::Outcome&)
    { ++reported; };

    // The target is part of the name, so the three calls keep separate records.
    for (const int target : { instrument, 0, 7 })
        checks.check (target, plugin ("Blocking " + juce::String (target)), {}, count);
    ASSERT_TRUE (stand.started.waitForAtLeast (3));

    checks.cancel (0);
    // The cancelled probe sees its flag and ends; the others run on.
    ASSERT_TRUE (thread_waits::spinUntil ([&stand]
                                          { return stand.callOf ("Blocking 0").has_value(); }));
    EXPECT_TRUE (stand.callOf ("Blocking 0")->sawCancel);
    // No record yet means the probe is still held, so cancelling slot 0 did not reach it.
    for (const int target : { instrument, 7 })
        EXPECT_FALSE (stand.callOf ("Blocking " + juce::String (target)).has_value()) << target;

    checks.cancelAll();

    // The probes see their cancel and end; none of them reports.
    ASSERT_TRUE (thread_waits::spinUntil ([&stand]
                                          {
                                              // Locked afresh for each poll, so the probes can
                                              // file their records in between. Slot 0's record is
                                              // already there; the two others make three.
                                              const std::lock_guard<std::mutex> hold (stand.lock);
                                              return stand.calls.size() == 3; }));
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (reported, 0);
    for (const int target : { instrument, 0, 7 })
        EXPECT_TRUE (stand.callOf ("Blocking " + juce::String (target))->sawCancel) << target;
}
