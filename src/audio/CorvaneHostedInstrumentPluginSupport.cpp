/*
 * Prepares a plug-in for playback, restores its saved state from text and builds labels for it.
 * State text passes isDecodableStateText before it is decoded, and the plug-in receives the state
 * only when both steps succeed. A failure goes to the diagnostics sink, or to standard error when
 * there is none.
 */
#include "audio/CorvaneHostedInstrumentPluginSupport.h"

#include <iostream>

namespace CorvaneHostedInstrumentPluginSupport
{
juce::String prepareForPlayback (juce::AudioPluginInstance& instrument, double sampleRate, int blockSize)
{
    const int block = blockSize >= 1 ? blockSize : 512;
    instrument.setBusesLayout (instrument.getBusesLayout());
    // Zero, negative and not-a-number rates all fail the comparison and fall back to 44,100.
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    prepareAtRate (instrument, rate, block);
    instrument.setNonRealtime (false);
    return {};
}

void prepareAtRate (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.releaseResources();
    plugin.prepareToPlay (sampleRate, blockSize);
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
}

bool isDecodableStateText (const juce::String& base64Text)
{
    // The text is a decimal byte count, a dot and the data. One to ten digits are accepted, too
    // few to overflow the 64-bit count; a missing dot gives -1 and is refused too.
    const int dot = base64Text.indexOfChar ('.');
    if (dot < 1 || dot > 10)
        return false;

    juce::uint64 byteCount = 0;
    for (int i = 0; i < dot; ++i)
    {
        const auto c = base64Text[i];
        if (c < '0' || c > '9')
            return false;
        byteCount = byteCount * 10 + (juce::uint64) (c - '0');
    }

    // The decoder reads the characters from '+' (43) on through 'z' and skips the rest.
    juce::uint64 dataCharacters = 0;
    for (auto p = base64Text.getCharPointer() + (dot + 1); ! p.isEmpty(); ++p)
        if (juce::isPositiveAndBelow ((int) *p - 43, 80))
            ++dataCharacters;

    // Each character carries 6 bits, so four hold 3 bytes: "3.abcd" passes and "4.abcd" fails.
    return byteCount <= dataCharacters * 6 / 8;
}

bool applyPluginStateFromBase64 (juce::AudioPluginInstance& instrument, const juce::String& base64Text,
                                 const juce::String& label, const DiagnosticSink& diagnostics)
{
    // No saved state counts as success, and the plug-in keeps the state it has.
    if (base64Text.isEmpty())
        return true;

    juce::MemoryBlock state;
    if (! isDecodableStateText (base64Text) || ! state.fromBase64Encoding (base64Text))
    {
        const auto line = "Failed to decode saved plug-in state for " + label;
        if (diagnostics != nullptr)
        {
            diagnostics (line);
        }
        else
        {
            std::cerr << line << '\n';
            std::cerr.flush();
        }
        return false;
    }

    instrument.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

juce::String hostedInstrumentLabel (const juce::String& pluginName)
{
    return "hosted instrument \"" + pluginName + "\"";
}
} // namespace CorvaneHostedInstrumentPluginSupport

juce::String buildPluginDisplayName (const juce::PluginDescription& description)
{
    const auto format = description.pluginFormatName.trim();
    // The checks run in order: "AudioUnit" gives AU, "VST3" gives VST, another format its name in
    // capitals, and an empty one no brackets.
    juce::String label;
    if (format.isEmpty())
        label = {};
    else if (format.containsIgnoreCase ("audio") || format.containsIgnoreCase ("unit"))
        label = "AU";
    else if (format.containsIgnoreCase ("vst"))
        label = "VST";
    else
        label = format.toUpperCase();

    return label.isNotEmpty() ? description.name + " (" + label + ")" : description.name;
}
