#include "model/files/PathKindLookup.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace corvane
{
namespace
{
// True when the path is absolute and names its folder plainly: no empty, "." or ".."
// part and no separator at the end, so the text before its last separator is the
// folder the file system walks to.
bool hasPlainFolder (std::string_view path) noexcept
{
    if (path.empty() || path[0] != '/' || path.back() == '/')
        return false;

    size_t partStart = 1;
    for (size_t i = 1; i <= path.size(); ++i)
    {
        if (i < path.size() && path[i] != '/')
            continue;

        const auto part = path.substr (partStart, i - partStart);
        if (part.empty() || part == "." || part == "..")
            return false;
        partStart = i + 1;
    }
    return true;
}

PathKind kindOfMode (mode_t mode) noexcept
{
    if (S_ISDIR (mode))
        return PathKind::folder;
    return S_ISREG (mode) ? PathKind::regularFile : PathKind::otherFile;
}
} // namespace

PathKind PathKindLookup::kindByStat (const char* path)
{
    ++looks;
    struct stat info
    {};
    if (*path == 0 || ::stat (path, &info) != 0)
        return PathKind::nothing;
    return kindOfMode (info.st_mode);
}

PathKind PathKindLookup::kindOf (const char* path)
{
    const std::string_view text (path);
    if (! hasPlainFolder (text))
        return kindByStat (path);

    const auto separator = text.rfind ('/');
    const auto folderPath = separator == 0 ? std::string_view ("/") : text.substr (0, separator);
    const auto name = text.substr (separator + 1);

    if (lastFolder == nullptr || folderPath != lastFolderPath)
    {
        auto found = folders.find (folderPath);
        if (found == folders.end())
        {
            found = folders.try_emplace (std::string (folderPath)).first;
            // Nothing is reached through a folder that is not one.
            found->second.isFolder = kindByStat (found->first.c_str()) == PathKind::folder;
        }
        lastFolder = &found->second;
        lastFolderPath.assign (folderPath);
    }

    auto& folder = *lastFolder;
    if (! folder.isFolder)
        return PathKind::nothing;

    if (! folder.listed && ++folder.asked >= folder.listAt && ! list (folder, lastFolderPath))
        folder.listAt = folder.asked * 2;

    if (! folder.listed)
        return kindByStat (path);

    const auto entry = folder.entries.find (name);
    if (entry == folder.entries.end())
        return PathKind::nothing;

    switch (entry->second)
    {
        case DT_REG:
            return PathKind::regularFile;
        case DT_DIR:
            return PathKind::folder;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
            return PathKind::otherFile;
        default:
            return kindByStat (path); // a link is followed; an unknown type is asked
    }
}

bool PathKindLookup::list (Folder& folder, const std::string& folderPath)
{
    ++looks;
    auto* const stream = ::opendir (folderPath.c_str());
    if (stream == nullptr)
        return false;

    const auto most = (size_t) folder.asked * (size_t) listedEntriesPerPath;
    bool whole = true;
    for (;;)
    {
        errno = 0;
        const auto* entry = ::readdir (stream);
        if (entry == nullptr)
        {
            whole = errno == 0; // a folder that could not be read to its end tells nothing
            break;
        }
        if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
            continue;
        if (folder.entries.size() >= most)
        {
            whole = false;
            break;
        }
        folder.entries.emplace (entry->d_name, entry->d_type);
    }
    ::closedir (stream);

    if (! whole)
        folder.entries = {};
    folder.listed = whole;
    return whole;
}
} // namespace corvane
