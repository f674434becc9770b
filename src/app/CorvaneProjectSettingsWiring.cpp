/*
 * Fills a table with the addresses of two settings-path functions and two settings-store functions
 * and hands it over in a single install call; none of the four runs here.
 */
#include "app/CorvaneProjectSettingsWiring.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"
#include "project/CorvaneProjectSettingsAccess.h"

namespace corvane::settings_wiring
{
void installProjectSettingsAccess()
{
    project_settings_access::Functions functions;
    functions.getSettingsDirectory = &settings_paths::getSettingsDirectory;
    functions.getSettingsFile = &settings_paths::getSettingsFile;
    functions.loadSection = &app_settings_store::loadSection;
    functions.saveMigratedSection = &app_settings_store::saveMigratedSection;
    project_settings_access::install (functions);
}
} // namespace corvane::settings_wiring
