#pragma once

// A folder that the running thread (and every thread and process it starts) really
// cannot read. Permission bits stop everyone but root, and the tests run as root in
// some places: while the guard lives, the calling thread's effective capabilities lose
// the two that let root read past permission bits (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), so mode 000 stops it too. Capabilities belong to a thread and
// are inherited by the threads and processes it creates; nothing else in the process
// is touched, and the guard gives them back.

#include <juce_core/juce_core.h>

#include <dirent.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace unreadable_folder_test
{
class ScopedNoReadOverride
{
public:
    ScopedNoReadOverride()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;

        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active = ::syscall (SYS_capset, &header, reduced) == 0;
    }

    ~ScopedNoReadOverride()
    {
        if (active)
            ::syscall (SYS_capset, &header, saved);
    }

    ScopedNoReadOverride (const ScopedNoReadOverride&) = delete;
    ScopedNoReadOverride& operator= (const ScopedNoReadOverride&) = delete;

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool active = false;
};

// Makes `folder` unreadable (mode 000) and checks that it now is for this thread;
// false (the caller skips, saying why) when nothing here can make it so.
inline bool folderIsUnreadable (const juce::File& folder)
{
    if (::chmod (folder.getFullPathName().toRawUTF8(), 0) != 0)
        return false;
    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return true;
    ::closedir (dir);
    return false;
}

// Gives the folder back its mode, so the test's folders can be removed.
inline void makeReadable (const juce::File& folder)
{
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
}
} // namespace unreadable_folder_test
