// The reference-counted object base that the layer's object interfaces share (input
// devices, the music graph), with the identifiers their queries use.
#pragma once

#include "platform/win32/types.h"

using IID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;

#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002u))

class IUnknown {
public:
    // E_NOINTERFACE, with *object null, for an interface the object does not have.
    virtual HRESULT QueryInterface(REFIID interfaceId, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;  // the object goes when the count reaches 0

protected:
    virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
