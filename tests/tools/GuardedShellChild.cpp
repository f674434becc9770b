// A program with the guard mode of the plug-in children whose one child mode runs a
// shell script, for the tests of the child-process layer: a child that floods its
// output, crashes, leaves processes behind or reads its environment.
//
//   corvane_guarded_shell_child --run-shell <script> [<$0> <arguments>...]
//
// Runs "/bin/sh -c <script> [<$0> <arguments>...]" in place of itself (status 127 when
// it cannot); 2 for other arguments.

#include "plugins/PluginProcessGuard.h"

#include <cstring>
#include <unistd.h>
#include <vector>

int main (int argc, char** argv)
{
    static const char* const modes[] = { "--run-shell", nullptr };
    if (corvane::plugin_process::isGuardCommandLine (argc, argv))
        corvane::plugin_process::runGuard (argc, argv, modes);

    if (argc < 3 || std::strcmp (argv[1], "--run-shell") != 0)
        return 2;

    std::vector<char*> shell { const_cast<char*> ("sh"), const_cast<char*> ("-c") };
    for (int i = 2; i < argc; ++i)
        shell.push_back (argv[i]);
    shell.push_back (nullptr);
    ::execv ("/bin/sh", shell.data());
    return 127;
}
