#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane
{
// What a path names, after following symbolic links.
enum class PathKind
{
    nothing, // no entry, or one that can't be reached
    folder,
    regularFile,
    otherFile, // a FIFO, a device or a socket: there, but not a sample file
};

// Answers what many absolute paths name, asking the file system about each folder
// once rather than about each path: a path whose folder is not there names nothing
// without a look of its own, and a folder that many paths are asked about is read
// once, its entries' types answering for the rest of them (an entry that is a link,
// or of a type the listing does not tell, is still looked at alone). A large project
// names hundreds of thousands of samples in a few thousand folders.
//
// The answers are those of one stat() of each path at the moment its folder was
// looked at; a file made or removed afterwards is not seen. For one job that asks
// within a stretch where the files do not change. Used by one thread.
class PathKindLookup
{
public:
    // `path`: the bytes the file system knows the path by (not necessarily UTF-8),
    // terminated.
    PathKind kindOf (const char* path);

    // How often the file system was asked (a stat() of a path or a folder, or the
    // reading of a folder's entries).
    int lookCount() const noexcept { return looks; }

    // A folder is read once it has been asked about this many paths, and its reading
    // stops (the paths in it are then looked at one by one until it has been asked
    // about twice as many) once it holds more than listedEntriesPerPath entries for
    // each path asked about: a folder of a million files that a project names a few
    // of is never read whole.
    static constexpr int pathsBeforeListing = 16;
    static constexpr int listedEntriesPerPath = 64;

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator() (std::string_view text) const noexcept { return std::hash<std::string_view>() (text); }
    };

    struct Folder
    {
        bool isFolder = false;
        bool listed = false;
        int asked = 0;
        int listAt = pathsBeforeListing;
        // The entries' names and their dirent types, once listed.
        std::unordered_map<std::string, unsigned char, Hash, std::equal_to<>> entries;
    };

    PathKind kindByStat (const char* path);
    bool list (Folder& folder, const std::string& folderPath);

    std::unordered_map<std::string, Folder, Hash, std::equal_to<>> folders;
    // The folder of the last path asked about: neighbouring regions share one.
    Folder* lastFolder = nullptr;
    std::string lastFolderPath;
    int looks = 0;
};
} // namespace corvane
