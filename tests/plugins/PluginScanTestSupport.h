#pragma once

// Shared by the plug-in scan tests: a folder of plug-in bundles made at test time from
// the project's test plug-ins, a recording owner for the scan thread, and looks at
// this process's children.

#include "TestScratchFolder.h"
#include "plugins/CorvanePluginScanThread.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace plugin_scan_test
{
// A bundle `name`.vst3 in `folder` whose binary is a link to the test plug-in
// `original`'s binary: a plug-in of its own to the VST3 format, found at its own path.
inline juce::File makeBundleCopy (const juce::File& folder, const juce::String& original, const juce::String& name)
{
    const auto bundle = folder.getChildFile (name + ".vst3");
    const auto binaryFolder = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux");
    test_scratch::expectFolder (binaryFolder);
    const auto binary = test_plugins::binaryInBundle (test_plugins::bundle (original));
    EXPECT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
    EXPECT_TRUE (binary.createSymbolicLink (binaryFolder.getChildFile (name + ".so"), true));
    return bundle;
}

struct PluginFolder
{
    juce::File folder;
    juce::StringArray good; // bundle paths that scan to one type each
    juce::File crashing, hanging;
};

// The instrument and the effect under their own names plus `copiesOfEach` copies of
// each under new names; with `withBadOnes`, the crashing and the hanging plug-in too.
inline PluginFolder makePluginFolder (const juce::File& folder, int copiesOfEach, bool withBadOnes)
{
    PluginFolder made;
    made.folder = folder;
    test_scratch::expectFolder (folder);

    for (const auto* original : { test_plugins::instrumentName, test_plugins::effectName })
    {
        made.good.add (makeBundleCopy (folder, original, original).getFullPathName());
        for (int i = 0; i < copiesOfEach; ++i)
            made.good.add (
                makeBundleCopy (folder, original, juce::String (original) + "Copy" + juce::String (i).paddedLeft ('0', 3))
                    .getFullPathName());
    }

    if (withBadOnes)
    {
        made.crashing = makeBundleCopy (folder, test_plugins::crashOnLoadName, test_plugins::crashOnLoadName);
        made.hanging = makeBundleCopy (folder, test_plugins::hangOnLoadName, test_plugins::hangOnLoadName);
    }
    return made;
}

// The sanitizer settings of this run, handed on to the children (they are built with
// the same sanitizer).
inline juce::StringArray sanitizerVariables()
{
    return { "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS" };
}

// Under a sanitizer, what the workers' sanitizer reports (their standard error goes
// nowhere) into files in `folder` for as long as this lives; `text()` gathers them. A
// worker that stops on a finding otherwise looks like a plug-in that crashed.
class ChildSanitizerReports
{
public:
    explicit ChildSanitizerReports (const juce::File& folderToUse) : folder (folderToUse)
    {
        for (const auto& name : sanitizerVariables())
            if (const char* value = std::getenv (name.toRawUTF8()); value != nullptr && *value != 0)
            {
                test_scratch::expectFolder (folder);
                const auto redirected = juce::String (value) + ":log_path=" + folder.getChildFile ("child").getFullPathName();
                kept.push_back ({ name.toStdString(), value });
                ::setenv (name.toRawUTF8(), redirected.toRawUTF8(), 1);
            }
    }

    ~ChildSanitizerReports()
    {
        for (const auto& [name, value] : kept)
            ::setenv (name.c_str(), value.c_str(), 1);
    }

    juce::String text() const
    {
        juce::String all;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "child.*"))
            all << file.getFileName() << ":\n"
                << file.loadFileAsString() << "\n";
        return all;
    }

    ChildSanitizerReports (const ChildSanitizerReports&) = delete;
    ChildSanitizerReports& operator= (const ChildSanitizerReports&) = delete;

private:
    juce::File folder;
    std::vector<std::pair<std::string, std::string>> kept;
};

// The strings in ascending order (case-sensitive), for comparing sets of paths.
inline juce::StringArray sorted (juce::StringArray strings)
{
    strings.sort (false);
    return strings;
}

// The identifiers of the types in a known-list text.
inline juce::StringArray identifiersIn (const juce::String& knownListText)
{
    juce::StringArray ids;
    if (const auto xml = juce::parseXML (knownListText))
        for (auto* plugin : xml->getChildWithTagNameIterator ("PLUGIN"))
            ids.addIfNotAlreadyThere (plugin->getStringAttribute ("file"));
    return ids;
}

// Records what the scan thread tells its owner.
class RecordingOwner final : public CorvanePluginScanOwner
{
public:
    juce::KnownPluginList list;

    juce::KnownPluginList& getKnownPluginList() override { return list; }

    void saveKnownPluginList() override
    {
        std::lock_guard<std::mutex> guard (mutex);
        ++saves;
        savedTypeCounts.add (list.getNumTypes());
        savedText = list.createXml() != nullptr ? list.createXml()->toString() : juce::String();
    }

    void scanHeadline (const juce::String& text, double) override
    {
        std::lock_guard<std::mutex> guard (mutex);
        headlines.add (text);
        changed.notify_all();
    }

    void scanStatus (const juce::String& text) override
    {
        std::lock_guard<std::mutex> guard (mutex);
        statuses.add (text);
        changed.notify_all();
    }

    void scanCouldNotStart (const juce::String& status) override
    {
        std::lock_guard<std::mutex> guard (mutex);
        couldNotStart = status;
        changed.notify_all();
    }

    void scanFinished (const PluginScanResult& r) override
    {
        std::lock_guard<std::mutex> guard (mutex);
        result = r;
        changed.notify_all();
    }

    // Waits until the thread's last call; false after the timeout.
    bool waitForEnd (std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, timeout, [this]
                                 { return result.has_value() || couldNotStart.isNotEmpty(); });
    }

    // Waits until a status text holds `text`.
    bool waitForStatus (const juce::String& text, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, timeout, [&]
                                 {
            for (const auto& s : statuses)
                if (s.contains (text))
                    return true;
            return false; });
    }

    // Waits until more than `count` status texts have come.
    bool waitForStatusCount (int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, timeout, [&]
                                 { return statuses.size() > count; });
    }

    int statusCount()
    {
        std::lock_guard<std::mutex> guard (mutex);
        return statuses.size();
    }

    juce::String lastStatus()
    {
        std::lock_guard<std::mutex> guard (mutex);
        return statuses[statuses.size() - 1];
    }

    std::mutex mutex;
    std::condition_variable changed;
    juce::StringArray headlines, statuses;
    juce::String couldNotStart, savedText;
    int saves = 0;
    // The number of types the list held at each save, in order.
    juce::Array<int> savedTypeCounts;
    std::optional<PluginScanResult> result;
};

// The children of a process: process id and state letter ('Z' for a zombie).
// JUCE's desktop asks "/usr/bin/gsettings" for the theme once, when the first window
// system object is made, waits 200 ms for it and leaves it unreaped when it is slower
// (under load): such a child is the window system's, not the scan's, and is not counted.
struct ChildInfo
{
    int pid = 0;
    char state = '?';
};

inline std::vector<ChildInfo> childrenOf (int parent)
{
    std::vector<ChildInfo> children;
    const int self = parent;

    if (DIR* proc = ::opendir ("/proc"))
    {
        while (const dirent* entry = ::readdir (proc))
        {
            const int pid = std::atoi (entry->d_name);
            if (pid <= 0)
                continue;

            const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
            // "pid (comm) S ppid ...": the command may hold spaces and parentheses.
            const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
            const auto command = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
            juce::StringArray fields;
            fields.addTokens (afterName, " ", "");
            if (fields.size() >= 2 && fields[1].getIntValue() == self && command != "gsettings")
                children.push_back ({ pid, (char) fields[0][0] });
        }
        ::closedir (proc);
    }
    return children;
}

inline std::vector<ChildInfo> childrenOfThisProcess()
{
    return childrenOf ((int) ::getpid());
}

// The scan workers of this process: each runs under the two processes of its guard.
inline std::vector<ChildInfo> workersOfThisProcess()
{
    std::vector<ChildInfo> workers;
    for (const auto& guard : childrenOfThisProcess())
        for (const auto& inner : childrenOf (guard.pid))
            for (const auto& worker : childrenOf (inner.pid))
                workers.push_back (worker);
    return workers;
}

// Waits until the condition holds; false after the timeout.
template <typename Condition>
bool waitUntil (Condition condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}

// Settings for a scan of `searchFolder` by the real executable, in a private folder of
// the running test.
inline CorvanePluginScanThread::Settings makeSettings (const juce::File& testFolder, const juce::File& searchFolder)
{
    CorvanePluginScanThread::Settings settings;
    settings.privateBase = testFolder.getChildFile ("private");
    settings.executable = juce::File (CORVANE_EXECUTABLE_PATH);
    settings.searchPath.add (searchFolder);
    settings.keptVariables = sanitizerVariables();
    return settings;
}

// A shell script standing in for the executable; the caller's text follows a line
// that puts the values of "--progress", "--deadmans", "--out" and "--filelist" into
// $progress, $pedal, $out and $list. Started in the guard mode, it hands over to the
// test guard program, which runs the script again as its command.
inline juce::File makeStandInExecutable (const juce::File& folder, const juce::String& body)
{
    const auto script = folder.getChildFile ("stand-in.sh");
    script.replaceWithText ("#!/bin/sh\n"
                            "if [ \"$1\" = \"--plugin-process-guard\" ]; then\n"
                            "  parent=\"$2\"; shift 2\n"
                            "  exec '" CORVANE_GUARDED_SHELL_CHILD_PATH "' --plugin-process-guard \"$parent\" --run-shell "
                            "'exec \"$0\" \"$@\"' \"$0\" \"$@\"\n"
                            "fi\n"
                            "while [ $# -gt 0 ]; do\n"
                            "  case \"$1\" in\n"
                            "    --progress) progress=\"$2\"; shift ;;\n"
                            "    --deadmans) pedal=\"$2\"; shift ;;\n"
                            "    --out) out=\"$2\"; shift ;;\n"
                            "    --filelist) list=\"$2\"; shift ;;\n"
                            "  esac\n"
                            "  shift\n"
                            "done\n"
                                + body + "\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return script;
}
} // namespace plugin_scan_test
