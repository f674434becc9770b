#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>

// Whether two paths name the same file or folder, decided by the file system rather
// than by the path text: links are followed, "..", "." and doubled separators mean
// nothing, and two hard links of one file are one file.
//
// Any thread: the functions read only their arguments and the file system.
namespace file_identity
{
// The device and inode of what the path names, links followed; empty when it names
// nothing (or a dangling link).
std::optional<std::pair<dev_t, ino_t>> deviceAndInode (const juce::File& file);

// The path with every link resolved: the deepest part that exists is resolved by the
// file system and the parts below it (which do not exist yet) are appended as
// written. Empty for an empty path.
std::string canonicalPath (const juce::File& file);

// canonicalPath for many files at once: the canonical path of each folder is worked
// out once and kept, so files that share folders cost one lstat each. Files and
// folders must not change while one resolver is in use (one decision's worth).
class Resolver
{
public:
    std::string canonicalPath (const juce::File& file);

private:
    std::map<juce::String, std::string> folders;
};

// True when `path` is `folder` or lies below it; both canonical.
bool isSameOrInside (const std::string& path, const std::string& folder);

// A set of files, each remembered by its canonical path and, when it exists, by its
// device and inode. Lookups cost log n; building a set of n files costs n log n.
class Set
{
public:
    void add (const juce::File& file);
    void add (const juce::File& file, Resolver& resolver);

    // True when `file` is one of the files added: the same device and inode as one of
    // them, or the same canonical path.
    bool contains (const juce::File& file) const;

    // The same for a file whose identity and canonical path the caller has already.
    bool contains (const std::optional<std::pair<dev_t, ino_t>>& identity, const std::string& path) const;

    bool isEmpty() const noexcept { return paths.empty(); }

private:
    std::set<std::pair<dev_t, ino_t>> identities;
    std::set<std::string> paths;
};
} // namespace file_identity
