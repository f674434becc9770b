#pragma once

#include "project/CorvaneProjectDocument.h"
#include "project/SavedProjectSnapshot.h"

#include <cstdint>
#include <utility>

// A save's capture of the open project, made on the message thread before the write:
// what the file is to hold, and the saved state that file stands for. Once the write
// has succeeded the project counts as saved against that state, not against the
// project as it stands when the write ends, so that whatever changed while a
// background write ran (an edit, a verdict on a sample's audio, a Creator setting)
// stays unsaved. A plain value.
struct ProjectSaveCapture
{
    // The whole project, as the file is to hold it.
    CorvaneProjectDocument::Data data;
    // The same project but for the sample map's part (as the unsaved mark captures it
    // to compare), and the version of the map that `data` holds.
    CorvaneProjectDocument::Data settings;
    std::uint64_t mapVersion = 0;

    // The saved state once `data` is in the file: the file's project name with the rest.
    SavedProjectSnapshot savedState() const
    {
        auto rest = settings;
        rest.projectName = data.projectName;
        SavedProjectSnapshot saved;
        saved.remember (mapVersion, std::move (rest));
        return saved;
    }
};
