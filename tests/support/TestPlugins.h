#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The project's own VST3 test plug-ins (testplugins/), built before every test and
// benchmark executable that links this support, and a loader for them.
//
//   CorvaneTestInstrument   a sine per held note, 0.25 s release, 100 frames latency,
//                           parameter "Level" (dB) in its state
//   CorvaneTestEffect       gain in dB, 50 frames latency, parameter "Gain" in its state
//   CorvaneTestCrashOnLoad  crashes while it loads   } only for child processes:
//   CorvaneTestHangOnLoad   hangs while it loads     } never load them in a test process
//   CorvaneTestForkOnLoad   starts a process that    }
//                           outlives its loading     }
namespace test_plugins
{
inline constexpr const char* instrumentName = "CorvaneTestInstrument";
inline constexpr const char* effectName = "CorvaneTestEffect";
inline constexpr const char* crashOnLoadName = "CorvaneTestCrashOnLoad";
inline constexpr const char* hangOnLoadName = "CorvaneTestHangOnLoad";
inline constexpr const char* forkOnLoadName = "CorvaneTestForkOnLoad";

// The build folder the bundles are built into.
juce::File folder();

// The bundle folder <folder>/<name>.vst3, which is what VST3 hosts load by path.
juce::File bundle (const juce::String& name);
juce::File instrumentBundle();
juce::File effectBundle();
juce::File crashOnLoadBundle();
juce::File hangOnLoadBundle();

// The shared library inside a bundle: <bundle>/Contents/x86_64-linux/<name>.so.
juce::File binaryInBundle (const juce::File& bundleFolder);

// Loads the first plug-in in a VST3 bundle through juce::VST3PluginFormat
// (findAllTypesForFile, then createInstanceFromDescription at the given rate and block
// size). The instance is not prepared yet. On failure returns null and sets error to
// one sentence. Message thread.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundleFolder,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error);

} // namespace test_plugins
