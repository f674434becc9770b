/*
 * Composes the paths of the test plug-in bundles under a folder fixed at compile time, and creates
 * plug-ins from them through JUCE's VST3 format. The path functions don't look at the disk.
 * loadPlugin does: it checks for the binary, scans the bundle and creates the first type found,
 * and the first step that fails ends it with its own message.
 */
#include "support/TestPlugins.h"

namespace test_plugins
{
juce::File folder()
{
    return juce::File (CORVANE_TEST_PLUGINS_DIR);
}

juce::File bundle (const juce::String& name)
{
    return folder().getChildFile (name + ".vst3");
}

juce::File instrumentBundle() { return bundle (instrumentName); }
juce::File effectBundle() { return bundle (effectName); }
juce::File crashOnLoadBundle() { return bundle (crashOnLoadName); }
juce::File hangOnLoadBundle() { return bundle (hangOnLoadName); }

juce::File binaryInBundle (const juce::File& bundleFolder)
{
    // The library takes its name from the bundle folder, so a bundle copied under another name is
    // not found.
    return bundleFolder.getChildFile ("Contents")
        .getChildFile ("x86_64-linux")
        .getChildFile (bundleFolder.getFileNameWithoutExtension() + ".so");
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundleFolder,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error)
{
    // Clears what an earlier call left, so after a success the text is empty.
    error.clear();

    // Checked before the scan so that a plug-in that was not built is told apart from one that
    // doesn't load.
    if (! binaryInBundle (bundleFolder).existsAsFile())
    {
        error = "There is no VST3 plug-in at " + bundleFolder.getFullPathName() + ".";
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundleFolder.getFullPathName());

    if (types.isEmpty())
    {
        error = "The VST3 bundle " + bundleFolder.getFullPathName() + " holds no plug-in that loads.";
        return nullptr;
    }

    juce::String message;
    auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, message);

    // The message's own full stops are trimmed so that the sentence ends with just one; an empty
    // message leaves out the colon as well.
    if (instance == nullptr)
        error = "The plug-in " + types.getFirst()->name + " could not be created"
                + (message.isNotEmpty() ? ": " + message.trimCharactersAtEnd (".") : juce::String())
                + ".";

    return instance;
}

} // namespace test_plugins
