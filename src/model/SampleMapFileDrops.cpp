#include "model/SampleMapFileDrops.h"

namespace sample_map_file_command_actions
{
void handleFilesDropped (const juce::StringArray& paths, const FileFilter& accept, const FilesHandler& onFiles)
{
    juce::Array<juce::File> kept;

    for (const auto& path : paths)
    {
        // juce::File takes absolute paths only; a drop always names whole paths.
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        if (! accept || accept (file))
            kept.add (file);
    }

    if (! kept.isEmpty() && onFiles)
        onFiles (kept);
}
} // namespace sample_map_file_command_actions
