#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

// The immutable snapshot of the effect rack that the processing thread reads, and the
// function that runs it.
struct CorvaneCreatorProcessingChain
{
    static constexpr int numSlots = 8;

    struct Entry
    {
        std::shared_ptr<juce::AudioPluginInstance> plugin;
        bool bypassed = false;
        // The widest of the plug-in's total input and output channel counts at
        // publication: a buffer narrower than this is never handed to it.
        int channels = 0;
    };

    struct State
    {
        std::array<Entry, numSlots> entries;
        // The widest `channels` among the entries that run (present, not bypassed).
        int requiredChannels = 0;

        // Message thread: a snapshot of the slots (shared pointers and bypass flags).
        template <typename Slots>
        static State fromSlots (const Slots& slots)
        {
            State state;
            for (size_t i = 0; i < state.entries.size(); ++i)
            {
                auto& entry = state.entries[i];
                entry.plugin = slots[i].plugin;
                entry.bypassed = slots[i].bypassed;
                if (entry.plugin != nullptr)
                    entry.channels = juce::jmax (entry.plugin->getTotalNumInputChannels(), entry.plugin->getTotalNumOutputChannels());
                if (entry.plugin != nullptr && ! entry.bypassed)
                    state.requiredChannels = juce::jmax (state.requiredChannels, entry.channels);
            }
            return state;
        }
    };

    // Processing thread, real-time safe as far as the plug-ins are: runs every present,
    // not-bypassed plug-in in slot order on the whole buffer, in place, each with the
    // MIDI buffer cleared first (it must have room reserved for what a plug-in may
    // write into it). A plug-in wider than the buffer is skipped.
    static void process (const State& state, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
    {
        if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1)
            return;
        for (const auto& entry : state.entries)
        {
            if (entry.plugin == nullptr || entry.bypassed || entry.channels > buffer.getNumChannels())
                continue;
            midi.clear();
            entry.plugin->processBlock (buffer, midi);
        }
    }
};
