/*
 * Downloads a short version text, compares it number by number with the installed version and
 * turns the result into wording for the user. The stored settings supply the address and
 * credential; fetchVersionCheckResult then parses the installed version, makes the request, takes
 * the first non-blank line of the body and parses that. Each step that fails returns early with
 * its own status and message. The describe functions work from the finished VersionCheckResult
 * alone, so the blocking fetch and the wording can run on different threads.
 */
#include "app/CorvaneVersionCheck.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/HalvekCurlRequest.h"

#include <curl/curl.h>

#include <limits>

namespace main_component_actions
{
namespace
{
const char* const settingsTag = "UpdateCheckSettings";
const char* const urlAttribute = "versionFileUrl";
const char* const credentialAttribute = "credential";

// Stricter than a number conversion, which would stop quietly at the first odd character: "1-beta"
// fails here instead of reading as 1. An empty text passes, so the caller removes empty parts
// first.
bool isAllDigits (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Blank lines ahead of the version are skipped and the result is trimmed, so "\n 1.6.0 \r\n" gives
// "1.6.0". Later lines are ignored; a body of blanks alone gives an empty string, which the fetch
// reports as an invalid server version.
juce::String firstNonEmptyLine (const juce::String& body)
{
    juce::StringArray lines;
    lines.addLines (body); // splits at LF, CR and CR LF
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            return line.trim();
    return {};
}
} // namespace

const juce::String& getInstalledVersion()
{
    static const juce::String version ("1.5.1");
    return version;
}

const juce::String& getDefaultVersionFileUrl()
{
    static const juce::String url ("https://downloads.vostrelaudio.com/corvane/latest-version.txt");
    return url;
}

const juce::String& getDefaultUpdateCredential()
{
    static const juce::String credential ("kiwi:lamp");
    return credential;
}

const juce::String& getDownloadPageUrl()
{
    static const juce::String url ("https://www.vostrelaudio.com/corvane/download");
    return url;
}

UpdateCheckSettings loadUpdateCheckSettings()
{
    UpdateCheckSettings settings { getDefaultVersionFileUrl(), getDefaultUpdateCredential() };

    if (auto section = corvane::app_settings_store::loadSection (settingsTag))
    {
        const auto url = section->getStringAttribute (urlAttribute).trim();
        if (url.isNotEmpty())
            settings.versionFileUrl = url;

        // Tests for presence, not content: an empty credential the user stored must replace the
        // default, whereas an empty address above keeps it.
        if (section->hasAttribute (credentialAttribute))
            settings.credential = section->getStringAttribute (credentialAttribute);
    }

    return settings;
}

bool tryParseVersionComponents (const juce::String& text, juce::Array<int>& out)
{
    juce::StringArray parts;
    parts.addTokens (text.trim(), ".", {});
    parts.trim();
    // Runs after the trim so that parts made of blanks go as well: "1. .2" becomes 1 and 2.
    parts.removeEmptyStrings();

    if (parts.isEmpty())
        return false;

    for (const auto& part : parts)
    {
        if (! isAllDigits (part))
            return false;

        // At most 10 significant digits can fit; count them before converting.
        const auto digits = part.trimCharactersAtStart ("0");
        // The length test comes first because a very long part could overflow even the 64-bit
        // conversion. Ten digits still need the second test: 2147483647 passes, 2147483648
        // doesn't.
        if (digits.length() > 10 || digits.getLargeIntValue() > std::numeric_limits<int>::max())
            return false;

        out.add ((int) digits.getLargeIntValue());
    }

    return true;
}

// The first differing part decides, and parts compare as numbers, not text: installed 1.9 against
// server 1.10 is 9 against 10, so a newer version is available. 1.5 and 1.5.0 are equal.
VersionCheckStatus compareVersionComponents (const juce::Array<int>& installed, const juce::Array<int>& server)
{
    const auto count = juce::jmax (installed.size(), server.size());
    for (int i = 0; i < count; ++i)
    {
        // JUCE's Array returns a default-constructed value for an index out of range, which lets
        // the shorter list be read past its end.
        const auto a = installed[i]; // a missing part reads as 0
        const auto b = server[i];
        if (a != b)
            return a > b ? upToDate : newerVersionAvailable;
    }
    return upToDate;
}

VersionCheckResult fetchVersionCheckResult (const UpdateCheckSettings& settings, const juce::String& installedVersion)
{
    VersionCheckResult result;
    result.status = requestFailed;
    result.installedVersion = installedVersion;

    juce::Array<int> installed;
    // Checked before the request, so an installed version that can't be compared costs no network
    // traffic.
    if (! tryParseVersionComponents (installedVersion, installed))
    {
        result.status = invalidInstalledVersion;
        result.message = "Installed version isn't in x.y.z format.";
        return result;
    }

    halvek::curl::Request::Options options;
    // The user agent names this program's own version, even when the caller passes another one to
    // compare.
    options.userAgent = "Corvane/" + getInstalledVersion();
    options.credential = settings.credential;
    halvek::curl::Request request (options);
    const auto& response = request.get (settings.versionFileUrl.toRawUTF8());
    result.httpStatus = response.httpStatus;

    // Transport failures are handled before the HTTP status, since without a response there may be
    // no meaningful status to judge.
    if (response.result != 0)
    {
        result.status = requestFailed;
        if (response.result == 100)
            result.message = "Cannot open file for writing.";
        else if (const char* description = curl_easy_strerror ((CURLcode) response.result))
            result.message = juce::String::fromUTF8 (description);
        return result;
    }

    if (response.httpStatus < 200 || response.httpStatus > 299)
    {
        result.status = requestFailed;
        result.message = "HTTP " + juce::String (response.httpStatus);
        return result;
    }

    // Stored in the result before it is parsed, so that an unparsable line, such as the start of
    // an HTML page sent with status 200, is still shown by describeVersions.
    result.serverVersion = firstNonEmptyLine (response.body);
    if (result.serverVersion.isEmpty())
    {
        result.status = invalidServerVersion;
        result.message = "Server returned an empty version string.";
        return result;
    }

    juce::Array<int> server;
    if (! tryParseVersionComponents (result.serverVersion, server))
    {
        result.status = invalidServerVersion;
        result.message = "Server version isn't in x.y.z format.";
        return result;
    }

    result.status = compareVersionComponents (installed, server);
    return result;
}

VersionCheckResult fetchVersionCheckResult()
{
    return fetchVersionCheckResult (loadUpdateCheckSettings());
}

juce::String describeVersions (const VersionCheckResult& result)
{
    auto text = "Installed version: " + result.installedVersion;
    if (result.serverVersion.isNotEmpty())
        text << "\nLatest version: " << result.serverVersion;
    return text;
}

juce::String describeManualCheckOutcome (const VersionCheckResult& result)
{
    auto text = describeVersions (result);

    switch (result.status)
    {
        case newerVersionAvailable:
            // Must stay the same wording as in describeUpdateAvailable, which builds the prompt's
            // text separately.
            text << "\n\nA newer version of Corvane is available.";
            break;
        case upToDate:
            text << "\n\nYou're already up to date.";
            break;
        case invalidServerVersion:
            text << "\n\nThe update server returned an invalid version response.\nReason: " << result.message;
            break;
        case invalidInstalledVersion:
            text << "\n\nCouldn't compare versions.\nReason: " << result.message;
            break;
        case requestFailed:
        // The status is a plain integer, so a value outside the enum is worded as a failed
        // request.
        default:
            text << "\n\nCouldn't check for updates.";
            // Left out when no response came and the status is 0. A 404 gives both "HTTP status:
            // 404" and "Reason: HTTP 404".
            if (result.httpStatus > 0)
                text << "\nHTTP status: " << juce::String (result.httpStatus);
            if (result.message.isNotEmpty())
                text << "\nReason: " << result.message;
            break;
    }

    return text;
}

juce::String describeUpdateAvailable (const VersionCheckResult& result)
{
    return describeVersions (result) + "\n\nA newer version of Corvane is available.";
}
} // namespace main_component_actions
