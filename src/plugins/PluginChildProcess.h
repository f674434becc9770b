#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <sys/types.h>

// The child processes of the plug-in scan and the load probe: copies of this
// executable that load plug-ins away from the application.
//
// A child is a guard process (PluginProcessGuard.h): the command's own program, started
// with posix_spawn in its guard mode, so a start costs the parent what a posix_spawn
// costs whatever memory the parent holds, and no page of the parent is shared
// copy-on-write with a child. The guard runs that program's child mode (the command
// line's items after the program) and nothing else. The program is started by its full
// path, as one argument that nothing reads as anything but a path (the program's own
// executable, OwnExecutable.h), with an environment built here: the parent's without
// the loader, debugging, malloc-debugging, GPU-capture and sanitizer variables
// (getUnsetVariables), so a plug-in never runs with a library the parent was given to
// preload or with the parent's sanitizer settings. The command's standard input, output and error are /dev/null (a child that
// logs a lot never blocks on a full pipe), it inherits no other descriptor and no
// ignored or blocked signal, and it leads a process group of its own.
//
// The guard (PluginProcessGuard.h) is two processes, each a child subreaper: whatever
// the command starts and leaves behind comes to a guard when its parent ends, even
// after leaving the command's process group or session (setsid()). Once the command has
// ended, when the parent asks for the end, or when the parent ends (the guard's death
// signal), the guard kills the command's process group and then every process that is
// its own child, round by round, until it has no child left; then it ends as the
// command did (the same status, or death by the same signal). So nothing the command
// started outlives the child or the program, and nothing but the command's descendants
// is ever killed: the guard finds them as its own children, never by name. Only the
// outer guard is the parent's child; orphans never reach the parent.
//
// A guard killed or stopped from outside (by the user, another program, or a plug-in
// that signals its parent) is learnt of at once: the guard channel, whose write end only
// the outer guard holds, closes with it, a stop of the outer guard is seen by waitpid,
// and the outer guard says on the channel when the inner one was lost. The child then
// reads as ended with its guard lost (ChildExit::Kind::guardLost); a stopped outer guard
// is killed, and the guard that is left ends everything the command started before the
// child reads as ended (up to lostGuardWaitMs).
//
// The death signal comes with the end of the thread that started the child: that thread
// outlives the child (kill() or the destructor before the thread returns).
//
// The parent polls the guard with waitpid and never blocks on it while it may still
// run; waits sleep on the guard's pidfd, which wakes them at its end. A child that died
// by a signal is reported as such, never as an exit with status 0. Every child is
// reaped: kill() asks the guard for the end and waits for it, and the destructor does
// the same for a child still running.
//
// One object a child, used on one thread.
namespace corvane::plugin_process
{
struct ChildExit
{
    enum class Kind
    {
        running,    // not ended yet (or not polled since it ended)
        notStarted, // start() was not called or failed
        exited,     // ended normally with `status`
        signalled,  // ended by the signal `signal` (a kill included)
        guardLost   // its guard was killed (or stopped, `guardStopped`) from outside by
                    // `signal` (0: it ended without a signal); what the command started
                    // has been ended
    };

    Kind kind = Kind::notStarted;
    int status = 0;
    int signal = 0;
    bool guardStopped = false;

    // Only a normal exit with status 0 counts as success.
    bool succeeded() const noexcept { return kind == Kind::exited && status == 0; }
    bool hasEnded() const noexcept { return kind == Kind::exited || kind == Kind::signalled || kind == Kind::guardLost; }

    // "exited with status 2", "was ended by signal 11 (Segmentation fault)", "lost its
    // guard, which was stopped from outside by signal 19 (Stopped (signal))"
    // and the like.
    juce::String describe() const;
};

// The variables removed from a child's environment, in this order: the 24 loader,
// debugging, malloc-debugging and GPU-capture variables of the other platform's
// loader, then this platform's loader and sanitizer variables (LD_PRELOAD,
// ASAN_OPTIONS, ...).
const juce::StringArray& getUnsetVariables();

// The environment of a child: the parent's entries ("NAME=value", in their order)
// without every variable of getUnsetVariables() but those named in `kept`.
std::vector<std::string> makeCleanEnvironment (const juce::StringArray& kept = {});

class PluginChildProcess
{
public:
    PluginChildProcess() = default;
    // Kills and reaps a child that is still running.
    ~PluginChildProcess();

    PluginChildProcess (const PluginChildProcess&) = delete;
    PluginChildProcess& operator= (const PluginChildProcess&) = delete;

    // Starts the command line (its first item the full path of a program that has the
    // guard mode, beginning with "/", its second one of that program's child modes) with
    // the clean environment; variables named in `keptVariables` are passed on when the
    // parent has them (for tests of sanitizer builds). False when the object already
    // holds a child, the program could not be started, or the guard refused or could
    // not start the command. Returns once the command has been executed. A guard
    // stopped or killed from outside before it could say so leaves getExit() reading
    // as a lost guard.
    bool start (const juce::StringArray& commandLine, const juce::StringArray& keptVariables = {});

    // Polls without blocking; the exit once the child has ended (and been reaped). A
    // stopped outer guard is killed here, and the inner one waited for.
    ChildExit poll();

    bool isRunning() { return poll().kind == ChildExit::Kind::running; }

    // Polls until the child has ended or `milliseconds` have passed; true once it ended.
    bool waitForExit (int milliseconds);

    // Asks the guard to kill the command and everything it started, and reaps it. A
    // guard that has not ended after guardGraceMs is killed itself; a stopped one at
    // once. Nothing when no child runs. The exit then reads as signalled (SIGKILL) unless
    // the command ended by itself first or the guard was lost.
    void kill();

    static constexpr int guardGraceMs = 10000;
    // How long the inner guard is waited for after the outer one was lost.
    static constexpr int lostGuardWaitMs = 5000;

    // The child's process id while it has not been reaped; -1 otherwise.
    pid_t getPid() const noexcept { return reaped ? -1 : pid; }

    ChildExit getExit() const noexcept { return exit; }

private:
    void reap (int waitStatus);
    // Reads the guard channel's records; the last end record's kind and value.
    void readChannel();
    // The outer guard is gone without having ended what the command started: waits
    // until the inner guard has done so.
    void waitForInnerGuard();
    void closeDescriptors();

    pid_t pid = -1;
    bool reaped = false;
    ChildExit exit;
    // The guard channel's read end, the outer and the inner guard's pidfds (-1 when the
    // system has none).
    int channel = -1, guardPidfd = -1, innerPidfd = -1;
    int lastEndKind = 0, lastEndValue = 0;
};
} // namespace corvane::plugin_process
