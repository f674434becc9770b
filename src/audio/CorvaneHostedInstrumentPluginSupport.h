#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Operations shared by the hosted instrument and the effect slots: preparing a plug-in
// for playback, restoring its saved state and the label of a plug-in in menus.
// Message thread (or the device thread at device start), never the audio thread.
namespace CorvaneHostedInstrumentPluginSupport
{
// Takes one diagnostic line without its line feed.
using DiagnosticSink = std::function<void (const juce::String& line)>;

// Applies the plug-in's current bus layout again, sets its rate and block size (44100
// when the rate is not above 0, 512 when the block is below 1), prepares it and
// switches it to real-time processing. Returns an empty text: a plug-in that cannot
// handle the layout or rate is not detected here.
juce::String prepareForPlayback (juce::AudioPluginInstance& instrument, double sampleRate, int blockSize);

// Prepares the plug-in at the rate and block size whatever it was prepared at before: it
// is released first, and its rate and block size are set only after prepareToPlay. JUCE's
// VST3 host skips prepareToPlay for an active plug-in that already reports the rate and
// block size, so setting them first would leave a plug-in prepared at another rate
// rendering at that rate. Not on the audio thread; the plug-in must not be processing.
void prepareAtRate (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

// Whether the text is a well-formed saved state in the framework's own Base64 form
// (`juce::MemoryBlock::toBase64Encoding`: the byte count in decimal, a full stop, then
// the characters): the count must be plain decimal digits and no larger than the
// characters after the full stop can carry, so a damaged or hostile count never sizes
// an allocation.
bool isDecodableStateText (const juce::String& base64Text);

// Restores a saved state. An empty text does nothing (true). A text that does not
// decode leaves the plug-in unchanged and writes "Failed to decode saved plug-in state
// for " and the label to the sink (standard error when none is given); false.
bool applyPluginStateFromBase64 (juce::AudioPluginInstance& instrument, const juce::String& base64Text,
                                 const juce::String& label, const DiagnosticSink& diagnostics = {});

// The label used for a hosted instrument's diagnostics: "hosted instrument " and the
// plug-in name in double quotes.
juce::String hostedInstrumentLabel (const juce::String& pluginName);
} // namespace CorvaneHostedInstrumentPluginSupport

// The plug-in's name with its format in brackets: "AU" for formats naming an audio
// unit, "VST" for every VST format (so "VST3" shows as "VST"), else the format in upper
// case; the name alone when the description has no format.
juce::String buildPluginDisplayName (const juce::PluginDescription& description);

// Restores a saved state; see CorvaneHostedInstrumentPluginSupport.
inline bool applyPluginStateFromBase64 (juce::AudioPluginInstance& instrument, const juce::String& base64Text,
                                        const juce::String& label,
                                        const CorvaneHostedInstrumentPluginSupport::DiagnosticSink& diagnostics = {})
{
    return CorvaneHostedInstrumentPluginSupport::applyPluginStateFromBase64 (instrument, base64Text, label, diagnostics);
}
