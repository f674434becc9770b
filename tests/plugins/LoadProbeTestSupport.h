#pragma once

// Descriptions of the project's test plug-ins for the load probe and the plug-in
// selection tests. The instrument and the effect are scanned in this process; the
// crashing and the hanging one must never be loaded here, so theirs are written by
// hand from what the VST3 client wrapper gives every plug-in: one audio-effect class
// named after the plug-in whose class id is 0xABCDEF01, 0x9182FAEB, the manufacturer
// code ("Vstl") and the plug-in code, each in big-endian byte order; the host matches
// that class by name and by the 31-multiplier hash of the id's 16 signed bytes. The
// hand-written form is checked against a real scan of the effect
// (LoadProbe.HandWrittenDescriptionsMatchAScan).

#include "plugins/CorvanePluginLoadProbe.h"
#include "plugins/PluginScanTestSupport.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

namespace load_probe_test
{
inline juce::PluginDescription describeByHand (const juce::String& name, const char (&pluginCode)[5], bool instrument)
{
    const auto code = [] (const char* c)
    { return (juce::uint32) (juce::uint8) c[0] << 24 | (juce::uint32) (juce::uint8) c[1] << 16 | (juce::uint32) (juce::uint8) c[2] << 8 | (juce::uint8) c[3]; };

    const juce::uint32 words[] { 0xABCDEF01u, 0x9182FAEBu, code ("Vstl"), code (pluginCode) };
    juce::uint32 hash = 0;
    for (const auto word : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            hash = hash * 31 + (juce::uint32) (juce::int8) (juce::uint8) (word >> shift);

    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = name;
    d.pluginFormatName = "VST3";
    d.manufacturerName = "Vostrel Audio";
    d.fileOrIdentifier = test_plugins::bundle (name).getFullPathName();
    d.deprecatedUid = (int) hash;
    d.uniqueId = (int) hash;
    d.isInstrument = instrument;
    d.category = instrument ? "Instrument|Synth" : "Fx";
    return d;
}

inline juce::PluginDescription instrument() { return describeByHand (test_plugins::instrumentName, "Ctin", true); }
inline juce::PluginDescription effect() { return describeByHand (test_plugins::effectName, "Ctef", false); }
inline juce::PluginDescription crashing() { return describeByHand (test_plugins::crashOnLoadName, "Ctcr", false); }
inline juce::PluginDescription hanging() { return describeByHand (test_plugins::hangOnLoadName, "Cthg", false); }

// The probe as the application runs it, from the built executable, in a private
// folder of the test's own, with this run's sanitizer settings handed on.
inline CorvanePluginLoadProbe::Options probeOptions (const juce::File& testFolder, int timeLimitMs = 20000)
{
    CorvanePluginLoadProbe::Options options;
    options.executable = juce::File (CORVANE_EXECUTABLE_PATH);
    options.privateBase = testFolder.getChildFile ("private");
    options.timeLimitMs = timeLimitMs;
    options.keptVariables = plugin_scan_test::sanitizerVariables();
    return options;
}

// A saved state as the host keeps a VST3 plug-in's: the plug-in's own chunk (here the
// test plug-ins' XML) as the component's state inside "VST3PluginState", all in the
// framework's Base64 form.
inline juce::String hostedStateOf (const juce::XmlElement& pluginChunk)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (pluginChunk, chunk);
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block.toBase64Encoding();
}

// The plug-in's own chunk (the test plug-ins' XML) inside a state the host keeps;
// null when there is none.
inline std::unique_ptr<juce::XmlElement> pluginChunkOf (const juce::MemoryBlock& hostedState)
{
    const auto state = juce::AudioProcessor::getXmlFromBinary (hostedState.getData(), (int) hostedState.getSize());
    if (state == nullptr || state->getChildByName ("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock chunk;
    if (! chunk.fromBase64Encoding (state->getChildByName ("IComponent")->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

// A state of the test effect with the gain at `gainDb`.
inline juce::String effectStateWithGain (double gainDb)
{
    juce::XmlElement chunk (test_plugins::effectName);
    chunk.setAttribute ("Gain", gainDb);
    return hostedStateOf (chunk);
}

// A state of the test effect that brings it down while it is restored.
inline juce::String effectStateThatCrashes()
{
    juce::XmlElement chunk (test_plugins::effectName);
    chunk.setAttribute ("Gain", 0.0);
    chunk.setAttribute ("CrashWhileRestoring", 1);
    return hostedStateOf (chunk);
}
} // namespace load_probe_test
