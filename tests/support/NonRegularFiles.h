#pragma once

// Names that hold something other than a regular file, for tests of writers that must
// leave such things as they are: a character device (a scratch copy of the null
// device, made only where the test may make one), a FIFO and a socket, and what the
// file system says about a name, to see that it is unchanged afterwards. Nothing here
// opens the thing it makes: a FIFO would wait for a writer.

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace test_support
{
enum class NonRegularFile
{
    device,
    fifo,
    socket
};

inline const char* nameOf (NonRegularFile kind)
{
    switch (kind)
    {
        case NonRegularFile::device:
            return "device";
        case NonRegularFile::fifo:
            return "FIFO";
        case NonRegularFile::socket:
            return "socket";
    }
    return "?";
}

// Makes `kind` at `file`. Empty when it was made, else why not. A device needs the
// superuser and a system that lets it make one; the caller skips what it can't make.
inline std::string makeNonRegularFile (NonRegularFile kind, const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();

    switch (kind)
    {
        case NonRegularFile::device:
            if (::geteuid() != 0)
                return "making a device needs the superuser";
            // The numbers of the null device: nothing is lost if something opened it.
            if (::mknod (path, S_IFCHR | 0666, makedev (1, 3)) != 0)
                return std::string ("mknod refused: ") + std::strerror (errno);
            return {};

        case NonRegularFile::fifo:
            if (::mkfifo (path, 0600) != 0)
                return std::string ("mkfifo refused: ") + std::strerror (errno);
            return {};

        case NonRegularFile::socket:
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            if (std::strlen (path) >= sizeof (address.sun_path))
                return "the path is too long for a socket";
            std::strcpy (address.sun_path, path);
            const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0)
                return std::string ("socket refused: ") + std::strerror (errno);
            // The name stays after the socket is closed.
            const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
            const int bindError = errno;
            ::close (fd);
            return bound ? std::string() : std::string ("bind refused: ") + std::strerror (bindError);
        }
    }

    return "unknown kind";
}

// What the file system says about the name itself (a link is not followed).
struct NameIdentity
{
    bool exists = false;
    mode_t mode = 0;
    dev_t rdev = 0;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator== (const NameIdentity&) const = default;
};

inline NameIdentity identityOf (const juce::File& file)
{
    struct stat info
    {};
    NameIdentity identity;
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.mode = info.st_mode;
    identity.rdev = info.st_rdev;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
}

inline std::ostream& operator<< (std::ostream& out, const NameIdentity& identity)
{
    if (! identity.exists)
        return out << "nothing";
    return out << "mode " << std::oct << identity.mode << std::dec << ", rdev " << identity.rdev << ", inode " << identity.inode;
}
} // namespace test_support
