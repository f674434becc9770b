#pragma once

#include <juce_core/juce_core.h>

// The scan worker: this executable started with "--plugin-scan" by the scan thread.
// It loads a known-plug-in list, scans its share of the candidates with the VST3
// format inside its own process, and records in the exchange files what it is doing
// (progress), what it is about to load (its dead-man's pedal) and what it found (its
// out-list). A plug-in that crashes or hangs takes only the worker down; the scan
// thread records it and starts the worker again, which then skips it.
//
// Switches, each followed by its value as the next argument, in any order:
//   --in <file>           known list to start from (optional)
//   --out <file>          known list to write (required)
//   --paths <file>        search folders, one a line (required)
//   --filelist <file>     candidate lines (optional; without it the folders are searched)
//   --deadmans <file>     the worker's dead-man's pedal (required)
//   --progress <file>     what is being scanned (optional)
//   --worker-index <k>    which share, 0-based (0 when absent)
//   --worker-count <n>    how many shares (below 2: one)
//   --resume <r>          share positions to pass over (below 1: none)
//
// A candidate file that exists, even empty, is the whole work: the folders are then
// not searched.
namespace corvane::plugin_scan_worker
{
inline constexpr int statusDone = 0;
inline constexpr int statusBadArguments = 2;
// A file of the exchange folder could not be written (a full disk, a missing folder):
// the worker stops at once, and its share is not taken for scanned.
inline constexpr int statusCannotWrite = 3;

// Runs the worker on the process arguments (those after the program path) and returns
// its exit status: 0 when it went through its share, 2 for invalid arguments (nothing
// is written then), 3 when one of its files could not be written. Runs on the calling thread, which must be the message thread.
int run (const juce::StringArray& arguments);
} // namespace corvane::plugin_scan_worker
