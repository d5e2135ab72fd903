// DirectSound as the sound system uses it: one device object, a primary buffer whose
// format is chosen, and secondary buffers (static sounds, their duplicates, streams)
// that the layer's own mixer plays. Reference counts as in COM: an object frees itself
// when its last reference goes. Reached through LoadLibraryA("DSOUND.DLL") and
// GetProcAddress("DirectSoundCreate"), or called directly.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/unknown.h"

using LPCGUID = const GUID*;

#define DS_OK S_OK
#define DSERR_ALLOCATED (static_cast<HRESULT>(0x8878000Au))
#define DSERR_CONTROLUNAVAIL (static_cast<HRESULT>(0x8878001Eu))
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL (static_cast<HRESULT>(0x88780032u))
#define DSERR_PRIOLEVELNEEDED (static_cast<HRESULT>(0x88780046u))
#define DSERR_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
#define DSERR_BADFORMAT (static_cast<HRESULT>(0x88780064u))
#define DSERR_NODRIVER (static_cast<HRESULT>(0x88780078u))
#define DSERR_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))

// Cooperative levels. Choosing the primary buffer's format needs the priority level.
#define DSSCL_NORMAL 1u
#define DSSCL_PRIORITY 2u
#define DSSCL_EXCLUSIVE 3u
#define DSSCL_WRITEPRIMARY 4u

// Buffer capabilities.
#define DSBCAPS_PRIMARYBUFFER 0x1u
#define DSBCAPS_STATIC 0x2u
#define DSBCAPS_LOCHARDWARE 0x4u
#define DSBCAPS_LOCSOFTWARE 0x8u
#define DSBCAPS_CTRLFREQUENCY 0x20u
#define DSBCAPS_CTRLPAN 0x40u
#define DSBCAPS_CTRLVOLUME 0x80u
#define DSBCAPS_STICKYFOCUS 0x4000u
#define DSBCAPS_GLOBALFOCUS 0x8000u
#define DSBCAPS_GETCURRENTPOSITION2 0x10000u

#define DSBPLAY_LOOPING 0x1u

#define DSBSTATUS_PLAYING 0x1u
#define DSBSTATUS_BUFFERLOST 0x2u  // never reported: the layer's buffers are not lost
#define DSBSTATUS_LOOPING 0x4u

// Volume in hundredths of a decibel of attenuation; pan attenuates the other side.
#define DSBVOLUME_MIN (-10000)  // silence
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBFREQUENCY_ORIGINAL 0u  // SetFrequency(0): back to the format's rate
#define DSBFREQUENCY_MIN 100u
#define DSBFREQUENCY_MAX 200000u
#define DSBSIZE_MIN 4u
#define DSBSIZE_MAX 0x0FFFFFFFu

#define WAVE_FORMAT_PCM 1u

// A PCM format: 8-bit samples are unsigned, 16-bit ones signed little-endian;
// stereo frames hold left then right. cbSize is not read for PCM.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

struct DSBUFFERDESC {
    DWORD dwSize;  // sizeof(DSBUFFERDESC): 40
    DWORD dwFlags;
    DWORD dwBufferBytes;  // 0 for the primary buffer
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;  // null for the primary buffer
    GUID guid3DAlgorithm;
};
static_assert(sizeof(DSBUFFERDESC) == 40);
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

// Reference counting of the sound objects.
struct IDirectSoundUnknown {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;  // a playing buffer stops when it goes

protected:
    virtual ~IDirectSoundUnknown() = default;
};

// Calls a buffer was not created for (volume, pan, frequency without their
// DSBCAPS_CTRL* flag; Lock, Play and the positions on the primary buffer) answer
// DSERR_CONTROLUNAVAIL or DSERR_INVALIDCALL. Positions are byte offsets.
struct IDirectSoundBuffer : IDirectSoundUnknown {
    // The play cursor is the next byte the mixer reads; the write cursor is where
    // writing is safe again (ahead of what the next mix may already take).
    virtual HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) = 0;
    virtual HRESULT GetFrequency(LPDWORD frequency) = 0;
    virtual HRESULT GetStatus(LPDWORD status) = 0;  // DSBSTATUS_* bits
    // A region running past the end continues at the start as the second part
    // (whose pointer may then not be null). Flags must be 0.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2,
                         DWORD flags) = 0;
    // From the current position. A non-looping buffer stops at its end and its
    // position goes back to the start; a looping one wraps.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;  // primary buffer only
    virtual HRESULT SetVolume(LONG volume) = 0;             // DSBVOLUME_MIN..DSBVOLUME_MAX
    virtual HRESULT SetPan(LONG pan) = 0;                   // DSBPAN_LEFT..DSBPAN_RIGHT
    virtual HRESULT SetFrequency(DWORD frequency) = 0;      // DSBFREQUENCY_MIN..MAX, or ORIGINAL
    virtual HRESULT Stop() = 0;                             // keeps the position
    virtual HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) = 0;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

struct IDirectSound : IDirectSoundUnknown {
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) = 0;
    // Shares the original's sound data; has its own position, status, volume, pan and
    // frequency, which start as the original's (stopped, at 0).
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};
using LPDIRECTSOUND = IDirectSound*;

// Only the default device (null) exists. The first object opens the output; it closes
// when the last object and buffer are released. DSERR_NODRIVER when no output opens.
HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer);
using LPDIRECTSOUNDCREATE = HRESULT (*)(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer);
