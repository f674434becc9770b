/*
 * Frees pooled objects by compacting the vector in place, reading a use count of one as the pool's
 * own reference.
 */
#include "model/SampleMapReleasePool.h"

#include <algorithm>

int SampleMapReleasePool::releaseUnused()
{
    const auto before = pool.size();
    pool.erase (std::remove_if (pool.begin(), pool.end(),
                                [] (const std::shared_ptr<const void>& held)
                                { return held.use_count() <= 1; }),
                pool.end());
    return static_cast<int> (before - pool.size());
}
