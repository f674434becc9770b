#include "audio/SampleMapSamplerEngine.h"

#include "audio/SampleAudioSourceSampleFades.h"
#include "audio/SampleLoopCrossfade.h"
#include "audio/SampleLoopTraversal.h"
#include "audio/SampleWindowedSincReader.h"
#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
int64_t envelopeFrames (int ms, double rate) noexcept
{
    if (ms <= 0 || rate <= 0.0)
        return 0;
    return std::max<int64_t> (1, std::llround (static_cast<double> (ms) * rate / 1000.0));
}

// The last guard before the device: a sum that is not a finite number is silence, and
// no frame leaves louder than the ceiling.
float limitOutput (float sum) noexcept
{
    constexpr float ceiling = SampleMapSamplerEngine::maxOutputLevel;
    return std::isfinite (sum) ? std::clamp (sum, -ceiling, ceiling) : 0.0f;
}

bool hasFrames (const SampleMapPlaybackRegion& region) noexcept
{
    return region.sampleData != nullptr && ! region.sampleData->channels.empty()
           && ! region.sampleData->channels.front().empty();
}

// Chooses the stage after attack (or at a trigger without attack).
void enterStageAfterAttack (SampleMapSamplerEngine::Voice& voice) noexcept
{
    voice.level = 1.0f;
    voice.stageFrame = 0;
    if (voice.holdFrames > 0)
        voice.stage = 1;
    else if (voice.decayFrames > 0 && voice.sustainLevel < 0.999f)
        voice.stage = 2;
    else
    {
        voice.stage = 3;
        voice.level = voice.sustainLevel;
    }
}

void enterStageAfterHold (SampleMapSamplerEngine::Voice& voice) noexcept
{
    voice.stageFrame = 0;
    if (voice.decayFrames > 0 && voice.sustainLevel < 0.999f)
        voice.stage = 2;
    else
    {
        voice.stage = 3;
        voice.level = voice.sustainLevel;
    }
}
// The level SoundFont's default velocity-to-attenuation modulator gives a note: 960 cB
// through the concave curve, 40 log10 (velocity / 127) dB, never below -96 dB. A
// velocity gain below 0 (none given) plays at full level. Audio thread, real-time safe.
float soundFontVelocityDb (float velocityGain) noexcept
{
    if (velocityGain < 0.0f)
        return 0.0f;

    const float v = std::min (velocityGain, 1.0f);
    return v <= 0.0f ? -96.0f : std::max (-96.0f, 40.0f * std::log10 (v));
}
} // namespace

SampleMapSamplerEngine::SampleMapSamplerEngine()
{
    voicePool.resize (voiceSlots);
    voiceOrder.reserve (voiceSlots);
    freeSlots.reserve (voiceSlots);
    for (size_t slot = voiceSlots; slot-- > 0;)
        freeSlots.push_back (static_cast<uint16_t> (slot));
    unretired.reserve (voiceSlots + commandQueueSize);
    sample_windowed_sinc_reader::polyphaseKernelForStep (1.0); // makes the kernel tables here, not on the audio thread
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (20);
}

SampleMapSamplerEngine::~SampleMapSamplerEngine()
{
    stopTimer();
    setDeviceManager (nullptr);
    resetAudioState (44100.0);
    // Whatever the queues still hold is freed here, on the owner's thread.
    Notification ignored;
    while (notifications.pop (ignored))
    {}
    SampleMapSampleDataPtr data;
    while (retired.pop (data))
        data.reset();
    unretired.clear();
}

int SampleMapSamplerEngine::clampChannel (int channel) noexcept
{
    if (channel > sample_map_limits::midiChannel.maximum || channel < 0)
        return sample_map_limits::midiChannel.maximum;
    return channel == 0 ? sample_map_limits::midiChannel.minimum : channel;
}

void SampleMapSamplerEngine::installPlayableMapProviders (const SampleMapPlayableMapPublisher& publisher)
{
    const auto* source = &publisher;
    regionsForNote = [source] (int note, int velocity, RegionSink& sink)
    {
        if (const auto map = source->current())
            map->regionsForNote (note, velocity, false, sink);
    };
    releaseRegionsForNote = [source] (int note, int velocity, RegionSink& sink)
    {
        if (const auto map = source->current())
            map->regionsForNote (note, velocity, true, sink);
    };
    findRegionForNoteAndVelocity = [source] (int note, int velocity)
    {
        const auto map = source->current();
        return map != nullptr ? map->findRegionForNoteAndVelocity (note, velocity) : -1;
    };
    findRegionForNote = [source] (int note)
    {
        const auto map = source->current();
        return map != nullptr ? map->findRegionForNote (note) : -1;
    };
}

void SampleMapSamplerEngine::setDeviceManager (juce::AudioDeviceManager* manager)
{
    if (manager == deviceManager)
        return;

    if (deviceManager != nullptr)
    {
        deviceManager->removeMidiInputDeviceCallback ({}, this);
        deviceManager->removeAudioCallback (this);
    }
    discardQueuedCommands.store (true);
    midiPedalDown.fill (false);

    deviceManager = manager;
    if (deviceManager != nullptr)
    {
        deviceManager->addAudioCallback (this);
        deviceManager->addMidiInputDeviceCallback ({}, this);
    }
}

//==============================================================================
// Producers

void SampleMapSamplerEngine::triggerNote (int note, int velocity, int channel)
{
    velocity = sample_map_limits::noteOnVelocity.clamp (velocity);
    channel = clampChannel (channel);
    noteVelocities[channelIndex (channel)][(size_t) sample_map_limits::note.clamp (note)].store (velocity);

    if (! regionsForNote)
        return;

    struct Sink final : RegionSink
    {
        SampleMapSamplerEngine& engine;
        int note, velocity, channel;
        Sink (SampleMapSamplerEngine& e, int n, int v, int c) : engine (e), note (n), velocity (v), channel (c) {}
        void addRegion (const SampleMapPlaybackRegion& region) override
        {
            engine.triggerRegion (region, static_cast<float> (velocity) / 127.0f, note, note, channel, true);
        }
    } sink (*this, note, velocity, channel);

    regionsForNote (note, velocity, sink);
}

void SampleMapSamplerEngine::releaseNote (int note, int channel)
{
    channel = clampChannel (channel);
    note = sample_map_limits::note.clamp (note);
    const int velocity = std::max (1, noteVelocities[channelIndex (channel)][(size_t) note].load());

    if (releaseRegionsForNote)
    {
        struct Sink final : RegionSink
        {
            SampleMapSamplerEngine& engine;
            int note, velocity, channel, triggered = 0;
            Sink (SampleMapSamplerEngine& e, int n, int v, int c) : engine (e), note (n), velocity (v), channel (c) {}
            void addRegion (const SampleMapPlaybackRegion& region) override
            {
                if (! hasFrames (region))
                    return;
                // Ids from 100000 never equal a note, so note-offs and pedal releases
                // never end release-triggered voices.
                engine.triggerRegion (region, static_cast<float> (velocity) / 127.0f,
                                      100000 + note + 128 * channel + triggered, note, channel, false);
                ++triggered;
            }
        } sink (*this, note, velocity, channel);

        releaseRegionsForNote (note, velocity, sink);
    }

    PendingCommand command;
    command.kind = PendingCommand::release;
    command.noteToRelease = note;
    command.channel = channel;
    command.keyDown = true;
    enqueuePendingCommand (std::move (command));
}

void SampleMapSamplerEngine::triggerRegion (const SampleMapPlaybackRegion& region,
                                            float velocityGain,
                                            int voiceId,
                                            int note,
                                            int channel,
                                            bool keyDown)
{
    if (! hasFrames (region))
        return;

    PendingCommand command;
    command.kind = PendingCommand::trigger;
    command.region = region; // shares the data
    command.velocityGain = velocityGain;
    command.voiceId = voiceId;
    command.note = note;
    command.channel = clampChannel (channel);
    command.keyDown = keyDown;
    enqueuePendingCommand (std::move (command));
}

void SampleMapSamplerEngine::applyInstrumentEnvelopeSettings (const SampleMapInstrumentEnvelopeSettings& envelope)
{
    PendingCommand command;
    command.kind = PendingCommand::envelopeChange;
    command.envelope.attackMs = sample_map_limits::envelopeTimeMs.clamp (envelope.attackMs);
    command.envelope.holdMs = sample_map_limits::envelopeTimeMs.clamp (envelope.holdMs);
    command.envelope.decayMs = sample_map_limits::envelopeTimeMs.clamp (envelope.decayMs);
    command.envelope.sustainPercent = sample_map_limits::sustainPercent.clamp (envelope.sustainPercent);
    command.envelope.releaseMs = sample_map_limits::envelopeTimeMs.clamp (envelope.releaseMs);
    enqueuePendingCommand (std::move (command));
}

void SampleMapSamplerEngine::setSustainPedal (int channel, bool down)
{
    PendingCommand command;
    command.kind = PendingCommand::sustainPedal;
    command.channel = clampChannel (channel);
    command.pedalDown = down;
    enqueuePendingCommand (std::move (command));
}

void SampleMapSamplerEngine::allNotesOff (int channel)
{
    PendingCommand command;
    command.kind = PendingCommand::allNotesOff;
    command.channel = clampChannel (channel);
    enqueuePendingCommand (std::move (command));
}

bool SampleMapSamplerEngine::enqueuePendingCommand (PendingCommand command)
{
    if (commands.push (std::move (command)))
    {
        queuedCommands.fetch_add (1);
        return true;
    }
    droppedCommands.fetch_add (1);
    return false;
}

void SampleMapSamplerEngine::postNotification (Notification notification) noexcept
{
    notifications.push (std::move (notification));
}

void SampleMapSamplerEngine::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const int channel = clampChannel (message.getChannel()); // 0 for system messages counts as 1

    if (message.isNoteOn())
    {
        const int note = message.getNoteNumber();
        const int velocity = message.getVelocity();
        if (onMidiNoteOn)
            postNotification ({ Notification::noteOn, note, velocity });
        triggerNote (note, velocity, channel);

        if (isSelectRegionWithMidiEnabled && isSelectRegionWithMidiEnabled())
        {
            int index = findRegionForNoteAndVelocity ? findRegionForNoteAndVelocity (note, velocity) : -1;
            if (index < 0 && findRegionForNote)
                index = findRegionForNote (note);
            if (selectRegion)
                postNotification ({ Notification::selectRegion, index, 0 });
        }
    }
    else if (message.isNoteOff()) // also a note-on with velocity 0
    {
        const int note = message.getNoteNumber();
        releaseNote (note, channel);
        if (onMidiNoteOff && ! midiPedalDown[channelIndex (channel)])
            postNotification ({ Notification::noteOff, note, 0 });
    }
    else if (message.isController())
    {
        const int controller = message.getControllerNumber();
        if (controller == 64)
        {
            const bool down = message.getControllerValue() > 63;
            midiPedalDown[channelIndex (channel)] = down;
            setSustainPedal (channel, down);
        }
        else if (controller == 120 || controller == 123)
        {
            midiPedalDown[channelIndex (channel)] = false;
            allNotesOff (channel);
            if (onMidiNoteOff)
                for (int note = 0; note < 128; ++note)
                    postNotification ({ Notification::noteOff, note, 0 });
        }
    }
}

//==============================================================================
// Message thread

int SampleMapSamplerEngine::processMessageThreadWork()
{
    int delivered = 0;
    Notification notification;
    while (notifications.pop (notification))
    {
        ++delivered;
        switch (notification.kind)
        {
            case Notification::noteOn:
                if (onMidiNoteOn)
                    onMidiNoteOn (notification.value, notification.velocity);
                break;
            case Notification::noteOff:
                if (onMidiNoteOff)
                    onMidiNoteOff (notification.value);
                break;
            case Notification::selectRegion:
                if (selectRegion)
                    selectRegion (notification.value);
                break;
            default:
                break;
        }
    }

    SampleMapSampleDataPtr data;
    while (retired.pop (data))
        data.reset(); // the last reference may go here, off the audio thread
    return delivered;
}

void SampleMapSamplerEngine::timerCallback()
{
    processMessageThreadWork();
}

//==============================================================================
// Audio thread

void SampleMapSamplerEngine::retire (SampleMapSampleDataPtr& data) noexcept
{
    if (data == nullptr)
        return;
    if (retired.push (std::move (data)))
        return;
    // The message thread is behind: keep the reference until the queue has room.
    if (unretired.size() < unretired.capacity())
        unretired.push_back (std::move (data));
}

void SampleMapSamplerEngine::retryRetirements() noexcept
{
    while (! unretired.empty())
    {
        if (! retired.push (std::move (unretired.back())))
            return;
        unretired.pop_back();
    }
}

void SampleMapSamplerEngine::resetAudioState (double sampleRate) noexcept
{
    deviceSampleRate = sampleRate;
    for (size_t i = voiceOrder.size(); i-- > 0;)
        forgetVoice (i);
    voiceOrder.clear();
    pedalDown.fill (false);
    for (auto& channel : activeNotes)
        channel.fill (false);
    for (auto& channel : releasedUnderPedal)
        channel.fill (false);
    for (auto& channel : noteVelocities)
        for (auto& velocity : channel)
            velocity.store (0);
    drainCommands (false);
    discardQueuedCommands.store (false);
}

void SampleMapSamplerEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    double rate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;
    if (device == nullptr)
        rate = 44100.0;
    resetAudioState (rate);
}

void SampleMapSamplerEngine::audioDeviceStopped()
{
    resetAudioState (44100.0);
}

void SampleMapSamplerEngine::drainCommands (bool apply) noexcept
{
    // At most one queue's worth a block, so producers that keep pushing cannot hold the
    // audio thread in this loop; the rest waits for the next block, still in order.
    uint64_t sequence = 0;
    for (size_t taken = 0; taken < commandQueueSize && commands.pop (scratchCommand, &sequence); ++taken)
    {
        scratchCommand.sequence = sequence;
        if (apply)
            applyCommand (scratchCommand);
        retire (scratchCommand.region.sampleData);
        appliedCommands.fetch_add (1, std::memory_order_release);
    }
}

void SampleMapSamplerEngine::applyCommand (PendingCommand& command) noexcept
{
    switch (command.kind)
    {
        case PendingCommand::trigger:
            applyTrigger (command);
            break;
        case PendingCommand::release:
            applyRelease (command);
            break;
        case PendingCommand::envelopeChange:
            applyEnvelope (command);
            break;
        case PendingCommand::sustainPedal:
            applySustainPedal (command);
            break;
        case PendingCommand::allNotesOff:
            applyAllNotesOff (command);
            break;
        default:
            break;
    }
}

void SampleMapSamplerEngine::makeRoomForVoice() noexcept
{
    // The counts keep this short in a flood: only the stolen voices are passed over on
    // the way to the oldest sounding voice, and the releasing ones are looked for only
    // when there are any.
    const int sounding = static_cast<int> (voiceOrder.size()) - stolenVoices;
    if (sounding >= maxVoices)
    {
        // Steal the oldest releasing voice, else the oldest voice, with a short fade.
        const size_t count = voiceOrder.size();
        size_t victim = count;
        if (releasingVoices > 0)
            for (size_t i = 0; i < count && victim == count; ++i)
                if (const auto& voice = voiceAt (i); ! voice.stolen && voice.stage == 4)
                    victim = i;
        for (size_t i = 0; i < count && victim == count; ++i)
            if (! voiceAt (i).stolen)
                victim = i;

        if (victim < count)
        {
            auto& voice = voiceAt (victim);
            if (voice.stage == 4)
                --releasingVoices;
            ++stolenVoices;
            voice.stolen = true;
            voice.releaseStartLevel = voice.level;
            voice.releaseFrames = stealFadeFrames;
            voice.stageFrame = 0;
            voice.stage = 4;
        }
    }

    if (freeSlots.empty())
    {
        // Every fading slot is taken too: end the oldest stolen voice at once.
        size_t victim = 0;
        for (size_t i = 0; i < voiceOrder.size(); ++i)
            if (voiceAt (i).stolen)
            {
                victim = i;
                break;
            }
        removeVoice (victim);
    }
}

void SampleMapSamplerEngine::applyTrigger (PendingCommand& command) noexcept
{
    auto& region = command.region;
    if (! hasFrames (region))
        return;

    // Pitch. A region handed over with values no map holds (a rate or tuning that
    // overflows the ratio) plays nothing rather than a voice that reads nowhere.
    const double rate = deviceSampleRate;
    const double rateRatio = rate > 0.0 ? static_cast<double> (region.sampleRate) / rate : 1.0;
    const double semitones = static_cast<double> (region.fineTune) / 100.0 + region.tune + command.note - region.rootNote;
    const double step = rateRatio * std::pow (2.0, semitones / 12.0);
    if (! std::isfinite (step))
        return;

    makeRoomForVoice();

    const auto& clip = region.clipPoints;
    const auto frames = static_cast<int64_t> (region.sampleData->channels.front().size());

    Voice voice;
    voice.channelCount = std::max (1, region.sampleData->getNumChannels());
    voice.sourceSampleRate = region.sampleRate;

    // Clip range; the clip's end point is inclusive.
    voice.start = std::max<int64_t> (clip.sampleStart, 0);
    voice.endExclusive = std::max (std::min (std::max (clip.sampleEnd, clip.sampleStart) + 1, frames), voice.start);

    // Loop, cut into the clip range.
    voice.loopStart = clip.loopStart < 0 ? -1 : std::max (clip.loopStart, voice.start);
    voice.loopEndExclusive = clip.loopEnd < voice.loopStart ? -1 : std::min (clip.loopEnd + 1, voice.endExclusive);
    const bool validLoop = voice.loopStart >= 0 && voice.loopEndExclusive > voice.loopStart;
    voice.loopMode = (region.loopModeId >= 1 && region.loopModeId <= 3) ? region.loopModeId : 1;
    const int64_t room = validLoop ? sample_loop_crossfade::room (voice.loopMode, voice.loopStart, voice.loopEndExclusive,
                                                                  voice.start, voice.endExclusive)
                                   : 0;
    voice.crossfadeLength = clip.crossfadeLength < 0 ? 0 : std::min (clip.crossfadeLength, room);
    voice.fadeInLength = std::max<int64_t> (clip.fadeInLength, 0);
    voice.fadeOutLength = std::max<int64_t> (clip.fadeOutLength, 0);
    voice.crossfadeCurve = region.crossfadeCurveId;
    voice.hiCutStartHz = sample_map_limits::hiCutStartHz.clamp (region.crossfadeHiCutStartHz);
    voice.hiCutCurveMode = region.crossfadeHiCutCurveMode == 2 ? 2 : 1;
    voice.hiCutCurve = sample_map_limits::hiCutCurve.clamp (region.crossfadeHiCutCurve);

    voice.step = step;
    voice.kernel = &sample_windowed_sinc_reader::polyphaseKernelForStep (voice.step);

    // Gain.
    const auto decibelsOrSilence = [] (float db)
    { return db <= -100.0f ? 0.0f : std::pow (10.0f, db * 0.05f); };
    const float t = command.velocityGain < 0.0f ? 1.0f : 1.0f - std::min (command.velocityGain, 1.0f);
    const float velocityDb = soundFontVelocityResponse.load (std::memory_order_relaxed)
                                 ? soundFontVelocityDb (command.velocityGain)
                                 : t * velocitySensitivityDb.load (std::memory_order_relaxed);
    const float velocity = velocityDb <= -100.0f ? 0.0f : std::pow (10.0f, velocityDb * 0.05f);
    const float gain = std::pow (10.0f, static_cast<float> (region.volume) / 20.0f)
                       * std::pow (10.0f, static_cast<float> (instrumentVolumeDb.load (std::memory_order_relaxed)) / 20.0f)
                       * decibelsOrSilence (region.normalizeGainDb) * decibelsOrSilence (region.processGainDb) * velocity;
    voice.gain = gain > 0.0f && std::isfinite (gain) ? gain : 0.0f;

    // Pan: linear balance, the centre plays both sides at full level.
    const float p = region.pan < -100 ? -1.0f : static_cast<float> (std::min (region.pan, 100)) / 100.0f;
    voice.panLeft = p > 0.0f ? std::clamp (1.0f - p, 0.0f, 1.0f) : 1.0f;
    voice.panRight = p < 0.0f ? std::clamp (1.0f + p, 0.0f, 1.0f) : 1.0f;

    // Envelope in output frames.
    voice.releaseTrigger = region.releaseTrigger;
    voice.attackFrames = envelopeFrames (region.envelope.attackMs, rate);
    voice.holdFrames = envelopeFrames (region.envelope.holdMs, rate);
    voice.decayFrames = envelopeFrames (region.envelope.decayMs, rate);
    voice.releaseFrames = region.releaseTrigger ? 0 : envelopeFrames (region.envelope.releaseMs, rate);
    voice.loopReleaseFrames = region.releaseTrigger ? envelopeFrames (region.envelope.releaseMs, rate) : 0;
    voice.sustainLevel = std::clamp (static_cast<float> (region.envelope.sustainPercent) / 100.0f, 0.0f, 1.0f);

    voice.keyDown = command.keyDown;
    voice.voiceId = command.voiceId;
    voice.channel = clampChannel (command.channel);
    if (command.keyDown || region.releaseTrigger)
    {
        if (voice.attackFrames > 0)
        {
            voice.stage = 0;
            voice.level = 0.0f;
        }
        else
        {
            enterStageAfterAttack (voice);
        }
        if (command.keyDown)
            activeNotes[channelIndex (voice.channel)][(size_t) sample_map_limits::note.clamp (command.note)] = true;
    }
    else
    {
        voice.stage = 4;
        voice.level = 1.0f;
        voice.releaseStartLevel = 1.0f;
    }

    voice.position = static_cast<double> (voice.start);
    voice.direction = 1.0;
    voice.data = std::move (region.sampleData);
    if (voice.stage == 4)
        ++releasingVoices;
    const uint16_t slot = freeSlots.back(); // makeRoomForVoice left one
    freeSlots.pop_back();
    voicePool[slot] = std::move (voice);
    voiceOrder.push_back (slot); // within the reserved capacity
}

void SampleMapSamplerEngine::releaseVoice (size_t index) noexcept
{
    auto& voice = voiceAt (index);
    if (voice.releaseFrames < 1)
    {
        removeVoice (index);
        return;
    }
    if (voice.stage != 4)
    {
        voice.releaseStartLevel = voice.level;
        voice.stageFrame = 0;
        enterRelease (voice);
    }
}

void SampleMapSamplerEngine::enterRelease (Voice& voice) noexcept
{
    if (voice.stage != 4 && ! voice.stolen)
        ++releasingVoices;
    voice.stage = 4;
}

void SampleMapSamplerEngine::forgetVoice (size_t index) noexcept
{
    const uint16_t slot = voiceOrder[index];
    auto& voice = voicePool[slot];
    if (voice.stolen)
        --stolenVoices;
    else if (voice.stage == 4)
        --releasingVoices;
    voice.stolen = false;
    voice.stage = 0;
    retire (voice.data);
    freeSlots.push_back (slot); // never more than voiceSlots
}

void SampleMapSamplerEngine::removeVoice (size_t index) noexcept
{
    forgetVoice (index);
    voiceOrder.erase (voiceOrder.begin() + static_cast<std::ptrdiff_t> (index));
}

void SampleMapSamplerEngine::applyRelease (const PendingCommand& command) noexcept
{
    const int channel = clampChannel (command.channel);
    const int note = sample_map_limits::note.clamp (command.noteToRelease);
    activeNotes[channelIndex (channel)][(size_t) note] = false;
    const bool pedal = pedalDown[channelIndex (channel)];
    if (pedal)
        releasedUnderPedal[channelIndex (channel)][(size_t) note] = true;

    for (size_t i = voiceOrder.size(); i-- > 0;)
    {
        auto& voice = voiceAt (i);
        if (voice.voiceId != note || voice.channel != channel || voice.stolen)
            continue;
        voice.keyDown = false;
        voice.heldByPedal = pedal;
        if (! pedal)
            releaseVoice (i);
    }
}

void SampleMapSamplerEngine::applyEnvelope (const PendingCommand& command) noexcept
{
    const double rate = deviceSampleRate;
    const auto& envelope = command.envelope;
    const float sustain = std::clamp (static_cast<float> (envelope.sustainPercent) / 100.0f, 0.0f, 1.0f);
    for (const auto slot : voiceOrder)
    {
        auto& voice = voicePool[slot];
        if (voice.stolen)
            continue;
        voice.attackFrames = envelopeFrames (envelope.attackMs, rate);
        voice.holdFrames = envelopeFrames (envelope.holdMs, rate);
        voice.decayFrames = envelopeFrames (envelope.decayMs, rate);
        const int64_t release = envelopeFrames (envelope.releaseMs, rate);
        if (voice.releaseTrigger)
        {
            // A release-triggered voice has a release only once its loop has started it.
            voice.loopReleaseFrames = release;
            voice.releaseFrames = voice.stage == 4 ? release : 0;
        }
        else
        {
            voice.releaseFrames = release;
        }
        voice.sustainLevel = sustain;
        if (voice.stage == 3)
            voice.level = sustain;
    }
}

void SampleMapSamplerEngine::applySustainPedal (const PendingCommand& command) noexcept
{
    const int channel = clampChannel (command.channel);
    auto& down = pedalDown[channelIndex (channel)];
    if (down == command.pedalDown)
        return;
    down = command.pedalDown;
    if (down)
        return;

    size_t released = 0;
    for (size_t i = voiceOrder.size(); i-- > 0;)
    {
        auto& voice = voiceAt (i);
        if (voice.channel != channel || ! voice.heldByPedal || voice.keyDown)
            continue;
        voice.heldByPedal = false;
        const int id = voice.voiceId;
        const bool seen = std::find (pedalReleaseIds.begin(), pedalReleaseIds.begin() + (std::ptrdiff_t) released, id)
                          != pedalReleaseIds.begin() + (std::ptrdiff_t) released;
        if (! seen && released < pedalReleaseIds.size())
            pedalReleaseIds[released++] = id;
        releaseVoice (i);
    }

    // Keys whose voices were stolen meanwhile, or that had none, are reported too, so
    // the page's keyboard never keeps a key lit after pedal up.
    auto& letGo = releasedUnderPedal[channelIndex (channel)];
    for (int note = 0; note < 128; ++note)
    {
        if (! letGo[(size_t) note])
            continue;
        letGo[(size_t) note] = false;
        const bool seen = std::find (pedalReleaseIds.begin(), pedalReleaseIds.begin() + (std::ptrdiff_t) released, note)
                          != pedalReleaseIds.begin() + (std::ptrdiff_t) released;
        if (! seen && released < pedalReleaseIds.size())
            pedalReleaseIds[released++] = note;
    }

    if (onMidiNoteOff)
        for (size_t k = 0; k < released; ++k)
        {
            const int note = sample_map_limits::note.clamp (pedalReleaseIds[k]);
            if (! activeNotes[channelIndex (channel)][(size_t) note])
                postNotification ({ Notification::noteOff, pedalReleaseIds[k], 0 });
        }
}

void SampleMapSamplerEngine::applyAllNotesOff (const PendingCommand& command) noexcept
{
    const int channel = clampChannel (command.channel);
    pedalDown[channelIndex (channel)] = false;
    activeNotes[channelIndex (channel)].fill (false);
    releasedUnderPedal[channelIndex (channel)].fill (false);
    for (size_t i = voiceOrder.size(); i-- > 0;)
    {
        auto& voice = voiceAt (i);
        if (voice.channel != channel || voice.stolen)
            continue;
        voice.heldByPedal = false;
        releaseVoice (i); // release-triggered voices have no release and end at once
    }
}

void SampleMapSamplerEngine::audioDeviceIOCallbackWithContext (const float* const*,
                                                               int,
                                                               float* const* outputChannelData,
                                                               int numOutputChannels,
                                                               int numSamples,
                                                               const juce::AudioIODeviceCallbackContext&)
{
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);

    retryRetirements();
    if (discardQueuedCommands.load())
    {
        drainCommands (false);
        discardQueuedCommands.store (false);
    }
    drainCommands (true);

    if (numOutputChannels >= 1 && numSamples >= 1 && ! voiceOrder.empty())
        render (outputChannelData, numOutputChannels, numSamples);
}

void SampleMapSamplerEngine::render (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // Voice by voice over a pass of up to mixFrames frames, each voice summed into the
    // mix from the newest to the oldest, so every frame adds its voices in the same order
    // as a frame-by-frame walk would. Ended voices leave the order after the pass.
    constexpr uint16_t ended = 0xffff;
    for (int done = 0; done < numSamples; done += mixFrames)
    {
        const int n = std::min (mixFrames, numSamples - done);
        std::fill_n (mixLeft.begin(), n, 0.0f);
        std::fill_n (mixRight.begin(), n, 0.0f);

        bool anyEnded = false;
        for (size_t v = voiceOrder.size(); v-- > 0;)
        {
            if (renderVoice (voiceAt (v), mixLeft.data(), mixRight.data(), n))
                continue;
            forgetVoice (v);
            voiceOrder[v] = ended;
            anyEnded = true;
        }
        if (anyEnded)
            voiceOrder.erase (std::remove (voiceOrder.begin(), voiceOrder.end(), ended), voiceOrder.end());

        for (int i = 0; i < n; ++i)
        {
            const float sumLeft = limitOutput (mixLeft[(size_t) i]);
            const float sumRight = limitOutput (mixRight[(size_t) i]);
            const int frame = done + i;

            if (numOutputs == 1)
            {
                if (outputs[0] != nullptr)
                    outputs[0][frame] += (sumLeft + sumRight) * 0.5f;
                continue;
            }
            if (outputs[0] != nullptr)
                outputs[0][frame] += sumLeft;
            if (outputs[1] != nullptr)
                outputs[1][frame] += sumRight;
            for (int c = 2; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    outputs[c][frame] += (sumLeft + sumRight) * 0.5f;
        }

        if (voiceOrder.empty())
            break;
    }
}

namespace
{
// floor (x) as an int for the positions a voice reads (well inside the int range);
// without SSE4.1 std::floor is a library call, and this runs for every voice and frame.
inline int floorToInt (double x) noexcept
{
    const int truncated = static_cast<int> (x);
    return x < static_cast<double> (truncated) ? truncated - 1 : truncated;
}

// One frame of a voice through the table reader. Frames whose taps all lie inside the
// data and the clamp range (nearly all of them) are read here in place, a mono voice's
// one channel once; the rest go through the reader's general path. Both give the same
// values: they share the weights and the order of the sums.
inline sample_audio_source_frames::StereoFrame readVoiceFrame (const sample_windowed_sinc_reader::StereoChannels& source,
                                                               bool stereo,
                                                               double x,
                                                               const sample_windowed_sinc_reader::PolyphaseKernel& kernel,
                                                               bool kernelAtFullCutoff,
                                                               const sample_windowed_sinc_reader::TapRange& taps) noexcept
{
    namespace reader = sample_windowed_sinc_reader;
    const int f = floorToInt (x);
    const auto floored = static_cast<double> (f);
    if (x == floored && kernelAtFullCutoff)
    {
        // A whole position at full cutoff reads the frame itself.
        const int index = taps.frameFor (f);
        const auto at = [index] (const float* channel, int length)
        { return index >= 0 && index < length ? channel[index] : 0.0f; };
        return { at (source.left, source.leftLength), at (source.right, source.rightLength) };
    }
    if (! reader::tapsInside (f, taps, std::min (source.leftLength, source.rightLength)))
        return reader::readFrameAtPosition (source, x, kernel, taps);

    reader::InterpolatedWeights w;
    reader::interpolateWeights (kernel, x - floored, w);
    const int firstTap = f - (reader::halfWidth - 1);
    float left = reader::weightedTaps (source.left + firstTap, w.weights);
    float right = stereo ? reader::weightedTaps (source.right + firstTap, w.weights) : left;
    if (std::abs (w.sum) > 1.0e-12f)
    {
        left /= w.sum;
        right /= w.sum;
    }
    return { left, right };
}

// On x86-64 Linux with GCC the steady run below is also built for AVX2 and the loader
// picks that build where the processor has it: eight taps or eight frames to a
// register. It leaves fused multiply-add out (a fused product and sum round once, not
// twice), so every weight and sum rounds as in the plain build and both give the same
// samples. Left out under the sanitizers, whose start-up comes after the loader's choice.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && ! defined(__clang__) \
    && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define CORVANE_SAMPLER_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define CORVANE_SAMPLER_CLONES
#endif

// A stretch of a voice's frames on which nothing but the read and the mix happens: the
// positions stay inside [low, high), where every tap lies in the data and the tap range,
// no loop is entered, no crossfade or fade runs, and the envelope does not change stage
// (its levels come in `levels`). Set up by renderVoice for one voice and pass.
struct SteadyRun
{
    const float* left = nullptr;
    const float* right = nullptr; // the left channel again for a mono voice
    bool stereo = false;
    const sample_windowed_sinc_reader::PolyphaseKernel* kernel = nullptr;
    bool fullCutoff = false;
    double low = 0.0;
    double high = 0.0;
    double delta = 0.0; // the step times the direction
    bool validLoop = false;
    double loopLow = 0.0; // -infinity before the loop is entered, where stepping below it does nothing
    double loopHigh = 0.0;
    float gain = 0.0f;
    float panLeft = 0.0f;
    float panRight = 0.0f;
    const float* levels = nullptr;
    double* positions = nullptr; // room for `frames` positions
    int frames = 0;              // at most
};

struct SteadyRunEnd
{
    int frames = 0;           // rendered and stepped on
    double position = 0.0;    // after them
    bool crossedLoop = false; // the last step left [loopLow, loopHigh]: the loop's entry or wrap may be due
    bool notFinite = false;   // a frame was not a number: the voice ends, that frame unmixed
};

// Eight floats as one vector of the compiler's: one AVX register in the build for AVX2,
// two SSE registers in the plain one. Its arithmetic is element by element and rounds
// as the scalar arithmetic does.
typedef float Lanes __attribute__ ((vector_size (32)));

[[gnu::always_inline]] inline void loadLanes (Lanes& lanes, const float* from) noexcept
{
    std::memcpy (&lanes, from, sizeof lanes);
}

// Rows become columns: afterwards rows[l][j] holds what rows[j][l] held.
[[gnu::always_inline]] inline void transposeLanes (Lanes (&rows)[8]) noexcept
{
    Lanes pairs[8], quads[8];
#pragma GCC unroll 4
    for (int r = 0; r < 8; r += 2)
    {
        pairs[r] = __builtin_shufflevector (rows[r], rows[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        pairs[r + 1] = __builtin_shufflevector (rows[r], rows[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
#pragma GCC unroll 2
    for (int r = 0; r < 8; r += 4)
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h)
        {
            quads[r + 2 * h] = __builtin_shufflevector (pairs[r + h], pairs[r + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            quads[r + 2 * h + 1] = __builtin_shufflevector (pairs[r + h], pairs[r + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l)
    {
        rows[l] = __builtin_shufflevector (quads[l], quads[l + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        rows[l + 4] = __builtin_shufflevector (quads[l], quads[l + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Audio thread, real-time safe. Renders the frames of a steady run from `position` into
// the mix with the arithmetic of readVoiceFrame and the mix in renderVoice, each sum in
// the same order, so the samples are those of the frame-by-frame path: a frame's 32
// taps go into eight lanes; the lanes of eight frames are then turned round, so that
// their sums, still lane 0 to lane 7 for each frame, the division by the weight sum and
// the gains run for eight frames at once. The weights are computed once for as many
// frames as keep the same fractional position (a whole step). Stops at the first frame
// outside [low, high), after a step that leaves the loop's span, or after `frames` frames.
CORVANE_SAMPLER_CLONES SteadyRunEnd renderSteadyRun (const SteadyRun& run, double position, float* outLeft, float* outRight) noexcept
{
    namespace reader = sample_windowed_sinc_reader;
    // Locals, so that the stores into the mix cannot be taken to change them.
    const float* const left = run.left;
    const float* const right = run.right;
    const bool stereo = run.stereo;
    const auto& kernel = *run.kernel;
    const bool fullCutoff = run.fullCutoff;
    const double low = run.low, high = run.high, delta = run.delta;
    const bool validLoop = run.validLoop;
    const double loopLow = run.loopLow, loopHigh = run.loopHigh;
    const float gain = run.gain, panLeft = run.panLeft, panRight = run.panRight;
    const float* const levels = run.levels;
    double* const positions = run.positions;

    // 1. The positions, one step apart up to the span's edge.
    SteadyRunEnd end;
    int count = 0;
    while (count < run.frames && position >= low && position < high)
    {
        positions[count++] = position;
        position += delta;
        if (validLoop && (position > loopHigh || position < loopLow))
        {
            end.crossedLoop = true;
            break;
        }
    }
    end.frames = count;
    end.position = position;

    // 2. The frames, eight at a time; lanes past the run repeat its last frame.
    Lanes weights[4] {};
    float weightSum = 0.0f;
    double weightsFraction = -1.0; // none yet
    for (int first = 0; first < count; first += 8)
    {
        const int n = std::min (8, count - first);
        Lanes sumsLeft[8], sumsRight[8];
        Lanes weightSums {}, gains {};
        if (n == 8)
        {
            loadLanes (gains, levels + first);
            gains = gains * gain;
        }
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
        {
            const int at = first + std::min (j, n - 1);
            const double x = positions[at];
            if (n < 8)
                gains[j] = levels[at] * gain;
            const int f = floorToInt (x);
            const auto floored = static_cast<double> (f);
            if (x == floored && fullCutoff)
            {
                // A whole position reads the frame itself: alone in lane 0, summed with zeros.
                sumsLeft[j] = Lanes {};
                sumsLeft[j][0] = left[f];
                sumsRight[j] = Lanes {};
                sumsRight[j][0] = right[f];
                weightSums[j] = 1.0f;
                continue;
            }

            const double fraction = x - floored;
            if (fraction != weightsFraction)
            {
                // reader::interpolateWeights, eight weights at a time.
                const auto point = reader::phasePoint (kernel, fraction);
                const float* w0 = kernel.weights (point.phase);
                const float* slope = kernel.slopes (point.phase);
#pragma GCC unroll 4
                for (int q = 0; q < 4; ++q)
                {
                    Lanes base, rise;
                    loadLanes (base, w0 + 8 * q);
                    loadLanes (rise, slope + 8 * q);
                    weights[q] = base + point.between * rise;
                }
                weightSum = point.sum;
                weightsFraction = fraction;
            }
            weightSums[j] = weightSum;
            const int firstTap = f - (reader::halfWidth - 1);
            Lanes taps, sum {};
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q)
            {
                loadLanes (taps, left + firstTap + 8 * q);
                sum += weights[q] * taps;
            }
            sumsLeft[j] = sum;
            if (stereo)
            {
                sum = Lanes {};
#pragma GCC unroll 4
                for (int q = 0; q < 4; ++q)
                {
                    loadLanes (taps, right + firstTap + 8 * q);
                    sum += weights[q] * taps;
                }
            }
            sumsRight[j] = sum;
        }

        transposeLanes (sumsLeft);
        Lanes frameLeft {};
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l)
            frameLeft += sumsLeft[l];
        Lanes frameRight {};
        transposeLanes (sumsRight);
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l)
            frameRight += sumsRight[l];

        const auto divide = weightSums > 1.0e-12f || weightSums < -1.0e-12f;
        frameLeft = divide ? frameLeft / weightSums : frameLeft;
        frameRight = divide ? frameRight / weightSums : frameRight;
        const Lanes mixedLeft = frameLeft * gains * panLeft;
        const Lanes mixedRight = frameRight * gains * panRight;

        // Sample data that is not a number ends the voice before that frame. Times zero, a
        // frame is zero when both its sides are finite numbers, else not a number.
        const Lanes probe = mixedLeft * 0.0f + mixedRight * 0.0f;
        const auto finite = probe == probe;
        int good = 0;
        while (good < n && finite[good] != 0)
            ++good;
        if (good == 8)
        {
            Lanes mix;
            loadLanes (mix, outLeft + first);
            mix += mixedLeft;
            std::memcpy (outLeft + first, &mix, sizeof mix);
            loadLanes (mix, outRight + first);
            mix += mixedRight;
            std::memcpy (outRight + first, &mix, sizeof mix);
            continue;
        }
        for (int j = 0; j < good; ++j)
        {
            outLeft[first + j] += mixedLeft[j];
            outRight[first + j] += mixedRight[j];
        }
        if (good < n)
        {
            end.notFinite = true;
            return end;
        }
    }
    return end;
}

// The envelope's levels for up to `limit` frames from the voice's present state, as
// renderVoice's envelope step sets them, while the stage stays the same; returns how
// many (0 when this frame changes the stage or ends the voice).
int steadyEnvelopeLevels (const SampleMapSamplerEngine::Voice& voice, float* levels, int limit) noexcept
{
    if (voice.releaseTrigger && voice.stage == 3 && voice.inLoop)
        return 0;

    const int64_t k = voice.stageFrame;
    const auto framesBefore = [&] (int64_t changeAt)
    { return (int) std::clamp<int64_t> (changeAt - 1 - k, 0, limit); };
    // The ramps of renderVoice: the level at stage frame k of a ramp of `length` frames.
    const auto ramp = [] (int64_t at, int64_t length)
    { return std::clamp (static_cast<float> (at) / static_cast<float> (length - 1), 0.0f, 1.0f); };
    switch (voice.stage)
    {
        case 0:
        {
            const int64_t a = voice.attackFrames;
            const int n = a > 1 ? framesBefore (a) : 0;
            for (int i = 0; i < n; ++i)
                levels[i] = ramp (k + i, a);
            return n;
        }
        case 1:
        {
            const int n = framesBefore (std::max<int64_t> (voice.holdFrames, 1));
            std::fill_n (levels, n, 1.0f);
            return n;
        }
        case 2:
        {
            const int64_t d = voice.decayFrames;
            const int n = d > 1 ? framesBefore (d) : 0;
            for (int i = 0; i < n; ++i)
                levels[i] = 1.0f + ramp (k + i, d) * (voice.sustainLevel - 1.0f);
            return n;
        }
        case 3:
        {
            if (voice.sustainLevel <= 0.0f)
                return 0;
            std::fill_n (levels, limit, voice.sustainLevel);
            return limit;
        }
        default:
        {
            const int64_t r = voice.releaseFrames;
            const int n = r > 1 ? framesBefore (r) : 0;
            for (int i = 0; i < n; ++i)
                levels[i] = (1.0f - ramp (k + i, r)) * voice.releaseStartLevel;
            return n;
        }
    }
}
} // namespace

bool SampleMapSamplerEngine::renderVoice (Voice& voice, float* outLeft, float* outRight, int numFrames) noexcept
{
    namespace reader = sample_windowed_sinc_reader;
    namespace crossfade = sample_loop_crossfade;

    // What stays the same for the whole pass.
    const auto& channels = voice.data->channels;
    const auto& leftChannel = channels.front();
    const auto frames = static_cast<int64_t> (leftChannel.size());
    const bool stereo = voice.channelCount >= 2 && channels.size() >= 2;
    const auto& rightChannel = stereo ? channels[1] : leftChannel;
    const reader::StereoChannels source { leftChannel.data(), static_cast<int> (leftChannel.size()),
                                          rightChannel.data(), static_cast<int> (rightChannel.size()) };
    const auto& kernel = *voice.kernel;
    const bool fullCutoff = kernel.cutoff() >= 0.999;
    const int start = static_cast<int> (voice.start);
    const int last = static_cast<int> (std::max (voice.endExclusive - 1, voice.start));
    const int loopStart = static_cast<int> (voice.loopStart);
    const int loopEnd = static_cast<int> (voice.loopEndExclusive);
    const bool validLoop = voice.loopStart >= 0 && voice.loopEndExclusive > voice.loopStart;
    // Inside [loopLow, loopHigh] neither entering nor wrapping the loop does anything.
    const auto loopLow = static_cast<double> (voice.loopStart);
    const double loopHigh = std::max (static_cast<double> (voice.loopEndExclusive) - 1.0, loopLow);
    const auto startPosition = static_cast<double> (voice.start);
    const auto endPosition = static_cast<double> (voice.endExclusive);
    const bool faded = voice.fadeInLength > 0 || voice.fadeOutLength > 0;

    // After a step that left [loopLow, loopHigh] (`loopDue`), the loop's entry or wrap;
    // then the playhead goes back into the voice.
    const auto finishStep = [&] (sample_loop_traversal::Playhead& playhead, bool loopDue)
    {
        if (loopDue)
        {
            if (sample_loop_traversal::enterLoopIfDue (playhead, voice.loopMode, voice.loopStart, voice.loopEndExclusive))
                voice.hiCut = {};
            else
                sample_loop_traversal::wrapInLoop (playhead, voice.loopMode, voice.loopStart, voice.loopEndExclusive);
        }
        voice.position = playhead.position;
        voice.direction = playhead.direction;
        voice.inLoop = playhead.inLoop;
    };

    // Where each tap reads, by the direction and whether the playhead is inside the loop.
    const auto tapRangeFor = [&] (int direction, bool inLoop)
    {
        if (! validLoop)
            return reader::TapRange::clamped (start, last);
        if (voice.loopMode == 1 && direction > 0)
            return reader::TapRange { start, last, true, inLoop, loopStart, loopEnd };
        if (direction > 0)
            return reader::TapRange::clamped (start, std::max (loopEnd - 1, loopStart));
        return reader::TapRange::clamped (std::clamp (loopStart, start, last), last);
    };
    const int crossfadeZoneForward = validLoop && voice.crossfadeLength >= 1 ? crossfade::zoneFor (voice.loopMode, 1) : crossfade::noZone;
    const int crossfadeZoneBackward = validLoop && voice.crossfadeLength >= 1 ? crossfade::zoneFor (voice.loopMode, -1) : crossfade::noZone;

    // The positions [low, high) on which a frame in this direction only reads and mixes:
    // every tap inside the data and the tap range without a wrap (floor (x) - 15 >= lo
    // means x >= lo + 15; floor (x) + 16 <= hi means x < hi - 15), inside the region, not
    // past the loop's last frame, outside the crossfade's zone and the fades.
    const int readable = std::min (source.leftLength, source.rightLength);
    const auto steadySpan = [&] (int direction, bool inLoop, double& low, double& high)
    {
        const auto taps = tapRangeFor (direction, inLoop);
        low = std::max ({ startPosition, static_cast<double> (taps.lo) + 15.0, 15.0 });
        high = std::min ({ endPosition, static_cast<double> (frames), static_cast<double> (readable) - 16.0,
                           static_cast<double> (std::max (taps.hi, taps.lo)) - 15.0 });
        if (taps.wrapLoop && taps.loopEnd > taps.loopStart)
        {
            high = std::min (high, static_cast<double> (taps.loopEnd) - 16.0);
            if (taps.wrapBeforeLoopStart)
                low = std::max (low, static_cast<double> (taps.loopStart) + 15.0);
        }
        if (validLoop)
            high = std::min (high, std::nextafter (loopHigh, std::numeric_limits<double>::infinity()));
        const int zone = direction > 0 ? crossfadeZoneForward : crossfadeZoneBackward;
        if (zone == crossfade::forwardZone)
            high = std::min (high, static_cast<double> (voice.loopEndExclusive - voice.crossfadeLength));
        else if (zone == crossfade::backwardZone)
            low = std::max (low, static_cast<double> (voice.loopStart + voice.crossfadeLength));
        if (voice.fadeInLength > 0)
            low = std::max (low, startPosition + static_cast<double> (voice.fadeInLength));
        if (voice.fadeOutLength > 0)
            high = std::min (high, static_cast<double> (std::max (voice.endExclusive - voice.fadeOutLength, voice.start)));
    };

    SteadyRun run;
    run.left = source.left;
    run.right = source.right;
    run.stereo = stereo;
    run.kernel = &kernel;
    run.fullCutoff = fullCutoff;
    run.validLoop = validLoop;
    run.loopHigh = loopHigh;
    run.gain = voice.gain;
    run.panLeft = voice.panLeft;
    run.panRight = voice.panRight;
    std::array<float, mixFrames> levels;
    run.levels = levels.data();
    std::array<double, mixFrames> positions;
    run.positions = positions.data();

    for (int i = 0; i < numFrames; ++i)
    {
        // Most frames only read and mix: they go in runs, and the frame that ends a run
        // (a stage, loop, crossfade or fade begins) takes the whole way below.
        {
            const int direction = voice.direction < 0.0 ? -1 : 1;
            steadySpan (direction, voice.inLoop, run.low, run.high);
            if (voice.position >= run.low && voice.position < run.high)
            {
                run.delta = voice.step * direction;
                // Below the loop's start before the loop is entered, neither its entry nor
                // its wrap does anything.
                run.loopLow = voice.inLoop ? loopLow : -std::numeric_limits<double>::infinity();
                // Frames until the span's edge, with room for rounding: the run stops there anyway.
                const double distance = direction > 0 ? run.high - voice.position : voice.position - run.low;
                const double reach = voice.step > 0.0 ? distance / voice.step + 2.0 : static_cast<double> (numFrames);
                const int limit = static_cast<int> (std::min (reach, static_cast<double> (numFrames - i)));
                run.frames = steadyEnvelopeLevels (voice, levels.data(), limit);
                if (run.frames > 0)
                {
                    const auto end = renderSteadyRun (run, voice.position, outLeft + i, outRight + i);
                    if (end.notFinite)
                        return false;
                    const int zone = direction > 0 ? crossfadeZoneForward : crossfadeZoneBackward;
                    if (zone == crossfade::noZone && (voice.hiCut.zone != 0 || voice.hiCut.leftState.initialised || voice.hiCut.rightState.initialised))
                        voice.hiCut = {};
                    voice.level = levels[(size_t) end.frames - 1];
                    if (voice.stage != 3)
                        voice.stageFrame += end.frames;
                    sample_loop_traversal::Playhead playhead { end.position, direction, voice.inLoop };
                    finishStep (playhead, end.crossedLoop);
                    i += end.frames;
                    if (i >= numFrames)
                        break;
                }
            }
        }

        // A release-triggered voice has no key to let go of: once it sustains inside its
        // loop it would sound for ever, so from there it ends with the envelope's release.
        if (voice.releaseTrigger && voice.stage == 3 && voice.inLoop)
        {
            if (voice.loopReleaseFrames < 1)
                return false;
            voice.releaseFrames = voice.loopReleaseFrames;
            voice.releaseStartLevel = voice.level;
            voice.stageFrame = 0;
            enterRelease (voice);
        }

        // 1. Envelope.
        auto& k = voice.stageFrame;
        switch (voice.stage)
        {
            case 0:
            {
                const int64_t a = voice.attackFrames;
                if (a > 1 && k < a)
                {
                    voice.level = std::clamp (static_cast<float> (k) / static_cast<float> (a - 1), 0.0f, 1.0f);
                    ++k;
                }
                if (a <= 1 || k >= a)
                    enterStageAfterAttack (voice);
                break;
            }
            case 1:
                voice.level = 1.0f;
                ++k;
                if (k >= std::max<int64_t> (voice.holdFrames, 1))
                    enterStageAfterHold (voice);
                break;
            case 2:
            {
                const int64_t d = voice.decayFrames;
                if (d <= 1)
                {
                    voice.level = voice.sustainLevel;
                    k = 0;
                    voice.stage = 3;
                    break;
                }
                voice.level = 1.0f + std::clamp (static_cast<float> (k) / static_cast<float> (d - 1), 0.0f, 1.0f) * (voice.sustainLevel - 1.0f);
                ++k;
                if (k >= d)
                {
                    voice.level = voice.sustainLevel;
                    k = 0;
                    voice.stage = 3;
                }
                break;
            }
            case 3:
                voice.level = voice.sustainLevel;
                break;
            default:
            {
                const int64_t r = voice.releaseFrames;
                if (r <= 1)
                    return false;
                voice.level = (1.0f - std::clamp (static_cast<float> (k) / static_cast<float> (r - 1), 0.0f, 1.0f)) * voice.releaseStartLevel;
                ++k;
                if (k >= r)
                    return false;
                break;
            }
        }
        if (voice.stage == 3 && voice.level <= 0.0f)
            return false; // a sustain of 0 % makes a one-shot that ends after its decay

        sample_loop_traversal::Playhead playhead { voice.position, voice.direction < 0.0 ? -1 : 1, voice.inLoop };

        // 2. Loop entry.
        if (validLoop && playhead.position > loopHigh
            && sample_loop_traversal::enterLoopIfDue (playhead, voice.loopMode, voice.loopStart, voice.loopEndExclusive))
            voice.hiCut = {};

        // 3. Range.
        if (playhead.position < startPosition || playhead.position >= endPosition
            || static_cast<int64_t> (playhead.position) >= frames)
            return false;

        // 4. Read.
        auto frame = readVoiceFrame (source, stereo, playhead.position, kernel, fullCutoff, tapRangeFor (playhead.direction, playhead.inLoop));

        // 5. Loop crossfade with the incoming-side hi-cut.
        const int zone = validLoop && voice.crossfadeLength >= 1 ? crossfade::zoneFor (voice.loopMode, playhead.direction) : crossfade::noZone;
        if (zone == crossfade::noZone)
        {
            if (voice.hiCut.zone != 0 || voice.hiCut.leftState.initialised || voice.hiCut.rightState.initialised)
                voice.hiCut = {};
        }
        else
        {
            const int index = floorToInt (playhead.position);
            const double fraction = playhead.position - static_cast<double> (index);
            const auto at = zone == crossfade::forwardZone
                                ? crossfade::forwardZoneAt (index, voice.loopStart, voice.loopEndExclusive, voice.crossfadeLength, voice.start, voice.loopStart)
                                : crossfade::backwardZoneAt (index, voice.loopStart, voice.loopEndExclusive, voice.crossfadeLength,
                                                             std::max (voice.start, voice.loopEndExclusive),
                                                             std::max (voice.endExclusive - 1, voice.loopEndExclusive));
            if (at.zone != crossfade::noZone)
            {
                const auto incomingRange = at.zone == crossfade::forwardZone
                                               ? reader::TapRange::clamped (start, last)
                                               : reader::TapRange::clamped (std::max (start, loopEnd), std::max (last, loopEnd));
                auto incoming = readVoiceFrame (source, stereo, static_cast<double> (at.incomingIndex) + fraction, kernel, fullCutoff, incomingRange);
                const SampleAudioSourceIncomingCrossfadeHiCut::Settings hiCut {
                    voice.hiCutStartHz, voice.hiCutCurve, static_cast<corvane::crossfade_hicut::CurveMode> (voice.hiCutCurveMode), deviceSampleRate
                };
                incoming = voice.hiCut.process (incoming, at.progress, at.zone, hiCut);
                frame = crossfade::blend (frame, incoming, at.progress, voice.crossfadeCurve);
            }
        }

        // 6. Fades on the fractional position.
        if (faded)
        {
            const float fade = sample_audio_source_sample_fades::gainAt (playhead.position, voice.start, voice.endExclusive,
                                                                         voice.fadeInLength, voice.fadeOutLength);
            frame.left *= fade;
            frame.right *= fade;
        }

        // 7. Mix.
        const float g = voice.level * voice.gain;
        const float left = frame.left * g * voice.panLeft;
        const float right = frame.right * g * voice.panRight;

        // Sample data that is not a number (a damaged float file) ends its voice; the
        // filter state it went through would carry it on for good.
        if (! std::isfinite (left) || ! std::isfinite (right))
            return false;

        outLeft[i] += left;
        outRight[i] += right;

        // 8. Advance.
        playhead.position += voice.step * playhead.direction;
        finishStep (playhead, validLoop && (playhead.position > loopHigh || playhead.position < loopLow));
    }
    return true;
}
