#pragma once

#include <juce_core/juce_core.h>

// Emptying the imported-audio cache (corvane::imported_audio_cache), and telling
// whether a file lies inside it. The same rules hold as for the maintenance: only
// what lies inside the root is touched, reached from the root without following a
// link, and a root that is a link or another user's is refused. Message thread or a
// job's worker thread.
namespace corvane::imported_audio_cache
{
// Whether an existing file lies inside a usable root: its real folder (links resolved)
// is the real root or below it. False for a missing file and while the root is
// missing, a link or another user's.
bool isInsideCache (const juce::File& file);

// Whether a cache file may be made at `file`, a path some other file names (a
// project's derived audio): the nearest folder of the path that exists lies inside a
// usable root by identity (links resolved), no name below it is "." or "..", and
// nothing but a plain file with one name stands at the path now. The path itself and
// the folders down to it may be missing (maintenance removes emptied folders). False
// for every other path, and while the root is missing, a link or another user's.
bool mayWriteCacheFile (const juce::File& file);

// The outcome of emptying the cache: `error` is one sentence, empty on success.
struct ClearReport
{
    bool cleared = false;
    int removedEntries = 0;
    juce::String error;
};

// Empties the root: every file, link and folder below it is removed, each reached from
// the root without following a link (a link is removed, never what it points to). The
// root itself stays, or is created when it is missing. A root that is a link or
// another user's is refused and nothing is touched.
ClearReport clearAll();
} // namespace corvane::imported_audio_cache
