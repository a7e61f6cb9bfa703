/*
 * Hosts a single VST 2 plug-in instance for tests by acting as the DAW around it. The constructor
 * claims a callback slot from HostCallbackSlots and passes that callback to the library's entry
 * point. After that, every plug-in call flows from the public wrappers through dispatch or
 * dispatchEditorCall into the effect's dispatcher. The plug-in's calls back into the host arrive
 * in handleHostCallback, which logs each one and answers from the shared sample rate, block size
 * and time-info state. close undoes open state in a fixed order and releases the slot; after that,
 * every call except close throws.
 */
#include "VstPluginInstance.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "HostCallbackSlots.h"
#include "HostMessagePump.h"

namespace testhost
{
namespace
{
// Calls from inside processReplacing on this thread; answers the process-level query.
thread_local int processCallDepth = 0;

// RAII counter around the plug-in's processReplacing, so the depth drops again even if the
// plug-in's call throws.
struct ProcessCallScope
{
    ProcessCallScope() { ++processCallDepth; }
    ~ProcessCallScope() { --processCallDepth; }
    ProcessCallScope (const ProcessCallScope&) = delete;
    ProcessCallScope& operator= (const ProcessCallScope&) = delete;
};

// Copies a C string into a fixed-size buffer and always terminates it. A null or zero-capacity
// destination is left untouched.
void copyText (void* destination, std::size_t capacity, const char* text)
{
    if (destination == nullptr || capacity == 0)
        return;

    auto* out = static_cast<char*> (destination);
    // Truncates to leave room for the terminator: with capacity 64 and a 70-character text, 63
    // characters are copied and out[63] becomes '\0'.
    const auto length = std::min (std::strlen (text), capacity - 1);
    std::memcpy (out, text, length);
    out[length] = '\0';
}

// Starting transport for a new instance: playing at 120 BPM in 4/4 from sample position 0, with
// the tempo and time signature flagged as valid.
Vst2::VstTimeInfo makeDefaultTimeInfo (double sampleRate)
{
    Vst2::VstTimeInfo info {};
    info.sampleRate = sampleRate;
    info.tempo = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.flags = Vst2::kVstTransportPlaying | Vst2::kVstTempoValid | Vst2::kVstTimeSigValid;
    return info;
}

// Speaker types of the standard arrangements for 1 to 8 channels.
const std::vector<std::vector<Vst2::VstInt32>>& standardSpeakers()
{
    using namespace Vst2;
    static const std::vector<std::vector<VstInt32>> speakers {
        {},
        { kSpeakerM },
        { kSpeakerL, kSpeakerR },
        { kSpeakerL, kSpeakerR, kSpeakerC },
        { kSpeakerL, kSpeakerR, kSpeakerLs, kSpeakerRs },
        { kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLs, kSpeakerRs },
        { kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLfe, kSpeakerLs, kSpeakerRs },
        { kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLs, kSpeakerRs, kSpeakerSl, kSpeakerSr },
        { kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLfe, kSpeakerLs, kSpeakerRs, kSpeakerSl, kSpeakerSr }
    };
    return speakers;
}

// Indexed by channel count like standardSpeakers(); for example, 6 selects kSpeakerArr51, whose
// speakers are L R C Lfe Ls Rs.
const Vst2::VstInt32 standardArrangementTypes[] = {
    Vst2::kSpeakerArrEmpty, Vst2::kSpeakerArrMono, Vst2::kSpeakerArrStereo, Vst2::kSpeakerArr30Cine,
    Vst2::kSpeakerArr40Music, Vst2::kSpeakerArr50, Vst2::kSpeakerArr51, Vst2::kSpeakerArr70Music,
    Vst2::kSpeakerArr71Music
};
} // namespace

//==============================================================================
VstPluginInstance::VstPluginInstance (const std::string& pluginPath, VstHostOptions options)
    : VstPluginInstance (VstPluginLibrary::load (pluginPath), options)
{
}

// hostTimeInfo is built from currentSampleRate in this list, which relies on currentSampleRate
// being declared before it. At this point it still holds its 44100 default.
VstPluginInstance::VstPluginInstance (std::shared_ptr<VstPluginLibrary> library, VstHostOptions options)
    : pluginLibrary (std::move (library)),
      hostOptions (options),
      hostTimeInfo (makeDefaultTimeInfo (currentSampleRate.load()))
{
    if (pluginLibrary == nullptr)
        throw std::invalid_argument ("test host: no plug-in library");

    // The slot must exist before the entry point runs, because the plug-in may call the host from
    // inside that call.
    const auto claim = HostCallbackSlots::claim (*this);
    callbackSlot = claim.index;

    try
    {
        aeffect = pluginLibrary->callEntryPoint (claim.callback);
    }
    catch (...)
    {
        // The slot is given back on every failure path, so a failed construction does not leak a
        // callback slot.
        HostCallbackSlots::release (callbackSlot);
        throw;
    }

    // Rejects both a null return and a record without the VST 2 magic number.
    if (aeffect == nullptr || aeffect->magic != Vst2::kEffectMagic)
    {
        HostCallbackSlots::release (callbackSlot);
        throw std::runtime_error ("test host: " + pluginLibrary->path() + " returned no VST 2 effect");
    }
}

VstPluginInstance::~VstPluginInstance()
{
    close();
}

void VstPluginInstance::close()
{
    // A second close, or one after a failed open state, does nothing, so calling close and then
    // the destructor is harmless.
    if (aeffect == nullptr)
        return;

    // The idle thread is stopped first so that no effEditIdle can run while the editor is closed
    // and the effect is torn down.
    stopIdleThread();

    if (editorOpen)
        closeEditor();

    if (resumed)
        suspend();

    // effClose is sent while aeffect is still set, because dispatch goes through liveEffect.
    dispatch (Vst2::effClose);
    // Clearing the pointer is what makes every later call throw std::logic_error.
    aeffect = nullptr;
    HostCallbackSlots::release (callbackSlot);
}

// Generic path for every dispatcher call. It checks that the instance is live, runs pending window
// messages, and then forwards the arguments unchanged.
std::intptr_t VstPluginInstance::dispatch (std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    auto& effectRecord = liveEffect();
    // Pumping happens after the liveness check, so a closed instance throws without touching the
    // message queue.
    pumpWindowMessages();
    return effectRecord.dispatcher (aeffect, opcode, index, value, ptr, opt);
}

Vst2::AEffect& VstPluginInstance::liveEffect() const
{
    if (aeffect == nullptr)
        throw std::logic_error ("test host: the plug-in instance is closed");

    return *aeffect;
}

//==============================================================================
void VstPluginInstance::open()
{
    dispatch (Vst2::effOpen);
}

void VstPluginInstance::setSampleRate (double sampleRate)
{
    // Host-side state is updated before dispatching, so a plug-in that asks
    // audioMasterGetSampleRate or audioMasterGetTime during effSetSampleRate already sees the new
    // rate.
    currentSampleRate = sampleRate;
    hostTimeInfo.sampleRate = sampleRate;
    dispatch (Vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float> (sampleRate));
}

void VstPluginInstance::setBlockSize (std::int32_t blockSize)
{
    currentBlockSize = blockSize;
    dispatch (Vst2::effSetBlockSize, 0, blockSize);
}

void VstPluginInstance::resume()
{
    dispatch (Vst2::effMainsChanged, 0, 1);
    resumed = true;
}

void VstPluginInstance::suspend()
{
    dispatch (Vst2::effMainsChanged, 0, 0);
    resumed = false;
}

// Rate and block size are set while suspended, and the plug-in is resumed only after both.
void VstPluginInstance::startProcessing (double sampleRate, std::int32_t blockSize)
{
    setSampleRate (sampleRate);
    setBlockSize (blockSize);
    resume();
}

//==============================================================================
void VstPluginInstance::processReplacing (float** inputs, float** outputs, std::int32_t numFrames)
{
    auto& effectRecord = liveEffect();

    // Between two blocks the GUI thread gets its turn; on the thread that loaded the
    // plug-in this is where its queued work runs.
    pumpWindowMessages();

    {
        ProcessCallScope scope;
        effectRecord.processReplacing (&effectRecord, inputs, outputs, numFrames);
    }

    // The position advances only after the block is done. For example, two blocks of 512 frames
    // move samplePos from 0 to 1024.
    hostTimeInfo.samplePos += numFrames;
}

void VstPluginInstance::processInPlace (std::vector<std::vector<float>>& channels)
{
    const auto& effectRecord = liveEffect();
    // Negative channel counts reported by the plug-in are treated as 0.
    const auto numIns = static_cast<std::size_t> (std::max (0, effectRecord.numInputs));
    const auto numOuts = static_cast<std::size_t> (std::max (0, effectRecord.numOutputs));
    const auto numChannels = std::max (numIns, numOuts);

    if (channels.size() < numChannels)
        throw std::invalid_argument ("test host: fewer channels than the plug-in's inputs or outputs");

    // The length of channel 0 sets the block size. Every channel the plug-in uses must match it,
    // but extra channels beyond numChannels are not checked.
    const auto numFrames = channels.empty() ? std::size_t { 0 } : channels.front().size();

    for (std::size_t i = 0; i < numChannels; ++i)
        if (channels[i].size() != numFrames)
            throw std::invalid_argument ("test host: channels of different lengths");

    std::vector<float*> ins (numIns), outs (numOuts);

    // Never null, not even for an empty block (see process()).
    for (std::size_t i = 0; i < numChannels; ++i)
        channels[i].reserve (1);

    // Inputs and outputs share the same buffers here, which is what makes the processing in place.
    for (std::size_t i = 0; i < numIns; ++i)
        ins[i] = channels[i].data();

    for (std::size_t i = 0; i < numOuts; ++i)
        outs[i] = channels[i].data();

    processReplacing (ins.data(), outs.data(), static_cast<std::int32_t> (numFrames));
}

void VstPluginInstance::process (const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs)
{
    const auto& effectRecord = liveEffect();
    const auto numIns = static_cast<std::size_t> (std::max (0, effectRecord.numInputs));
    const auto numOuts = static_cast<std::size_t> (std::max (0, effectRecord.numOutputs));

    if (inputs.size() < numIns)
        throw std::invalid_argument ("test host: fewer input channels than the plug-in's inputs");

    // With no inputs, the frame count comes from the outputs' first channel as it was before the
    // call. With neither, the block is 0 frames.
    const auto numFrames = ! inputs.empty() ? inputs.front().size()
                                            : (! outputs.empty() ? outputs.front().size() : std::size_t { 0 });

    for (std::size_t i = 0; i < numIns; ++i)
        if (inputs[i].size() != numFrames)
            throw std::invalid_argument ("test host: channels of different lengths");

    // Outputs are resized and zero-filled, replacing whatever the caller passed in.
    outputs.assign (numOuts, std::vector<float> (numFrames, 0.0f));

    std::vector<float*> ins (numIns), outs (numOuts);

    // Real hosts never pass null channel pointers, not even for an empty block: JUCE's
    // wrapper takes a null output for a missing channel and switches to scratch buffers.
    static float emptyInput[1] = {};

    // The plug-in only reads its inputs; the interface just has no const.
    for (std::size_t i = 0; i < numIns; ++i)
        ins[i] = inputs[i].empty() ? emptyInput : const_cast<float*> (inputs[i].data());

    for (std::size_t i = 0; i < numOuts; ++i)
    {
        // reserve(1) gives even an empty vector a real allocation, so data() is not null for a
        // 0-frame block.
        outputs[i].reserve (1);
        outs[i] = outputs[i].data();
    }

    processReplacing (ins.data(), outs.data(), static_cast<std::int32_t> (numFrames));
}

//==============================================================================
float VstPluginInstance::getParameter (std::int32_t index) const
{
    // Parameter get and set call the record's function pointers directly, so unlike dispatch they
    // do not pump window messages first.
    auto& effectRecord = liveEffect();
    return effectRecord.getParameter (&effectRecord, index);
}

void VstPluginInstance::setParameter (std::int32_t index, float value)
{
    auto& effectRecord = liveEffect();
    effectRecord.setParameter (&effectRecord, index, value);
}

std::string VstPluginInstance::getParameterName (std::int32_t index)    { return dispatchForString (Vst2::effGetParamName, index); }
std::string VstPluginInstance::getParameterLabel (std::int32_t index)   { return dispatchForString (Vst2::effGetParamLabel, index); }
std::string VstPluginInstance::getParameterDisplay (std::int32_t index) { return dispatchForString (Vst2::effGetParamDisplay, index); }

bool VstPluginInstance::canBeAutomated (std::int32_t index)
{
    return dispatch (Vst2::effCanBeAutomated, index) != 0;
}

bool VstPluginInstance::string2parameter (std::int32_t index, const std::string& text)
{
    std::string copy = text;   // the interface passes a mutable char*
    return dispatch (Vst2::effString2Parameter, index, 0, copy.data()) != 0;
}

//==============================================================================
std::string VstPluginInstance::getEffectName()     { return dispatchForString (Vst2::effGetEffectName, 0); }
std::string VstPluginInstance::getVendorString()   { return dispatchForString (Vst2::effGetVendorString, 0); }
std::string VstPluginInstance::getProductString()  { return dispatchForString (Vst2::effGetProductString, 0); }
std::intptr_t VstPluginInstance::getVendorVersion() { return dispatch (Vst2::effGetVendorVersion); }
std::intptr_t VstPluginInstance::getPlugCategory()  { return dispatch (Vst2::effGetPlugCategory); }
std::intptr_t VstPluginInstance::getTailSize()      { return dispatch (Vst2::effGetTailSize); }

std::intptr_t VstPluginInstance::canDo (const std::string& capability)
{
    std::string copy = capability;
    return dispatch (Vst2::effCanDo, 0, 0, copy.data());
}

//==============================================================================
bool VstPluginInstance::setSpeakerArrangement (std::int32_t numInputs, std::int32_t numOutputs)
{
    auto inputs = makeSpeakerArrangement (numInputs);
    auto outputs = makeSpeakerArrangement (numOutputs);
    return setSpeakerArrangement (inputs, outputs);
}

bool VstPluginInstance::setSpeakerArrangement (Vst2::VstSpeakerArrangement& inputs, Vst2::VstSpeakerArrangement& outputs)
{
    // The input arrangement travels in the value argument as a pointer and the output arrangement
    // in ptr, so both must stay alive during the call.
    return dispatch (Vst2::effSetSpeakerArrangement, 0, reinterpret_cast<std::intptr_t> (&inputs), &outputs) != 0;
}

Vst2::VstSpeakerArrangement VstPluginInstance::makeSpeakerArrangement (std::int32_t numChannels)
{
    Vst2::VstSpeakerArrangement arrangement {};
    const auto& speakers = standardSpeakers();

    // Counts outside 0..8 throw instead of producing an arrangement.
    if (numChannels < 0 || static_cast<std::size_t> (numChannels) >= speakers.size())
        throw std::invalid_argument ("test host: speaker arrangements hold 0 to 8 channels");

    // The count indexes both tables, and only the first numChannels speaker entries are filled.
    arrangement.type = standardArrangementTypes[numChannels];
    arrangement.numChannels = numChannels;

    for (std::int32_t i = 0; i < numChannels; ++i)
        arrangement.speakers[i].type = speakers[static_cast<std::size_t> (numChannels)][static_cast<std::size_t> (i)];

    return arrangement;
}

std::intptr_t VstPluginInstance::setBypass (bool bypassed)
{
    return dispatch (Vst2::effSetBypass, 0, bypassed ? 1 : 0);
}

//==============================================================================
void VstPluginInstance::setProgram (std::int32_t program)
{
    dispatch (Vst2::effSetProgram, 0, program);
}

std::int32_t VstPluginInstance::getProgram()
{
    return static_cast<std::int32_t> (dispatch (Vst2::effGetProgram));
}

std::string VstPluginInstance::getProgramName()
{
    return dispatchForString (Vst2::effGetProgramName, 0);
}

void VstPluginInstance::setProgramName (const std::string& name)
{
    std::string copy = name;
    dispatch (Vst2::effSetProgramName, 0, 0, copy.data());
}

std::optional<std::string> VstPluginInstance::getProgramNameIndexed (std::int32_t program)
{
    std::vector<char> buffer (textBufferSize, '\0');

    if (dispatch (Vst2::effGetProgramNameIndexed, program, 0, buffer.data()) == 0)
        return std::nullopt;

    // Forces a terminator in case the plug-in filled the whole buffer.
    buffer.back() = '\0';
    return std::string (buffer.data());
}

//==============================================================================
std::vector<std::uint8_t> VstPluginInstance::getChunk (ChunkKind kind)
{
    void* data = nullptr;
    // Index 1 asks for the current program's state and index 0 for the whole bank. The plug-in
    // writes a pointer to its own data into 'data' and returns the size.
    const auto size = dispatch (Vst2::effGetChunk, kind == ChunkKind::program ? 1 : 0, 0, &data);

    if (size <= 0 || data == nullptr)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // Copies the plug-in's bytes immediately, so the result does not depend on how long the
    // plug-in keeps its buffer.
    return { bytes, bytes + size };
}

std::intptr_t VstPluginInstance::setChunk (const std::vector<std::uint8_t>& data, ChunkKind kind)
{
    // The plug-in reads the data; the interface just has no const.
    return dispatch (Vst2::effSetChunk, kind == ChunkKind::program ? 1 : 0, static_cast<std::intptr_t> (data.size()),
                     const_cast<std::uint8_t*> (data.data()));
}

//==============================================================================
std::optional<Vst2::ERect> VstPluginInstance::getEditorRect()
{
    Vst2::ERect* rect = nullptr;
    // The plug-in answers by storing a pointer to its own ERect. The rectangle is copied out, and
    // a null pointer yields nullopt.
    dispatchEditorCall (Vst2::effEditGetRect, 0, 0, &rect);

    if (rect == nullptr)
        return std::nullopt;

    return *rect;
}

bool VstPluginInstance::openEditor (void* parentWindow)
{
    // The call goes through the editor mutex so it cannot overlap an idle call from the idle
    // thread.
    const auto opened = dispatchEditorCall (Vst2::effEditOpen, 0, 0, parentWindow) != 0;

    // Whatever the answer, a host closes what it asked to open.
    editorOpen = true;
    return opened;
}

void VstPluginInstance::closeEditor()
{
    // The thread is joined before closing, so the effEditIdle below and effEditClose run only on
    // this thread.
    stopIdleThread();

    // An idle call first makes this thread the one that handles the plug-in's GUI
    // messages again, as a DAW's GUI thread would be, before the editor goes.
    editorIdle();
    dispatchEditorCall (Vst2::effEditClose, 0, 0, nullptr);
    editorOpen = false;
}

void VstPluginInstance::editorIdle()
{
    dispatchEditorCall (Vst2::effEditIdle, 0, 0, nullptr);
}

void VstPluginInstance::idleFor (std::chrono::milliseconds duration, std::chrono::milliseconds interval)
{
    // A zero duration makes no idle calls at all; otherwise idles run roughly every interval until
    // the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + duration;

    while (std::chrono::steady_clock::now() < deadline)
    {
        editorIdle();
        std::this_thread::sleep_for (interval);
    }
}

bool VstPluginInstance::idleUntil (const std::function<bool()>& done, std::chrono::milliseconds timeout,
                                   std::chrono::milliseconds interval)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        // done is checked before the deadline, so a condition that already holds returns true even
        // with a zero timeout. Each idle is followed by another check.
        if (done())
            return true;

        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        editorIdle();
        std::this_thread::sleep_for (interval);
    }
}

void VstPluginInstance::startIdleThread (std::chrono::milliseconds interval)
{
    liveEffect();

    // If a thread is already running, the call returns and the new interval is ignored.
    if (idleThread.joinable())
        return;

    idleThreadShouldStop = false;
    // The thread captures this, so it must be stopped before the instance goes away; close and
    // closeEditor both do that.
    idleThread = std::thread ([this, interval] {
        while (! idleThreadShouldStop)
        {
            editorIdle();
            std::this_thread::sleep_for (interval);
        }
    });
}

void VstPluginInstance::stopIdleThread()
{
    if (! idleThread.joinable())
        return;

    // join waits for the current idle call and sleep to finish, which can take up to one interval.
    idleThreadShouldStop = true;
    idleThread.join();
}

//==============================================================================
std::string VstPluginInstance::dispatchForString (std::int32_t opcode, std::int32_t index)
{
    // Far larger than the interface's limits: plug-ins often write more than they should.
    std::vector<char> buffer (textBufferSize, '\0');
    dispatch (opcode, index, 0, buffer.data());
    // The plug-in's answer is ignored; whatever text it wrote up to the first '\0' is returned, or
    // an empty string if it wrote nothing.
    buffer.back() = '\0';
    return std::string (buffer.data());
}

std::intptr_t VstPluginInstance::dispatchEditorCall (std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr)
{
    // Serialises every editor opcode across the calling thread and the idle thread.
    std::lock_guard<std::mutex> lock (editorCallMutex);
    return dispatch (opcode, index, value, ptr);
}

Vst2::VstIntPtr VstPluginInstance::handleHostCallback (Vst2::AEffect*, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                                       Vst2::VstIntPtr value, void* ptr, float opt)
{
    HostCallbackEvent event;
    event.opcode = opcode;
    event.index = index;
    event.value = value;
    event.opt = opt;
    event.thread = std::this_thread::get_id();
    event.time = std::chrono::steady_clock::now();

    if (opcode == Vst2::audioMasterCanDo && ptr != nullptr)
        event.text = static_cast<const char*> (ptr);

    // Every callback is logged before it is answered, including opcodes that the switch answers
    // with 0.
    callbackLog.record (std::move (event));

    switch (opcode)
    {
        case Vst2::audioMasterVersion:
            return hostOptions.vstVersion;

        case Vst2::audioMasterGetSampleRate:
            // Truncated to an integer for the return value: 44100.0 becomes 44100 and 48000.5
            // becomes 48000.
            return static_cast<Vst2::VstIntPtr> (currentSampleRate.load());

        case Vst2::audioMasterGetBlockSize:
            return currentBlockSize.load();

        case Vst2::audioMasterGetTime:
            // Returns the address of the instance's own VstTimeInfo. The plug-in reads it
            // directly, so changes made through timeInfo() show up on its next query.
            return hostOptions.provideTimeInfo ? reinterpret_cast<Vst2::VstIntPtr> (&hostTimeInfo) : 0;

        case Vst2::audioMasterGetCurrentProcessLevel:
            // Realtime only when the plug-in asks from inside processReplacing on the same thread.
            // Calls from other threads, or outside processing, report the user level.
            return processCallDepth > 0 ? Vst2::kVstProcessLevelRealtime : Vst2::kVstProcessLevelUser;

        case Vst2::audioMasterGetVendorString:
            // The string is truncated to the interface's vendor-string limit and always
            // terminated.
            copyText (ptr, Vst2::kVstMaxVendorStrLen, "Sorvel");
            return 1;

        case Vst2::audioMasterGetProductString:
            copyText (ptr, Vst2::kVstMaxProductStrLen, "Sorvel test host");
            return 1;

        case Vst2::audioMasterGetVendorVersion:
            return 1;

        case Vst2::audioMasterIOChanged:
        case Vst2::audioMasterUpdateDisplay:
            return 1;

        default:
            // Automation and gestures are only recorded; every capability query is answered no.
            return 0;
    }
}

} // namespace testhost
