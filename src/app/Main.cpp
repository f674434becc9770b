#include "app/CorvaneApplication.h"
#include "instance/CorvaneInstanceHandover.h"

#include <string>
#include <vector>

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new CorvaneApplication();
}

// JUCE's application entry, with one step before it: the arguments are kept as the
// bytes they are (a file name need not be UTF-8, and a later start hands such names
// over as they are), and JUCE gets copies that are valid UTF-8, the only text it
// reads safely.
extern "C" int main (int argc, char* argv[])
{
    using corvane::instance_handover::CorvaneInstanceHandover;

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
