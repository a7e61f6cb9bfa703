/*
 * Wraps a reference to a SorvelAudioProcessor and forwards to its private members, so white-box
 * tests can read its sizes, flags, buffers, filters and semaphores, and can call its allocation
 * and design steps directly. Each getter reads the live member when it is called, so a result
 * shows the processor's state at that moment, not at the time the accessor was built. The accessor
 * owns nothing and only holds a reference, so it must not outlive the processor it wraps.
 */
#pragma once

#include "processor/SorvelAudioProcessor.h"

#include <functional>
#include <utility>

/** Reaches into the processor's private state for white-box tests. */
class SorvelAudioProcessorTestAccess
{
public:
    using Complex = SorvelAudioProcessor::Complex;
    using DesignStage = SorvelAudioProcessor::DesignStage;

    explicit SorvelAudioProcessorTestAccess (SorvelAudioProcessor& p) : processor (p) {}

    int allocatedBlockSize() const { return processor.allocatedBlockSize; }
    int fftSize() const { return processor.fftSize; }
    int kernelLength() const { return processor.kernelLength; }
    int fifoLength() const { return processor.fifoLength; }
    int outputLength() const { return processor.outputLength; }
    int fifoFill() const { return processor.fifoFill; }
    int outputAvailable() const { return processor.outputAvailable; }
    /* This length is not a stored field. It is outputLength plus the processor's linearPhaseDelay
       constant, so it changes whenever outputLength does. */
    int dryDelayLength() const { return processor.outputLength + SorvelAudioProcessor::linearPhaseDelay; }
    bool filtersReady() const { return processor.filtersReady; }
    bool locksOpened() const { return processor.locksOpened; }
    double lastTilt() const { return processor.lastTilt; }
    float lastTrimDb() const { return processor.lastTrimDb; }
    bool lastLinearPhase() const { return processor.lastLinearPhase; }
    /* The member is read through load(), so the result is one snapshot, and a design running at
       the same time may replace it right after. */
    double designedSampleRate() const { return processor.designedSampleRate.load(); }

    /* The channel index goes straight into the processor's pointer arrays with no range check, so
       it must name an existing channel. The same holds for the shelf index in shelfFilter and for
       the ramp getters. */
    float* inputFifo (int ch) const { return processor.inputFifos[ch]; }
    float* positiveTiltOutput (int ch) const { return processor.positiveTiltOutputs[ch]; }
    float* negativeTiltOutput (int ch) const { return processor.negativeTiltOutputs[ch]; }
    float* dryDelayLine (int ch) const { return processor.dryDelayLines[ch]; }
    float* timeBufferA() const { return processor.timeBufferA; }
    Complex* targetSpectrum() const { return processor.targetSpectrum; }
    Complex* frameSpectrum() const { return processor.frameSpectrum; }
    Complex* positiveProductSpectrum() const { return processor.positiveProductSpectrum; }
    Complex* negativeProductSpectrum() const { return processor.negativeProductSpectrum; }
    Complex* positiveTiltLinear() const { return processor.positiveTiltLinear; }
    Complex* negativeTiltLinear() const { return processor.negativeTiltLinear; }
    Complex* positiveTiltMinPhase() const { return processor.positiveTiltMinPhase; }
    Complex* negativeTiltMinPhase() const { return processor.negativeTiltMinPhase; }
    /* The FFT objects are returned by reference, so a test that transforms through them uses, and
       may disturb, the very plans and buffers the processor uses. */
    audiofft::FFTW3FFT& blockFft() const { return processor.blockFft; }
    audiofft::FFTW3FFT& cepstrumFft() const { return processor.cepstrumFft; }
    BiquadFilter& shelfFilter (int index) const { return processor.shelfFilters[index]; }
    GainRamp& lowGainRamp (int ch) const { return processor.lowGainRamps[ch]; }
    GainRamp& highGainRamp (int ch) const { return processor.highGainRamps[ch]; }

    /* Each call runs the processor's own private method with that method's preconditions. Nothing
       here checks state or orders the calls for the test. */
    void allocateBuffers (int blockLength) { processor.allocateBuffers (blockLength); }
    void freeBuffers() { processor.freeBuffers(); }
    void computeFilters() { processor.computeFilters(); }
    void requestFilterUpdate() { processor.requestFilterUpdate(); }
    void buildTiltSpectrum (float slope, Complex* target) { processor.buildTiltSpectrum (slope, target); }
    void minimumPhase (const float* response, std::vector<float>& output) { processor.minimumPhase (response, output); }

    /** Called by every design of this instance at each stage it reaches, on the design's
        thread; a hook that blocks holds the design up there. Set it before the design runs. */
    void onDesignStage (std::function<void (DesignStage)> hook) { processor.designStageReached = std::move (hook); }

    /* Returned by reference, so a test can hold or inspect the same semaphore objects the
       processor waits on. */
    sorvel::platform::NamedSemaphore& processingSemaphore() const { return processor.processingSemaphore; }
    sorvel::platform::NamedSemaphore& filtersSemaphore() const { return processor.filtersSemaphore; }

private:
    /* Bound once at construction. Because it is a reference member, the accessor cannot be
       reassigned to another processor. */
    SorvelAudioProcessor& processor;
};
