// The chat command parser of the text buffer. Until the chat commands are in, a typed
// line only ends the history walk, as every parsed line does.
#include "iface/ifacetextbuffer.h"

void IFACETEXTBUFFER::ParseChatLine(const char*, std::int32_t) { ResetHistoryCursor(); }
