/*
 * Sits in front of the single-precision FFTW functions the processor calls: each call passes
 * through here and then to FFTW's own function, found by real(). OuterCall's thread-local depth
 * tells a call from outside apart from FFTW calling these same symbols while it works. Only outer
 * calls are checked against the processing lock, counted, or made to fail by an armed countdown.
 * Counters are process-wide atomics. Plan lengths and countdowns are per thread, so a test must
 * read and arm them on the thread that calls FFTW.
 */
#include "FftwMonitor.h"

#include "SharedLockMonitor.h"

#include <atomic>
#include <utility>

#include <dlfcn.h>
#include <fftw3.h>

namespace
{
// Counted only for outer calls, and only for non-null plans, buffers or pointers.
std::atomic<long> made { 0 };
std::atomic<long> destroyed { 0 };
std::atomic<long> liveFftwBuffers { 0 };

// Nesting of wrapped calls on this thread; 0 means none is under way.
thread_local int depth = 0;
thread_local std::vector<int> planLengths;
// 0 disarms. With n > 0 the nth outer call returns null. Example: with 2, the first call takes it
// to 1 and goes ahead, the second takes it to 0 and returns null, and after that it stays
// disarmed.
thread_local int bufferFailureCountdown = 0;
thread_local int planFailureCountdown = 0;

/** FFTW's own function. With every function the processor calls defined here, the
    linker may leave FFTW out as unneeded, so it is loaded by name when missing. */
template <typename Function>
Function real (const char* name)
{
    // RTLD_NEXT skips this executable's definition. Each wrapper keeps the result in a static, so
    // the lookup runs once per function.
    if (void* function = dlsym (RTLD_NEXT, name))
        return reinterpret_cast<Function> (function);

    // Opened at most once per process. Returns null when neither lookup finds the name.
    static void* const library = dlopen ("libfftw3f.so.3", RTLD_NOW | RTLD_LOCAL);
    return reinterpret_cast<Function> (library != nullptr ? dlsym (library, name) : nullptr);
}

/** Our own calls, not FFTW's calls to itself. */
class OuterCall
{
public:
    // The post-increment means only the first wrapper entered on a thread sees 0. The destructor
    // restores depth on every return path, early ones included.
    OuterCall() : outer (depth++ == 0) {}
    ~OuterCall() { --depth; }
    bool isOuter() const { return outer; }

private:
    const bool outer;
};

void requireProcessingLock (const char* what)
{
    if (! SharedLockMonitor::thisThreadHolds (SharedLockMonitor::Lock::processing))
        SharedLockMonitor::reportViolation (what);
}

bool countdownHits (int& countdown)
{
    // True only on the call that takes the countdown from 1 to 0. A non-positive value is never
    // decremented.
    return countdown > 0 && --countdown == 0;
}

template <typename Planner>
fftwf_plan plan (int length, Planner&& planner)
{
    // The lock check comes before the forced failure, so a planning call that is made to fail is
    // still reported when the lock is missing. Nested calls skip both checks and are not recorded.
    const OuterCall call;

    if (! call.isOuter())
        return planner();

    requireProcessingLock ("FFTW planning without the processing lock");

    if (countdownHits (planFailureCountdown))
        return nullptr;

    const fftwf_plan result = planner();

    if (result != nullptr)
    {
        ++made;
        planLengths.push_back (length);
    }

    return result;
}
} // namespace

extern "C"
{
fftwf_plan fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags)
{
    static const auto function = real<decltype (&fftwf_plan_dft_r2c_1d)> ("fftwf_plan_dft_r2c_1d");
    return plan (n, [&] { return function (n, in, out, flags); });
}

fftwf_plan fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags)
{
    static const auto function = real<decltype (&fftwf_plan_dft_c2r_1d)> ("fftwf_plan_dft_c2r_1d");
    return plan (n, [&] { return function (n, in, out, flags); });
}

fftwf_plan fftwf_plan_guru_split_dft_r2c (int rank, const fftwf_iodim* dims, int howmanyRank,
                                          const fftwf_iodim* howmanyDims, float* in, float* ro, float* io,
                                          unsigned flags)
{
    static const auto function = real<decltype (&fftwf_plan_guru_split_dft_r2c)> ("fftwf_plan_guru_split_dft_r2c");
    // Guru planners record the first dimension's length. With rank 0 they record 0 and never read
    // dims.
    return plan (rank > 0 ? dims[0].n : 0,
                 [&] { return function (rank, dims, howmanyRank, howmanyDims, in, ro, io, flags); });
}

fftwf_plan fftwf_plan_guru_split_dft_c2r (int rank, const fftwf_iodim* dims, int howmanyRank,
                                          const fftwf_iodim* howmanyDims, float* ri, float* ii, float* out,
                                          unsigned flags)
{
    static const auto function = real<decltype (&fftwf_plan_guru_split_dft_c2r)> ("fftwf_plan_guru_split_dft_c2r");
    return plan (rank > 0 ? dims[0].n : 0,
                 [&] { return function (rank, dims, howmanyRank, howmanyDims, ri, ii, out, flags); });
}

void fftwf_destroy_plan (fftwf_plan p)
{
    static const auto function = real<decltype (&fftwf_destroy_plan)> ("fftwf_destroy_plan");
    const OuterCall call;

    // The real function runs in every case, null plans included. Only a non-null plan is counted
    // as destroyed.
    if (call.isOuter())
    {
        requireProcessingLock ("FFTW plan destroyed without the processing lock");

        if (p != nullptr)
            ++destroyed;
    }

    function (p);
}

void fftwf_execute (const fftwf_plan p)
{
    static const auto function = real<decltype (&fftwf_execute)> ("fftwf_execute");
    const OuterCall call;

    // Execution is only checked, never counted.
    if (call.isOuter())
        requireProcessingLock ("FFTW transform without the processing lock");

    function (p);
}

void fftwf_execute_split_dft_r2c (const fftwf_plan p, float* in, float* ro, float* io)
{
    static const auto function = real<decltype (&fftwf_execute_split_dft_r2c)> ("fftwf_execute_split_dft_r2c");
    const OuterCall call;

    if (call.isOuter())
        requireProcessingLock ("FFTW transform without the processing lock");

    function (p, in, ro, io);
}

void fftwf_execute_split_dft_c2r (const fftwf_plan p, float* ri, float* ii, float* out)
{
    static const auto function = real<decltype (&fftwf_execute_split_dft_c2r)> ("fftwf_execute_split_dft_c2r");
    const OuterCall call;

    if (call.isOuter())
        requireProcessingLock ("FFTW transform without the processing lock");

    function (p, ri, ii, out);
}

void* fftwf_malloc (size_t n)
{
    static const auto function = real<decltype (&fftwf_malloc)> ("fftwf_malloc");
    const OuterCall call;

    // Allocation is counted and can be made to fail, but is not checked against the lock. A forced
    // failure allocates nothing and leaves liveFftwBuffers unchanged.
    if (! call.isOuter())
        return function (n);

    if (countdownHits (bufferFailureCountdown))
        return nullptr;

    void* buffer = function (n);

    if (buffer != nullptr)
        ++liveFftwBuffers;

    return buffer;
}

void fftwf_free (void* p)
{
    static const auto function = real<decltype (&fftwf_free)> ("fftwf_free");
    const OuterCall call;

    // Balances the increment in fftwf_malloc for any non-null pointer freed by an outer call.
    if (call.isOuter() && p != nullptr)
        --liveFftwBuffers;

    function (p);
}
}

long FftwMonitor::plansMade()
{
    return made.load();
}

long FftwMonitor::plansDestroyed()
{
    return destroyed.load();
}

long FftwMonitor::liveBuffers()
{
    return liveFftwBuffers.load();
}

std::vector<int> FftwMonitor::takePlanLengthsOfThisThread()
{
    // Returns the thread's list and leaves an empty one, so no length is handed back twice.
    return std::exchange (planLengths, {});
}

void FftwMonitor::failNthBufferOnThisThread (int n)
{
    // n counts from the next outer call on this thread, not from the start of the thread.
    bufferFailureCountdown = n;
}

void FftwMonitor::failNthPlanOnThisThread (int n)
{
    planFailureCountdown = n;
}
