// The plasma kind's wave tables, built on first use and shared by every instance:
// 256 x 256 bytes each for the first two (row * 256 + column), 256 offsets for the third.
#pragma once

#include <cstdint>

const std::uint8_t* Plasma_Table1();
const std::uint8_t* Plasma_Table2();
const std::int8_t* Plasma_Table4();
