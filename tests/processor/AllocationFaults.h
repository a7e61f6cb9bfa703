#pragma once

#include <cstddef>

/** This executable's global operator new: fills every new block with a non-zero
    pattern, so that memory the code forgets to clear never reads as zero, keeps count
    of the blocks alive, and fails on demand as when memory runs out. */
class AllocationFaults
{
public:
    /** Blocks from operator new not yet deleted, in the whole process. */
    static long liveBlocks();

    /** The nth allocation of at least minimumSize bytes (counting from 1) by the calling
        thread throws std::bad_alloc; every later one succeeds. */
    static void failNthOnThisThread (int n, std::size_t minimumSize);

    /** Every allocation of at least minimumSize bytes by the calling thread fails. */
    static void failAllOnThisThread (std::size_t minimumSize);

    static void disarmOnThisThread();

    /** Allocations of at least the armed size seen by the calling thread since arming. */
    static int seenSinceArming();
};
