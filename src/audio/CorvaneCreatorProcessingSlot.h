#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// One of the Creator's eight effect slots. Owned by CorvaneCreatorProcessingRack and
// changed only under the rack's lock.
struct CorvaneCreatorProcessingSlot
{
    std::shared_ptr<juce::AudioPluginInstance> plugin; // the effect, null when empty
    juce::String pluginId;                             // the identifier the slot was loaded with (from the plug-in catalogue)
    juce::String pluginName;                           // the plug-in's own name, set when installed and when prepared
    bool bypassed = false;

    // Negotiates the bus layout of the slot's plug-in (see negotiateBusLayout), sets its
    // rate and block size (512 when the block is below 1), prepares it, switches it to
    // real-time processing, resets it and stores its name. Nothing happens without a
    // plug-in. Returns an empty text: a plug-in that accepts no layout keeps what the
    // fallback leaves, without an error. Never while the plug-in may be processing.
    juce::String prepareForPlayback (double sampleRate, int blockSize);

    // Tries layouts in order until the plug-in accepts one:
    //  - one input bus (or none), 4 or more input channels, at most 2 outputs: 4 discrete
    //    channels in and stereo out, then all its input channels in and stereo out;
    //  - two or more input buses: stereo main and stereo side-chain in, stereo out; then
    //    stereo main and mono side-chain;
    //  - then stereo in and out; with a side-chain bus also mono main and mono side-chain;
    //    then mono in and out.
    // Buses other than the main buses (and the side-chain input where a try uses it) are
    // disabled. When every try fails, a plug-in with at most one bus each way gets the
    // canonical set of its own channel count on its main buses and every other bus
    // disabled. Returns whether one of the tries was accepted.
    static bool negotiateBusLayout (juce::AudioPluginInstance& plugin);
};
