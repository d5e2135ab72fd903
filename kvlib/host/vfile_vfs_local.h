// What only the container's own files and their tests share.
#pragma once

#include <cstdint>

// The largest size a container may reach: every offset in it is 32-bit. Writes
// and closes that would pass it are refused.
constexpr std::uint64_t kVfsMaxContainerSize = 0xFFFFFFFFu;

// The limit in force (kVfsMaxContainerSize unless a test lowered it).
std::uint64_t GetVfsSizeLimit();
// Lets tests reach the refusal without writing gigabytes; kVfsMaxContainerSize restores it.
void SetVfsSizeLimit(std::uint64_t limit);
