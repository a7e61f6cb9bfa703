// Pins the binary layout and the numbers of our VST 2 interface declarations to
// what 64-bit hosts and plug-ins use. A slip here breaks every real host without
// a compile error anywhere else, so it is checked at compile time.

#include <cstddef>

#include "Vst2.h"

namespace Vst2
{
// 2400 is the version the host tests expect from effGetVstVersion; a mismatch stops the build
// instead of failing a test.
static_assert (kVstVersion == 2400, "interface version");
// Pinning the magic both as a number and through CCONST means a change to either the constant or
// CCONST's byte order fails here.
static_assert (kEffectMagic == 0x56737450 && kEffectMagic == CCONST ('V', 's', 't', 'P'), "effect magic");

// Basic types
static_assert (sizeof (VstInt16) == 2 && sizeof (VstInt32) == 4 && sizeof (VstInt64) == 8, "integer sizes");
// Pointers travel through dispatcher values and return values as VstIntPtr, so it must be exactly
// pointer-sized on every build, 32- or 64-bit.
static_assert (sizeof (VstIntPtr) == sizeof (void*), "VstIntPtr is pointer-sized");

#if INTPTR_MAX == INT64_MAX
// Effect record
static_assert (sizeof (AEffect) == 192, "AEffect size");
// The offsets below are checked only on 64-bit builds; dispatcher at 8 after a 4-byte magic means
// 4 padding bytes, since each function pointer takes 8 bytes and 8-byte alignment.
static_assert (offsetof (AEffect, magic) == 0, "AEffect::magic");
static_assert (offsetof (AEffect, dispatcher) == 8, "AEffect::dispatcher");
static_assert (offsetof (AEffect, process) == 16, "AEffect::process");
static_assert (offsetof (AEffect, setParameter) == 24, "AEffect::setParameter");
static_assert (offsetof (AEffect, getParameter) == 32, "AEffect::getParameter");
// The four pointers end at 40, the five 32-bit counts and flags fill 40 to 59, and resvd1 at 64
// implies 4 padding bytes after flags to align the pointer-sized field.
static_assert (offsetof (AEffect, numPrograms) == 40, "AEffect::numPrograms");
static_assert (offsetof (AEffect, numParams) == 44, "AEffect::numParams");
static_assert (offsetof (AEffect, numInputs) == 48, "AEffect::numInputs");
static_assert (offsetof (AEffect, numOutputs) == 52, "AEffect::numOutputs");
static_assert (offsetof (AEffect, flags) == 56, "AEffect::flags");
static_assert (offsetof (AEffect, resvd1) == 64, "AEffect::resvd1");
static_assert (offsetof (AEffect, resvd2) == 72, "AEffect::resvd2");
// initialDelay, realQualities, offQualities and ioRatio are four 32-bit fields at 80 to 95, so
// object lands at 96 with no padding.
static_assert (offsetof (AEffect, initialDelay) == 80, "AEffect::initialDelay");
static_assert (offsetof (AEffect, realQualities) == 84, "AEffect::realQualities");
static_assert (offsetof (AEffect, offQualities) == 88, "AEffect::offQualities");
static_assert (offsetof (AEffect, ioRatio) == 92, "AEffect::ioRatio");
static_assert (offsetof (AEffect, object) == 96, "AEffect::object");
static_assert (offsetof (AEffect, user) == 104, "AEffect::user");
// uniqueID and version are 32-bit, leaving processReplacing at 120, already 8-aligned.
static_assert (offsetof (AEffect, uniqueID) == 112, "AEffect::uniqueID");
static_assert (offsetof (AEffect, version) == 116, "AEffect::version");
static_assert (offsetof (AEffect, processReplacing) == 120, "AEffect::processReplacing");
static_assert (offsetof (AEffect, processDoubleReplacing) == 128, "AEffect::processDoubleReplacing");
// future runs from 136 to the 192-byte total, 56 reserved bytes.
static_assert (offsetof (AEffect, future) == 136, "AEffect::future");

// Events
static_assert (sizeof (VstEvent) == 32, "VstEvent size");
// The common event header ends at 16, where data begins; specific event types reuse those first 16
// bytes.
static_assert (offsetof (VstEvent, deltaFrames) == 8 && offsetof (VstEvent, data) == 16, "VstEvent fields");
// events at 16 in a 32-byte structure leaves room for two pointers (16 + 2 × 8); the synth test
// fills slot 0.
static_assert (sizeof (VstEvents) == 32, "VstEvents size");
static_assert (offsetof (VstEvents, reserved) == 8 && offsetof (VstEvents, events) == 16, "VstEvents fields");
// A MIDI event keeps the common 32-byte size: noteLength at 16 and noteOffset at 20 occupy what
// VstEvent calls data.
static_assert (sizeof (VstMidiEvent) == 32, "VstMidiEvent size");
static_assert (offsetof (VstMidiEvent, noteLength) == 16 && offsetof (VstMidiEvent, noteOffset) == 20, "VstMidiEvent note fields");
// midiData at 24 and detune at 28 give midiData four bytes; noteOffVelocity at 29 and reserved2 at
// 31 leave byte 30 between them.
static_assert (offsetof (VstMidiEvent, midiData) == 24 && offsetof (VstMidiEvent, detune) == 28, "VstMidiEvent data fields");
static_assert (offsetof (VstMidiEvent, noteOffVelocity) == 29 && offsetof (VstMidiEvent, reserved2) == 31, "VstMidiEvent tail");
static_assert (sizeof (VstMidiSysexEvent) == 48, "VstMidiSysexEvent size");
// dumpBytes at 16 and the sysexDump pointer at 32, each followed by an 8-byte reserved field, make
// this event 48 bytes instead of 32.
static_assert (offsetof (VstMidiSysexEvent, dumpBytes) == 16 && offsetof (VstMidiSysexEvent, resvd1) == 24, "VstMidiSysexEvent head");
static_assert (offsetof (VstMidiSysexEvent, sysexDump) == 32 && offsetof (VstMidiSysexEvent, resvd2) == 40, "VstMidiSysexEvent tail");

// Time info
static_assert (sizeof (VstTimeInfo) == 88, "VstTimeInfo size");
// Eight doubles fill 0 to 64, from samplePos through cycleEndPos; the six 32-bit fields from 64 to
// 88 follow them, with flags last.
static_assert (offsetof (VstTimeInfo, sampleRate) == 8 && offsetof (VstTimeInfo, nanoSeconds) == 16, "VstTimeInfo clocks");
static_assert (offsetof (VstTimeInfo, ppqPos) == 24 && offsetof (VstTimeInfo, tempo) == 32, "VstTimeInfo musical position");
static_assert (offsetof (VstTimeInfo, barStartPos) == 40 && offsetof (VstTimeInfo, cycleStartPos) == 48
                   && offsetof (VstTimeInfo, cycleEndPos) == 56, "VstTimeInfo bars and cycle");
static_assert (offsetof (VstTimeInfo, timeSigNumerator) == 64 && offsetof (VstTimeInfo, timeSigDenominator) == 68, "VstTimeInfo time signature");
static_assert (offsetof (VstTimeInfo, smpteOffset) == 72 && offsetof (VstTimeInfo, smpteFrameRate) == 76, "VstTimeInfo SMPTE");
static_assert (offsetof (VstTimeInfo, samplesToNextClock) == 80 && offsetof (VstTimeInfo, flags) == 84, "VstTimeInfo tail");

// Only the overall size is pinned here; the field order inside is not checked.
static_assert (sizeof (VstVariableIo) == 40, "VstVariableIo size");

// Properties
static_assert (sizeof (VstParameterProperties) == 152, "VstParameterProperties size");
// label at 12 comes after three 4-byte values, and flags at 76 gives label exactly 64 bytes,
// kVstMaxLabelLen; the third-party test reads these two fields.
static_assert (offsetof (VstParameterProperties, label) == 12 && offsetof (VstParameterProperties, flags) == 76, "VstParameterProperties head");
// shortLabel from 96 to displayIndex at 104 is 8 bytes, kVstMaxShortLabelLen.
static_assert (offsetof (VstParameterProperties, shortLabel) == 96 && offsetof (VstParameterProperties, displayIndex) == 104, "VstParameterProperties labels");
// categoryLabel spans 112 to 136, 24 bytes (kVstMaxCategLabelLen), and future fills the last 16
// bytes up to 152, the bound past which the third-party test checks nothing was written.
static_assert (offsetof (VstParameterProperties, categoryLabel) == 112 && offsetof (VstParameterProperties, future) == 136, "VstParameterProperties tail");
static_assert (sizeof (VstPinProperties) == 128, "VstPinProperties size");
// flags at 64 leaves 64 bytes before it; shortLabel takes 8 bytes from 72 to 80, and future takes
// the last 48 bytes up to 128.
static_assert (offsetof (VstPinProperties, flags) == 64 && offsetof (VstPinProperties, arrangementType) == 68
                   && offsetof (VstPinProperties, shortLabel) == 72 && offsetof (VstPinProperties, future) == 80, "VstPinProperties fields");

// Speakers
static_assert (sizeof (VstSpeakerProperties) == 112, "VstSpeakerProperties size");
// name spans 16 to 80, 64 bytes; after the 4-byte type, future runs from 84 to the 112 total, 28
// bytes.
static_assert (offsetof (VstSpeakerProperties, name) == 16 && offsetof (VstSpeakerProperties, type) == 80
                   && offsetof (VstSpeakerProperties, future) == 84, "VstSpeakerProperties fields");
static_assert (sizeof (VstSpeakerArrangement) == 904, "VstSpeakerArrangement size");
// 904 = an 8-byte head (numChannels at 4) plus eight speaker records of 112 bytes from offset 8: 8
// + 8 × 112 = 904.
static_assert (offsetof (VstSpeakerArrangement, numChannels) == 4 && offsetof (VstSpeakerArrangement, speakers) == 8, "VstSpeakerArrangement fields");

// Editor bounds and chunk info
static_assert (sizeof (ERect) == 8 && offsetof (ERect, left) == 2 && offsetof (ERect, bottom) == 4
                   && offsetof (ERect, right) == 6, "ERect");
// The reserved tail starts at 16 and fills the rest of the 64 bytes.
static_assert (sizeof (VstPatchChunkInfo) == 64 && offsetof (VstPatchChunkInfo, future) == 16, "VstPatchChunkInfo");
#endif

// Numbers hosts depend on
static_assert (effFlagsHasEditor == 0x1 && effFlagsCanReplacing == 0x10 && effFlagsProgramChunks == 0x20
                   && effFlagsIsSynth == 0x100 && effFlagsNoSoundInStop == 0x200 && effFlagsCanDoubleReplacing == 0x1000,
               "effect flags");

// Opcode numbers, not names, cross the dispatcher; only the listed numbers are pinned, and
// unlisted ones such as 9 and 16 to 18 are not checked.
static_assert (effOpen == 0 && effClose == 1 && effSetProgram == 2 && effGetProgram == 3 && effSetProgramName == 4
                   && effGetProgramName == 5 && effGetParamLabel == 6 && effGetParamDisplay == 7 && effGetParamName == 8
                   && effSetSampleRate == 10 && effSetBlockSize == 11 && effMainsChanged == 12 && effEditGetRect == 13
                   && effEditOpen == 14 && effEditClose == 15 && effEditIdle == 19 && effIdentify == 22
                   && effGetChunk == 23 && effSetChunk == 24,
               "core effect opcodes");

// This list covers raw numbers the host tests pass directly, such as 58 for effGetVstVersion.
static_assert (effProcessEvents == 25 && effCanBeAutomated == 26 && effString2Parameter == 27
                   && effGetProgramNameIndexed == 29 && effGetInputProperties == 33 && effGetOutputProperties == 34
                   && effGetPlugCategory == 35 && effProcessVarIo == 41 && effSetSpeakerArrangement == 42
                   && effSetBypass == 44 && effGetEffectName == 45 && effGetVendorString == 47
                   && effGetProductString == 48 && effGetVendorVersion == 49 && effVendorSpecific == 50
                   && effCanDo == 51 && effGetTailSize == 52 && effGetParameterProperties == 56
                   && effKeysRequired == 57 && effGetVstVersion == 58 && effGetCurrentMidiProgram == 63
                   && effGetSpeakerArrangement == 69 && effSetTotalSampleToProcess == 73
                   && effSetProcessPrecision == 77 && effGetNumMidiInputChannels == 78 && effGetNumMidiOutputChannels == 79,
               "extended effect opcodes");

// These are the opcodes a plug-in sends to the host callback; audioMasterVersion is 1, the query
// the third-party test finds recorded during the entry point.
static_assert (audioMasterAutomate == 0 && audioMasterVersion == 1 && audioMasterCurrentId == 2 && audioMasterIdle == 3
                   && audioMasterWantMidi == 6 && audioMasterGetTime == 7 && audioMasterProcessEvents == 8
                   && audioMasterIOChanged == 13 && audioMasterSizeWindow == 15 && audioMasterGetSampleRate == 16
                   && audioMasterGetBlockSize == 17 && audioMasterGetCurrentProcessLevel == 23
                   && audioMasterGetVendorString == 32 && audioMasterGetProductString == 33
                   && audioMasterGetVendorVersion == 34 && audioMasterVendorSpecific == 35 && audioMasterCanDo == 37
                   && audioMasterGetLanguage == 38 && audioMasterGetDirectory == 41 && audioMasterUpdateDisplay == 42
                   && audioMasterBeginEdit == 43 && audioMasterEndEdit == 44 && audioMasterCloseFileSelector == 46,
               "host callback opcodes");

// Category 1 is the value both host test files expect from getPlugCategory for an effect.
static_assert (kPlugCategEffect == 1 && kPlugCategSynth == 2 && kPlugCategShell == 10 && kPlugCategGenerator == 11,
               "plug-in categories");
static_assert (kVstProcessLevelRealtime == 2 && kVstProcessLevelOffline == 4 && kVstProcessPrecision64 == 1, "process levels");
static_assert (kVstMidiType == 1 && kVstSysExType == 6, "event types");
// Each transport and validity flag is its own bit, so several can be combined in
// VstTimeInfo::flags.
static_assert (kVstTransportPlaying == 0x2 && kVstTransportCycleActive == 0x4 && kVstTransportRecording == 0x8
                   && kVstNanosValid == 0x100 && kVstPpqPosValid == 0x200 && kVstTempoValid == 0x400
                   && kVstBarsValid == 0x800 && kVstCyclePosValid == 0x1000 && kVstTimeSigValid == 0x2000
                   && kVstSmpteValid == 0x4000 && kVstClockValid == 0x8000,
               "time info flags");
static_assert (kVstSmpte30fps == 3 && kVstSmpteFilm35mm == 7 && kVstSmpte239fps == 10 && kVstSmpte60fps == 13, "SMPTE rates");
static_assert (kVstPinIsActive == 1 && kVstPinIsStereo == 2 && kVstPinUseSpeaker == 4, "pin flags");
// The special arrangements are negative, -2 for user-defined and -1 for empty, and kNumSpeakerArr
// counts the regular ones, 0 to 28.
static_assert (kSpeakerArrUserDefined == -2 && kSpeakerArrEmpty == -1 && kSpeakerArrMono == 0 && kSpeakerArrStereo == 1
                   && kSpeakerArr30Cine == 6 && kSpeakerArr40Music == 11 && kSpeakerArr50 == 14 && kSpeakerArr51 == 15
                   && kSpeakerArr71Music == 23 && kSpeakerArr102 == 28 && kNumSpeakerArr == 29,
               "speaker arrangement types");
static_assert (kSpeakerM == 0 && kSpeakerL == 1 && kSpeakerR == 2 && kSpeakerC == 3 && kSpeakerLfe == 4 && kSpeakerS == 9
                   && kSpeakerSl == 10 && kSpeakerTm == 12 && kSpeakerTrr == 18 && kSpeakerLfe2 == 19 && kSpeakerU1 == -1,
               "speaker types");
// These lengths are the text buffer sizes host and plug-in must agree on, so a string longer than
// the buffer the other side allotted would run past its end.
static_assert (kVstMaxProgNameLen == 24 && kVstMaxParamStrLen == 8 && kVstMaxVendorStrLen == 64
                   && kVstMaxProductStrLen == 64 && kVstMaxEffectNameLen == 32 && kVstMaxLabelLen == 64
                   && kVstMaxShortLabelLen == 8 && kVstMaxCategLabelLen == 24,
               "string lengths");
} // namespace Vst2
