// A character filled from its profession's rows.
#include "worldactor/charsys/fullcharsystem.h"

std::int32_t FULLCHARSYSTEM::CreateCharFromTable(std::int32_t, std::int32_t) { return money; }
