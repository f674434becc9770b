#include "app/CorvaneApplication.h"
#include "app/CorvaneCommandLine.h"
#include "instance/CorvaneInstanceHandover.h"
#include "plugins/OwnExecutable.h"
#include "plugins/PluginProcessGuard.h"

#include <string>
#include <vector>

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new CorvaneApplication();
}

// JUCE's application entry, with two steps before it. The guard of a plug-in child
// is chosen first, before anything of the application is set up, so a guard costs
// what a small program costs. Then the arguments are kept as the bytes they are (a file name need not be UTF-8, and a later start hands such names
// over as they are), and JUCE gets copies that are valid UTF-8, the only text it
// reads safely.
extern "C" int main (int argc, char* argv[])
{
    using corvane::instance_handover::CorvaneInstanceHandover;

    if (corvane::plugin_process::isGuardCommandLine (argc, argv))
    {
        static const char* const childModes[] = { corvane::app_command_line::pluginScanSwitch,
                                                  corvane::app_command_line::pluginLoadProbeSwitch, nullptr };
        corvane::plugin_process::runGuard (argc, argv, childModes);
    }

    // Read now, before anything could move the file: the children of the plug-in scan
    // and the load probe run this file.
    corvane::plugin_process::getOwnExecutable();

    CorvaneInstanceHandover::keepProcessArguments (argc, argv);

    std::vector<std::string> readable;
    readable.reserve ((size_t) std::max (argc, 0));
    for (int i = 0; i < argc; ++i)
        readable.push_back (CorvaneInstanceHandover::toValidUtf8 (argv[i] != nullptr ? argv[i] : ""));

    std::vector<const char*> pointers;
    for (const auto& argument : readable)
        pointers.push_back (argument.c_str());
    pointers.push_back (nullptr);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, pointers.data());
}
