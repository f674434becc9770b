#include "model/files/RegularFile.h"

#include <sys/stat.h>

namespace corvane
{
bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return false;

    return S_ISREG (info.st_mode);
}
} // namespace corvane
