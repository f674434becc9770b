#include "project/RecentFileDispatch.h"

namespace main_component_actions
{
namespace
{
bool isExistingFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

bool importIntoSampleMap (const juce::File& file, const RecentFileOpeners& openers,
                          const std::function<bool (const juce::File&)>& import)
{
    // Checked again: the file may have gone since the kind was told.
    if (! import || ! isExistingFile (file))
        return false;

    if (openers.showSampleMapPage)
        openers.showSampleMapPage();

    return import (file);
}
} // namespace

RecentFileKind recentFileKind (const juce::File& file)
{
    if (! isExistingFile (file))
        return RecentFileKind::none;

    if (file.hasFileExtension (".SMP;.smp"))
        return RecentFileKind::project;

    if (file.hasFileExtension (".SFZ;.sfz"))
        return RecentFileKind::sfz;

    if (file.hasFileExtension (".SF2;.sf2"))
        return RecentFileKind::sf2;

    if (file.hasFileExtension (".MSAMP;.msamp"))
        return RecentFileKind::perrowNative;

    return RecentFileKind::none;
}

bool openRecentFile (const juce::File& file, const RecentFileOpeners& openers)
{
    switch (recentFileKind (file))
    {
        case RecentFileKind::project:
            if (! openers.openProject)
                return false;

            openers.openProject (file);
            return true;

        case RecentFileKind::sfz:
            return importIntoSampleMap (file, openers, openers.importSfz);

        case RecentFileKind::sf2:
            return importIntoSampleMap (file, openers, openers.importSf2);

        case RecentFileKind::perrowNative:
            return importIntoSampleMap (file, openers, openers.importPerrowNative);

        case RecentFileKind::none:
            break;
    }

    return false;
}
} // namespace main_component_actions
