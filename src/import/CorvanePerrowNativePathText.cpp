#include "import/CorvanePerrowNativePathText.h"

namespace corvane::perrow_native_path
{
namespace
{
juce::File homeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::String withForwardSlashes (const juce::String& text)
{
    return text.replaceCharacter ('\\', '/');
}
} // namespace

juce::String getDefaultSampleMapsPathText()
{
    return collapseHomeDirectory (homeFolder().getChildFile ("Library")
                                      .getChildFile ("Application Support")
                                      .getChildFile ("Brannoch")
                                      .getChildFile ("Sulvo")
                                      .getChildFile ("SampleMaps"));
}

juce::String normalisePathText (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return getDefaultSampleMapsPathText();

    return collapseHomeDirectory (expandHomeDirectory (trimmed));
}

juce::File expandHomeDirectory (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed == "~")
        return homeFolder();

    if (trimmed.startsWith ("~/") || trimmed.startsWith ("~\\"))
    {
        const auto rest = withForwardSlashes (trimmed.substring (1)).trimCharactersAtStart ("/\\");
        return rest.isEmpty() ? homeFolder() : homeFolder().getChildFile (rest);
    }

    // A relative text would otherwise name a folder below the working folder, which
    // JUCE refuses to build a file from; it is taken below the home folder instead.
    const auto slashed = withForwardSlashes (trimmed);
    return juce::File::isAbsolutePath (slashed) ? juce::File (slashed) : homeFolder().getChildFile (slashed);
}

juce::String collapseHomeDirectory (const juce::File& folder)
{
    const auto path = withForwardSlashes (folder.getFullPathName());
    const auto home = withForwardSlashes (homeFolder().getFullPathName());

    // Whole folder names only: a folder beside the home folder whose name merely
    // begins with the home folder's name keeps its full path, so that it names the
    // same folder when expanded again.
    if (home.isEmpty() || home == "/" || ! (path == home || path.startsWith (home + "/")))
        return path;

    const auto rest = path.substring (home.length());
    return rest.isEmpty() ? juce::String ("~") : "~" + rest;
}
} // namespace corvane::perrow_native_path
