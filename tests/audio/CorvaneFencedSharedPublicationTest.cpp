#include "audio/CorvaneFencedSharedPublication.h"
#include "audio/CorvaneReaderFence.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A reader inside its scope keeps the holder it may have loaded: the replaced object
// stays alive (the publication holds no other reference here) until the reader has
// left, and is freed by the writer's next release after that.
template <typename Fence, typename Scope>
void checkReplacedObjectOutlivesTheReadUnderway()
{
    Fence fence;
    CorvaneFencedSharedPublication<const int, Fence> publication (fence);
    EXPECT_EQ (publication.load(), nullptr);

    auto first = std::make_shared<const int> (1);
    std::weak_ptr<const int> watchFirst = first;
    publication.publish (std::move (first));
    {
        const Scope reading (fence);
        EXPECT_EQ (*publication.load(), 1);
        publication.publish (std::make_shared<const int> (2));
        EXPECT_FALSE (watchFirst.expired());
        EXPECT_EQ (publication.releaseRetired(), 1);
        EXPECT_FALSE (watchFirst.expired());
    }
    EXPECT_EQ (publication.releaseRetired(), 0);
    EXPECT_TRUE (watchFirst.expired());

    // A reader's copy outlives the holder it came from.
    std::shared_ptr<const int> copy;
    {
        const Scope reading (fence);
        copy = publication.load();
    }
    publication.publish (std::make_shared<const int> (3));
    EXPECT_EQ (publication.releaseRetired(), 0);
    EXPECT_EQ (*copy, 2);
    EXPECT_EQ (copy.use_count(), 1);
    EXPECT_EQ (*publication.load(), 3);
}

TEST (CorvaneFencedSharedPublication, AReplacedObjectOutlivesTheBlockUnderway)
{
    checkReplacedObjectOutlivesTheReadUnderway<CorvaneAudioBlockFence, CorvaneAudioBlockFence::BlockScope>();
}

TEST (CorvaneFencedSharedPublication, AReplacedObjectOutlivesTheReadUnderway)
{
    checkReplacedObjectOutlivesTheReadUnderway<CorvaneReaderFence, CorvaneReaderFence::ReadScope>();
}

// Readers on several threads may overlap: the replaced object waits for the last one.
TEST (CorvaneFencedSharedPublication, OverlappingReadersAllHoldTheReplacedObject)
{
    CorvaneReaderFence fence;
    CorvaneFencedSharedPublication<const int, CorvaneReaderFence> publication (fence);
    auto first = std::make_shared<const int> (1);
    std::weak_ptr<const int> watchFirst = first;
    publication.publish (std::move (first));

    auto outer = std::make_unique<CorvaneReaderFence::ReadScope> (fence);
    {
        const CorvaneReaderFence::ReadScope inner (fence);
        publication.publish (std::make_shared<const int> (2));
    }
    EXPECT_EQ (publication.releaseRetired(), 1);
    EXPECT_FALSE (watchFirst.expired());
    outer.reset();
    EXPECT_EQ (publication.releaseRetired(), 0);
    EXPECT_TRUE (watchFirst.expired());
}
} // namespace
