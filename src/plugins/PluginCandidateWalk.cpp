/*
 * Collects plug-in files by walking each search folder depth first, with an explicit stack instead
 * of recursion. One folder at a time is popped and listed; listing it adds its plug-ins to the
 * result and hands back the real folders to push next. The sets of device and inode pairs, the
 * entry count and the finished flag last for the whole walk, so the entry bound or a stop request
 * met below one search folder also ends the search folders after it.
 */
#include "plugins/PluginCandidateWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace main_component_plugin_scan
{
namespace
{
using Identity = std::pair<dev_t, ino_t>;

// Paths stay raw bytes for the system calls and become text for the callback, the results and the
// messages, so a name is opened exactly as the folder gave it.
juce::String textOf (const std::string& path)
{
    return juce::String::fromUTF8 (path.data(), (int) path.size());
}

juce::String reasonOf (int error)
{
    return juce::String (std::strerror (error)).toLowerCase();
}

struct PendingFolder
{
    std::string path;
    int depth = 0;
};

class Walk
{
public:
    explicit Walk (const CandidateWalkOptions& o) : options (o) {}

    // Call once per object: the result is moved out at the end, and the sets and counters are not
    // reset.
    CandidateWalkResult run (const juce::FileSearchPath& searchPath)
    {
        for (int i = 0; i < searchPath.getNumPaths() && ! finished; ++i)
            walkSearchFolder (searchPath[i].getFullPathName());

        // With 13 unreadable folders, ten have their own sentence and this one says "3 more
        // folders".
        if (unreadableNotSaid > 0)
            result.problems.add (juce::String (unreadableNotSaid) + " more folder" + (unreadableNotSaid == 1 ? "" : "s")
                                 + " could not be read either, so " + (unreadableNotSaid == 1 ? "it was" : "they were")
                                 + " not searched.");
        return std::move (result);
    }

private:
    // The status shows the problems: a walk through thousands of unreadable folders
    // names the first few and counts the others.
    static constexpr int maximumUnreadableSaid = 10;

    void addUnreadable (const juce::String& sentence)
    {
        if (unreadableSaid < maximumUnreadableSaid)
        {
            ++unreadableSaid;
            result.problems.add (sentence);
        }
        else
        {
            ++unreadableNotSaid;
        }
    }

    void walkSearchFolder (const juce::String& root)
    {
        const auto rootPath = root.toStdString();
        struct stat info
        {};
        if (::stat (rootPath.c_str(), &info) != 0)
        {
            // A default folder that is not there is no news; anything else is.
            const int error = errno;
            if (error != ENOENT && error != ENOTDIR)
                addUnreadable ("The plug-in folder " + root + " could not be read (" + reasonOf (error)
                               + "), so it was not searched.");
            return;
        }

        // A search folder already taken on, for example as a subfolder of an earlier one, is
        // passed over without a message, as is a path that is not a folder.
        if (! S_ISDIR (info.st_mode) || ! folders.insert ({ info.st_dev, info.st_ino }).second)
            return;

        bool depthNoted = false;
        std::vector<PendingFolder> pending { { rootPath, 0 } };

        while (! pending.empty() && ! finished)
        {
            auto folder = std::move (pending.back());
            pending.pop_back();

            std::vector<std::pair<std::string, Identity>> subfolders;
            readFolder (folder.path, subfolders);

            // The search folder has depth 0, so with a limit of 64 a folder at depth 64 is still
            // read for plug-ins but its subfolders are dropped. They are not marked as entered, so
            // a shorter route may still reach them. One sentence per search folder reports this,
            // however many branches are that deep.
            if (! subfolders.empty() && folder.depth + 1 > options.limits.maximumDepth)
            {
                if (! depthNoted)
                    result.problems.add ("The plug-in search did not go deeper than "
                                         + juce::String (options.limits.maximumDepth) + " folders below " + root
                                         + ", so the folders in " + textOf (folder.path) + " were not searched.");
                depthNoted = true;
                continue;
            }

            // Marked when taken on, so a folder met again later (by a link) is not; the
            // first in name order is walked first.
            const auto firstNew = pending.size();
            // The insert also catches two links to one folder among these siblings, which both
            // passed the earlier check because neither was marked yet.
            for (auto& [subfolder, identity] : subfolders)
                if (folders.insert (identity).second)
                    pending.push_back ({ std::move (subfolder), folder.depth + 1 });
            // The stack is popped from its back: subfolders a, b are pushed in that order and
            // reversed to b, a, so a and everything below it comes before b.
            std::reverse (pending.begin() + (std::ptrdiff_t) firstNew, pending.end());
        }
    }

    bool shouldStop()
    {
        // Once true, the answer is kept in finished and the callback is not asked again; every
        // loop of the walk ends on that flag.
        if (! finished && options.shouldStop && options.shouldStop())
        {
            result.stopped = true;
            finished = true;
        }
        return finished;
    }

    // Lists the plug-ins of one folder and the real folders in it not entered yet.
    void readFolder (const std::string& path, std::vector<std::pair<std::string, Identity>>& subfolders)
    {
        const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd >= 0 ? ::fdopendir (fd) : nullptr;
        if (dir == nullptr)
        {
            // Saved before close, which may change errno.
            const int error = errno;
            if (fd >= 0)
                ::close (fd);
            // A folder that vanished between being found and being opened is not reported.
            if (error != ENOENT)
                addUnreadable ("The plug-in folder " + textOf (path) + " could not be read (" + reasonOf (error)
                               + "), so it was not searched.");
            return;
        }

        std::vector<std::pair<std::string, unsigned char>> entries;
        for (;;)
        {
            if (shouldStop())
                break;

            // readdir returns null both at the end and on an error, and leaves errno alone at the
            // end, so a value left by an earlier call would look like a read error.
            errno = 0;
            const dirent* entry = ::readdir (dir);
            if (entry == nullptr)
            {
                if (const int error = errno; error != 0)
                    addUnreadable ("The plug-in folder " + textOf (path) + " could not be read to its end ("
                                   + reasonOf (error) + "); what was read of it was searched.");
                break;
            }

            if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                continue;

            if (++entriesSeen > options.limits.maximumEntries)
            {
                result.problems.add ("The plug-in search stopped after looking at "
                                     + juce::String (options.limits.maximumEntries) + " files and folders; the rest of "
                                     + textOf (path) + " and the folders after it were not searched.");
                finished = true;
                break;
            }

            entries.emplace_back (entry->d_name, entry->d_type);
        }

        // readdir gives no useful order; sorting by name makes the result repeatable and decides
        // which path a plug-in reachable by several names is listed under.
        std::sort (entries.begin(), entries.end());

        for (const auto& [name, type] : entries)
        {
            if (shouldStop())
                break;

            const auto full = path + (path.empty() || path.back() != '/' ? "/" : "") + name;
            const auto fullText = textOf (full);

            // Tested before the entry's type, so a bundle, which is a folder, is listed here and
            // never queued for walking.
            if (options.isPluginFile && options.isPluginFile (fullText))
            {
                struct stat info
                {};
                // stat follows links, so a link and its target share one identity and are listed
                // once; a link to nothing fails here and is left out.
                if (::stat (full.c_str(), &info) == 0 && plugins.insert ({ info.st_dev, info.st_ino }).second)
                    result.paths.add (fullText);
                continue;
            }

            // A plain file needs no look: only folders and links to them are walked.
            if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN)
                continue;

            struct stat info
            {};
            // The name is resolved against the folder still open in dir, which must therefore stay
            // open until this loop ends. The flags of 0 make it follow links, so a link to a
            // folder counts as that folder.
            if (::fstatat (::dirfd (dir), name.c_str(), &info, 0) != 0 || ! S_ISDIR (info.st_mode))
                continue;

            if (folders.count ({ info.st_dev, info.st_ino }) == 0)
                subfolders.emplace_back (full, Identity { info.st_dev, info.st_ino });
        }

        ::closedir (dir);
    }

    // Held by reference: the options must outlive the walk.
    const CandidateWalkOptions& options;
    CandidateWalkResult result;
    std::set<Identity> folders, plugins;
    // Counted over all search folders, without "." and "..".
    int entriesSeen = 0;
    int unreadableSaid = 0, unreadableNotSaid = 0;
    bool finished = false;
};
} // namespace

CandidateWalkResult collectPluginFiles (const juce::FileSearchPath& searchPath, const CandidateWalkOptions& options)
{
    return Walk (options).run (searchPath);
}

bool hasVst3Extension (const juce::String& path)
{
    return path.endsWithIgnoreCase (".vst3");
}
} // namespace main_component_plugin_scan
