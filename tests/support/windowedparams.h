// Present parameters the device tests start from: windowed, one back buffer, shown at once.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace testfiles {

inline D3DPRESENT_PARAMETERS WindowedParams(UINT width, UINT height, D3DFORMAT format, bool autoDepth,
                                            D3DSWAPEFFECT effect = D3DSWAPEFFECT_DISCARD, HWND window = nullptr) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = effect;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    if (autoDepth) {
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
    }
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

}  // namespace testfiles
