/*
 * Wraps FFTW's single-precision real transforms for one length. init() allocates buffers with
 * fftwf_malloc and prepares two pairs of plans: a split pair on separate real and imaginary
 * arrays, and an interleaved pair on complex arrays. Each transform copies its input into the
 * object's buffers, executes the matching plan, then copies out; inverse results are scaled by 1 /
 * size through scaleBuffer. release() is the one teardown path, run on every length change, on
 * every failure inside init(), and through init(0) from the destructor; it leaves size 0, so every
 * transform then returns at once.
 */
#include "FFTW3FFT.h"

#include "ScaleBuffer.h"

#include <cstring>
#include <limits>

namespace audiofft
{

// The complex overloads copy spectra byte for byte between std::complex<float> and fftwf_complex
// arrays, which is only correct while the two types have the same size.
static_assert (sizeof (std::complex<float>) == sizeof (fftwf_complex),
               "std::complex<float> must share fftwf_complex's layout");

namespace
{
    // FFTW takes lengths as int, and every buffer's byte count must fit in size_t.
    constexpr size_t intLimit = static_cast<size_t> (std::numeric_limits<int>::max());
    // The smaller of the two bounds wins: with an 8-byte fftwf_complex and a 64-bit size_t this
    // bound is far above INT_MAX, so maxLength is INT_MAX.
    constexpr size_t byteLimit = std::numeric_limits<size_t>::max() / sizeof (fftwf_complex);
    constexpr size_t maxLength = intLimit < byteLimit ? intLimit : byteLimit;

    void destroyPlan (fftwf_plan& plan)
    {
        // Resetting to null after destroying makes repeated release() calls harmless, even on a
        // partly built object.
        if (plan != nullptr)
        {
            fftwf_destroy_plan (plan);
            plan = nullptr;
        }
    }

    template <typename Element>
    void freeBuffer (Element*& buffer)
    {
        if (buffer != nullptr)
        {
            fftwf_free (buffer);
            buffer = nullptr;
        }
    }
}

FFTW3FFT::~FFTW3FFT()
{
    init (0);
}

void FFTW3FFT::init (size_t newSize)
{
    // An unchanged length keeps the existing plans; this also makes init(0) on an empty object, as
    // from the destructor, do nothing.
    if (newSize == size)
        return;

    // Old plans and buffers go first, so a rejected length (0 or above maxLength) leaves the
    // object empty rather than at its old size.
    release();

    if (newSize == 0 || newSize > maxLength)
        return;

    size = newSize;
    // A real transform of n samples has n / 2 + 1 distinct bins: for n = 8, bins 0 to 4, five
    // values per part.
    complexSize = newSize / 2 + 1;

    data = static_cast<float*> (fftwf_malloc (size * sizeof (float)));
    re = static_cast<float*> (fftwf_malloc (complexSize * sizeof (float)));
    im = static_cast<float*> (fftwf_malloc (complexSize * sizeof (float)));

    // Never plan on missing buffers; an empty object is safe to use, a half-built one is not.
    if (data == nullptr || re == nullptr || im == nullptr)
    {
        release();
        return;
    }

    // One dimension with unit input and output strides, and no batch dimensions in the calls
    // below, describes a single contiguous transform of size samples.
    fftwf_iodim dimension;
    dimension.n = static_cast<int> (size);
    dimension.is = 1;
    dimension.os = 1;

    splitPlanForward = fftwf_plan_guru_split_dft_r2c (1, &dimension, 0, nullptr, data, re, im, FFTW_ESTIMATE);
    splitPlanBackward = fftwf_plan_guru_split_dft_c2r (1, &dimension, 0, nullptr, re, im, data, FFTW_ESTIMATE);

    complexOut = static_cast<fftwf_complex*> (fftwf_malloc (complexSize * sizeof (fftwf_complex)));
    complexIn = static_cast<fftwf_complex*> (fftwf_malloc (complexSize * sizeof (fftwf_complex)));

    if (splitPlanForward == nullptr || splitPlanBackward == nullptr || complexOut == nullptr || complexIn == nullptr)
    {
        release();
        return;
    }

    // These plans are bound to data, complexOut and complexIn, so the complex transforms run them
    // with plain fftwf_execute on exactly those buffers.
    planForward = fftwf_plan_dft_r2c_1d (static_cast<int> (size), data, complexOut, FFTW_ESTIMATE);
    planBackward = fftwf_plan_dft_c2r_1d (static_cast<int> (size), complexIn, data, FFTW_ESTIMATE);

    if (planForward == nullptr || planBackward == nullptr)
        release();
}

void FFTW3FFT::release()
{
    destroyPlan (planForward);
    destroyPlan (planBackward);
    destroyPlan (splitPlanForward);
    destroyPlan (splitPlanBackward);

    size = 0;
    complexSize = 0;

    freeBuffer (re);
    freeBuffer (im);
    freeBuffer (data);
    freeBuffer (complexOut);
    freeBuffer (complexIn);
}

void FFTW3FFT::fft (const float* samples, float* realParts, float* imagParts)
{
    if (size == 0)
        return;

    std::memcpy (data, samples, size * sizeof (float));
    fftwf_execute_split_dft_r2c (splitPlanForward, data, re, im);
    // realParts and imagParts must each have room for complexSize floats.
    std::memcpy (realParts, re, complexSize * sizeof (float));
    std::memcpy (imagParts, im, complexSize * sizeof (float));
}

void FFTW3FFT::ifft (float* samples, const float* realParts, const float* imagParts)
{
    if (size == 0)
        return;

    // The backward plan may overwrite its input, so it only ever sees our copy.
    std::memcpy (re, realParts, complexSize * sizeof (float));
    std::memcpy (im, imagParts, complexSize * sizeof (float));
    fftwf_execute_split_dft_c2r (splitPlanBackward, re, im, data);
    // FFTW's backward transform is unscaled, so the 1 / size factor makes ifft(fft(x)) return x:
    // for size 4, each output is divided by 4.
    scaleBuffer (samples, data, 1.0f / static_cast<float> (size), size);
}

void FFTW3FFT::fft (const float* samples, std::complex<float>* spectrum)
{
    if (size == 0)
        return;

    std::memcpy (data, samples, size * sizeof (float));
    fftwf_execute (planForward);
    // spectrum must hold complexSize elements; the void* cast allows a raw byte copy into
    // std::complex storage.
    std::memcpy (static_cast<void*> (spectrum), complexOut, complexSize * sizeof (fftwf_complex));
}

void FFTW3FFT::ifft (float* samples, const std::complex<float>* spectrum)
{
    if (size == 0)
        return;

    // As in the split path, the backward plan only ever sees the object's own complexIn, never the
    // caller's spectrum.
    std::memcpy (complexIn, spectrum, complexSize * sizeof (fftwf_complex));
    fftwf_execute (planBackward);
    scaleBuffer (samples, data, 1.0f / static_cast<float> (size), size);
}

void FFTW3FFT::fft (const float* samples, std::vector<std::complex<float>>& spectrum)
{
    FFTW3FFT::fft (samples, spectrum.data());
}

void FFTW3FFT::ifft (float* samples, const std::vector<std::complex<float>>& spectrum)
{
    FFTW3FFT::ifft (samples, spectrum.data());
}

size_t FFTW3FFT::getSize() const
{
    return size;
}

} // namespace audiofft
