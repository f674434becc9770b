#pragma once

#include "project/CorvaneProjectDocument.h"
#include "project/ProjectSizeLimits.h"

#include <juce_core/juce_core.h>

#include <array>

namespace project_limit_test
{
// One limit of the project reader an addition can pass: the count it bounds, the most
// it allows and the sentence that refuses an addition past it.
struct AdditionLimit
{
    const char* limit;
    juce::int64 project_size_limits::Size::*count;
    juce::int64 maximum;
    juce::String sentence;
};

inline std::array<AdditionLimit, 3> additionLimits()
{
    using Size = project_size_limits::Size;
    using Limits = CorvaneProjectDocument::Limits;
    return { {
        { "regions", &Size::regions, Limits::maximumRegions,
          "Adding these would give the project more regions than Corvane can open (at most 300,000)." },
        { "layers", &Size::layers, Limits::maximumLayers,
          "Adding these would give the project more layers than Corvane can open (at most 300,000)." },
        { "elements", &Size::elements, Limits::maximumXmlElements,
          "Adding these would make the project too large to open: it would hold more than 3,000,000 XML elements." },
    } };
}
} // namespace project_limit_test
