#pragma once

#include <juce_core/juce_core.h>

// Reading the process's command line: tokens, argument values, quotes, and the
// choice of the mode the process runs in.
namespace corvane::app_command_line
{
// Splits a command line at blanks, tabs, carriage returns and line feeds; a
// double-quoted run is one token and keeps its quotes. Every token is trimmed and
// tokens holding nothing but white space are dropped.
juce::StringArray tokenise (const juce::String& commandLine);

// The token that follows the first token equal to `name` (exact comparison); empty
// when no token equals `name` or the only match is the last token.
juce::String getArgValue (const juce::StringArray& tokens, const juce::String& name);

// The value trimmed; when it is then longer than one character and both begins and
// ends with a double quote, or both with a single quote, that one pair is removed
// and the rest trimmed again. A single quote character comes back unchanged.
juce::String stripSurroundingQuotes (juce::String value);

enum class ProcessMode
{
    normal,
    // "--plugin-scan": a scan worker of the plug-in scan.
    pluginScan,
    // "--plugin-load-probe": loads one plug-in in isolation and exits with its status.
    pluginLoadProbe
};

inline const char* const pluginScanSwitch = "--plugin-scan";
inline const char* const pluginLoadProbeSwitch = "--plugin-load-probe";
inline const char* const pluginDescriptionSwitch = "--plugin-description";

// The mode named by the process arguments (those after the program path, each
// unchanged). Only a whole argument exactly equal to a switch selects its mode, so
// a file whose path merely contains the text stays a file of a normal start. The
// scan switch wins over the probe switch.
ProcessMode chooseProcessMode (const juce::StringArray& arguments);

// Whether a process with these arguments may run beside a running instance: only
// the two child modes may.
bool allowsSecondInstance (const juce::StringArray& arguments);

// The probe's description path: the argument after "--plugin-description" with one
// pair of surrounding quotes removed (the rest is not trimmed again); empty when
// the switch is missing or last.
juce::String getProbeDescriptionPath (const juce::StringArray& arguments);
} // namespace corvane::app_command_line
