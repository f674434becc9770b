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

// The folder `relative` names below `folder`. JUCE reads a text that starts with "~"
// as absolute and looks the rest up as a user's name ("~name/..."), so such a text is
// given as "./~name..." to stay a child: a setting never names another user's folder.
juce::File childOf (const juce::File& folder, const juce::String& relative)
{
    return folder.getChildFile (relative.startsWithChar ('~') ? "./" + relative : relative);
}
} // namespace

juce::String getDefaultSampleMapsPathText()
{
    return collapseHomeDirectory (homeFolder().getChildFile ("Library").getChildFile ("Application Support").getChildFile ("Brannoch").getChildFile ("Sulvo").getChildFile ("SampleMaps"));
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
        return rest.isEmpty() ? homeFolder() : childOf (homeFolder(), rest);
    }

    // A relative text would otherwise name a folder below the working folder, which
    // JUCE refuses to build a file from; it is taken below the home folder instead.
    // So is "~name": only "~" alone or followed by a separator means the home folder.
    const auto slashed = withForwardSlashes (trimmed);
    return slashed.startsWithChar ('/') ? juce::File (slashed) : childOf (homeFolder(), slashed);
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
