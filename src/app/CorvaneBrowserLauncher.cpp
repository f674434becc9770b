/*
 * Starts xdg-open for an address in a child process whose standard streams are /dev/null, once a
 * search of PATH has found the program. The caller gets its answer without waiting for the child;
 * a detached thread does that.
 */
#include "app/CorvaneBrowserLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace corvane::browser_launcher
{
namespace
{
bool isOnPath (const char* program)
{
    const char* path = std::getenv ("PATH");
    if (path == nullptr)
        return false;

    juce::StringArray folders;
    folders.addTokens (juce::String::fromUTF8 (path), ":", {});
    for (const auto& folder : folders)
    {
        // An empty entry, as in "/usr/bin::/bin", or a relative one is skipped: juce::File wants
        // an absolute path.
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (program);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return true;
    }
    return false;
}
} // namespace

bool openUrl (const juce::String& address)
{
    if (address.isEmpty() || ! isOnPath ("xdg-open"))
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // posix_spawn reports success once env itself starts, so a missing xdg-open shows only in the
    // check above.
    std::string program ("/usr/bin/env");
    std::string opener ("xdg-open");
    // argv takes writable char pointers, so the strings are local copies that outlive the spawn
    // call.
    std::string target (address.toStdString());
    char* argv[] = { program.data(), opener.data(), target.data(), nullptr };

    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (! spawned)
        return false;

    // xdg-open may stay until the browser quits; reap it without holding up anyone.
    std::thread ([pid]
                 {
                     int status = 0;
                     // A signal can interrupt the wait, which is then repeated; an ended child
                     // nobody waits for stays a zombie.
                     while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {} })
        .detach();
    return true;
}
} // namespace corvane::browser_launcher
