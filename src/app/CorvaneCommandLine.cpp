/*
 * Splits a command line into tokens and finds switches by exact comparison with whole arguments.
 * The choice of mode also decides whether a second instance may run, and both functions that
 * remove quotes share one test for a matching pair.
 */
#include "app/CorvaneCommandLine.h"

namespace corvane::app_command_line
{
namespace
{
bool isQuotedPair (const juce::String& value)
{
    // A lone quote is both the first and the last character, so without this check it would count
    // as a pair.
    if (value.length() <= 1)
        return false;

    const auto first = value[0];
    const auto last = value[value.length() - 1];
    return (first == '"' && last == '"') || (first == '\'' && last == '\'');
}
} // namespace

juce::StringArray tokenise (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    tokens.trim();
    tokens.removeEmptyStrings (true);
    return tokens;
}

juce::String getArgValue (const juce::StringArray& tokens, const juce::String& name)
{
    // The next token is returned whatever it is: "--plugin-description --plugin-scan" yields
    // "--plugin-scan" as the value.
    for (int i = 0; i < tokens.size(); ++i)
        if (tokens[i] == name)
            return i + 1 < tokens.size() ? tokens[i + 1] : juce::String();

    return {};
}

juce::String stripSurroundingQuotes (juce::String value)
{
    value = value.trim();

    if (isQuotedPair (value))
        value = value.substring (1, value.length() - 1).trim();

    return value;
}

ProcessMode chooseProcessMode (const juce::StringArray& arguments)
{
    if (arguments.contains (pluginScanSwitch))
        return ProcessMode::pluginScan;

    if (arguments.contains (pluginLoadProbeSwitch))
        return ProcessMode::pluginLoadProbe;

    return ProcessMode::normal;
}

bool allowsSecondInstance (const juce::StringArray& arguments)
{
    return chooseProcessMode (arguments) != ProcessMode::normal;
}

juce::String getProbeDescriptionPath (const juce::StringArray& arguments)
{
    auto value = getArgValue (arguments, pluginDescriptionSwitch).trim();

    if (isQuotedPair (value))
        value = value.substring (1, value.length() - 1);

    return value;
}
} // namespace corvane::app_command_line
