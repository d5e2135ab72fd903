#include "worldactor/charsys/charmessages.h"

namespace charmessages {

std::span<const ENTRY> TransferMessages() { return {}; }

}  // namespace charmessages
