#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The imports of instrument files into the sample map that the main component
// starts for dropped and recent files: SFZ, SoundFont 2 and the arranger's native
// sample maps. Each reports its own failures and returns whether it imported. The
// import subsystem installs them; an empty function imports nothing.
// Message thread only.
struct InstrumentImportActions
{
    std::function<bool (const juce::File&)> importSfz;
    std::function<bool (const juce::File&)> importSf2;
    std::function<bool (const juce::File&)> importPerrowNative;
};
