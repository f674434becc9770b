#pragma once

#include "model/SampleMapDerivedAudioServices.h"

namespace corvane::derived_audio_services
{
// The services with which a saved sample map finds and remakes its derived audio: the
// imported-audio cache and the SF2 importer. Members whose subsystem is not part of
// this build yet (arranger-native import, advanced synthesis) stay empty, which the
// loader treats as "not available".
SampleMapDerivedAudioServices makeDefault();
} // namespace corvane::derived_audio_services
