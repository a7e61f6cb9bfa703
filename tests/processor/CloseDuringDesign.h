#pragma once

// A host that closes an instance from another thread than its GUI thread, while JUCE's
// message thread is in the middle of one of the instance's designs. The design is held up
// at a chosen stage through the processor's test hook, so the close always lands there.

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace processortest
{
using DesignStage = SorvelAudioProcessorTestAccess::DesignStage;

/** What the close did while the design was held up. */
struct CloseDuringDesign
{
    bool designHeldUp = false;                 // the design reached the chosen stage
    bool closeBegan = false;                   // the other thread called the destructor meanwhile
    bool buffersKeptWhileHeldUp = false;       // nothing was freed while the design waited there
    bool buffersThereAtProcessingLock = false; // the design found them once it held the processing lock
    bool closeFinished = false;                // the destructor finished, after the design
};

/** A stage at which a design is held up, for suites that run the close at each. */
struct StageCase
{
    const char* label;
    DesignStage stage;
};

inline void PrintTo (const StageCase& stageCase, std::ostream* os)
{
    *os << stageCase.label;
}

inline auto everyStage()
{
    return ::testing::Values (StageCase { "BeforeItsFirstSharedLock", DesignStage::started },
                              StageCase { "HoldingTheProcessingLock", DesignStage::holdingProcessingLock });
}

inline std::string stageName (const ::testing::TestParamInfo<StageCase>& info)
{
    return info.param.label;
}

/** How long the destructor is given to get ahead of a held-up design, if anything let it.
    A destructor that does not wait finishes in a fraction of this. */
constexpr auto closeHeadStart = std::chrono::milliseconds (300);

/** Waits for a condition that another thread brings about; false if it never comes. */
inline bool waitUntil (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + generousTimeout;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** A failure after which the design would run on a deleted instance, or a destructor is
    stuck holding what others wait for: nothing sensible can follow in this process. */
[[noreturn]] inline void stopTheRun (const char* what)
{
    std::fprintf (stderr, "FATAL: %s\n", what);
    std::fflush (stderr);
    std::_Exit (3);
}

/** An instance with buffers and plans, and a design waiting for the message thread. */
inline std::unique_ptr<SorvelAudioProcessor> instanceWithDesignPending()
{
    auto processor = std::make_unique<SorvelAudioProcessor>();
    prepare (*processor);
    processNoise (*processor); // the first block's regrowth asks for a design
    return processor;
}

/** Runs the pending design on this thread, JUCE's message thread, holds it up at the given
    stage and meanwhile deletes the processor on another thread. The processor is gone
    when this returns. */
inline CloseDuringDesign closeDuringDesign (std::unique_ptr<SorvelAudioProcessor> processor, DesignStage stage)
{
    CloseDuringDesign seen;
    auto* const instance = processor.release();
    SorvelAudioProcessorTestAccess access (*instance);
    std::atomic<bool> closeBegan { false };
    std::atomic<bool> closeFinished { false };
    std::thread closer;

    const auto buffersThere = [&access] {
        return access.inputFifo (0) != nullptr && access.positiveTiltLinear() != nullptr
               && access.blockFft().getSize() > 0 && access.cepstrumFft().getSize() > 0;
    };

    access.onDesignStage ([&] (DesignStage reached) {
        if (reached == stage && ! closer.joinable())
        {
            seen.designHeldUp = true;
            closer = std::thread ([&] {
                closeBegan = true;
                delete instance;
                closeFinished = true;
            });

            seen.closeBegan = waitUntil ([&] { return closeBegan.load(); });
            std::this_thread::sleep_for (closeHeadStart);

            if (closeFinished)
                stopTheRun ("the instance was destroyed while one of its designs was held up");

            seen.buffersKeptWhileHeldUp = buffersThere();
        }

        if (reached == DesignStage::holdingProcessingLock && closer.joinable())
            seen.buffersThereAtProcessingLock = ! closeFinished && buffersThere();
    });

    dispatchPendingMessages();

    if (! closer.joinable())
    {
        delete instance; // the design never came; nothing raced
        return seen;
    }

    if (! waitUntil ([&] { return closeFinished.load(); }))
        stopTheRun ("the destructor did not finish after the design had");

    closer.join();
    seen.closeFinished = true;
    return seen;
}

/** After a design that was held up: the close waited for it and freed nothing under it. */
inline void expectCloseWaitedForTheDesign (const CloseDuringDesign& seen)
{
    EXPECT_TRUE (seen.closeBegan);
    EXPECT_TRUE (seen.buffersKeptWhileHeldUp) << "freed while the design was held up";
    EXPECT_TRUE (seen.buffersThereAtProcessingLock) << "the design went on without its buffers";
    EXPECT_TRUE (seen.closeFinished);
}
} // namespace processortest
