#pragma once

#include "import/Sf2BankBuilder.h"

#include <juce_core/juce_core.h>

namespace app_process_test
{
// A small SoundFont 2 bank, "Process Organ.sf2" in `folder`: one preset over one
// instrument of four zones (keys 24-47, 48-71, 72-95, 96-108) on two samples of 3,000
// frames.
inline juce::File writeProcessOrganBank (const juce::File& folder)
{
    using namespace sf2_test;
    Bank bank;
    for (const auto* name : { "Low", "High" })
    {
        Sample sample;
        sample.name = name;
        sample.data.assign (3000, 0);
        for (size_t i = 0; i < sample.data.size(); ++i)
            sample.data[i] = (int16_t) ((int) (i % 100) * 300 - 15000);
        bank.samples.push_back (sample);
    }
    bank.instruments = { { "Process Organ",
                           { { keyRange (24, 47), sampleId (0) },
                             { keyRange (48, 71), sampleId (0) },
                             { keyRange (72, 95), sampleId (1) },
                             { keyRange (96, 108), sampleId (1) } } } };
    bank.presets = { { "Process Organ", 0, 0, { { instrument (0) } } } };

    folder.createDirectory();
    const auto bytes = build (bank).bytes;
    const auto file = folder.getChildFile ("Process Organ.sf2");
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}
} // namespace app_process_test
