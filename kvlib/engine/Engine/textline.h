// Reading text forms line by line from an engine file handle.
#pragma once

#include <cstdint>

struct kvVFile;

// Reads up to the next line feed (consumed), drops one carriage return before it and
// stores the line with one line feed, cut to BufferSize - 1 characters and zero-padded;
// the last byte is always zero. 0, with the buffer untouched, when the file is not good
// on entry, is at its end or fails while reading; else 1.
int kvVFile_ReadLine(kvVFile* File, char* Buffer, std::int32_t BufferSize);
