#pragma once

#include "ui/SampleMapImportExportUI.h"

// The remembered chooser folders of the settings store, as the sample file prompts take
// them. Message thread only.
namespace corvane::file_chooser_state
{
// Both functions go to getDefaultDirectory and rememberSelection of this store, with
// the prompt's purpose as the store's purpose of the same number.
sample_map_import_export_ui::RememberedFolders rememberedFoldersForSamplePrompts();
} // namespace corvane::file_chooser_state
