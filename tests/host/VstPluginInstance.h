#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HostCallbackLog.h"
#include "HostCallbackTarget.h"
#include "VstHostOptions.h"
#include "VstPluginLibrary.h"

namespace testhost
{

// One plug-in instance, driven through the VST 2 dispatcher the way a DAW drives it.
//
// Created by calling the library's entry point with a host callback of its own; the
// callback answers like a host and records what the plug-in tells it (HostCallbackLog).
// The destructor undoes whatever is still in effect: editor closed, processing
// suspended, effClose. The calling thread plays the DAW's GUI thread.
class VstPluginInstance : private HostCallbackTarget
{
public:
    enum class ChunkKind
    {
        bank,      // effGetChunk / effSetChunk with index 0
        program    // index 1
    };

    // Throws std::runtime_error if the library cannot be loaded or the entry point
    // returns null.
    explicit VstPluginInstance (const std::string& pluginPath, VstHostOptions options = {});
    explicit VstPluginInstance (std::shared_ptr<VstPluginLibrary> library, VstHostOptions options = {});
    ~VstPluginInstance() override;

    VstPluginInstance (const VstPluginInstance&) = delete;
    VstPluginInstance& operator= (const VstPluginInstance&) = delete;

    // The plug-in's record; throws std::logic_error once the instance is closed.
    Vst2::AEffect& effect() const { return liveEffect(); }
    const std::shared_ptr<VstPluginLibrary>& library() const noexcept { return pluginLibrary; }
    HostCallbackLog& callbacks() noexcept { return callbackLog; }

    // Any opcode, as is.
    std::intptr_t dispatch (std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                            void* ptr = nullptr, float opt = 0.0f);

    //==============================================================================
    // Life cycle
    void open();                                     // effOpen
    void setSampleRate (double sampleRate);          // effSetSampleRate
    void setBlockSize (std::int32_t blockSize);      // effSetBlockSize
    void resume();                                   // effMainsChanged 1
    void suspend();                                  // effMainsChanged 0
    void startProcessing (double sampleRate, std::int32_t blockSize);   // the three above in a DAW's order
    bool isResumed() const noexcept { return resumed; }

    // Idle thread stopped, editor closed, suspended, effClose. The destructor does the
    // same; afterwards every call but close throws std::logic_error.
    void close();
    bool isClosed() const noexcept { return aeffect == nullptr; }

    //==============================================================================
    // Audio. The host's current position (timeInfo().samplePos) advances by each block.
    void processReplacing (float** inputs, float** outputs, std::int32_t numFrames);

    // channels: at least max (numInputs, numOutputs) channels of equal length,
    // processed in place (the host passes the same pointers as inputs and outputs).
    void processInPlace (std::vector<std::vector<float>>& channels);

    // Separate buffers; outputs is resized to numOutputs channels of the input length.
    void process (const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs);

    //==============================================================================
    // Parameters
    float getParameter (std::int32_t index) const;
    void setParameter (std::int32_t index, float value);
    std::string getParameterName (std::int32_t index);      // effGetParamName
    std::string getParameterLabel (std::int32_t index);     // effGetParamLabel
    std::string getParameterDisplay (std::int32_t index);   // effGetParamDisplay
    bool canBeAutomated (std::int32_t index);                // effCanBeAutomated
    bool string2parameter (std::int32_t index, const std::string& text);   // effString2Parameter

    //==============================================================================
    // Identity and capabilities
    std::string getEffectName();          // effGetEffectName
    std::string getVendorString();        // effGetVendorString
    std::string getProductString();       // effGetProductString
    std::intptr_t getVendorVersion();     // effGetVendorVersion
    std::intptr_t getPlugCategory();      // effGetPlugCategory
    std::intptr_t canDo (const std::string& capability);   // effCanDo: 1, 0 or -1
    std::intptr_t getTailSize();          // effGetTailSize

    //==============================================================================
    // Speaker arrangement (effSetSpeakerArrangement). Returns the plug-in's answer.
    bool setSpeakerArrangement (std::int32_t numInputs, std::int32_t numOutputs);
    bool setSpeakerArrangement (Vst2::VstSpeakerArrangement& inputs, Vst2::VstSpeakerArrangement& outputs);

    // The standard arrangement for 0 to 8 channels (mono, stereo, 5.1, ...), user-defined otherwise.
    static Vst2::VstSpeakerArrangement makeSpeakerArrangement (std::int32_t numChannels);

    std::intptr_t setBypass (bool bypassed);   // effSetBypass

    //==============================================================================
    // Programs
    void setProgram (std::int32_t program);                          // effSetProgram
    std::int32_t getProgram();                                        // effGetProgram
    std::string getProgramName();                                     // effGetProgramName
    void setProgramName (const std::string& name);                    // effSetProgramName
    std::optional<std::string> getProgramNameIndexed (std::int32_t program);   // effGetProgramNameIndexed; nullopt if refused

    //==============================================================================
    // State
    std::vector<std::uint8_t> getChunk (ChunkKind kind);                        // effGetChunk
    std::intptr_t setChunk (const std::vector<std::uint8_t>& data, ChunkKind kind);   // effSetChunk

    //==============================================================================
    // Editor. On Linux the parent is an X11 Window id; the host library makes no windows.
    // While JUCE's editor is open its message thread is stopped and its messages are
    // handled only inside effEditIdle: call editorIdle / idleFor / idleUntil from the
    // thread that opened the editor, or run the idle thread.
    std::optional<Vst2::ERect> getEditorRect();   // effEditGetRect
    bool openEditor (void* parentWindow);          // effEditOpen
    void closeEditor();                            // effEditClose (stops the idle thread first)
    bool isEditorOpen() const noexcept { return editorOpen; }

    void editorIdle();                             // one effEditIdle
    void idleFor (std::chrono::milliseconds duration, std::chrono::milliseconds interval = std::chrono::milliseconds (10));
    bool idleUntil (const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds interval = std::chrono::milliseconds (10));

    void startIdleThread (std::chrono::milliseconds interval = std::chrono::milliseconds (10));
    void stopIdleThread();

    //==============================================================================
    // What the host callback answers from.
    double sampleRate() const noexcept { return currentSampleRate.load(); }
    std::int32_t blockSize() const noexcept { return currentBlockSize.load(); }

    // Returned for audioMasterGetTime when options.provideTimeInfo is set. Change it
    // between blocks, not while another thread is processing.
    Vst2::VstTimeInfo& timeInfo() noexcept { return hostTimeInfo; }

private:
    static constexpr std::size_t textBufferSize = 512;

    Vst2::AEffect& liveEffect() const;
    Vst2::VstIntPtr handleHostCallback (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                        Vst2::VstIntPtr value, void* ptr, float opt) override;
    std::string dispatchForString (std::int32_t opcode, std::int32_t index);
    std::intptr_t dispatchEditorCall (std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr);

    std::shared_ptr<VstPluginLibrary> pluginLibrary;
    VstHostOptions hostOptions;
    HostCallbackLog callbackLog;
    std::size_t callbackSlot = 0;
    Vst2::AEffect* aeffect = nullptr;

    std::atomic<double> currentSampleRate { 44100.0 };
    std::atomic<std::int32_t> currentBlockSize { 1024 };
    Vst2::VstTimeInfo hostTimeInfo {};

    bool resumed = false;
    bool editorOpen = false;

    // effEditIdle and the other editor calls never overlap, whichever thread makes them.
    std::mutex editorCallMutex;
    std::thread idleThread;
    std::atomic<bool> idleThreadShouldStop { false };
};

} // namespace testhost
