#include "worldactor/charsys/charmessages.h"

namespace charmessages {

std::span<const ENTRY> ItemMessages() { return {}; }

}  // namespace charmessages
