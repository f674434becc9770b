#pragma once

// The guard process between the application and one plug-in child (a scan worker or a
// load probe). The application starts the guard as a small exec'd process: its own
// executable in the guard mode, started with posix_spawn, so starting a child costs
// the application what a posix_spawn costs, whatever memory it holds, and no page of
// the application is shared copy-on-write with a live child.
//
// Command line of the guard mode, each item a whole argument:
//     <program> "--plugin-process-guard" <parent process id> <mode> <mode's arguments...>
// Only the item right after the program selects the mode, and only when it equals the
// guard switch exactly. The mode must be one of the child modes the executable names;
// the guard then runs its own executable ("/proc/self/exe", never a path or program
// taken from the arguments) with <mode> and the arguments after it. So the guard mode
// lets nobody run any other program.
//
// The guard is two processes, an outer and an inner guard, so that whichever of them
// is killed or stopped from outside, the other ends what the command started:
// - the outer guard (the process the application starts) ends with the application: it
//   asks for SIGTERM when its parent ends and then checks that its parent is still the
//   process id it was given (closing the gap before the request); a parent already gone
//   means no command is started. It is a child subreaper, starts the inner guard, passes
//   SIGTERM on to it and waits for it;
// - the inner guard ends with the outer one in the same way, is a child subreaper too,
//   so whatever the command starts and leaves behind comes to it, even after leaving the
//   command's process group or session, and runs the command;
// - the inner guard ends when the command has ended or on SIGTERM: it kills the
//   command's process group and then every process that is its own child, round by
//   round, until none is left, tells the outer guard how the command ended, and ends as
//   the command did (the same status, or death by the same signal); the outer guard
//   then ends the same way;
// - an inner guard that ends without that word or stops (a plug-in may stop or kill its
//   parent) is killed by the outer guard, and what it held, which then comes to the
//   outer guard, is killed round by round in the same way; the outer guard says so on
//   the channel;
// - an outer guard killed or stopped from outside leaves the inner guard, which ends
//   everything on its death signal (the application kills a stopped outer guard);
// - a SIGTERM that comes from anyone but the application (for the inner guard, anyone
//   but the outer guard) ends everything in the same order, and the outer guard then
//   says the guard was lost, as it does for a kill;
// - the command gets standard input, output and error as the guard got them, no other
//   descriptor, no ignored or blocked signal, a process group of its own and a death
//   signal (SIGKILL) for the inner guard's end.
//
// Descriptor 3, when it is a pipe, is the guard channel, whose write end only the outer
// guard holds once the command runs: records of two ints (kind, value), guardRecord*
// below. The application reads the first (not started, or started) to know the start's
// outcome and the last to know how the guard ended; the channel closes with the outer
// guard's end, however it came. Exit statuses of the guard itself: 2 when its arguments
// are refused, 127 when the command could not be started, else the command's.
//
// Plain POSIX and no allocation after the start: the guard runs before anything of the
// application is set up.
namespace corvane::plugin_process
{
inline constexpr const char* guardSwitch = "--plugin-process-guard";
inline constexpr int guardReportDescriptor = 3;
inline constexpr int guardRefusedStatus = 2;
inline constexpr int guardNotStartedStatus = 127;

// The kinds of record on the guard channel and their values.
inline constexpr int guardRecordNotStarted = 1; // errno: the command could not be started
inline constexpr int guardRecordStarted = 2;    // the inner guard's process id: the command runs
inline constexpr int guardRecordEnded = 3;      // the command's wait status: everything it started has ended
inline constexpr int guardRecordLost = 4;       // the signal (0: none) that ended a guard from outside
inline constexpr int guardRecordStopped = 5;    // the signal that stopped the inner guard

// Whether the process arguments select the guard mode: argv[1] equals guardSwitch.
bool isGuardCommandLine (int argc, const char* const* argv) noexcept;

// Runs the guard mode and ends the process. commandModes: the child-mode switches the
// guard may pass on, ended by a null pointer.
[[noreturn]] void runGuard (int argc, char** argv, const char* const* commandModes) noexcept;
} // namespace corvane::plugin_process
