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

// Reads min(count, size - delivered) bytes; 0 once all are delivered or when the read fails,
// which then counts as the end.
int VFileImageRead(void* source, char* buffer, int count);
// Moves n bytes from the current position, held between the start and the end.
void VFileImageSkip(void* source, int n);
// 1 once size bytes are delivered or the stream is at its end or failed, else 0.
int VFileImageEof(void* source);

// Fills source from a file handle and callbacks with the three operations above;
// hand &source to the decoder as its user data. False, with nothing filled, for
// a handle without a file.
bool kvVFile_ImageCallbacks(kvVFile* handle, VFileImageSource* source, stbi_io_callbacks* callbacks);
