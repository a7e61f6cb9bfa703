#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/NamedSemaphore.h"
#include "platform/RequestRelay.h"
#include "processor/BiquadFilter.h"
#include "processor/GainRamp.h"
#include "processor/RawFloatParameter.h"
#include "processor/SorvelBoolParameter.h"
#include "processor/fft/FFTW3FFT.h"

#include <atomic>
#include <complex>
#include <functional>
#include <mutex>
#include <vector>

/** The plug-in's processor: the eight parameters, the tilt filter design, the tilt
    stage (overlap-save convolution with a dry/wet crossfade), the shelves, the trim and
    the state chunk. One object per plug-in instance, owned by JUCE's VST 2 wrapper. */
class SorvelAudioProcessor : public juce::AudioProcessor,
                             public juce::AsyncUpdater
{
public:
    using Complex = std::complex<float>;

    /** Parameter indices as the host, the editor and the state chunk see them. */
    enum ParameterIndex
    {
        tiltIndex = 0,
        bypassIndex,
        linPhaseIndex,
        trimIndex,
        lowIndex,
        highIndex,
        lowFreqIndex,
        highFreqIndex,
        numParameters
    };

    static constexpr int maxChannelSlots = 192;
    static constexpr int processedChannels = 2;
    static constexpr int linearPhaseDelay = 3249;
    static constexpr size_t cepstrumLength = 16384;

    SorvelAudioProcessor();
    ~SorvelAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void handleAsyncUpdate() override;

    /** The parameter at an index as its concrete class, for the editor's binding. */
    RawFloatParameter* getFloatParameter (int index) const;
    SorvelBoolParameter* getBoolParameter (int index) const;

private:
    friend class SorvelAudioProcessorTestAccess;

    // Filter design, scheduling and buffers.
    bool openSharedLocks();
    void retryOpeningSharedLocks();
    static bool hostWantsImmediateDesigns();
    void requestFilterUpdate();
    void postRelayedDesignRequest();
    void computeFilters();
    void buildTiltSpectrum (float slope, Complex* target);
    void minimumPhase (const float* response, std::vector<float>& output);
    void allocateBuffers (int blockLength);
    void freeBuffers();
    void releaseBuffersLocked();

    // Block processing.
    // False when the shared lock could not be taken and the block was left as it came.
    bool runTiltStage (juce::AudioBuffer<float>& buffer, int numSamples, float& trimForBlock);
    void runShelfAndTrimStage (juce::AudioBuffer<float>& buffer, int numSamples, float trim);

    bool isLinearPhase() const { return linPhaseParam->isOn(); }
    bool isBypassed() const { return bypassParam->isOn(); }

    //==============================================================================
    BiquadFilter shelfFilters[4];

    RawFloatParameter* tiltParam = nullptr;
    SorvelBoolParameter* bypassParam = nullptr;
    SorvelBoolParameter* linPhaseParam = nullptr;
    RawFloatParameter* trimParam = nullptr;
    RawFloatParameter* highParam = nullptr;
    RawFloatParameter* lowParam = nullptr;
    RawFloatParameter* lowFreqParam = nullptr;
    RawFloatParameter* highFreqParam = nullptr;

    GainRamp lowGainRamps[2];
    GainRamp highGainRamps[2];

    bool lastLinearPhase = false;

    audiofft::FFTW3FFT blockFft;
    audiofft::FFTW3FFT cepstrumFft;

    // Work vectors of the minimum-phase conversion; they keep their room between designs.
    std::vector<float> paddedResponse;
    std::vector<Complex> responseSpectrum;
    std::vector<Complex> logMagnitudeSpectrum;
    std::vector<float> realCepstrum;
    std::vector<Complex> foldedCepstrumSpectrum;
    std::vector<Complex> minimumPhaseSpectrum;

    sorvel::platform::NamedSemaphore filtersSemaphore;
    float lastTrimDb = 0.0f;

    float* inputFifos[maxChannelSlots] = {};
    float* positiveTiltOutputs[maxChannelSlots] = {};
    float* negativeTiltOutputs[maxChannelSlots] = {};
    float* dryDelayLines[maxChannelSlots] = {};
    int allocatedBlockSize = 0;
    int extraLatency = 0;
    int fftSize = 0;
    int kernelLength = 6500;
    int fifoLength = 0;
    int outputLength = 0;
    int fifoFill = 0;
    int outputAvailable = 0;
    float* timeBufferA = nullptr;
    float* timeBufferB = nullptr;
    float* timeBufferC = nullptr;
    Complex* frameSpectrum = nullptr;
    Complex* positiveProductSpectrum = nullptr;
    Complex* negativeProductSpectrum = nullptr;
    Complex* positiveTiltLinear = nullptr;
    Complex* negativeTiltLinear = nullptr;
    bool filtersReady = false;
    Complex* positiveTiltMinPhase = nullptr;
    Complex* negativeTiltMinPhase = nullptr;
    Complex* spectrumScratch = nullptr;
    Complex* targetSpectrum = nullptr;

    double lastTilt = 0.0;
    std::atomic<double> designedSampleRate { 0.0 };
    sorvel::platform::NamedSemaphore processingSemaphore;

    // False while the shared locks are not both open: the instance then passes audio
    // through untouched and never designs, since it could not keep its work apart from
    // other instances. It tries again whenever the host switches it on.
    std::atomic<bool> locksOpened { false };

    // Kept by every design from start to end and by the destructor while it marks the
    // instance as closing: a host may close the instance from another thread than the one
    // that runs a design, and a design must neither use what the destructor frees nor take
    // a shared lock whose handle the destructor is about to close.
    std::mutex designLock;
    bool closing = false;

    // Where a test may hold up a design; the plug-in never sets it.
    enum class DesignStage
    {
        started,               // holding designLock, no shared lock yet
        holdingProcessingLock  // before the design work
    };
    std::function<void (DesignStage)> designStageReached;

    // Design requests made off the message thread reach it through the relay, which
    // posts the asynchronous update where posting may allocate.
    std::atomic<bool> relayedDesignWanted { false };
    sorvel::platform::RequestRelay designRequestRelay { [this] { postRelayedDesignRequest(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvelAudioProcessor)
};
