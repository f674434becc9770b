#include "transforms/SampleMapTransformScratch.h"

#include <algorithm>
#include <cstdlib>

namespace sample_map_remap_operations::transform_scratch
{
namespace
{
// Blocks below this come from the heap's own free lists, which keep them.
constexpr std::size_t smallestKept = std::size_t { 64 } << 10;
// At most this much is kept per thread (more than a transform of 300,000 regions uses
// at once); a block that would pass it is freed.
constexpr std::size_t mostKept = std::size_t { 96 } << 20;

// In front of a large block: its usable size, padded to keep the block aligned.
constexpr std::size_t header = 64;

struct Block
{
    void* memory;      // from malloc, the header included
    std::size_t bytes; // usable, past the header
};

struct Kept
{
    std::vector<Block> blocks;
    std::size_t bytes = 0;

    ~Kept()
    {
        for (const auto& b : blocks)
            std::free (b.memory);
    }
};

Kept& kept()
{
    thread_local Kept blocks;
    return blocks;
}

// Large blocks are rounded up to a page multiple, so a list that grows a little reuses
// its block rather than taking a new one.
std::size_t rounded (std::size_t bytes) noexcept
{
    constexpr std::size_t page = 4096;
    return (bytes + page - 1) / page * page;
}
} // namespace

void* take (std::size_t bytes)
{
    if (bytes < smallestKept)
    {
        if (void* memory = std::malloc (std::max<std::size_t> (bytes, 1)))
            return memory;
        throw std::bad_alloc();
    }
    const auto size = rounded (bytes);
    auto& k = kept();
    // The smallest kept block that is large enough.
    auto best = k.blocks.end();
    for (auto b = k.blocks.begin(); b != k.blocks.end(); ++b)
        if (b->bytes >= size && (best == k.blocks.end() || b->bytes < best->bytes))
            best = b;
    if (best != k.blocks.end())
    {
        auto* memory = static_cast<char*> (best->memory);
        k.bytes -= best->bytes;
        k.blocks.erase (best);
        return memory + header;
    }
    // A large block begins with its usable size, so that it is kept at its full size
    // whatever list it served last.
    auto* memory = static_cast<char*> (std::malloc (header + size));
    if (memory == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*> (memory) = size;
    return memory + header;
}

void give (void* block, std::size_t bytes) noexcept
{
    if (block == nullptr)
        return;
    if (bytes < smallestKept)
    {
        std::free (block);
        return;
    }
    auto* memory = static_cast<char*> (block) - header;
    const auto size = *reinterpret_cast<const std::size_t*> (memory);
    auto& k = kept();
    if (k.bytes + size > mostKept)
    {
        std::free (memory);
        return;
    }
    try
    {
        k.blocks.push_back ({ memory, size });
        k.bytes += size;
    }
    catch (...)
    {
        std::free (memory);
    }
}
} // namespace sample_map_remap_operations::transform_scratch
