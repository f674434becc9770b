#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The imports of instrument files into the sample map that the main component
// starts for dropped and recent files: SFZ, SoundFont 2 and the arranger's native
// sample maps. Each starts the import of a file and reports its own failures; once
// the outcome is known it tells `done` (may be empty) whether the file was imported:
// before returning when the import ran inline, later (message thread) when it runs
// behind a progress window, and never when the importing page is gone by then. The
// import subsystem installs them; an empty function imports nothing.
// Message thread only.
struct InstrumentImportActions
{
    using Done = std::function<void (bool imported)>;
    using Import = std::function<void (const juce::File&, Done done)>;

    Import importSfz;
    Import importSf2;
    Import importPerrowNative;
};
