#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <unordered_map>

// While a scope exists, SampleMapSourceFileResolver::getExistingFile on its thread asks
// the file system about each path text once and answers again from what it heard: for
// a job that resolves the same files many times over (thousands of regions of a few
// hundred samples) within a stretch where it changes none of them. Scopes nest; each
// keeps its own answers. Not for use across threads.
//
// The paths are hashed by their bytes, and the last path asked about is answered
// without a look-up when the same string is asked about again (a large map's
// neighbouring regions share their path strings).
namespace sample_map_existing_files
{
class Scope
{
public:
    Scope();
    ~Scope();

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

    struct PathHash
    {
        size_t operator() (const juce::String& path) const noexcept
        {
            return std::hash<std::string_view>() (std::string_view (path.toRawUTF8(), path.getNumBytesAsUTF8()));
        }
    };

    // What a scope has heard (SampleMapSourceFileResolver::getExistingFile).
    struct Answers
    {
        std::unordered_map<juce::String, juce::File, PathHash> known;
        juce::String lastPath; // held, so its storage cannot stand for another text
        juce::File lastAnswer;
    };

private:
    Answers answers;
    Answers* previous;
};

// Whether a scope exists on this thread.
bool inScope() noexcept;

// Tells the innermost scope of this thread, if any, what a look at the absolute path
// found (`exists`: something that is not a folder is there), so that it is not asked
// about again: for a reader that looked at the files itself, on threads of its own.
void remember (const juce::String& path, bool exists);
} // namespace sample_map_existing_files
