// The music graph as the client builds it: a filter graph holding a file source, an
// MPEG-1 splitter, a wrapper around the MP3 decoder and a sound renderer, connected
// pin to pin, with the control, seeking and audio interfaces the client asks for.
// Objects come from CoCreateInstance and count references as in COM. Only the classes
// and interfaces declared here exist; anything else answers REGDB_E_CLASSNOTREG or
// E_NOINTERFACE.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/unknown.h"

using CLSID = GUID;
using REFCLSID = const CLSID&;
using LPCOLESTR = const WCHAR*;
using REFERENCE_TIME = LONGLONG;  // 100-nanosecond units
using OAFilterState = LONG;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

#define S_FALSE (static_cast<HRESULT>(1))
#define E_NOTIMPL (static_cast<HRESULT>(0x80004001u))
#define E_POINTER (static_cast<HRESULT>(0x80004003u))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
#define E_UNEXPECTED (static_cast<HRESULT>(0x8000FFFFu))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154u))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0u))
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106u))

// Graph results.
#define VFW_S_STATE_INTERMEDIATE (static_cast<HRESULT>(0x00040237))  // a state change is still under way
#define VFW_E_NOT_CONNECTED (static_cast<HRESULT>(0x80040209u))
#define VFW_E_NO_ACCEPTABLE_TYPES (static_cast<HRESULT>(0x80040207u))
#define VFW_E_INVALID_DIRECTION (static_cast<HRESULT>(0x80040208u))
#define VFW_E_NOT_IN_GRAPH (static_cast<HRESULT>(0x8004025Fu))
#define VFW_E_ALREADY_CONNECTED (static_cast<HRESULT>(0x80040204u))
#define VFW_E_DUPLICATE_NAME (static_cast<HRESULT>(0x8004023Du))
#define VFW_E_NOT_FOUND (static_cast<HRESULT>(0x80040216u))
#define VFW_E_UNSUPPORTED_STREAM (static_cast<HRESULT>(0x80040265u))
#define VFW_E_NO_AUDIO_HARDWARE (static_cast<HRESULT>(0x80040256u))
#define VFW_E_WRONG_STATE (static_cast<HRESULT>(0x80040227u))
#define VFW_E_NOT_STOPPED (static_cast<HRESULT>(0x80040224u))

#define CLSCTX_INPROC_SERVER 0x1u

// Thread set-up of the object layer. CoInitialize answers S_FALSE when the thread was
// set up already; each successful call is matched by one CoUninitialize.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

// Needs CoInitialize on the calling thread (CO_E_NOTINITIALIZED otherwise); in-process
// objects only, no aggregation.
HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID interfaceId, LPVOID* object);

// Classes.
extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_AsyncReader;
extern const CLSID CLSID_MPEG1Splitter;
extern const CLSID CLSID_DMOWrapperFilter;
extern const CLSID CLSID_DSoundRender;
extern const CLSID CLSID_MP3DecMediaObject;  // the decoder a wrapper is initialised with
extern const GUID DMOCATEGORY_AUDIO_DECODER;

// Interfaces.
extern const IID IID_IUnknown;
extern const IID IID_IGraphBuilder;
extern const IID IID_IFilterGraph;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaSeeking;
extern const IID IID_IBasicAudio;
extern const IID IID_IBaseFilter;
extern const IID IID_IFileSourceFilter;
extern const IID IID_IDMOWrapperFilter;
extern const IID IID_IPin;
extern const IID IID_IEnumPins;
extern const IID IID_IEnumFilters;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// Filter states.
#define State_Stopped 0
#define State_Paused 1
#define State_Running 2

// Seeking flags (the low bits of the flags passed for each position).
#define AM_SEEKING_NoPositioning 0x0u
#define AM_SEEKING_AbsolutePositioning 0x1u
#define AM_SEEKING_RelativePositioning 0x2u
#define AM_SEEKING_PositioningBitsMask 0x3u

struct AM_MEDIA_TYPE;  // never needed: a null media type lets the filter decide

class IBaseFilter;

class IPin : public IUnknown {
public:
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    // The connected pin with a reference, or VFW_E_NOT_CONNECTED.
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
};

class IEnumPins : public IUnknown {
public:
    // Up to count pins with references; S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

class IBaseFilter : public IUnknown {
public:
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    // By the pin's name ("Input", "Output"); VFW_E_NOT_FOUND when there is none.
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
};

class IEnumFilters : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

class IFilterGraph : public IUnknown {
public:
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;  // the graph keeps a reference
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;             // disconnects its pins first
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    // Both filters must be in this graph; the output pin's stream must suit the input.
    virtual HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

class IGraphBuilder : public IFilterGraph {
public:
    virtual HRESULT Connect(IPin* output, IPin* input) = 0;
};

class IFileSourceFilter : public IUnknown {
public:
    // The name is a client path as UTF-16; a file that cannot be opened fails.
    virtual HRESULT Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) = 0;
};

class IDMOWrapperFilter : public IUnknown {
public:
    virtual HRESULT Init(REFCLSID dmo, REFCLSID category) = 0;
};

class IMediaControl : public IUnknown {
public:
    // Run answers S_OK once the graph streams, or VFW_S_STATE_INTERMEDIATE while it is
    // still getting there; GetState then waits up to the timeout in milliseconds.
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG timeout, OAFilterState* state) = 0;
};

// Positions are in 100-nanosecond units from the start of the stream; the stop
// position is the stream's length unless it was set.
class IMediaSeeking : public IUnknown {
public:
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
};

// Volume in hundredths of a decibel, -10000 (silence) to 0 (full).
class IBasicAudio : public IUnknown {
public:
    virtual HRESULT put_Volume(LONG volume) = 0;
    virtual HRESULT get_Volume(LONG* volume) = 0;
};
