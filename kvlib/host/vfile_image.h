// Lets the image decoder read straight from an open file handle.
#pragma once

#include <cstdint>

#include <stb/stb_image.h>

#include "host/vfile.h"

// The decoder's user data: the handle, its size when filled, bytes handed out so far.
struct VFileImageSource {
    kvVFile* handle = nullptr;
    std::uint32_t size = 0;
    std::uint32_t delivered = 0;
};

// Reads min(count, size - delivered) bytes; 0 when the stream is not good afterwards.
int VFileImageRead(void* source, char* buffer, int count);
// Moves n bytes from the current position, the side chosen as kvVFile_Seek does.
void VFileImageSkip(void* source, int n);
// 1 at end-of-file or when the read position equals the file's size, else 0.
int VFileImageEof(void* source);

// Fills source from a file handle and callbacks with the three operations above;
// hand &source to the decoder as its user data. False, with nothing filled, for
// a handle without a file.
bool kvVFile_ImageCallbacks(kvVFile* handle, VFileImageSource* source, stbi_io_callbacks* callbacks);
