// Filling a character from its profession's definition rows (FULLCHARSYSTEM::
// CreateCharFromTable) and the small rules it keeps apart.
#pragma once

#include <cstdint>

// A definition value used as a byte: negative gives 0, 256 or more gives 255.
std::int32_t ClampDefinitionByte(std::int32_t value);
// A skill's experience gain factor for its growth value: 16 below 1, else 8 / growth.
float GainFactorForGrowth(std::int32_t growth);
