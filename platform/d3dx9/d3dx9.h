// The D3DX image calls the render driver makes: reading image headers, loading
// pixels into a surface, building a volume texture from a DDS file and saving a
// surface as an image file. DDS is read by the layer itself (DXT1/3/5 stay
// compressed); other image files go through stb_image / stb_image_write.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdi.h"  // PALETTEENTRY
#include "platform/win32/types.h"

#define D3DX_DEFAULT 0xFFFFFFFFu

#define D3DX_FILTER_NONE 0x00000001u
#define D3DX_FILTER_POINT 0x00000002u
#define D3DX_FILTER_LINEAR 0x00000003u
#define D3DX_FILTER_TRIANGLE 0x00000004u
#define D3DX_FILTER_BOX 0x00000005u

// Direct3D-facility codes of D3DX.
#define D3DXERR_INVALIDDATA MAKE_D3DHRESULT(2905)

enum D3DXIMAGE_FILEFORMAT : std::uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_HDR = 7,
    D3DXIFF_PFM = 8,
    D3DXIFF_FORCE_DWORD = 0x7FFFFFFF,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;      // 1 unless a volume image
    UINT MipLevels;  // 1 unless the file carries more
    D3DFORMAT Format;  // as stored in the file (DXT1/3/5 for compressed DDS)
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// D3DXERR_INVALIDDATA for bytes that are no image file the layer reads.
HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID srcData, UINT srcDataSize, D3DXIMAGE_INFO* srcInfo);

// Copies srcRect of srcMemory (srcFormat, srcPitch bytes per row; for DXT formats
// per row of blocks) into destRect of the surface, converting formats. Null rects
// mean the whole surface / source; palettes are not supported and must be null.
// The driver always passes D3DX_FILTER_NONE and colour key 0.
HRESULT D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE9 destSurface, const PALETTEENTRY* destPalette,
                                  const RECT* destRect, LPCVOID srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey);

// A managed volume texture with the file's size, format and levels (DDS volume files).
HRESULT D3DXCreateVolumeTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID srcData, UINT srcDataSize,
                                                LPDIRECT3DVOLUMETEXTURE9* volumeTexture);

// Writes srcRect (null: the whole surface) of a lockable surface to the file; the
// driver asks for D3DXIFF_JPG. The file name is a client path (see the disk layer).
HRESULT D3DXSaveSurfaceToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT destFormat, LPDIRECT3DSURFACE9 srcSurface,
                               const PALETTEENTRY* srcPalette, const RECT* srcRect);
