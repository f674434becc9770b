/*
 * Decides whether paths name the same file, using both the device and inode and a link-free path
 * text. Set records both for an added file and accepts a match on either: the inode catches hard
 * links, the path catches files that don't exist yet. Resolver yields the path text more cheaply
 * by remembering the folders it has worked out.
 */
#include "model/FileIdentity.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace file_identity
{
std::optional<std::pair<dev_t, ino_t>> deviceAndInode (const juce::File& file)
{
    struct stat info
    {};
    const auto path = file.getFullPathName();

    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return std::nullopt;

    return std::make_pair (info.st_dev, info.st_ino);
}

std::string canonicalPath (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    // Walk up to the deepest part that exists, keeping the names below it.
    std::vector<juce::String> missing;
    auto part = file;

    for (;;)
    {
        char resolved[PATH_MAX] {};

        if (::realpath (part.getFullPathName().toRawUTF8(), resolved) != nullptr)
        {
            std::string path (resolved);

            // The names were collected from the end of the path upwards, so they go back in
            // reverse. If /a/link points to /b and new is missing, /a/link/new/x.wav becomes
            // /b/new/x.wav.
            for (auto name = missing.rbegin(); name != missing.rend(); ++name)
            {
                if (path.empty() || path.back() != '/')
                    path += '/';

                path += name->toStdString();
            }

            return path;
        }

        const auto parent = part.getParentDirectory();

        // The root is its own parent, so this ends the walk when nothing could be resolved; the
        // path is then given back unresolved.
        if (parent == part)
            return file.getFullPathName().toStdString();

        missing.push_back (part.getFileName());
        part = parent;
    }
}

std::string Resolver::canonicalPath (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

    // A link is resolved as it stands; anything else is its folder's canonical path
    // and its own name.
    struct stat info
    {};
    const bool exists = ::lstat (path.toRawUTF8(), &info) == 0;
    const auto parent = file.getParentDirectory();

    // A link may lead to another folder, so its own folder and name can't be joined here. The root
    // must leave here too, or the recursion below would never end.
    if ((exists && S_ISLNK (info.st_mode)) || parent == file)
        return file_identity::canonicalPath (file);

    auto found = folders.find (parent.getFullPathName());

    // The recursion stores the folders above as well, so a neighbouring folder later finds their
    // shared parent already resolved.
    if (found == folders.end())
        found = folders.emplace (parent.getFullPathName(), canonicalPath (parent)).first;

    auto resolved = found->second;

    if (resolved.empty() || resolved.back() != '/')
        resolved += '/';

    return resolved + file.getFileName().toStdString();
}

bool isSameOrInside (const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;

    if (path == folder)
        return true;

    if (folder == "/")
        return path.front() == '/';

    // The separator check keeps /a/bc from counting as inside /a/b.
    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

void Set::add (const juce::File& file)
{
    const auto path = canonicalPath (file);

    if (path.empty())
        return;

    paths.insert (path);

    // A file that doesn't exist yet is remembered by its path alone; its inode is not looked up
    // again later.
    if (const auto identity = deviceAndInode (file))
        identities.insert (*identity);
}

void Set::add (const juce::File& file, Resolver& resolver)
{
    const auto path = resolver.canonicalPath (file);

    if (path.empty())
        return;

    paths.insert (path);

    if (const auto identity = deviceAndInode (file))
        identities.insert (*identity);
}

bool Set::contains (const juce::File& file) const
{
    return contains (deviceAndInode (file), canonicalPath (file));
}

bool Set::contains (const std::optional<std::pair<dev_t, ino_t>>& identity, const std::string& path) const
{
    return (identity && identities.count (*identity) != 0) || (! path.empty() && paths.count (path) != 0);
}
} // namespace file_identity
