#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The window-free half of the update check: fetch the version file, parse and
// compare dot-separated versions, and word the outcome. The prompts are in
// MainComponentUpdateCheck.

// The outcome of one check.
struct VersionCheckResult
{
    // One of main_component_actions::VersionCheckStatus.
    std::int32_t status = 2;
    juce::String installedVersion { "1.5.1" };
    // The first non-empty line of the version file.
    juce::String serverVersion;
    // One-sentence reason for the failure statuses.
    juce::String message;
    // Response code of the request; 0 when no response came.
    std::int64_t httpStatus = 0;
};

namespace main_component_actions
{
enum VersionCheckStatus : std::int32_t
{
    newerVersionAvailable = 0,
    upToDate = 1,
    requestFailed = 2,
    invalidServerVersion = 3,
    invalidInstalledVersion = 4
};

// The version of this program.
const juce::String& getInstalledVersion();

// Where the version file is fetched from and the credential sent with it, kept in
// the settings section "UpdateCheckSettings" (attributes "versionFileUrl" and
// "credential"). A missing section or attribute, or an empty address, means the
// default; an empty credential present in the section sends none.
struct UpdateCheckSettings
{
    juce::String versionFileUrl;
    juce::String credential;
};

const juce::String& getDefaultVersionFileUrl();
const juce::String& getDefaultUpdateCredential();
const juce::String& getDownloadPageUrl();

// Any thread.
UpdateCheckSettings loadUpdateCheckSettings();

// Splits a version at every "." (parts trimmed, empty parts dropped) and appends
// each part's value to `out`. False when no part is left, or a part holds anything
// but the digits 0 to 9 or exceeds a 32-bit integer; the parts before the failing
// one stay appended.
bool tryParseVersionComponents (const juce::String& text, juce::Array<int>& out);

// upToDate when the installed version is the same or newer (missing parts count as
// 0), newerVersionAvailable when the server's is newer.
VersionCheckStatus compareVersionComponents (const juce::Array<int>& installed, const juce::Array<int>& server);

// The background body of a check: fetches the version file and compares. Blocking,
// on a background thread; touches no user-interface object.
VersionCheckResult fetchVersionCheckResult (const UpdateCheckSettings& settings,
                                            const juce::String& installedVersion = getInstalledVersion());

// The same with the stored settings.
VersionCheckResult fetchVersionCheckResult();

// "Installed version: x", then "\nLatest version: y" when the server's is known.
juce::String describeVersions (const VersionCheckResult& result);

// The text a check from the Help menu reports; for newerVersionAvailable it is the
// text of the "Update Available" prompt.
juce::String describeManualCheckOutcome (const VersionCheckResult& result);

// The text of the "Update Available" prompt.
juce::String describeUpdateAvailable (const VersionCheckResult& result);
} // namespace main_component_actions
