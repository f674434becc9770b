/*
 * Exercises the update check from parsing a version text to the wording a user reads. The early
 * tests call the parser, the comparison and the settings loader directly; the later ones run a
 * whole fetch, mostly against an HTTP server on this machine that gives a fixed reply and keeps
 * the requests it received. Tests that go through stored settings create their settings folder
 * first and save a section before the load or fetch that should see it. A server object has to
 * outlive both the fetch and the reading of its requests.
 */
#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneVersionCheck.h"
#include "app/LocalHttpServer.h"
#include "app/SettingsTestFolder.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <optional>
#include <vector>

namespace actions = main_component_actions;
using corvane::test::LocalHttpServer;
using corvane::test::SettingsTestFolder;

namespace
{
// Copies into a std::vector, so that a failed expectation can compare and print the parts next to
// the expected list.
std::vector<int> toVector (const juce::Array<int>& a)
{
    return { a.begin(), a.end() };
}

TEST (VersionCheck, VersionTextsParseIntoParts)
{
    struct Case
    {
        const char* text;
        bool ok;
        std::vector<int> parts; // what is appended, also on failure
    };

    // Empty parts are skipped, so "1..6" gives 1 and 6, but at least one number is needed: " . . "
    // fails. Spaces are accepted around a part, not inside it ("1 0.2"). The limit is on the
    // value, not on the digit count: zeros in front of 2147483647 do no harm, while 2147483648 no
    // longer fits an int. Parts are appended as they are read, so "1.x.2" leaves the 1 behind when
    // x stops it.
    const Case cases[] = {
        { "1.5.1", true, { 1, 5, 1 } },
        { "  1.5.1 \t", true, { 1, 5, 1 } },
        { "2", true, { 2 } },
        { "1.6", true, { 1, 6 } },
        { "1.5.1.1", true, { 1, 5, 1, 1 } },
        { "1..6", true, { 1, 6 } },
        { "1. 6 .", true, { 1, 6 } },
        { "007.010", true, { 7, 10 } },
        { "2147483647", true, { 2147483647 } },
        { "0000000000002147483647", true, { 2147483647 } },
        { "2147483648", false, {} },
        { "1.99999999999999999999", false, { 1 } },
        { "v1.6", false, {} },
        { "1.6b", false, { 1 } },
        { "1.x.2", false, { 1 } },
        { "-1.2", false, {} },
        { "+1.2", false, {} },
        { "1 0.2", false, {} },
        { "", false, {} },
        { " . . ", false, {} },
    };

    for (const auto& c : cases)
    {
        // A fresh array for each case, because the parser appends and parts from an earlier text
        // would otherwise stay in front.
        juce::Array<int> out;
        // The quotes in the failure text make leading, trailing or sole blanks visible.
        EXPECT_EQ (actions::tryParseVersionComponents (c.text, out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ (toVector (out), c.parts) << '"' << c.text << '"';
    }
}

TEST (VersionCheck, ComparisonTreatsMissingPartsAsZero)
{
    struct Case
    {
        std::vector<int> installed;
        std::vector<int> server;
        actions::VersionCheckStatus expected;
    };

    const Case cases[] = {
        { { 1, 5, 1 }, { 1, 5, 1 }, actions::upToDate },
        { { 1, 5, 1 }, { 1, 6 }, actions::newerVersionAvailable },
        { { 1, 5, 1 }, { 1, 5, 1, 1 }, actions::newerVersionAvailable },
        { { 1, 5, 1 }, { 1, 5 }, actions::upToDate },
        { { 1, 5 }, { 1, 5, 0 }, actions::upToDate },
        { { 1, 5, 1 }, { 1, 4, 9 }, actions::upToDate },
        { { 1, 5, 1 }, { 2 }, actions::newerVersionAvailable },
        { { 1, 10 }, { 1, 9 }, actions::upToDate },
        { { 1, 5, 1 }, { 1, 5, 0, 1 }, actions::upToDate },
    };

    for (const auto& c : cases)
    {
        const juce::Array<int> installed (c.installed.data(), (int) c.installed.size());
        const juce::Array<int> server (c.server.data(), (int) c.server.size());
        EXPECT_EQ (actions::compareVersionComponents (installed, server), c.expected);
    }
}

TEST (VersionCheck, SettingsDefaultToTheBuiltInAddressAndCredential)
{
    SettingsTestFolder folder;
    // This load has to come before the first save, as it expects the values used when nothing is
    // stored.
    auto settings = actions::loadUpdateCheckSettings();
    EXPECT_EQ (settings.versionFileUrl, actions::getDefaultVersionFileUrl());
    EXPECT_TRUE (settings.versionFileUrl.startsWith ("https://"));
    EXPECT_EQ (settings.credential, "kiwi:lamp");

    // The section holds an address but no credential. Each setting falls back by itself, so the
    // stored address is used together with the built-in credential. Nothing connects to this
    // address; it is just loaded back.
    juce::XmlElement section ("UpdateCheckSettings");
    section.setAttribute ("versionFileUrl", "http://127.0.0.1:1/v.txt");
    ASSERT_TRUE (corvane::app_settings_store::saveSection (section));
    settings = actions::loadUpdateCheckSettings();
    EXPECT_EQ (settings.versionFileUrl, "http://127.0.0.1:1/v.txt");
    EXPECT_EQ (settings.credential, "kiwi:lamp");

    // An address of nothing but spaces counts as not set and gives the built-in one again, instead
    // of a request to a blank address.
    section.setAttribute ("versionFileUrl", "  ");
    section.setAttribute ("credential", "");
    ASSERT_TRUE (corvane::app_settings_store::saveSection (section));
    settings = actions::loadUpdateCheckSettings();
    EXPECT_EQ (settings.versionFileUrl, actions::getDefaultVersionFileUrl());
    EXPECT_EQ (settings.credential, "");
}

// One table for every outcome: what the server does, the result, and the report
// a check from the Help menu gives.
TEST (VersionCheck, OutcomesAndTheirMessagesEndToEnd)
{
    struct Case
    {
        const char* name;
        std::optional<LocalHttpServer::Reply> reply; // none: nothing listens
        const char* installed;
        actions::VersionCheckStatus status;
        // The first line that isn't blank, trimmed; it is kept even when it doesn't parse, so that
        // the report can show it.
        const char* serverVersion;
        // Stays 0 when no HTTP response was received, whether the connection failed or no request
        // was made.
        juce::int64 httpStatus;
        juce::String message;
        // The "Latest version" line is left out when there is no server version, and the "HTTP
        // status" line shows for the 404 but not for 200 or 0. The message returns as the "Reason"
        // line.
        juce::String report;
    };

    // Taken from libcurl at run time, since its wording may differ between libcurl releases.
    const juce::String refused = curl_easy_strerror (CURLE_COULDNT_CONNECT);

    // In "blank lines first" the empty and space-only lines are passed over, "   2.0  " is trimmed
    // to 2.0, and "notes" after it is ignored.
    const Case cases[] = {
        { "same version with a line end", LocalHttpServer::Reply { 200, "1.5.1\r\n" }, "1.5.1", actions::upToDate, "1.5.1", 200, "",
          "Installed version: 1.5.1\nLatest version: 1.5.1\n\nYou're already up to date." },
        { "newer minor", LocalHttpServer::Reply { 200, "1.6" }, "1.5.1", actions::newerVersionAvailable, "1.6", 200, "",
          "Installed version: 1.5.1\nLatest version: 1.6\n\nA newer version of Corvane is available." },
        { "fourth part", LocalHttpServer::Reply { 200, "1.5.1.1\n" }, "1.5.1", actions::newerVersionAvailable, "1.5.1.1", 200, "",
          "Installed version: 1.5.1\nLatest version: 1.5.1.1\n\nA newer version of Corvane is available." },
        { "shorter equal", LocalHttpServer::Reply { 200, "1.5" }, "1.5.0", actions::upToDate, "1.5", 200, "",
          "Installed version: 1.5.0\nLatest version: 1.5\n\nYou're already up to date." },
        { "installed newer", LocalHttpServer::Reply { 200, "1.5" }, "1.5.1", actions::upToDate, "1.5", 200, "",
          "Installed version: 1.5.1\nLatest version: 1.5\n\nYou're already up to date." },
        { "empty middle part", LocalHttpServer::Reply { 200, "1..6" }, "1.5.1", actions::newerVersionAvailable, "1..6", 200, "",
          "Installed version: 1.5.1\nLatest version: 1..6\n\nA newer version of Corvane is available." },
        { "blank lines first", LocalHttpServer::Reply { 200, "\r\n  \n\r   2.0  \r\nnotes" }, "1.5.1", actions::newerVersionAvailable, "2.0", 200, "",
          "Installed version: 1.5.1\nLatest version: 2.0\n\nA newer version of Corvane is available." },
        { "letter in front", LocalHttpServer::Reply { 200, "v1.6" }, "1.5.1", actions::invalidServerVersion, "v1.6", 200,
          "Server version isn't in x.y.z format.",
          "Installed version: 1.5.1\nLatest version: v1.6\n\nThe update server returned an invalid version response.\n"
          "Reason: Server version isn't in x.y.z format." },
        { "part too large", LocalHttpServer::Reply { 200, "1.99999999999" }, "1.5.1", actions::invalidServerVersion, "1.99999999999", 200,
          "Server version isn't in x.y.z format.",
          "Installed version: 1.5.1\nLatest version: 1.99999999999\n\nThe update server returned an invalid version response.\n"
          "Reason: Server version isn't in x.y.z format." },
        { "empty body", LocalHttpServer::Reply { 200, " \r\n\t\n" }, "1.5.1", actions::invalidServerVersion, "", 200,
          "Server returned an empty version string.",
          "Installed version: 1.5.1\n\nThe update server returned an invalid version response.\n"
          "Reason: Server returned an empty version string." },
        { "not found", LocalHttpServer::Reply { 404, "<html>no</html>" }, "1.5.1", actions::requestFailed, "", 404, "HTTP 404",
          "Installed version: 1.5.1\n\nCouldn't check for updates.\nHTTP status: 404\nReason: HTTP 404" },
        { "no server", std::nullopt, "1.5.1", actions::requestFailed, "", 0, refused,
          "Installed version: 1.5.1\n\nCouldn't check for updates.\nReason: " + refused },
        { "installed version invalid", LocalHttpServer::Reply { 200, "1.6" }, "1.5-beta", actions::invalidInstalledVersion, "", 0,
          "Installed version isn't in x.y.z format.",
          "Installed version: 1.5-beta\n\nCouldn't compare versions.\nReason: Installed version isn't in x.y.z format." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared inside the loop, so each case has its own server and connection count, and the
        // server lives until the case's last check.
        std::optional<LocalHttpServer> server;
        actions::UpdateCheckSettings settings { {}, "kiwi:lamp" };
        if (c.reply)
        {
            server.emplace (*c.reply);
            settings.versionFileUrl = server->url();
        }
        else
        {
            // A port with no listener makes the connection fail before any HTTP status exists,
            // hence the 0 and libcurl's own text.
            settings.versionFileUrl = "http://127.0.0.1:" + juce::String (corvane::test::findClosedLocalPort()) + "/v.txt";
        }

        const auto result = actions::fetchVersionCheckResult (settings, c.installed);
        EXPECT_EQ (result.status, c.status);
        EXPECT_EQ (result.installedVersion, c.installed);
        EXPECT_EQ (result.serverVersion, c.serverVersion);
        EXPECT_EQ (result.httpStatus, c.httpStatus);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (actions::describeManualCheckOutcome (result), c.report);

        // An invalid installed version never reaches the network.
        if (c.status == actions::invalidInstalledVersion)
        {
            // Reads the server without testing for one, so a row that expects this status must
            // carry a reply.
            EXPECT_EQ (server->getNumConnections(), 0);
        }
    }
}

TEST (VersionCheck, StoredSettingsChooseTheServer)
{
    SettingsTestFolder folder;
    LocalHttpServer server ({ 200, "9.0" });

    juce::XmlElement section ("UpdateCheckSettings");
    section.setAttribute ("versionFileUrl", juce::String (server.url()));
    ASSERT_TRUE (corvane::app_settings_store::saveSection (section));

    // Without arguments the fetch takes the address from the stored section and compares with the
    // program's own version.
    const auto result = actions::fetchVersionCheckResult();
    EXPECT_EQ (result.status, actions::newerVersionAvailable);
    EXPECT_EQ (result.installedVersion, "1.5.1");
    EXPECT_EQ (result.serverVersion, "9.0");

    const auto requests = server.getRequests();
    // Has to stop the test on a mismatch, because the next line reads the first request.
    ASSERT_EQ (requests.size(), 1u);
    // The line end belongs to the searched text, so a longer header value would not match.
    EXPECT_NE (requests[0].find ("Authorization: Basic a2l3aTpsYW1w\r\n"), std::string::npos);
}

TEST (VersionCheck, ATlsFailureIsAFailedRequest)
{
    // The server speaks plain HTTP but is addressed as https, so the TLS handshake fails. Its
    // valid 200 reply with 9.0 must not show up in the result: the status stays 0 and the server
    // version empty.
    LocalHttpServer plain ({ 200, "9.0" });
    const actions::UpdateCheckSettings settings { juce::String (plain.urlWithScheme ("https")), "kiwi:lamp" };
    const auto result = actions::fetchVersionCheckResult (settings, "1.5.1");
    EXPECT_EQ (result.status, actions::requestFailed);
    EXPECT_EQ (result.httpStatus, 0);
    EXPECT_TRUE (result.serverVersion.isEmpty());
    // Just the presence of a message is checked, as the text of a TLS error depends on the TLS
    // library behind libcurl.
    EXPECT_TRUE (result.message.isNotEmpty());
}
} // namespace

TEST (VersionCheck, NamesTheApplicationAndItsVersionAsTheUserAgent)
{
    LocalHttpServer server ({ 200, "1.5.1" });
    const actions::UpdateCheckSettings settings { server.url(), {} };

    // Whatever installed version a caller compares with, the agent is the program's own.
    for (const auto* installed : { "1.5.1", "0.9.0" })
        actions::fetchVersionCheckResult (settings, installed);

    const auto requests = server.getRequests();
    // Without this count, a run that sent no request would pass, the loop below having nothing to
    // check.
    ASSERT_EQ (requests.size(), 2u);
    for (const auto& request : requests)
    {
        // The line ends on both sides tie the match to one whole header line. The second request,
        // made with 0.9.0 as the installed version, must still carry 1.5.1 here.
        EXPECT_NE (request.find ("\r\nUser-Agent: Corvane/1.5.1\r\n"), std::string::npos) << request;
        EXPECT_EQ (request.find ("YourAppName"), std::string::npos) << request;
    }
}
