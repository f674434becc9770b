/*
 * Builds the fallback VST3 folder list around the current user's home directory, without checking
 * that the folders exist.
 */
#include "plugins/VostrelPluginSearchPaths.h"

namespace vostrel::mixer::plugins
{
juce::StringArray getSystemPluginSearchPaths()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return { home.getChildFile (".vst3").getFullPathName(), "/usr/lib/vst3", "/usr/local/lib/vst3" };
}
} // namespace vostrel::mixer::plugins
