// libFuzzer target for the structure check in front of every XML read: whatever it
// accepts, JUCE's reader must parse into a tree exactly as deep as the check
// measured (never deeper: its recursion is what the check bounds), and a refused
// text is never handed to JUCE. The limit is small so that deep inputs are cheap to
// reach. The bytes are decoded as a file's are. Needs juce_core.

#include "model/XmlDepthLimit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
int treeDepth (const juce::XmlElement& element)
{
    int deepestChild = 0;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepestChild = juce::jmax (deepestChild, treeDepth (*child));
    return 1 + deepestChild;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    namespace depth = corvane::xml_depth_limit;
    constexpr int limit = 12;

    const auto text = depth::textFromBytes (data, size);
    const auto check = depth::checkStructure (text, limit);

    if (check.outcome == depth::Outcome::tooDeep && check.depth != limit + 1)
        std::abort();

    if (check.outcome != depth::Outcome::accepted)
    {
        if (depth::parseText (text, limit) != nullptr)
            std::abort();
        return 0;
    }

    if (check.depth < 1 || check.depth > limit)
        std::abort();

    const auto parsed = juce::parseXML (text);
    if (parsed == nullptr || treeDepth (*parsed) != check.depth)
        std::abort();

    return 0;
}
