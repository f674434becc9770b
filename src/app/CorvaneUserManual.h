#pragma once

#include <juce_core/juce_core.h>

// The user manual: the installed "User Manual.pdf" opened in the user's document
// viewer, or, when it is not installed or no viewer starts, the manual's page on
// the maker's site in the browser. The manual is installed in share/corvane/ beside
// the executable's folder (<folder of the executable>/../share/corvane/).
//
// Message thread (the openers return at once).
namespace corvane::user_manual
{
// What opening the manual needs of the desktop. Each returns false when nothing
// could be started.
class Opener
{
public:
    virtual ~Opener() = default;
    virtual bool openDocument (const juce::File& file) = 0;
    virtual bool openInBrowser (const juce::String& address) = 0;
};

// The opener in use: the one installed, else xdg-open (the file or address passed
// as one argument, never through a shell). Installing null restores xdg-open; the
// installer keeps ownership.
Opener& getOpener();
void setOpener (Opener* opener);

const juce::String& getManualFileName();    // "User Manual.pdf"
const juce::String& getManualPageAddress(); // the manual's page on the maker's site

// The places the manual may be, in the order they are tried, without duplicates.
juce::Array<juce::File> getCandidateFiles (const juce::File& executable);

// The first candidate that exists and is a file (a folder of that name does not
// count); a default File when there is none.
juce::File findManual (const juce::File& executable);

enum class Outcome
{
    openedManual,
    openedPage,   // no manual installed, or the viewer did not start
    openedNothing // neither the viewer nor the browser started; nothing is shown
};

Outcome openUserManual (const juce::File& executable, Opener& opener);
} // namespace corvane::user_manual
