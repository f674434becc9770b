#pragma once

#include <juce_core/juce_core.h>

namespace vostrel::mixer::plugins
{
// The folders a VST3 plug-in is looked for in when the user has set none, always
// the same and in this order: ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3. Any
// thread.
juce::StringArray getSystemPluginSearchPaths();
} // namespace vostrel::mixer::plugins
