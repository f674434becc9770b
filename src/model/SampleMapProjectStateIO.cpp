#include "model/SampleMapProjectStateIO.h"

namespace sample_map_project_state_io::detail
{
std::optional<SampleMapImportedSampleInfo> findImportedBySourceId (const juce::Array<SampleMapImportedSampleInfo>& infos,
                                                                   SampleMapSourceKind kind,
                                                                   const juce::String& sourceId)
{
    const int wantedKind = static_cast<int> (kind);

    for (const auto& info : infos)
        if (info.source.kind == wantedKind && info.source.sourceId == sourceId)
            return info;

    return std::nullopt;
}
} // namespace sample_map_project_state_io::detail
