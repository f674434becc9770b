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
// The guard:
// - ends with the application: it asks for SIGTERM when its parent ends and then checks
//   that its parent is still the process id it was given (closing the gap before the
//   request); a parent already gone means no command is started;
// - is a child subreaper, so whatever the command starts and leaves behind comes to the
//   guard, even after leaving the command's process group or session;
// - ends when the command has ended or on SIGTERM (the application's request, or its
//   end): it kills the command's process group and then every process that is its own
//   child, round by round, until none is left, and ends as the command did (the same
//   status, or death by the same signal);
// - gives the command standard input, output and error as it got them, no other
//   descriptor, no ignored or blocked signal, a process group of its own and a death
//   signal (SIGKILL) for the guard's end.
//
// Descriptor 3, when it is a pipe, is the report channel: an errno value (an int) is
// written to it when the command cannot be started; it is closed without a word once the
// command runs. Exit statuses of the guard itself: 2 when its arguments are refused, 127
// when the command could not be started, else the command's.
//
// Plain POSIX and no allocation after the start: the guard runs before anything of the
// application is set up.
namespace corvane::plugin_process
{
inline constexpr const char* guardSwitch = "--plugin-process-guard";
inline constexpr int guardReportDescriptor = 3;
inline constexpr int guardRefusedStatus = 2;
inline constexpr int guardNotStartedStatus = 127;

// Whether the process arguments select the guard mode: argv[1] equals guardSwitch.
bool isGuardCommandLine (int argc, const char* const* argv) noexcept;

// Runs the guard mode and ends the process. commandModes: the child-mode switches the
// guard may pass on, ended by a null pointer.
[[noreturn]] void runGuard (int argc, char** argv, const char* const* commandModes) noexcept;
} // namespace corvane::plugin_process
