// A program the tests of left-behind temporary files start: it replaces one file
// through AtomicFileReplacement, writes part of the new content, says where its
// temporary file is and then waits, in the middle of the write, for the test to kill
// it.
//
//   corvane_atomic_write_child <target file> plain|cleanup
//
// "cleanup" installs the termination cleanup first, as the application does at its
// start. Prints the temporary file's full path and a line feed once the bytes are on
// the disk. Exit status 2 for wrong arguments, 3 when the write couldn't start, 4 when
// nobody killed it within a minute.

#include "model/AtomicFileReplacement.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[2], "plain") != 0 && std::strcmp (argv[2], "cleanup") != 0))
        return 2;

    if (std::strcmp (argv[2], "cleanup") == 0)
        AtomicFileReplacement::installTerminationCleanup();

    AtomicFileReplacement replacement (juce::File (juce::String::fromUTF8 (argv[1])));
    auto stream = replacement.createOutputStream();

    if (stream == nullptr)
        return 3;

    const std::vector<char> part (100000, 'n');

    if (! stream->write (part.data(), part.size()))
        return 3;

    stream->flush();
    std::printf ("%s\n", replacement.getTemporaryFile().getFullPathName().toRawUTF8());
    std::fflush (stdout);

    for (int i = 0; i < 600; ++i)
        ::usleep (100000);

    return 4;
}
