/*
 * Turns character changes into byte payloads and appends them to a queue of numbered commands.
 * Each Add method writes its arguments in a fixed order, low byte first, and passes the buffer to
 * Queue, which alone checks the server role, assigns the id and marks the list pending. Init has
 * to run first, since Queue refuses everything while the context is null.
 */
#include "worldactor/charsys/cscmdl.h"

#include <cstring>

#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"

namespace {
// Shifting instead of copying memory keeps the byte order independent of the host: 0x1234 becomes
// 34 12.
void cscmdl_Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void cscmdl_Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}
}  // namespace

void CS_CMDL::Init(HOSTCONTEXT* boundContext, FULLCHARSYSTEM* boundOwner) {
    context = boundContext;
    owner = boundOwner;
}

// Refusal comes before the sequence moves, so a dropped command uses up no id. The counter is
// raised before use: the first command gets id 1, and 0 appears only after the wrap.
bool CS_CMDL::Queue(LISTCOMMANDKIND kind, std::vector<std::uint8_t> bytes) {
    if (!context || !context->isServer) return false;
    ++sequence;  // wraps after 65535
    queued.push_back(LISTCOMMAND{sequence, kind, std::move(bytes)});
    pending = true;
    return true;
}

void CS_CMDL::AddItem(std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item,
                      std::int32_t entry) {
    // The braces make a one-element vector holding the container; parentheses would make that many
    // zero bytes instead.
    std::vector<std::uint8_t> bytes{container};
    // Low byte first puts the column ahead of the row: row 2, column 5 is 517 and goes out as 05
    // 02.
    cscmdl_Put16(bytes, position);
    // The cast keeps the bit pattern, so the -1 that AddNewItem passes travels as FF FF FF FF.
    cscmdl_Put32(bytes, static_cast<std::uint32_t>(entry));
    if (item) {
        const std::vector<std::uint8_t> record = item->Serialize();
        // The length precedes the record because its size varies; the bytes before it always
        // number seven.
        cscmdl_Put16(bytes, static_cast<std::uint16_t>(record.size()));
        bytes.insert(bytes.end(), record.begin(), record.end());
    } else {
        // A null item still writes its length, so the payload keeps the same layout and ends after
        // nine bytes.
        cscmdl_Put16(bytes, 0);
    }
    Queue(LISTCOMMANDKIND::AddItem, std::move(bytes));
}

void CS_CMDL::AddRemoveItem(std::uint8_t container, std::uint16_t index, std::uint16_t count) {
    std::vector<std::uint8_t> bytes{container};
    cscmdl_Put16(bytes, index);
    cscmdl_Put16(bytes, count);
    Queue(LISTCOMMANDKIND::RemoveItem, std::move(bytes));
}

void CS_CMDL::AddDeleteItem(std::uint8_t container, std::uint16_t slot) {
    std::vector<std::uint8_t> bytes{container};
    cscmdl_Put16(bytes, slot);
    Queue(LISTCOMMANDKIND::DeleteItem, std::move(bytes));
}

void CS_CMDL::AddSetMoney(std::int32_t money) {
    std::vector<std::uint8_t> bytes;
    cscmdl_Put32(bytes, static_cast<std::uint32_t>(money));
    Queue(LISTCOMMANDKIND::SetMoney, std::move(bytes));
}

void CS_CMDL::AddSetFractionValue(std::uint16_t index, float value) {
    std::vector<std::uint8_t> bytes;
    cscmdl_Put16(bytes, index);
    std::uint32_t raw = 0;
    // Copies the float's bits rather than converting the number, so fractions survive: 1.0 is
    // 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&raw, &value, sizeof raw);
    cscmdl_Put32(bytes, raw);
    Queue(LISTCOMMANDKIND::SetFractionValue, std::move(bytes));
}

void CS_CMDL::AddActivateSlot(std::uint16_t slot) {
    std::vector<std::uint8_t> bytes;
    cscmdl_Put16(bytes, slot);
    Queue(LISTCOMMANDKIND::ActivateSlot, std::move(bytes));
}

void CS_CMDL::AddSetItemQuality(std::uint8_t container, std::uint16_t index, std::uint8_t valueIndex,
                                std::uint8_t value) {
    std::vector<std::uint8_t> bytes{container};
    cscmdl_Put16(bytes, index);
    bytes.push_back(valueIndex);
    bytes.push_back(value);
    Queue(LISTCOMMANDKIND::SetItemQuality, std::move(bytes));
}

void CS_CMDL::AddCommandAction(std::uint8_t action) {
    Queue(LISTCOMMANDKIND::CommandAction, std::vector<std::uint8_t>{action});
}

void CS_CMDL::AddModifySubSkill(std::uint16_t subSkill, std::uint16_t points, std::uint16_t skillPoints) {
    std::vector<std::uint8_t> bytes;
    cscmdl_Put16(bytes, subSkill);
    cscmdl_Put16(bytes, points);
    cscmdl_Put16(bytes, skillPoints);
    Queue(LISTCOMMANDKIND::ModifySubSkill, std::move(bytes));
}

namespace {
// Shared by both start commands, so their seven-byte payloads (slot, time bits, type) stay
// identical and only the kind tells them apart.
std::vector<std::uint8_t> cscmdl_BuildStart(std::uint16_t slot, float time, std::uint8_t type) {
    std::vector<std::uint8_t> bytes;
    cscmdl_Put16(bytes, slot);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &time, 4);
    cscmdl_Put32(bytes, bits);
    bytes.push_back(type);
    return bytes;
}
}  // namespace

void CS_CMDL::AddStartBuild(std::uint16_t slot, float time, std::uint8_t type) {
    Queue(LISTCOMMANDKIND::StartBuild, cscmdl_BuildStart(slot, time, type));
}

void CS_CMDL::AddForceStartBuild(std::uint16_t slot, float time, std::uint8_t type) {
    Queue(LISTCOMMANDKIND::ForceStartBuild, cscmdl_BuildStart(slot, time, type));
}

// Carries no arguments; the kind alone is the message.
void CS_CMDL::AddStopBuild() { Queue(LISTCOMMANDKIND::StopBuild, {}); }

void CS_CMDL::AddEndBuild(std::uint8_t type, std::uint8_t keepCount, const std::uint8_t* keep, std::uint8_t container,
                          std::uint16_t position, const CS_BASEITEMDATA* result) {
    // The whole keep list travels: a client that saw fewer offsets would delete items
    // the build kept.
    if (keepCount > 13 || !keep) keepCount = keep ? 13 : 0;
    // Written after the count is limited, so the count byte matches the offsets that follow: a
    // count of 20 is sent as 13 with 13 offsets. A null list gives count 0 and an empty range
    // below.
    std::vector<std::uint8_t> bytes{type, keepCount};
    bytes.insert(bytes.end(), keep, keep + keepCount);
    bytes.push_back(container);
    cscmdl_Put16(bytes, position);
    if (result) {
        const std::vector<std::uint8_t> record = result->Serialize();
        cscmdl_Put16(bytes, static_cast<std::uint16_t>(record.size()));
        bytes.insert(bytes.end(), record.begin(), record.end());
    } else {
        cscmdl_Put16(bytes, 0);
    }
    Queue(LISTCOMMANDKIND::EndBuild, std::move(bytes));
}
