#include "model/FolderCreation.h"

namespace folder_creation
{
bool ensureFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    // The root of the file system (its own parent) that isn't a folder.
    if (parent == folder || ! ensureFolder (parent))
        return false;

    // The parent exists now, so the attempt makes one level only; its result is not
    // what counts (another thread may have made the folder first).
    [[maybe_unused]] const auto attempt = folder.createDirectory();
    return folder.isDirectory();
}
} // namespace folder_creation
