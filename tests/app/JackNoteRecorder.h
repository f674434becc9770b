#pragma once

// The program's audio on a private JACK server, for process tests: the settings that
// start the program on that server, and a recorder of the server's ports.

#include "app/ApplicationProcess.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace app_process_test
{
// The audio settings the program starts with: the JACK device of the server the test
// started (the JACK type finds the server by the JACK_DEFAULT_SERVER the program
// inherits), its playback ports as the output, 48 kHz in blocks of 256.
inline void writeJackAudioSettings (const ScratchHome& scratch)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "");
    setup.setAttribute ("audioDeviceRate", 48000);
    setup.setAttribute ("audioDeviceBufferSize", 256);
    ASSERT_TRUE (setup.writeTo (scratch.settingsFolder().getChildFile ("audio-settings.xml")));
}

// The recorder of two output ports of the server whose names match `ports` (the
// program's are "JUCEJack:out_1" and "JUCEJack:out_2", as the JACK type names its
// client): one sounding passage into a WAV file, counted in frames of the server (see
// tests/tools/JackNoteRecorder.cpp). Asked to stop (which it does cleanly, leaving the
// server's graph), then killed, and always reaped when it goes.
class NoteRecorder
{
public:
    NoteRecorder (const juce::File& wavFile, const std::string& ports)
        : file (wavFile), log (wavFile.withFileExtension ("log"))
    {
        std::vector<std::string> arguments { CORVANE_JACK_NOTE_RECORDER_PATH, file.getFullPathName().toStdString(),
                                             ports, "2", "120" };
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto logPath = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~NoteRecorder()
    {
        if (pid <= 0 || reaped)
            return;
        ::kill (pid, SIGTERM);
        if (! waitUntil ([&]
                         { return ended(); },
                         std::chrono::seconds (20)))
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
    }

    NoteRecorder (const NoteRecorder&) = delete;
    NoteRecorder& operator= (const NoteRecorder&) = delete;

    // Once its ports are connected to the program's outputs.
    bool waitUntilRecording (std::chrono::milliseconds timeout)
    {
        return pid > 0 && waitUntil ([&]
                                     { return output().contains ("recording") || ended(); },
                                     timeout)
               && output().contains ("recording");
    }

    // Once it has written the passage and ended well.
    bool waitUntilWritten (std::chrono::milliseconds timeout)
    {
        return pid > 0 && waitUntil ([&]
                                     { return ended(); },
                                     timeout)
               && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    juce::String output() const { return log.loadFileAsString(); }

private:
    bool ended()
    {
        if (! reaped && ::waitpid (pid, &status, WNOHANG) == pid)
            reaped = true;
        return reaped;
    }

    juce::File file, log;
    pid_t pid = -1;
    int status = 0;
    bool reaped = false;
};
} // namespace app_process_test
