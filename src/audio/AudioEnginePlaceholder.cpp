/*
 * Keeps the owner's callbacks without ever calling them, and records start and shutdown in a
 * single flag, which destruction also lowers.
 */
#include "audio/AudioEnginePlaceholder.h"

AudioEnginePlaceholder::AudioEnginePlaceholder() = default;

AudioEnginePlaceholder::~AudioEnginePlaceholder()
{
    shutdown();
}

void AudioEnginePlaceholder::setOwnerCallbacks (OwnerCallbacks callbacks)
{
    ownerCallbacks = std::move (callbacks);
}

void AudioEnginePlaceholder::clearOwnerCallbacks()
{
    ownerCallbacks = {};
}

void AudioEnginePlaceholder::startAudio()
{
    started = true;
}

void AudioEnginePlaceholder::shutdown()
{
    started = false;
}
