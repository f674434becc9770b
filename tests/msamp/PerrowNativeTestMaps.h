#pragma once

// Small arranger-native sample maps for tests: <stem>.msamp with its <stem>.mspl of
// embedded WAV files beside it, written by the format's own builders.

#include "model/SampleFileTestSupport.h"
#include "msamp/CorvanePerrowNativeFormat.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace perrow_native_test
{
// One region a key of `roots` (each a one-key zone rooted there), each playing a
// 300-frame mono WAV of its own; returns the .msamp file.
inline juce::File writeMap (const juce::File& folder, const juce::String& stem, const std::vector<int>& roots)
{
    namespace fmt = corvane::perrow_native_format;
    const auto wav = sample_file_test::simpleWav (1, 44100, 300);
    std::vector<fmt::RegionRecord> records;
    std::vector<fmt::EmbeddedFile> files;
    std::vector<juce::String> names;

    for (size_t i = 0; i < roots.size(); ++i)
    {
        fmt::RegionRecord r;
        r.slot = (int) i;
        r.rootKey = r.lowKey = r.highKey = roots[i];
        r.sampleEnd = 300;
        records.push_back (r);
        names.push_back (stem + juce::String ((int) i) + ".wav");
    }

    for (size_t i = 0; i < roots.size(); ++i)
    {
        fmt::EmbeddedFile file;
        file.name = names[i];
        file.data = wav.data.data();
        file.size = wav.data.size();
        files.push_back (file);
    }

    juce::MemoryBlock map, payload;
    juce::String error;
    EXPECT_TRUE (fmt::buildMapFile ({}, stem + ".mspl", records, map, error)) << error;
    EXPECT_TRUE (fmt::buildMonolithicFile (files, payload, error)) << error;
    folder.getChildFile (stem + ".mspl").replaceWithData (payload.getData(), payload.getSize());
    const auto msamp = folder.getChildFile (stem + ".msamp");
    msamp.replaceWithData (map.getData(), map.getSize());
    return msamp;
}
} // namespace perrow_native_test
