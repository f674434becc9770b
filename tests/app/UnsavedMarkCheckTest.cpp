#include "app/UnsavedMarkCheck.h"

#include <gtest/gtest.h>

// The bookkeeping of the window title's unsaved mark: when a new check of the mark is
// due, whether the mark is current, and whether the title must hear of the result.

TEST (UnsavedMarkCheck, ACheckIsDueOnceRequestedOrTheMapEditedAndTheIntervalPassed)
{
    // The interval the title's checks keep, worked out by hand: 150 ms.
    ASSERT_EQ (UnsavedMarkCheck::intervalMs, 150u);
    constexpr juce::uint32 lastCheck = 1000;
    constexpr juce::uint32 nearWrap = 0xffffff00u; // 256 ms before the counter wraps
    struct Case
    {
        const char* what;
        juce::uint32 checkedAt;
        bool requested;
        std::uint64_t editCountNow; // the check was made at edit count 5
        juce::uint32 now;
        bool due;
    };
    const Case cases[] = {
        { "nothing asked, no edit", lastCheck, false, 5, lastCheck + 5000, false },
        { "asked, 149 ms after the last check", lastCheck, true, 5, lastCheck + 149, false },
        { "asked, 150 ms after the last check", lastCheck, true, 5, lastCheck + 150, true },
        { "edited, 150 ms after", lastCheck, false, 6, lastCheck + 150, true },
        { "edited, too soon", lastCheck, false, 6, lastCheck + 10, false },
        { "asked, across the counter's wrap, 336 ms after", nearWrap, true, 5, 0x50u, true },
        { "asked, before the wrap, 100 ms after", nearWrap, true, 5, nearWrap + 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UnsavedMarkCheck check;
        check.record (false, 5, c.checkedAt);
        if (c.requested)
            check.request();
        EXPECT_EQ (check.isDue (c.editCountNow, c.now), c.due);
    }
}

TEST (UnsavedMarkCheck, AnEditSeenByATickStaysRequestedUntilTheNextCheck)
{
    UnsavedMarkCheck check;
    check.record (false, 5, 1000);
    EXPECT_TRUE (check.isCurrent (5));
    EXPECT_FALSE (check.isCurrent (6)) << "an edit the owner was not told of";

    // Too soon to check; the edit is remembered as a request even if the count comes back.
    EXPECT_FALSE (check.isDue (6, 1010));
    EXPECT_FALSE (check.isCurrent (5));
    EXPECT_TRUE (check.isDue (5, 1150));

    // The check answers it.
    check.record (true, 6, 1150);
    EXPECT_TRUE (check.hasMark());
    EXPECT_TRUE (check.isCurrent (6));
    EXPECT_FALSE (check.isDue (6, 5000));

    check.request();
    EXPECT_FALSE (check.isCurrent (6));
}

TEST (UnsavedMarkCheck, TheTitleIsToldOnlyWhenItsNameOrMarkChanged)
{
    UnsavedMarkCheck check;
    EXPECT_FALSE (check.hasMark());
    EXPECT_FALSE (check.retitle ({})) << "an empty name without a mark is what the title starts with";
    EXPECT_TRUE (check.retitle ("New Project"));
    EXPECT_FALSE (check.retitle ("New Project"));

    check.record (true, 1, 0);
    EXPECT_TRUE (check.retitle ("New Project"));
    EXPECT_FALSE (check.retitle ("New Project"));

    check.record (true, 2, 200);
    EXPECT_FALSE (check.retitle ("New Project")) << "the same mark worked out again";

    check.record (false, 2, 400);
    EXPECT_TRUE (check.retitle ("New Project"));
    EXPECT_TRUE (check.retitle ("Renamed"));
    EXPECT_FALSE (check.retitle ("Renamed"));
}
