// A small program that builds the processor the way a host process would, for what a
// test cannot do inside its own process:
//   host-rule   reports on which thread designs run; a test starts it from copies placed
//               under folders of chosen names, since the rule looks at the path of the
//               running executable;
//   cycle <n>   opens and closes n instances, half of them processing and designing,
//               for a leak check under valgrind.
#include "ProcessorTestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
void report (const char* key, bool value)
{
    std::printf ("%s=%d\n", key, value ? 1 : 0);
}

int hostRule()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // Nothing below ever handles a message: a design that happens runs on the thread that asked.
    auto processor = std::make_unique<SorvelAudioProcessor>();
    SorvelAudioProcessorTestAccess access (*processor);

    report ("designed-in-constructor", access.filtersReady());
    report ("pending-after-constructor", processor->isUpdatePending());

    processortest::prepare (*processor);

    bool onMessageThread = true;
    bool blockDesigned = false;
    bool requestDesigned = false;

    std::thread audio ([&] {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();

        // The first block regrows the buffers, which ends with a request.
        processortest::processNoise (*processor);
        blockDesigned = processortest::filterSpectraAreDesigned (access);

        processortest::clearFilterSpectra (access);
        access.requestFilterUpdate();
        requestDesigned = processortest::filterSpectraAreDesigned (access);
    });
    audio.join();

    report ("audio-thread-is-message-thread", onMessageThread);
    report ("designed-in-block", blockDesigned);
    report ("designed-in-request", requestDesigned);
    report ("pending-at-end", processor->isUpdatePending());

    processor.reset();
    processortest::dispatchPendingMessages();
    return 0;
}

int cycle (int instances)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    for (int i = 0; i < instances; ++i)
    {
        auto processor = std::make_unique<SorvelAudioProcessor>();

        if (i % 2 == 1)
        {
            processortest::prepare (*processor, processortest::sampleRate, 256);

            for (int block = 0; block < 3; ++block)
                processortest::processNoise (*processor, 256, block);

            processortest::dispatchPendingMessages();

            for (int block = 0; block < 3; ++block)
                processortest::processNoise (*processor, 256, block);
        }

        processor.reset();
        processortest::dispatchPendingMessages();
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "host-rule") == 0)
        return hostRule();

    if (argc >= 3 && std::strcmp (argv[1], "cycle") == 0)
        return cycle (std::atoi (argv[2]));

    std::fprintf (stderr, "usage: %s host-rule | cycle <instances>\n", argv[0]);
    return 2;
}
