/*
    VST 2.4 plug-in interface, extended part: events and MIDI, time info,
    the extended opcodes, plug-in categories, parameter and pin properties,
    speaker arrangements, editor bounds and patch chunk info.

    Our own declaration of the binary interface that VST 2.4 hosts use; see
    aeffect.h. Layout pinned by tests/host/Vst2LayoutCheck.cpp.
*/

#ifndef SORVEL_VST2_AEFFECTX_H
#define SORVEL_VST2_AEFFECTX_H

#include "aeffect.h"

#pragma pack(push, 8)

/*-------------------------------------------------------------------------*/
/* String sizes, terminating zero included */

enum Vst2StringConstants
{
    kVstMaxNameLen       = 64,
    kVstMaxLabelLen      = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen   = 100
};

/*-------------------------------------------------------------------------*/
/* Events (effProcessEvents, audioMasterProcessEvents) */

/* Generic event header; concrete events are larger and carry their size in byteSize. */
struct VstEvent
{
    VstInt32 type;          /* VstEventTypes */
    VstInt32 byteSize;      /* size of the whole event record */
    VstInt32 deltaFrames;   /* sample offset within the current block */
    VstInt32 flags;
    char data[16];
};
typedef struct VstEvent VstEvent;

enum VstEventTypes
{
    kVstMidiType      = 1,
    kVstAudioType     = 2,  /* obsolete */
    kVstVideoType     = 3,  /* obsolete */
    kVstParameterType = 4,  /* obsolete */
    kVstTriggerType   = 5,  /* obsolete */
    kVstSysExType     = 6
};

/* A block of events; the pointer array really holds numEvents entries. */
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;     /* 0 */
    VstEvent* events[2];
};
typedef struct VstEvents VstEvents;

struct VstMidiEvent
{
    VstInt32 type;          /* kVstMidiType */
    VstInt32 byteSize;      /* sizeof (VstMidiEvent) */
    VstInt32 deltaFrames;
    VstInt32 flags;         /* VstMidiEventFlags */
    VstInt32 noteLength;    /* in samples, 0 if unknown */
    VstInt32 noteOffset;    /* in samples from the note's start */
    char midiData[4];       /* 1 to 3 MIDI bytes, the 4th is 0 */
    char detune;            /* -64 to +63 cents */
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
typedef struct VstMidiEvent VstMidiEvent;

enum VstMidiEventFlags
{
    kVstMidiEventIsRealtime = 1 << 0
};

struct VstMidiSysexEvent
{
    VstInt32 type;          /* kVstSysExType */
    VstInt32 byteSize;      /* sizeof (VstMidiSysexEvent) */
    VstInt32 deltaFrames;
    VstInt32 flags;         /* 0 */
    VstInt32 dumpBytes;     /* size of sysexDump */
    VstIntPtr resvd1;       /* 0 */
    char* sysexDump;
    VstIntPtr resvd2;       /* 0 */
};
typedef struct VstMidiSysexEvent VstMidiSysexEvent;

/*-------------------------------------------------------------------------*/
/* Transport and time (audioMasterGetTime) */

struct VstTimeInfo
{
    double samplePos;            /* current position in samples, always valid */
    double sampleRate;           /* always valid */
    double nanoSeconds;          /* system time, kVstNanosValid */
    double ppqPos;               /* quarter notes, kVstPpqPosValid */
    double tempo;                /* beats per minute, kVstTempoValid */
    double barStartPos;          /* quarter-note position of the last bar start, kVstBarsValid */
    double cycleStartPos;        /* kVstCyclePosValid */
    double cycleEndPos;          /* kVstCyclePosValid */
    VstInt32 timeSigNumerator;   /* kVstTimeSigValid */
    VstInt32 timeSigDenominator; /* kVstTimeSigValid */
    VstInt32 smpteOffset;        /* in subframes (1/80 frame), kVstSmpteValid */
    VstInt32 smpteFrameRate;     /* VstSmpteFrameRate, kVstSmpteValid */
    VstInt32 samplesToNextClock; /* MIDI clock resolution (24 ppq), kVstClockValid */
    VstInt32 flags;              /* VstTimeInfoFlags */
};
typedef struct VstTimeInfo VstTimeInfo;

enum VstTimeInfoFlags
{
    kVstTransportChanged     = 1,
    kVstTransportPlaying     = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording   = 1 << 3,
    kVstAutomationWriting    = 1 << 6,
    kVstAutomationReading    = 1 << 7,
    kVstNanosValid           = 1 << 8,
    kVstPpqPosValid          = 1 << 9,
    kVstTempoValid           = 1 << 10,
    kVstBarsValid            = 1 << 11,
    kVstCyclePosValid        = 1 << 12,
    kVstTimeSigValid         = 1 << 13,
    kVstSmpteValid           = 1 << 14,
    kVstClockValid           = 1 << 15
};

enum VstSmpteFrameRate
{
    kVstSmpte24fps    = 0,
    kVstSmpte25fps    = 1,
    kVstSmpte2997fps  = 2,
    kVstSmpte30fps    = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps   = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps   = 10,
    kVstSmpte249fps   = 11,
    kVstSmpte599fps   = 12,
    kVstSmpte60fps    = 13
};

/*-------------------------------------------------------------------------*/
/* Variable-rate processing (effProcessVarIo) */

struct VstVariableIo
{
    float** inputs;
    float** outputs;
    VstInt32 numSamplesInput;
    VstInt32 numSamplesOutput;
    VstInt32* numSamplesInputProcessed;
    VstInt32* numSamplesOutputProcessed;
};
typedef struct VstVariableIo VstVariableIo;

/*-------------------------------------------------------------------------*/
/* Plug-in -> host opcodes, extended set */

enum AudioMasterOpcodesX
{
    audioMasterWantMidi = audioMasterPinConnected + 2,  /*  6: obsolete, still honoured by hosts */
    audioMasterGetTime,                                 /*  7: value = VstTimeInfoFlags wanted; returns VstTimeInfo* or 0 */
    audioMasterProcessEvents,                           /*  8: ptr = VstEvents* */
    audioMasterSetTime,                                 /*  9: obsolete */
    audioMasterTempoAt,                                 /* 10: obsolete */
    audioMasterGetNumAutomatableParameters,             /* 11: obsolete */
    audioMasterGetParameterQuantization,                /* 12: obsolete */
    audioMasterIOChanged,                               /* 13: inputs, outputs or initial delay changed */
    audioMasterNeedIdle,                                /* 14: obsolete */
    audioMasterSizeWindow,                              /* 15: index = width, value = height */
    audioMasterGetSampleRate,                           /* 16 */
    audioMasterGetBlockSize,                            /* 17 */
    audioMasterGetInputLatency,                         /* 18 */
    audioMasterGetOutputLatency,                        /* 19 */
    audioMasterGetPreviousPlug,                         /* 20: obsolete */
    audioMasterGetNextPlug,                             /* 21: obsolete */
    audioMasterWillReplaceOrAccumulate,                 /* 22: obsolete */
    audioMasterGetCurrentProcessLevel,                  /* 23: returns VstProcessLevels */
    audioMasterGetAutomationState,                      /* 24: returns VstAutomationStates */
    audioMasterOfflineStart,                            /* 25 */
    audioMasterOfflineRead,                             /* 26 */
    audioMasterOfflineWrite,                            /* 27 */
    audioMasterOfflineGetCurrentPass,                   /* 28 */
    audioMasterOfflineGetCurrentMetaPass,               /* 29 */
    audioMasterSetOutputSampleRate,                     /* 30: obsolete */
    audioMasterGetOutputSpeakerArrangement,             /* 31: obsolete */
    audioMasterGetVendorString,                         /* 32: ptr = buffer of kVstMaxVendorStrLen */
    audioMasterGetProductString,                        /* 33: ptr = buffer of kVstMaxProductStrLen */
    audioMasterGetVendorVersion,                        /* 34 */
    audioMasterVendorSpecific,                          /* 35 */
    audioMasterSetIcon,                                 /* 36: obsolete */
    audioMasterCanDo,                                   /* 37: ptr = capability text; returns 1, 0 or -1 */
    audioMasterGetLanguage,                             /* 38: returns VstHostLanguage */
    audioMasterOpenWindow,                              /* 39: obsolete */
    audioMasterCloseWindow,                             /* 40: obsolete */
    audioMasterGetDirectory,                            /* 41 */
    audioMasterUpdateDisplay,                           /* 42: something changed, refresh the display */
    audioMasterBeginEdit,                               /* 43: index = parameter */
    audioMasterEndEdit,                                 /* 44: index = parameter */
    audioMasterOpenFileSelector,                        /* 45 */
    audioMasterCloseFileSelector,                       /* 46 */
    audioMasterEditFile,                                /* 47: obsolete */
    audioMasterGetChunkFile,                            /* 48: obsolete */
    audioMasterGetInputSpeakerArrangement               /* 49: obsolete */
};

/*-------------------------------------------------------------------------*/
/* Host -> plug-in opcodes, extended set */

enum AEffectXOpcodes
{
    effProcessEvents = effSetChunk + 1,   /* 25: ptr = VstEvents* */
    effCanBeAutomated,                    /* 26: index = parameter */
    effString2Parameter,                  /* 27: index = parameter, ptr = text */
    effGetNumProgramCategories,           /* 28: obsolete */
    effGetProgramNameIndexed,             /* 29: index = program, ptr = buffer */
    effCopyProgram,                       /* 30: obsolete */
    effConnectInput,                      /* 31: obsolete */
    effConnectOutput,                     /* 32: obsolete */
    effGetInputProperties,                /* 33: index = pin, ptr = VstPinProperties* */
    effGetOutputProperties,               /* 34: index = pin, ptr = VstPinProperties* */
    effGetPlugCategory,                   /* 35: returns VstPlugCategory */
    effGetCurrentPosition,                /* 36: obsolete */
    effGetDestinationBuffer,              /* 37: obsolete */
    effOfflineNotify,                     /* 38 */
    effOfflinePrepare,                    /* 39 */
    effOfflineRun,                        /* 40 */
    effProcessVarIo,                      /* 41: ptr = VstVariableIo* */
    effSetSpeakerArrangement,             /* 42: value = input VstSpeakerArrangement*, ptr = output one */
    effSetBlockSizeAndSampleRate,         /* 43: obsolete */
    effSetBypass,                         /* 44: value = 1 bypass on, 0 off */
    effGetEffectName,                     /* 45: ptr = buffer of kVstMaxEffectNameLen */
    effGetErrorText,                      /* 46: obsolete */
    effGetVendorString,                   /* 47: ptr = buffer of kVstMaxVendorStrLen */
    effGetProductString,                  /* 48: ptr = buffer of kVstMaxProductStrLen */
    effGetVendorVersion,                  /* 49 */
    effVendorSpecific,                    /* 50 */
    effCanDo,                             /* 51: ptr = capability text; returns 1, 0 or -1 */
    effGetTailSize,                       /* 52: returns the tail in samples */
    effIdle,                              /* 53: obsolete */
    effGetIcon,                           /* 54: obsolete */
    effSetViewPosition,                   /* 55: obsolete */
    effGetParameterProperties,            /* 56: index = parameter, ptr = VstParameterProperties* */
    effKeysRequired,                      /* 57: obsolete */
    effGetVstVersion,                     /* 58 */
    effEditKeyDown,                       /* 59 */
    effEditKeyUp,                         /* 60 */
    effSetEditKnobMode,                   /* 61 */
    effGetMidiProgramName,                /* 62 */
    effGetCurrentMidiProgram,             /* 63 */
    effGetMidiProgramCategory,            /* 64 */
    effHasMidiProgramsChanged,            /* 65 */
    effGetMidiKeyName,                    /* 66 */
    effBeginSetProgram,                   /* 67 */
    effEndSetProgram,                     /* 68 */
    effGetSpeakerArrangement,             /* 69: value = VstSpeakerArrangement**, ptr = VstSpeakerArrangement** */
    effShellGetNextPlugin,                /* 70 */
    effStartProcess,                      /* 71 */
    effStopProcess,                       /* 72 */
    effSetTotalSampleToProcess,           /* 73 */
    effSetPanLaw,                         /* 74 */
    effBeginLoadBank,                     /* 75: ptr = VstPatchChunkInfo* */
    effBeginLoadProgram,                  /* 76: ptr = VstPatchChunkInfo* */
    effSetProcessPrecision,               /* 77: value = VstProcessPrecision */
    effGetNumMidiInputChannels,           /* 78 */
    effGetNumMidiOutputChannels           /* 79 */
};

/*-------------------------------------------------------------------------*/
/* Host answers and plug-in settings */

enum VstProcessPrecision
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64
};

enum VstProcessLevels
{
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser,       /* 1: GUI thread */
    kVstProcessLevelRealtime,   /* 2: audio thread */
    kVstProcessLevelPrefetch,   /* 3 */
    kVstProcessLevelOffline     /* 4: rendering offline */
};

enum VstAutomationStates
{
    kVstAutomationUnsupported = 0,
    kVstAutomationOff,
    kVstAutomationRead,
    kVstAutomationWrite,
    kVstAutomationReadWrite
};

enum VstHostLanguage
{
    kVstLangEnglish = 1,
    kVstLangGerman,
    kVstLangFrench,
    kVstLangItalian,
    kVstLangSpanish,
    kVstLangJapanese
};

enum VstPanLawType
{
    kLinearPanLaw = 0,
    kEqualPowerPanLaw
};

enum VstPlugCategory
{
    kPlugCategUnknown = 0,
    kPlugCategEffect,         /*  1 */
    kPlugCategSynth,          /*  2 */
    kPlugCategAnalysis,       /*  3 */
    kPlugCategMastering,      /*  4 */
    kPlugCategSpacializer,    /*  5 */
    kPlugCategRoomFx,         /*  6 */
    kPlugSurroundFx,          /*  7 */
    kPlugCategRestoration,    /*  8 */
    kPlugCategOfflineProcess, /*  9 */
    kPlugCategShell,          /* 10 */
    kPlugCategGenerator,      /* 11 */
    kPlugCategMaxCount        /* 12 */
};

/*-------------------------------------------------------------------------*/
/* Parameter properties (effGetParameterProperties) */

struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags;                    /* VstParameterFlags */
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    VstInt16 category;                 /* 0 none, else 1-based */
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};
typedef struct VstParameterProperties VstParameterProperties;

enum VstParameterFlags
{
    kVstParameterIsSwitch                = 1 << 0,
    kVstParameterUsesIntegerMinMax       = 1 << 1,
    kVstParameterUsesFloatStep           = 1 << 2,
    kVstParameterUsesIntStep             = 1 << 3,
    kVstParameterSupportsDisplayIndex    = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp                 = 1 << 6
};

/*-------------------------------------------------------------------------*/
/* Pin properties (effGetInputProperties, effGetOutputProperties) */

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;                    /* VstPinPropertiesFlags */
    VstInt32 arrangementType;          /* VstSpeakerArrangementType */
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};
typedef struct VstPinProperties VstPinProperties;

enum VstPinPropertiesFlags
{
    kVstPinIsActive   = 1 << 0,
    kVstPinIsStereo   = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

/*-------------------------------------------------------------------------*/
/* Speakers (effSetSpeakerArrangement, effGetSpeakerArrangement) */

struct VstSpeakerProperties
{
    float azimuth;        /* radians, -pi to pi */
    float elevation;      /* radians, -pi/2 to pi/2 */
    float radius;         /* metres */
    float reserved;       /* 0 */
    char name[kVstMaxNameLen];
    VstInt32 type;        /* VstSpeakerType */
    char future[28];
};
typedef struct VstSpeakerProperties VstSpeakerProperties;

/* Declared with room for 8 speakers; larger arrangements are allocated longer. */
struct VstSpeakerArrangement
{
    VstInt32 type;        /* VstSpeakerArrangementType */
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};
typedef struct VstSpeakerArrangement VstSpeakerArrangement;

enum VstSpeakerType
{
    kSpeakerUndefined = 0x7fffffff,
    kSpeakerM = 0,    /* mono */
    kSpeakerL,        /*  1: left */
    kSpeakerR,        /*  2: right */
    kSpeakerC,        /*  3: centre */
    kSpeakerLfe,      /*  4: subbass */
    kSpeakerLs,       /*  5: left surround */
    kSpeakerRs,       /*  6: right surround */
    kSpeakerLc,       /*  7: left of centre */
    kSpeakerRc,       /*  8: right of centre */
    kSpeakerS,        /*  9: surround */
    kSpeakerCs = kSpeakerS,
    kSpeakerSl,       /* 10: side left */
    kSpeakerSr,       /* 11: side right */
    kSpeakerTm,       /* 12: top middle */
    kSpeakerTfl,      /* 13: top front left */
    kSpeakerTfc,      /* 14: top front centre */
    kSpeakerTfr,      /* 15: top front right */
    kSpeakerTrl,      /* 16: top rear left */
    kSpeakerTrc,      /* 17: top rear centre */
    kSpeakerTrr,      /* 18: top rear right */
    kSpeakerLfe2      /* 19: second subbass */
};

/* User-defined speaker types count down from -1. */
enum VstUserSpeakerType
{
    kSpeakerU32 = -32, kSpeakerU31, kSpeakerU30, kSpeakerU29, kSpeakerU28, kSpeakerU27, kSpeakerU26, kSpeakerU25,
    kSpeakerU24, kSpeakerU23, kSpeakerU22, kSpeakerU21, kSpeakerU20, kSpeakerU19, kSpeakerU18, kSpeakerU17,
    kSpeakerU16, kSpeakerU15, kSpeakerU14, kSpeakerU13, kSpeakerU12, kSpeakerU11, kSpeakerU10, kSpeakerU9,
    kSpeakerU8, kSpeakerU7, kSpeakerU6, kSpeakerU5, kSpeakerU4, kSpeakerU3, kSpeakerU2, kSpeakerU1
};

enum VstSpeakerArrangementType
{
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,          /* M */
    kSpeakerArrStereo,            /*  1: L R */
    kSpeakerArrStereoSurround,    /*  2: Ls Rs */
    kSpeakerArrStereoCenter,      /*  3: Lc Rc */
    kSpeakerArrStereoSide,        /*  4: Sl Sr */
    kSpeakerArrStereoCLfe,        /*  5: C Lfe */
    kSpeakerArr30Cine,            /*  6: L R C */
    kSpeakerArr30Music,           /*  7: L R S */
    kSpeakerArr31Cine,            /*  8: L R C Lfe */
    kSpeakerArr31Music,           /*  9: L R Lfe S */
    kSpeakerArr40Cine,            /* 10: L R C S */
    kSpeakerArr40Music,           /* 11: L R Ls Rs */
    kSpeakerArr41Cine,            /* 12: L R C Lfe S */
    kSpeakerArr41Music,           /* 13: L R Lfe Ls Rs */
    kSpeakerArr50,                /* 14: L R C Ls Rs */
    kSpeakerArr51,                /* 15: L R C Lfe Ls Rs */
    kSpeakerArr60Cine,            /* 16: L R C Ls Rs Cs */
    kSpeakerArr60Music,           /* 17: L R Ls Rs Sl Sr */
    kSpeakerArr61Cine,            /* 18: L R C Lfe Ls Rs Cs */
    kSpeakerArr61Music,           /* 19: L R Lfe Ls Rs Sl Sr */
    kSpeakerArr70Cine,            /* 20: L R C Ls Rs Lc Rc */
    kSpeakerArr70Music,           /* 21: L R C Ls Rs Sl Sr */
    kSpeakerArr71Cine,            /* 22: L R C Lfe Ls Rs Lc Rc */
    kSpeakerArr71Music,           /* 23: L R C Lfe Ls Rs Sl Sr */
    kSpeakerArr80Cine,            /* 24: L R C Ls Rs Lc Rc Cs */
    kSpeakerArr80Music,           /* 25: L R C Ls Rs Cs Sl Sr */
    kSpeakerArr81Cine,            /* 26: L R C Lfe Ls Rs Lc Rc Cs */
    kSpeakerArr81Music,           /* 27: L R C Lfe Ls Rs Cs Sl Sr */
    kSpeakerArr102,               /* 28: L R C Lfe Ls Rs Tfl Tfc Tfr Trl Trr Lfe2 */
    kNumSpeakerArr                /* 29 */
};

/*-------------------------------------------------------------------------*/
/* Editor bounds (effEditGetRect), in pixels */

struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};
typedef struct ERect ERect;

/*-------------------------------------------------------------------------*/
/* Patch chunk info (effBeginLoadBank, effBeginLoadProgram) */

struct VstPatchChunkInfo
{
    VstInt32 version;          /* format version, 1 */
    VstInt32 pluginUniqueID;
    VstInt32 pluginVersion;
    VstInt32 numElements;      /* programs in a bank, parameters in a program */
    char future[48];
};
typedef struct VstPatchChunkInfo VstPatchChunkInfo;

#pragma pack(pop)

#endif /* SORVEL_VST2_AEFFECTX_H */
