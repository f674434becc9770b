/*
 * Times the unsaved mark's checks: isDue gathers requests until one may run, record stores its
 * result, and retitle reports a change once.
 */
#include "app/UnsavedMarkCheck.h"

void UnsavedMarkCheck::record (bool unsaved, std::uint64_t mapEditCount, juce::uint32 nowMs) noexcept
{
    mark = unsaved;
    pending = false;
    checkedMapEditCount = mapEditCount;
    lastCheckMs = nowMs;
}

bool UnsavedMarkCheck::isCurrent (std::uint64_t mapEditCount) const noexcept
{
    return ! pending && mapEditCount == checkedMapEditCount;
}

bool UnsavedMarkCheck::isDue (std::uint64_t mapEditCount, juce::uint32 nowMs) noexcept
{
    // The request outlasts this tick: an edit seen 50 ms after the last check gives false now and
    // true once 150 ms have passed.
    if (mapEditCount != checkedMapEditCount)
        pending = true;

    // Unsigned: the difference is right across the counter's wrap-around.
    return pending && nowMs - lastCheckMs >= intervalMs;
}

bool UnsavedMarkCheck::retitle (const juce::String& projectName)
{
    if (mark == titledMark && projectName == titledName)
        return false;

    titledMark = mark;
    titledName = projectName;
    return true;
}
