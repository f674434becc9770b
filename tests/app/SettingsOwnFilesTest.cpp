// The files the program keeps in its settings folder are written only as regular files
// of its own: a name that holds a link (to a user's file, to a device), a FIFO or a
// folder is never written through or onto; the entry is moved aside and said.

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"
#include "app/MainComponentStartup.h"
#include "app/SettingsTestFolder.h"
#include "audio/CorvaneAudioDeviceStartupState.h"
#include "model/files/OwnFiles.h"
#include "plugins/PluginCatalogFiles.h"
#include "plugins/PluginScanExchangeFiles.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
using corvane::test::SettingsTestFolder;

struct OwnFile
{
    const char* name;
    // Writes the file through the program's own writer; returns the sentence it said.
    std::function<juce::String (const juce::File&)> write;
};

// Each writer's sentence: given back, or recorded for the start-up's message.
juce::String recordedSentences()
{
    return corvane::settings_paths::takeMigrationProblems().joinIntoString ("\n");
}

std::vector<OwnFile> ownFiles()
{
    return {
        { "app-settings.xml",
          [] (const juce::File&)
          {
              juce::XmlElement section ("WindowSettings");
              section.setAttribute ("width", 800);
              EXPECT_TRUE (corvane::app_settings_store::saveSection (section));
              return recordedSentences();
          } },
        { "known-plugins.xml",
          [] (const juce::File&)
          {
              juce::KnownPluginList list;
              EXPECT_TRUE (main_component_startup::saveKnownPluginList (list));
              return recordedSentences();
          } },
        { "plugin-search-paths.txt",
          [] (const juce::File& file)
          {
              juce::String notice;
              EXPECT_TRUE (corvane::plugin_catalog_files::writeSearchPathFile (file, { "/opt/vst3" }, notice));
              return notice;
          } },
        { "plugin-scan-skipped.txt",
          [] (const juce::File& file)
          {
              juce::String notice;
              EXPECT_TRUE (main_component_plugin_scan::writeSkippedListFile (file, "/x.vst3\tcrashed while scanning", notice));
              return notice;
          } },
        { "audio-settings.xml",
          [] (const juce::File& file)
          {
              juce::XmlElement setup ("DEVICESETUP");
              setup.setAttribute ("audioOutputDeviceName", "Out");
              juce::String notice;
              EXPECT_TRUE (audio_device_state_file::writeStateFile (setup, file, notice));
              return notice;
          } },
    };
}

struct StatOf
{
    bool exists = false;
    mode_t mode = 0;
    dev_t rdev = 0;
    ino_t inode = 0;
};

StatOf lstatOf (const juce::File& file)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { true, info.st_mode, info.st_rdev, info.st_ino };
}

juce::String linkText (const juce::File& file)
{
    char buffer[4096];
    const auto length = ::readlink (file.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
    return length > 0 ? juce::String::fromUTF8 (buffer, (int) length) : juce::String();
}

TEST (SettingsOwnFiles, LinksFifosDevicesAndFoldersAtTheirNamesAreMovedAsideAndNeverWrittenThrough)
{
    enum class Kind
    {
        linkToUserFile,
        fifo,
        linkToDevice,
        folder
    };

    for (const auto& own : ownFiles())
    {
        for (const auto kind : { Kind::linkToUserFile, Kind::fifo, Kind::linkToDevice, Kind::folder })
        {
            SCOPED_TRACE (juce::String (own.name) + " as kind " + juce::String ((int) kind));
            const SettingsTestFolder folder;
            const auto settings = folder.settingsFolder();
            ASSERT_TRUE (settings.createDirectory());
            ASSERT_EQ (corvane::settings_paths::getSettingsDirectory(), settings);
            corvane::settings_paths::takeMigrationProblems();
            const auto file = settings.getChildFile (own.name);

            // Outside the settings folder: the user's file, and a device node of the
            // test's own (as root, a link to /dev/null would put the machine's at risk
            // were the writer wrong).
            const auto userFile = folder.getBase().getChildFile ("user-notes.txt");
            const juce::String userText ("the user's own text");
            ASSERT_TRUE (userFile.replaceWithText (userText));
            const auto device = folder.getBase().getChildFile ("null-device");

            switch (kind)
            {
                case Kind::linkToUserFile:
                    ASSERT_EQ (::symlink (userFile.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
                    break;
                case Kind::fifo:
                    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
                    break;
                case Kind::linkToDevice:
                    if (::mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) != 0)
                    {
                        if (::geteuid() == 0)
                            continue; // no device of our own to point at; /dev/null is never risked as root
                        ASSERT_EQ (::symlink ("/dev/null", device.getFullPathName().toRawUTF8()), 0);
                    }
                    ASSERT_EQ (::symlink (device.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
                    break;
                case Kind::folder:
                    ASSERT_TRUE (corvane::test::writeText (file.getChildFile ("inside.txt"), "kept"));
                    break;
            }
            const auto before = lstatOf (file);
            const auto deviceBefore = lstatOf (device);

            const auto sentence = own.write (file);

            // A regular file of ours now stands at the name.
            const auto after = lstatOf (file);
            EXPECT_TRUE (after.exists && S_ISREG (after.mode)) << "a regular file at the name";
            EXPECT_GT (file.getSize(), 0);

            // What stood there is kept aside, as it was.
            const auto aside = settings.getChildFile (file.getFileNameWithoutExtension() + ".not-a-file" + file.getFileExtension());
            const auto moved = lstatOf (aside);
            EXPECT_TRUE (moved.exists && moved.inode == before.inode && (moved.mode & S_IFMT) == (before.mode & S_IFMT))
                << aside.getFullPathName();
            if (kind == Kind::linkToUserFile)
            {
                EXPECT_EQ (linkText (aside), userFile.getFullPathName());
            }
            if (kind == Kind::folder)
            {
                EXPECT_EQ (aside.getChildFile ("inside.txt").loadFileAsString(), "kept");
            }

            // Nothing was written through the links.
            EXPECT_EQ (userFile.loadFileAsString(), userText);
            const auto deviceAfter = lstatOf (device);
            EXPECT_EQ (deviceAfter.inode, deviceBefore.inode);
            EXPECT_EQ (deviceAfter.mode, deviceBefore.mode);
            EXPECT_EQ (deviceAfter.rdev, deviceBefore.rdev);

            // One sentence says what was there and where it went.
            EXPECT_TRUE (sentence.contains ("\"" + file.getFullPathName() + "\"")) << sentence;
            EXPECT_TRUE (sentence.contains ("\"" + aside.getFullPathName() + "\"")) << sentence;
            EXPECT_TRUE (sentence.contains (kind == Kind::fifo ? "named pipe" : (kind == Kind::folder ? "a folder" : "a symbolic link")))
                << sentence;
            EXPECT_TRUE (sentence.trim().endsWithChar ('.')) << sentence;
        }
    }
}

TEST (SettingsOwnFiles, AnEntryThatCannotBeMovedAsideIsNotWrittenAndSaidSo)
{
    const SettingsTestFolder folder;
    const auto settings = folder.settingsFolder();
    ASSERT_TRUE (settings.createDirectory());

    // A name so long that no longer name can be made from it: the entry cannot be
    // moved aside, so it stays, and nothing is written.
    const auto file = settings.getChildFile (juce::String::repeatedString ("n", 245) + ".txt");
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    juce::String notice;
    EXPECT_FALSE (corvane::own_files::writeWhole (file, "x", 1, notice));
    EXPECT_TRUE (S_ISFIFO (lstatOf (file).mode));
    EXPECT_TRUE (notice.contains ("could not be moved aside") && notice.contains ("did not write")) << notice;
}

TEST (SettingsOwnFiles, AFileMadeAtTheAsideNameAfterItWasChosenIsNeverReplaced)
{
    const SettingsTestFolder folder;
    const auto settings = folder.settingsFolder();
    ASSERT_TRUE (settings.createDirectory());
    const auto userFile = settings.getSiblingFile ("user-file.txt");
    ASSERT_TRUE (userFile.replaceWithText ("the user's"));
    const auto file = settings.getChildFile ("known-plugins.xml");
    ASSERT_EQ (::symlink (userFile.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    // Someone else makes a file at the chosen name between its choice and the move.
    juce::StringArray chosen;
    juce::String notice;
    bool made = false;
    const auto makeAtFirstChoice = [&] (const juce::File& aside)
    {
        chosen.add (aside.getFileName());
        if (chosen.size() == 1)
            made = aside.replaceWithText ("made meanwhile");
    };
    ASSERT_TRUE (corvane::own_files::clearName (file, notice, makeAtFirstChoice));
    EXPECT_TRUE (made);

    EXPECT_EQ (chosen, (juce::StringArray { "known-plugins.not-a-file.xml", "known-plugins.not-a-file(2).xml" }));
    const auto first = settings.getChildFile ("known-plugins.not-a-file.xml");
    const auto second = settings.getChildFile ("known-plugins.not-a-file(2).xml");
    EXPECT_FALSE (first.isSymbolicLink());
    EXPECT_EQ (first.loadFileAsString(), "made meanwhile");
    EXPECT_TRUE (second.isSymbolicLink());
    EXPECT_EQ (linkText (second), userFile.getFullPathName());
    EXPECT_FALSE (file.exists() || file.isSymbolicLink());
    EXPECT_EQ (userFile.loadFileAsString(), "the user's");
    EXPECT_TRUE (notice.contains (second.getFullPathName())) << notice;
}
} // namespace
