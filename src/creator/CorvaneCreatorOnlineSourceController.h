#pragma once

#include "model/SampleMapFieldLimits.h"

#include <juce_core/juce_core.h>

#include <memory>

// The Creator's source: the hosted plug-in (offline) or external hardware (online:
// a MIDI output into the instrument and an audio input back), kept in the settings
// section "CREATOR_SOURCE_STATE". A member of the main component, which loads the
// section through the settings store and hands it to applySection, and saves what
// createSection builds.
// Message thread only.
struct CorvaneCreatorOnlineSourceController
{
    enum SourceMode : int
    {
        offline = 0,
        online = 1
    };

    static constexpr const char* sectionTag = "CREATOR_SOURCE_STATE";
    static constexpr const char* legacyFileName = "creator-source-state.xml";

    int sourceMode = offline;
    juce::String onlineMidiOutputId;
    int onlineMidiChannel = 1;         // 1..16
    juce::String onlineAudioInputId;   // "mono:c" or "stereo:a,b"
    int offlineRenderChannelCount = 2; // 1 or 2

    // Sets every field from the section's attributes, defaults for missing ones.
    // An element with another tag (ignoring case) changes nothing.
    void applySection (const juce::XmlElement& section)
    {
        if (! section.getTagName().equalsIgnoreCase (sectionTag))
            return;

        sourceMode = section.getBoolAttribute ("online", false) ? online : offline;
        onlineMidiOutputId = section.getStringAttribute ("onlineMidiOutputId");
        onlineMidiChannel = sample_map_limits::midiChannel.clamp (section.getIntAttribute ("onlineMidiChannel", 1));
        onlineAudioInputId = section.getStringAttribute ("onlineAudioInputId");
        offlineRenderChannelCount = section.getIntAttribute ("offlineRenderChannelCount", 2) < 2 ? 1 : 2;
    }

    // The section with all five attributes, the channel clamped to 1..16 and the
    // render count written as 1 or 2.
    std::unique_ptr<juce::XmlElement> createSection() const
    {
        auto section = std::make_unique<juce::XmlElement> (sectionTag);
        section->setAttribute ("online", sourceMode == online ? 1 : 0);
        section->setAttribute ("onlineMidiOutputId", onlineMidiOutputId);
        section->setAttribute ("onlineMidiChannel", sample_map_limits::midiChannel.clamp (onlineMidiChannel));
        section->setAttribute ("onlineAudioInputId", onlineAudioInputId);
        section->setAttribute ("offlineRenderChannelCount", offlineRenderChannelCount < 2 ? 1 : 2);
        return section;
    }
};
