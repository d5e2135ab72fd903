// The least HUD root: it keeps what the controller hands it.
#include "iface/baseiface.h"

#include <algorithm>
#include <cstring>

#include "gamebase/InputMgr/inputobject.h"

BASEIFACE::BASEIFACE(HOSTCONTEXT* context, CTRLACTOR* controller) : context(context), controller(controller) {}

BASEIFACE::~BASEIFACE() = default;

void BASEIFACE::Update(float time) {
    ++updates;
    lastUpdateTime = time;
}

bool BASEIFACE::Draw(float time, std::uint8_t drawFlag) {
    ++draws;
    lastDrawTime = time;
    lastDrawFlag = drawFlag;
    const bool leave = escapeTyped;
    escapeTyped = false;
    return !leave;
}

void BASEIFACE::TakeTypedKeys() {
    if (INPUTOBJECT::ConsumeKeyTyped(EscapeKey)) escapeTyped = true;
}

bool BASEIFACE::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    HUDMESSAGE message;
    message.id = id;
    message.size = size;
    if (data && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        message.block.assign(bytes, bytes + size);
    }
    // The line to show is the sender's zero-terminated text (sent with size 0); a size
    // given bounds it too.
    if (id == MsgShowText && data) {
        const auto* text = static_cast<const char*>(data);
        const std::size_t limit = size > 0 ? std::min<std::size_t>(static_cast<std::size_t>(size), MaxTextLength)
                                           : MaxTextLength;
        const std::size_t length = strnlen(text, limit);
        for (std::size_t i = 0; i < length; ++i) {
            if (text[i] == '\\' && i + 1 < length && text[i + 1] == 'n') {
                message.text += ' ';
                ++i;
            } else {
                message.text += text[i];
            }
        }
    }
    messages.push_back(std::move(message));
    const auto answer = answers.find(id);
    return answer != answers.end() && answer->second;
}

std::vector<HUDMESSAGE> BASEIFACE::MessagesOf(std::uint32_t id) const {
    std::vector<HUDMESSAGE> out;
    for (const HUDMESSAGE& message : messages)
        if (message.id == id) out.push_back(message);
    return out;
}
