// The character operations a caller asks for through one block (local message 183):
// the block names the operation kind and points at the operation's own data.
#pragma once

#include <cstdint>

class FULLCHARSYSTEM;

namespace charoperations {

// {u16 kind at 2, block pointer at 8, u32 block size at 16}
bool Receive(FULLCHARSYSTEM& record, std::int32_t size, void* data);

}  // namespace charoperations
