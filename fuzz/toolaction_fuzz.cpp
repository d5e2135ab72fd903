// The blocks the aimed tools read: the tool action handed to the character system, the
// hack answer and the request and start payload another machine sends; and the tool
// messages themselves as the hack, mining and scanner tools take them from the other
// side, in every role. The first byte picks; the rest is the block. A block that reads
// writes back to what was read; a tool never runs from a block it refused.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "host/hostcontext.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/hacktools.h"
#include "worldactor/weapon/miningtools.h"
#include "worldactor/weapon/toolmessage.h"

namespace {

void toolaction_fuzz_Action(std::span<const std::byte> bytes) {
    TOOLACTION action;
    if (!ReadToolAction(bytes, &action)) return;
    if (action.kind != TOOLACTION::Implant && action.kind != TOOLACTION::Repair) std::abort();
    if (!std::isfinite(action.amount) || !std::isfinite(action.wear)) std::abort();
    TOOLACTION again;
    const std::vector<std::byte> written = WriteToolAction(action);
    if (!ReadToolAction(written, &again) || again.kind != action.kind || again.target != action.target) std::abort();
    if (action.target && (again.amount != action.amount || again.wear != action.wear)) std::abort();
}

void toolaction_fuzz_Payloads(std::span<const std::byte> bytes) {
    HACKANSWER answer;
    if (ReadHackAnswer(bytes, &answer) != (bytes.size() == HACKANSWER::Size)) std::abort();
    TOOLTARGETTIME request;
    if (ReadToolTargetTime(bytes, &request) != (bytes.size() == TOOLTARGETTIME::Size)) std::abort();
    if (bytes.size() == TOOLTARGETTIME::Size && !std::isfinite(request.time)) std::abort();
}

void toolaction_fuzz_Tools(std::uint8_t role, std::span<const std::byte> body) {
    TOOLMESSAGE message;
    if (!ReadToolMessageWire(body, &message)) return;
    HOSTCONTEXT context{};
    context.isServer = role & 1;
    context.isClient = (role >> 1) & 1;
    testsupport::WeaponOwner owner(&context);
    HACKTOOL hack(&context, &owner, 0.0f);
    MININGTOOL mining(&context, &owner, 0.0f);
    SCANNERTOOL scanner(&context, &owner, 0.0f);
    for (WEAPON* tool : {static_cast<WEAPON*>(&hack), static_cast<WEAPON*>(&mining), static_cast<WEAPON*>(&scanner)}) {
        TOOLMESSAGE block = message;
        if (tool->HandleMessage(TOOLMESSAGE::Code, TOOLMESSAGE::Size, &block) != 1) std::abort();
        tool->Update(1.0f, 0.5f, {0, 0, 0}, {0, 0, 0});
    }
    // A start is only the player's side's to take, and only whole.
    const bool playerSide = context.isClient && !context.isServer;
    const bool whole = message.size == TOOLTARGETTIME::Size;
    if (mining.IsRunning() && !(playerSide && whole && message.kind == MININGTOOL::KindStart)) std::abort();
    if (scanner.IsRunning() && !(playerSide && whole && message.kind == SCANNERTOOL::KindStart)) std::abort();
    if (!std::isfinite(mining.GetRemainingTime()) || !std::isfinite(scanner.GetRemainingTime())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data) + 1, size - 1);
    switch (data[0] & 3) {
    case 0: toolaction_fuzz_Action(rest); break;
    case 1: toolaction_fuzz_Payloads(rest); break;
    default: toolaction_fuzz_Tools(static_cast<std::uint8_t>(data[0] >> 2), rest); break;
    }
    return 0;
}
