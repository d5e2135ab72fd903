#include "iface/ifacerequestwindow.h"

#include <cstddef>
#include <cstring>

#include "iface/baseiface.h"

IFACEREQUESTWINDOW::IFACEREQUESTWINDOW() : IFACESTUBWINDOW(nullptr) {}

void IFACEREQUESTWINDOW::AskKind(std::int32_t id, std::int32_t kind) {
    Take("AskKind", nullptr, 0, (static_cast<std::int64_t>(id) << 32) | static_cast<std::uint32_t>(kind));
    if (kind != QuitKind) return;
    IFACEWINDOWROOT* root = GetIFACEWindowRoot();
    if (!root) return;
    static const char yes[] = "1";
    HUDANSWERDATA answer{};
    answer.kind = kind;
    answer.id = id;
    answer.value = 1;
    answer.answer = yes;
    answered = true;
    root->HandleMessage(HUDREQ_REQUESTANSWER, sizeof answer, &answer);
}

IFACEGAMETIPWINDOW::IFACEGAMETIPWINDOW() : IFACESTUBWINDOW(nullptr) {}
