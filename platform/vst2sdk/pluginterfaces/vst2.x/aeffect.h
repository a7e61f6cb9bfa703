/*
    VST 2.4 plug-in interface, core part: basic types, the effect record, the
    core dispatcher and host-callback opcodes, and the effect flags.

    Our own declaration of the binary interface that VST 2.4 hosts use. Field
    order, types and numeric values follow that interface; the layout must stay
    byte-for-byte what hosts expect, which tests/host/Vst2LayoutCheck.cpp pins.

    Self-contained C/C++. May be included inside a C++ namespace, provided
    <stdint.h> (or <cstdint>) has already been included outside it.
*/

#ifndef SORVEL_VST2_AEFFECT_H
#define SORVEL_VST2_AEFFECT_H

#include <stdint.h>

/* Hosts lay these records out with natural alignment on 64-bit platforms
   (the interface was historically declared with 8-byte packing, which is the
   same thing there); pinning the packing keeps an enclosing #pragma pack from
   changing the layout. */
#pragma pack(push, 8)

#if defined(_WIN32) && (defined(_MSC_VER) || defined(__GNUC__))
 #define VSTCALLBACK __cdecl
#else
 #define VSTCALLBACK
#endif

/* Interface version reported by plug-ins and hosts of this generation. */
#define kVstVersion 2400

/*-------------------------------------------------------------------------*/
/* Basic types */

typedef int16_t  VstInt16;
typedef int32_t  VstInt32;
typedef int64_t  VstInt64;
typedef intptr_t VstIntPtr;

/* Four-character codes are stored big-endian in an int32: 'VstP' -> 0x56737450. */
#define CCONST(a, b, c, d) \
    ((int32_t) ((((uint32_t) (unsigned char) (a)) << 24) | (((uint32_t) (unsigned char) (b)) << 16) \
                | (((uint32_t) (unsigned char) (c)) << 8) | ((uint32_t) (unsigned char) (d))))

enum
{
    kEffectMagic = 0x56737450 /* 'VstP' */
};

/*-------------------------------------------------------------------------*/
/* Callback types */

struct AEffect;
typedef struct AEffect AEffect;

/* The host's callback, handed to the plug-in's entry point. */
typedef VstIntPtr (VSTCALLBACK *audioMasterCallback) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                       VstIntPtr value, void* ptr, float opt);

/* The plug-in's entry points, reached through the effect record. */
typedef VstIntPtr (VSTCALLBACK *AEffectDispatcherProc) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                         VstIntPtr value, void* ptr, float opt);
typedef void (VSTCALLBACK *AEffectProcessProc) (AEffect* effect, float** inputs, float** outputs,
                                                VstInt32 sampleFrames);
typedef void (VSTCALLBACK *AEffectProcessDoubleProc) (AEffect* effect, double** inputs, double** outputs,
                                                      VstInt32 sampleFrames);
typedef void (VSTCALLBACK *AEffectSetParameterProc) (AEffect* effect, VstInt32 index, float parameter);
typedef float (VSTCALLBACK *AEffectGetParameterProc) (AEffect* effect, VstInt32 index);

/*-------------------------------------------------------------------------*/
/* Effect flags (AEffect::flags) */

enum VstAEffectFlags
{
    effFlagsHasEditor          = 1 << 0,
    effFlagsHasClip            = 1 << 1,   /* obsolete */
    effFlagsHasVu              = 1 << 2,   /* obsolete */
    effFlagsCanMono            = 1 << 3,   /* obsolete */
    effFlagsCanReplacing       = 1 << 4,
    effFlagsProgramChunks      = 1 << 5,
    effFlagsIsSynth            = 1 << 8,
    effFlagsNoSoundInStop      = 1 << 9,
    effFlagsExtIsAsync         = 1 << 10,  /* obsolete */
    effFlagsExtHasBuffer       = 1 << 11,  /* obsolete */
    effFlagsCanDoubleReplacing = 1 << 12
};

/*-------------------------------------------------------------------------*/
/* Host -> plug-in opcodes, core set (AEffect::dispatcher) */

enum AEffectOpcodes
{
    effOpen = 0,
    effClose,              /*  1 */
    effSetProgram,         /*  2: value = program number */
    effGetProgram,         /*  3: returns the current program */
    effSetProgramName,     /*  4: ptr = name (up to kVstMaxProgNameLen) */
    effGetProgramName,     /*  5: ptr = buffer for the current program's name */
    effGetParamLabel,      /*  6: index = parameter, ptr = buffer for its unit label */
    effGetParamDisplay,    /*  7: index = parameter, ptr = buffer for its value as text */
    effGetParamName,       /*  8: index = parameter, ptr = buffer for its name */
    effGetVu,              /*  9: obsolete */
    effSetSampleRate,      /* 10: opt = sample rate */
    effSetBlockSize,       /* 11: value = maximum block size */
    effMainsChanged,       /* 12: value = 1 resume, 0 suspend */
    effEditGetRect,        /* 13: ptr = ERect** receiving the editor's bounds */
    effEditOpen,           /* 14: ptr = parent window (X11 Window, HWND, NSView*) */
    effEditClose,          /* 15 */
    effEditDraw,           /* 16: obsolete */
    effEditMouse,          /* 17: obsolete */
    effEditKey,            /* 18: obsolete */
    effEditIdle,           /* 19 */
    effEditTop,            /* 20: obsolete */
    effEditSleep,          /* 21: obsolete */
    effIdentify,           /* 22: obsolete */
    effGetChunk,           /* 23: index = 0 bank, 1 program; ptr = void** receiving the data; returns its size */
    effSetChunk,           /* 24: index = 0 bank, 1 program; value = size; ptr = data */
    effNumOpcodes          /* 25 */
};

/*-------------------------------------------------------------------------*/
/* Plug-in -> host opcodes, core set (audioMasterCallback) */

enum AudioMasterOpcodes
{
    audioMasterAutomate = 0,   /* index = parameter, opt = new value */
    audioMasterVersion,        /*  1: returns the host's interface version */
    audioMasterCurrentId,      /*  2: returns the unique ID of a shell's sub-plug-in being loaded */
    audioMasterIdle,           /*  3 */
    audioMasterPinConnected    /*  4: obsolete */
};

/*-------------------------------------------------------------------------*/
/* String sizes, terminating zero included */

enum VstStringConstants
{
    kVstMaxProgNameLen   = 24,
    kVstMaxParamStrLen   = 8,
    kVstMaxVendorStrLen  = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32
};

/*-------------------------------------------------------------------------*/
/* The effect record: created by the plug-in, returned from its entry point. */

struct AEffect
{
    VstInt32 magic;                          /* kEffectMagic */

    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;              /* obsolete accumulating process */
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;

    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;

    VstInt32 flags;                          /* VstAEffectFlags */

    VstIntPtr resvd1;                        /* reserved for the host, 0 from the plug-in */
    VstIntPtr resvd2;                        /* reserved for the host, 0 from the plug-in */

    VstInt32 initialDelay;                   /* latency in samples */

    VstInt32 realQualities;                  /* obsolete */
    VstInt32 offQualities;                   /* obsolete */
    float ioRatio;                           /* obsolete */

    void* object;                            /* the plug-in's own object */
    void* user;                              /* free for the host */

    VstInt32 uniqueID;
    VstInt32 version;

    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;

    char future[56];
};

#pragma pack(pop)

#endif /* SORVEL_VST2_AEFFECT_H */
