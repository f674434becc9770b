/*
 * Wraps the store's two folder functions in lambdas that first translate the prompt's purpose. The
 * lambdas capture nothing, so each call asks the store afresh.
 */
#include "app/CorvaneSampleFilePromptFolders.h"

#include "app/CorvaneFileChooserState.h"

namespace corvane::file_chooser_state
{
namespace
{
using sample_map_import_export_ui::ChooserPurpose;

// toStorePurpose carries over only the number, so these checks stop the build if one of the three
// pairs gets different values.
static_assert ((int) ChooserPurpose::importFiles == (int) Purpose::importFiles);
static_assert ((int) ChooserPurpose::exportFiles == (int) Purpose::exportFiles);
static_assert ((int) ChooserPurpose::perrowNativeSampleMaps == (int) Purpose::perrowNativeSampleMaps);

Purpose toStorePurpose (ChooserPurpose purpose)
{
    return static_cast<Purpose> (static_cast<int> (purpose));
}
} // namespace

sample_map_import_export_ui::RememberedFolders rememberedFoldersForSamplePrompts()
{
    return { [] (ChooserPurpose purpose)
             { return getDefaultDirectory (toStorePurpose (purpose)); },
             [] (const juce::File& chosen, ChooserPurpose purpose)
             { rememberSelection (chosen, toStorePurpose (purpose)); } };
}
} // namespace corvane::file_chooser_state
