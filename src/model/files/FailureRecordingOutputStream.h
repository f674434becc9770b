#pragma once

#include <juce_core/juce_core.h>

// Passes writes and seeks on to a stream the caller keeps, and remembers any refused
// write or seek. JUCE's audio-format writers own the stream they are given and finish
// the file (headers, the last encoded blocks) in their destructors without reporting a
// failure; wrapping the real stream in this lets the caller see one.
//
// A flush the writer asks for is not passed on: on a file stream it is a sync to the
// disk, and the caller flushes (and so syncs) the real stream once, when the file is
// complete and before it replaces its target.
class FailureRecordingOutputStream final : public juce::OutputStream
{
public:
    FailureRecordingOutputStream (juce::OutputStream& targetToUse, bool& failedFlag)
        : target (targetToUse), failed (failedFlag)
    {
    }

    void flush() override {}

    bool setPosition (juce::int64 newPosition) override
    {
        const bool ok = target.setPosition (newPosition);
        failed = failed || ! ok;
        return ok;
    }

    juce::int64 getPosition() override { return target.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const bool ok = target.write (data, numBytes);
        failed = failed || ! ok;
        return ok;
    }

private:
    juce::OutputStream& target;
    bool& failed;
};
