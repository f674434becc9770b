#pragma once

// Hands the application's settings folder and settings store to the project
// subsystem (corvane::project_settings_access), which cannot depend on the shell.
namespace corvane::settings_wiring
{
// Installs corvane::settings_paths and corvane::app_settings_store as the project
// subsystem's settings access. Called once at start-up on the message thread, before
// any worker thread exists; tests call it too, under their own settings folder.
void installProjectSettingsAccess();
} // namespace corvane::settings_wiring
