#include "plugins/OwnExecutable.h"

#include <limits.h>
#include <unistd.h>

namespace corvane::plugin_process
{
namespace
{
juce::File readOwnExecutable()
{
    char buffer[PATH_MAX + 1];
    const auto length = ::readlink ("/proc/self/exe", buffer, sizeof (buffer));
    // A path that fills the buffer may have been cut short: no answer rather than a
    // wrong one.
    if (length <= 0 || (size_t) length >= sizeof (buffer) || buffer[0] != '/')
        return {};
    return juce::File (juce::String::fromUTF8 (buffer, (int) length));
}
} // namespace

const juce::File& getOwnExecutable()
{
    static const juce::File file = readOwnExecutable();
    return file;
}
} // namespace corvane::plugin_process
