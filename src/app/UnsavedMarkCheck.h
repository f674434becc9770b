#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The bookkeeping of the window title's unsaved mark: the mark as last worked out, the
// map's edit count then (an edit moves it on without telling anyone), whether a check
// has been asked for and when the last one ran, and the name and mark the title was
// last told. The comparison that works the mark out is the owner's; this object says
// when it is due and whether the title must hear of the result. Times are
// juce::Time::getMillisecondCounter values (their wrap-around is allowed for).
// Message thread; a plain value.
class UnsavedMarkCheck
{
public:
    // Requests close together are worked out once, at most this often.
    static constexpr juce::uint32 intervalMs = 150;

    // The mark as last worked out.
    bool hasMark() const noexcept { return mark; }

    // The mark was worked out at nowMs with the map at mapEditCount: `unsaved` whether
    // the project differed from its saved snapshot. Any request is answered by it.
    void record (bool unsaved, std::uint64_t mapEditCount, juce::uint32 nowMs) noexcept;

    // Something may have changed the project: the mark is to be worked out again.
    void request() noexcept { pending = true; }

    // Nothing is requested and the map has not been edited since the last check.
    bool isCurrent (std::uint64_t mapEditCount) const noexcept;

    // A tick of the owner's timer: an edit of the map since the last check counts as a
    // request. True when a check is requested and intervalMs have passed since the last.
    bool isDue (std::uint64_t mapEditCount, juce::uint32 nowMs) noexcept;

    // True when the title must be told: the project name or the mark differ from what
    // it was last told. Either way they count as told from now on.
    bool retitle (const juce::String& projectName);

private:
    bool mark = false;
    std::uint64_t checkedMapEditCount = 0;
    bool pending = false;
    juce::uint32 lastCheckMs = 0;
    juce::String titledName;
    bool titledMark = false;
};
