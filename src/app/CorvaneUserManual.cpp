/*
 * Finds the installed manual from the executable's location and hands it to an Opener, falling
 * back to the web page. openUserManual takes its opener as a parameter, so a caller normally
 * passes getOpener(). The one piece of changeable state is the installed opener pointer, which has
 * no lock.
 */
#include "app/CorvaneUserManual.h"

#include "app/CorvaneBrowserLauncher.h"

namespace corvane::user_manual
{
namespace
{
class XdgOpener final : public Opener
{
public:
    // xdg-open takes a path as readily as an address.
    bool openDocument (const juce::File& file) override { return browser_launcher::openUrl (file.getFullPathName()); }
    bool openInBrowser (const juce::String& address) override { return browser_launcher::openUrl (address); }
};
// Not owned: whoever installs an opener must call setOpener with null before destroying it, or
// getOpener would return a dangling reference.
Opener* installedOpener = nullptr;
} // namespace

Opener& getOpener()
{
    static XdgOpener xdgOpener;
    return installedOpener != nullptr ? *installedOpener : xdgOpener;
}

void setOpener (Opener* opener)
{
    installedOpener = opener;
}

const juce::String& getManualFileName()
{
    static const juce::String name ("User Manual.pdf");
    return name;
}

const juce::String& getManualPageAddress()
{
    static const juce::String address ("https://www.vostrelaudio.com/corvane/user-manual");
    return address;
}

juce::Array<juce::File> getCandidateFiles (const juce::File& executable)
{
    juce::Array<juce::File> candidates;
    if (executable.getFullPathName().isEmpty())
        return candidates;

    // /opt/app/bin/Corvane gives /opt/app/share/corvane/User Manual.pdf; the file name itself
    // plays no part.
    const auto folder = executable.getParentDirectory();
    candidates.addIfNotAlreadyThere (folder.getParentDirectory().getChildFile ("share").getChildFile ("corvane").getChildFile (getManualFileName()));
    return candidates;
}

juce::File findManual (const juce::File& executable)
{
    for (const auto& candidate : getCandidateFiles (executable))
        if (candidate.existsAsFile())
            return candidate;
    return {};
}

Outcome openUserManual (const juce::File& executable, Opener& opener)
{
    // A manual that is found but can't be opened falls through to the page too.
    if (const auto manual = findManual (executable); manual != juce::File() && opener.openDocument (manual))
        return Outcome::openedManual;

    return opener.openInBrowser (getManualPageAddress()) ? Outcome::openedPage : Outcome::openedNothing;
}
} // namespace corvane::user_manual
