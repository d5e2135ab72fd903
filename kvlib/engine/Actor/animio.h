// Reading and writing the engine's animation blocks: little-endian fields taken from
// and put to engine file handles, and what their text forms have in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct kvVFile;

namespace kvAnimIO {

// Reads exactly Size bytes into Out. Large sizes are read in steps, so a size taken
// from a damaged file costs no more memory than the file really holds.
bool ReadBytes(kvVFile* File, std::uint64_t Size, std::vector<std::uint8_t>& Out);
bool ReadTag(kvVFile* File, char (&Tag)[4]);
bool ReadU32(kvVFile* File, std::uint32_t& Value);
bool ReadI32(kvVFile* File, std::int32_t& Value);

std::uint32_t GetU32(const std::uint8_t* Bytes);  // little-endian, 4 bytes
float GetF32(const std::uint8_t* Bytes);
void PutU32(std::vector<std::uint8_t>& Out, std::uint32_t Value);
void PutF32(std::vector<std::uint8_t>& Out, float Value);
void PutBytes(std::vector<std::uint8_t>& Out, const void* Data, std::size_t Size);

// One write of all the bytes; false when the file is missing or its stream failed.
bool WriteBytes(kvVFile* File, const std::vector<std::uint8_t>& Bytes);

// "%X.%X" at the start of Text (leading blanks allowed): major * 256 + minor; false
// when either number is missing.
bool ParseVersion(const char* Text, std::int32_t& Version);
// True when Line starts with Keyword, compared without regard to case.
bool StartsWithKeyword(const char* Line, const char* Keyword);
// A decimal integer at Text (leading blanks allowed) that fits 32 bits.
bool ParseInt(const char* Text, std::int32_t& Value);
// The line as read without its last character (the line end) and then without one
// trailing carriage return.
std::string EntryText(const char* Line);

// Records an engine error entry for the module at the line, without text unless given.
void Fail(const char* Module, int Line, const char* Message = "");

}  // namespace kvAnimIO
