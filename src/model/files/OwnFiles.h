#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The files the program keeps in its own folders (the settings file, the plug-in lists,
// the audio device state and the like) are written only as the regular files they
// must be. Whatever else is found at such a name (a symbolic link, a folder, a FIFO, a
// device, a socket) is never written through or onto: it is moved aside within its
// folder, as a damaged file is, and said in one sentence, and a new file is written in
// its place.
//
// Plain functions; any thread. Two writers of one name must not run at once.
namespace corvane::own_files
{
// What stands at the name itself (a link is not followed).
enum class Entry
{
    missing,
    file,
    link,
    folder,
    fifo,
    device,
    socket,
    other
};

Entry entryAt (const juce::File& file);

// "a symbolic link", "a folder", "a named pipe (FIFO)", "a device", "a socket".
juce::String describe (Entry entry);

// The name an entry is moved aside to: "app-settings.xml" gives
// "app-settings.not-a-file.xml", numbered ("app-settings.not-a-file(2).xml") when
// taken; a name is taken when anything stands there, a dangling link included.
juce::File asideNameFor (const juce::File& file);

// Makes the name ready for a new regular file: when it holds anything but a regular
// file, that entry is renamed aside (asideNameFor) and `notice` gets one sentence
// saying what it was and where it went. The move never replaces anything: should an
// entry appear at the aside name after it was chosen, the next free name is taken. False
// when such an entry could not be moved (`notice` then says that nothing was written);
// true otherwise, `notice` left empty when there was nothing to move.
//
// `beforeMove` (for tests) runs with the aside name between its choice and the move.
bool clearName (const juce::File& file, juce::String& notice,
                const std::function<void (const juce::File& aside)>& beforeMove = {});

// Writes the whole new content of the own file: clearName, then `writeContent` into a
// temporary file that is renamed over the name (AtomicFileReplacement::Kind::ownFile),
// whole or not at all. `writeContent` returns false to write nothing. False when
// nothing was written; `notice` as clearName leaves it, and says so when something was
// moved aside but no new file took its place.
bool write (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContent, juce::String& notice);

// write() with bytes already in memory.
bool writeWhole (const juce::File& file, const void* data, size_t size, juce::String& notice);
} // namespace corvane::own_files
