/*
 * Quorvanelith: a lo-fi tape-and-digital degradation effect for stereo audio.
 *
 * A host loads the library and drives it through the eight functions below.
 * One loaded copy serves one stereo stream: all state lives inside the
 * library, and no call takes an instance handle.
 *
 * Calling order: wexo_mod_init (which also resets every parameter to its
 * default), then wexo_mod_set_param for the values the host wants, then any
 * number of wexo_mod_process calls, then wexo_mod_shutdown. The description
 * functions may be called at any time, before initialisation too.
 *
 * Threads: wexo_mod_init, wexo_mod_process and wexo_mod_shutdown must never
 * overlap one another. wexo_mod_set_param and wexo_mod_get_param may run on
 * any thread at any time; a value set while a block is processed takes
 * effect from the next block. The description functions read only constants.
 *
 * This header compiles as C and as C++.
 */
#ifndef QUORVANELITH_H
#define QUORVANELITH_H

#include <stddef.h>
#include <stdint.h>

#if defined(QUORVANELITH_BUILD)
#if defined(_WIN32)
#define QUORVANELITH_API __declspec(dllexport)
#else
#define QUORVANELITH_API __attribute__((visibility("default")))
#endif
#else
#define QUORVANELITH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The module's description of itself: 148 bytes, texts zero-padded. */
typedef struct ModuleInfo {
    char name[64];    /* "Quorvanelith" */
    char author[64];  /* "Drelt" */
    char version[16]; /* "1.0" */
    int32_t hostTag;  /* 1; its meaning is the host's */
} ModuleInfo;

/* The description of one parameter: 44 bytes, name zero-padded. */
typedef struct ParamInfo {
    char name[32];
    float minValue;
    float maxValue;
    float defaultValue;
} ParamInfo;

/* Any thread, any time. Writes all 148 bytes of *info; a null info is ignored. */
QUORVANELITH_API void wexo_mod_get_info(ModuleInfo* info);

/* Audio set-up only, never overlapping process or shutdown. Takes the sample
 * rate (48000 unless above 1000) and the largest block (512 unless
 * positive), installs every parameter default, allocates and clears the
 * audio buffers and resets all running state. Returns 1, or 0 when the
 * buffers could not be obtained; after a 0, processing does nothing. This
 * is the only function that allocates memory. */
QUORVANELITH_API int32_t wexo_mod_init(double sampleRate, int32_t maxBlock);

/* Any thread, any time, lock-free. Clamps value into the parameter's range;
 * an index outside 0..24 or a value that is not a number is ignored. */
QUORVANELITH_API void wexo_mod_set_param(int32_t index, float value);

/* Any thread, any time, lock-free. The current value; 0.0 for an invalid index. */
QUORVANELITH_API float wexo_mod_get_param(int32_t index);

/* Any thread, any time. Always 25. */
QUORVANELITH_API int32_t wexo_mod_get_param_count(void);

/* Any thread, any time. Writes all 44 bytes of *info for an index 0..24;
 * an invalid index or a null info is ignored. */
QUORVANELITH_API void wexo_mod_get_param_info(int32_t index, ParamInfo* info);

/* Audio thread. Processes count interleaved stereo frames (left, right) in
 * place. Returns at once for a null address, count <= 0, or a module that is
 * not initialised. Never allocates, locks or performs I/O, and runs in the
 * IEEE default floating-point mode whatever the caller's, restoring the
 * caller's mode before it returns.
 * Input samples are not checked: a NaN or an infinity goes into the delay
 * line like any sample, and each channel carries its own. A NaN makes every
 * later output of its channel NaN, from the tape read a few milliseconds
 * later on. An infinity does the same from about one "Ghost Echo Time"
 * later on, once the echo has read it; before that it comes out where the
 * tape read meets it, as -4 or 4, since the output limit turns an infinity
 * into -4 or 4 but lets a NaN through. Neither "Mix" 0 nor "Output Gain" 0
 * hides it, and only the next wexo_mod_init clears it. A host that may
 * receive such samples replaces them before the call. */
QUORVANELITH_API void wexo_mod_process(float* frames, int32_t count);

/* Audio set-up only, never overlapping init or process. Releases the audio
 * buffers; safe to call twice or before any init. */
QUORVANELITH_API void wexo_mod_shutdown(void);

#ifdef __cplusplus
}
#endif

/* The records are part of the interface with the host, byte for byte. */
#ifdef __cplusplus
#define QUORVANELITH_STATIC_ASSERT static_assert
#else
#define QUORVANELITH_STATIC_ASSERT _Static_assert
#endif
QUORVANELITH_STATIC_ASSERT(sizeof(ModuleInfo) == 148, "ModuleInfo is 148 bytes");
QUORVANELITH_STATIC_ASSERT(offsetof(ModuleInfo, author) == 64, "ModuleInfo.author at 64");
QUORVANELITH_STATIC_ASSERT(offsetof(ModuleInfo, version) == 128, "ModuleInfo.version at 128");
QUORVANELITH_STATIC_ASSERT(offsetof(ModuleInfo, hostTag) == 144, "ModuleInfo.hostTag at 144");
QUORVANELITH_STATIC_ASSERT(sizeof(ParamInfo) == 44, "ParamInfo is 44 bytes");
QUORVANELITH_STATIC_ASSERT(offsetof(ParamInfo, minValue) == 32, "ParamInfo.minValue at 32");
QUORVANELITH_STATIC_ASSERT(offsetof(ParamInfo, maxValue) == 36, "ParamInfo.maxValue at 36");
QUORVANELITH_STATIC_ASSERT(offsetof(ParamInfo, defaultValue) == 40, "ParamInfo.defaultValue at 40");
#undef QUORVANELITH_STATIC_ASSERT

#endif /* QUORVANELITH_H */
