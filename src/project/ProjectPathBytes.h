#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Sample paths that a project file names in bytes that are not UTF-8 (a path written
// by an older program in Latin-1, say) while a file exists under those bytes. The
// program holds every text as UTF-8, so it reads such a path decoded (and the decoded
// path names no file); it remembers here which bytes the file named, so that saving
// the project writes the path as it was written instead of one naming no file.
//
// Process-wide, any thread. Bounded: past maximumPaths nothing more is remembered.
namespace project_path_bytes
{
constexpr int maximumPaths = 100000;

// Remembers that the path a region holds, `pathAsRead`, stood in the file for the
// absolute path `bytes`.
void remember (const juce::String& pathAsRead, const std::string& bytes);

// The bytes to write for `path`: the remembered ones while `path` names no regular
// file and they still name one; empty otherwise (the path is written as held).
std::string bytesFor (const juce::String& path);

// Forgets every path (tests).
void forgetAll();
} // namespace project_path_bytes
