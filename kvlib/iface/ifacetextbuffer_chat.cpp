// The chat command parser of the text buffer: the buffer is the receiver of the chat
// edit line, so Enter (and every line of a chat script) ends here.
#include "iface/chatparser.h"
#include "iface/ifacetextbuffer.h"

void IFACETEXTBUFFER::ParseChatLine(const char* text, std::int32_t length) {
    ParseIFACEChatLine(*this, text, length, historyEnabled != 0);
}
