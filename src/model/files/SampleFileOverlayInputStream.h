#pragma once

#include "model/files/SampleFileStructureCheck.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// An input stream that shows a source stream with a few 4-byte ranges replaced
// (sample_file_structure::ByteOverride), so that a reader skips chunks it must not
// parse. Owns its source. Used by one reader on one thread.
class SampleFileOverlayInputStream final : public juce::InputStream
{
public:
    SampleFileOverlayInputStream (std::unique_ptr<juce::InputStream> source,
                                  std::vector<sample_file_structure::ByteOverride> overrides);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<sample_file_structure::ByteOverride> overrides;
};
