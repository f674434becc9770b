#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>

// While a scope exists, SampleMapSourceFileResolver::getExistingFile on its thread asks
// the file system about each path text once and answers again from what it heard: for
// a job that resolves the same files many times over (thousands of regions of a few
// hundred samples) within a stretch where it changes none of them. Scopes nest; each
// keeps its own answers. Not for use across threads.
namespace sample_map_existing_files
{
class Scope
{
public:
    Scope();
    ~Scope();

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

private:
    std::unordered_map<juce::String, juce::File> known;
    std::unordered_map<juce::String, juce::File>* previous;
};
} // namespace sample_map_existing_files
