#pragma once

#include <vector>

/** Counts, checks and on demand fails the processor's calls into FFTW.

    This executable carries its own versions of the FFTW functions that the FFT wrapper
    calls; each passes the call on to FFTW. Planning, plan destruction and execution are
    reported to SharedLockMonitor as violations when the calling thread does not hold the
    processing lock. Calls that FFTW makes to itself while planning are passed on
    untouched. */
class FftwMonitor
{
public:
    /** Plans made and destroyed by this process so far. */
    static long plansMade();
    static long plansDestroyed();

    /** Buffers from fftwf_malloc not yet given back. */
    static long liveBuffers();

    /** Transform lengths of the plans made by the calling thread since the last call. */
    static std::vector<int> takePlanLengthsOfThisThread();

    /** Makes the nth fftwf_malloc (counting from 1) of the calling thread, or its nth
        planner call, fail as FFTW does when it has no memory or no plan; 0 disarms. */
    static void failNthBufferOnThisThread (int n);
    static void failNthPlanOnThisThread (int n);
};
