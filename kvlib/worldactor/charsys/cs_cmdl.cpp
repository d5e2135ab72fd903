/*
 * Carries character changes from server to client as numbered commands that run in the order they
 * were made. On the server each Add method hands a command to Queue, which numbers and appends it,
 * and WriteCommands later drains the list from its head. On the client Receive parses a packet,
 * Insert files the commands by id and ApplyDue runs those whose turn has come. Both sides use the
 * same list and the same sequence field, which holds the last id given out on the server and the
 * last id applied on the client.
 */
#include "worldactor/charsys/cs_cmdl.h"

#include <array>
#include <vector>

#include "host/console.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/listcommands.h"

namespace {
// Where a waiting command files: by its distance from the expected id, modulo 65536,
// shifted so the repeats (1 to 31,999 behind) come first and are deleted at the head,
// then the one that is due, then the later ones nearest first. A plain unsigned order
// would put ids past the wrap in front of the due one and hold the stream for good.
std::uint16_t cs_cmdl_Rank(std::uint16_t id, std::uint16_t expected) {
    // With 2 expected, id 2 ranks 31999, id 3 ranks 32000, and id 65535, three behind across the
    // wrap, ranks 31996. The cast does the modulo, since the sum itself is computed in int.
    return static_cast<std::uint16_t>(id - expected + (cmdl::OlderWindow - 1));
}
}  // namespace

CS_CMDL::CS_CMDL() = default;

CS_CMDL::~CS_CMDL() { Clear(); }

void CS_CMDL::Init(HOSTCONTEXT* boundContext, FULLCHARSYSTEM* boundOwner) {
    context = boundContext;
    owner = boundOwner;
}

void CS_CMDL::Clear() {
    while (commands.next) delete commands.next;  // a node unlinks itself
    // The node it pointed to has just been deleted. The sequence is left alone, so numbering
    // continues after a Clear.
    tail = nullptr;
    pending = false;
}

std::size_t CS_CMDL::Count() const {
    std::size_t count = 0;
    for (const LIST* walk = commands.next; walk; walk = walk->next) ++count;
    return count;
}

void CS_CMDL::Queue(LISTCOMMAND* command) {
    // The cast wraps 65535 to 0, the same step Insert and ApplyDue take to find the expected id.
    sequence = static_cast<std::uint16_t>(sequence + 1);
    command->id = sequence;
    if (!context || !context->isServer) {
        delete command;
        return;
    }
    // A command larger than any packet could take would stay first for good and hold
    // every later one back: it goes as the no-op under its id.
    std::array<std::uint8_t, cmdl::LargestCommand> scratch;
    // A trial write into as much room as the first entry of a packet can get. The bytes are
    // discarded, because WriteCommands writes the command again when it is sent.
    if (command->Write(scratch.data(), cmdl::LargestCommand) == 0) {
        // The second trial serves the log line alone: it gives the full size, and its first byte
        // is the wire type.
        std::vector<std::uint8_t> wide(0xFFFF);
        const std::uint16_t size = command->Write(wide.data(), 0xFFFF);
        if (context->console)
            context->console->Printf("CS_CMDL : command %i (type %i, %i bytes) too large for a packet, not sent",
                                     command->id, size ? wide[0] : 0, size);
        LISTCOMMAND* noop = new LC_COMMANDACTION(0);
        // The substitute must keep the id. If the number were missing, the client would wait for
        // it and hold back all later commands.
        noop->id = command->id;
        delete command;
        command = noop;
    }
    // The server's queue only grows at its tail and shrinks at its head.
    if (!tail || !commands.next) {
        // The cached tail is no use when it is null, or when the list is empty, since
        // WriteCommands may have deleted the node it points to. The walk starts at the head node,
        // which itself serves as tail for an empty list.
        tail = &commands;
        while (tail->next) tail = tail->next;
    }
    tail->InsertAfter(command);
    tail = command;
    pending = true;
}

void CS_CMDL::AddItem(std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item,
                      std::int32_t entry) {
    // An index outside 0 to 32767 becomes -1, the mark of a new entry; a plain cast would turn
    // 40000 into -25536.
    const std::int16_t index = entry < 0 || entry > 0x7FFF ? -1 : static_cast<std::int16_t>(entry);
    Queue(new LC_ADDITEM(container, position, item, index));
}

void CS_CMDL::AddRemoveItem(std::uint8_t container, std::uint16_t position, std::uint16_t count) {
    auto* command = new LC_REMOVEITEM(count != 0);
    command->container = container;
    command->position = position;
    command->count = count;
    Queue(command);
}

namespace {
// Shared by the move and swap operations, which differ in the type byte and count. The command
// belongs to the caller until Queue takes it.
LC_MOVEITEM* cs_cmdl_Move(std::uint8_t type, std::uint8_t fromContainer, std::uint16_t fromPosition,
                          std::uint8_t toContainer, std::uint16_t toPosition, std::uint16_t count,
                          std::uint8_t flags) {
    auto* command = new LC_MOVEITEM(type);
    command->fromContainer = fromContainer;
    command->fromPosition = fromPosition;
    command->toContainer = toContainer;
    command->toPosition = toPosition;
    command->count = count;
    command->flags = flags;
    return command;
}
}  // namespace

void CS_CMDL::AddMoveItem(std::uint8_t fromContainer, std::uint16_t fromPosition, std::uint8_t toContainer,
                          std::uint16_t toPosition, std::uint8_t flags) {
    Queue(cs_cmdl_Move(listcommands::MoveItem, fromContainer, fromPosition, toContainer, toPosition, 0, flags));
}

void CS_CMDL::AddMoveItemCnt(std::uint8_t fromContainer, std::uint16_t fromPosition, std::uint8_t toContainer,
                             std::uint16_t toPosition, std::uint16_t count, std::uint8_t flags) {
    Queue(cs_cmdl_Move(listcommands::MoveItemCnt, fromContainer, fromPosition, toContainer, toPosition, count, flags));
}

void CS_CMDL::AddSwapItemCnt(std::uint8_t fromContainer, std::uint16_t fromPosition, std::uint8_t toContainer,
                             std::uint16_t toPosition, std::uint16_t count, std::uint8_t flags) {
    Queue(cs_cmdl_Move(listcommands::SwapItemCnt, fromContainer, fromPosition, toContainer, toPosition, count, flags));
}

void CS_CMDL::AddSetMoney(std::int32_t money) {
    auto* command = new LC_SETMONEY();
    command->money = money;
    Queue(command);
}

void CS_CMDL::AddSetItemLoad(std::uint8_t container, std::uint16_t position, std::uint8_t load) {
    auto* command = new LC_SETITEMLOAD();
    command->container = container;
    command->position = position;
    command->load = load;
    Queue(command);
}

namespace {
LC_STARTBUILD* cs_cmdl_Start(bool forced, std::uint16_t subject, float duration, std::uint8_t type) {
    auto* command = new LC_STARTBUILD(forced);
    command->subject = subject;
    command->duration = duration;
    command->buildType = type;
    return command;
}
}  // namespace

void CS_CMDL::AddStartBuild(std::uint16_t subject, float duration, std::uint8_t type) {
    Queue(cs_cmdl_Start(false, subject, duration, type));
}

void CS_CMDL::AddForceStartBuild(std::uint16_t subject, float duration, std::uint8_t type) {
    Queue(cs_cmdl_Start(true, subject, duration, type));
}

void CS_CMDL::AddStopBuild() { Queue(new LC_STOPBUILD()); }

void CS_CMDL::AddEndBuild(std::uint8_t type, std::uint8_t extraCount, const std::uint8_t* extra,
                          std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item) {
    Queue(new LC_ENDBUILD(type, extraCount, extra, container, position, item));
}

void CS_CMDL::AddModifySubSkill(std::uint16_t subSkill, std::uint16_t value, std::uint16_t third) {
    auto* command = new LC_MODIFYSUBSKILL();
    command->subSkill = subSkill;
    command->value = value;
    command->third = third;
    Queue(command);
}

void CS_CMDL::AddSetActiveAmmoType(std::uint16_t container, std::uint16_t position, std::uint8_t ammoType) {
    auto* command = new LC_SETACTIVEAMMOTYPE();
    command->container = container;
    command->position = position;
    command->ammoType = ammoType;
    Queue(command);
}

void CS_CMDL::AddActivateSlot(std::uint16_t slot) {
    auto* command = new LC_ACTIVATESLOT();
    command->slot = slot;
    Queue(command);
}

void CS_CMDL::AddSetItemQuality(std::uint8_t container, std::uint16_t position, std::uint8_t first,
                                std::uint8_t second) {
    auto* command = new LC_SETITEMQUALITY();
    command->container = container;
    command->position = position;
    command->first = first;
    command->second = second;
    Queue(command);
}

void CS_CMDL::AddCommandAction(std::uint8_t action) { Queue(new LC_COMMANDACTION(action)); }

void CS_CMDL::AddFractionAction(std::uint8_t action, std::uint8_t faction, std::uint16_t value,
                                std::uint16_t fourth) {
    auto* command = new LC_FRACTIONACTION();
    command->action = action;
    command->faction = faction;
    command->value = value;
    command->fourth = fourth;
    Queue(command);
}

void CS_CMDL::AddDeleteItem(std::uint8_t container, std::uint16_t position) {
    auto* command = new LC_DELETEITEM();
    command->container = container;
    command->position = position;
    Queue(command);
}

void CS_CMDL::AddRestoreChar(const std::uint8_t* bytes, std::uint16_t length) {
    auto* command = new LC_RESTORECHAR();
    // Null bytes still queue a command, with the length ignored. A payload that takes the command
    // past 737 bytes is replaced by the no-op in Queue.
    if (bytes) command->bytes.assign(bytes, bytes + length);
    Queue(command);
}

void CS_CMDL::AddSetFractionValue(std::uint16_t faction, float value) {
    // Refused before a command is made, so no id is used up and no gap arises. The cast below
    // would turn 256 into faction 0.
    if (faction > 0xFF) {
        if (context && context->console)
            context->console->Printf("CS_CMDL : faction %i has no wire form, not queued", faction);
        return;
    }
    auto* command = new LC_SETFRACTIONVALUE();
    command->faction = static_cast<std::uint8_t>(faction);
    command->value = value;
    Queue(command);
}

void CS_CMDL::AddSetItemGroupSize(std::uint8_t container, std::uint16_t position, std::uint16_t size) {
    auto* command = new LC_SETITEMGROUPSIZE();
    command->container = container;
    command->position = position;
    command->size = size;
    Queue(command);
}

void CS_CMDL::AddMissionAction(std::int32_t first, std::uint16_t second, const std::uint8_t* bytes,
                               std::uint16_t length) {
    auto* command = new LC_MISSIONACTION();
    command->first = first;
    command->second = second;
    command->SetPayload(bytes, length);
    Queue(command);
}

// A command that does not fit ends the packet even if a smaller one waits behind it, because ids
// must leave in order. When nothing is written, lastId keeps its old value.
std::uint16_t CS_CMDL::WriteCommands(std::uint8_t* out, std::uint16_t limit, std::uint16_t* lastId) {
    std::uint16_t written = 0;
    while (out && commands.next) {
        // The differences are computed in int, so a small limit goes negative instead of wrapping.
        // With a limit of 739 a new entry begins only while written is at most 723; with a limit
        // below 16 none begins.
        if (limit - written < 2 || written > limit - cmdl::EntryReserve) break;
        auto* command = static_cast<LISTCOMMAND*>(commands.next);
        std::uint8_t* at = out + written;
        at[0] = static_cast<std::uint8_t>(command->id & 0xFF);
        at[1] = static_cast<std::uint8_t>(command->id >> 8);
        const std::uint16_t size = command->Write(at + 2, static_cast<std::uint16_t>(limit - written - 2));
        if (size == 0) break;  // stays first; its id bytes do not count
        if (lastId) *lastId = command->id;
        written = static_cast<std::uint16_t>(written + 2 + size);
        delete command;
    }
    pending = commands.next != nullptr;
    return written;
}

std::uint16_t CS_CMDL::CreateCommand(HOSTCONTEXT* context, const std::uint8_t* data, std::uint16_t length,
                                     LISTCOMMAND** command) {
    if (command) *command = nullptr;
    if (!data || length < 3) return 1;
    const auto id = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    LISTCOMMAND* made = CreateListCommand(context, data[2], id);
    if (!made) return 2;
    // Read starts at the type byte, so its result leaves out the id, and the 2 is added on return:
    // a Read that takes 5 bytes makes an entry of 7.
    const std::uint16_t taken = made->Read(data + 2, static_cast<std::uint16_t>(length - 2));
    if (taken == 0) {
        delete made;
        return 0;
    }
    if (command)
        *command = made;
    else
        delete made;
    return static_cast<std::uint16_t>(2 + taken);
}

void CS_CMDL::Insert(LISTCOMMAND* command) {
    tail = nullptr;
    const std::uint16_t expected = static_cast<std::uint16_t>(sequence + 1);
    const std::uint16_t rank = cs_cmdl_Rank(command->id, expected);
    LIST* behind = &commands;
    // Relies on the list being sorted already. With 5 expected and 7 and 9 waiting, 8 lands
    // between them. A second copy of a waiting id goes in front of the first, and ApplyDue later
    // deletes the one left over.
    while (behind->next && cs_cmdl_Rank(static_cast<LISTCOMMAND*>(behind->next)->id, expected) < rank)
        behind = behind->next;
    behind->InsertAfter(command);
}

// Looking at the head is enough because Insert keeps the list in order. With sequence 6 and the
// ids 7, 7, 8, 10 waiting, the first 7 is applied, the second is one behind and deleted, 8 is
// applied, and 10 stays until 9 arrives.
void CS_CMDL::ApplyDue() {
    tail = nullptr;
    while (commands.next) {
        auto* first = static_cast<LISTCOMMAND*>(commands.next);
        const std::uint16_t expected = static_cast<std::uint16_t>(sequence + 1);
        if (first->id == expected) {
            // The id is counted and the node unlinked before Apply runs, so code reached from
            // Apply finds the list already past this command. Without an owner the command is
            // still used up.
            sequence = expected;
            first->Unlink();
            if (owner) first->Apply(*owner);
            delete first;
            continue;
        }
        CONSOLE* console = context ? context->console : nullptr;
        if (console) console->Printf("CS_CMDL : wrong cmd id %i, expected %i", first->id, expected);
        // The unsigned difference wraps for a command that is early: 9 expected with 10 at the
        // head gives 65535, outside the window, so it is kept.
        const std::uint16_t behind = static_cast<std::uint16_t>(expected - first->id);
        if (behind >= 1 && behind < cmdl::OlderWindow) {
            if (console) console->Printf("CS_CMDL : older cmd (id %i) deleted", first->id);
            delete first;
            continue;
        }
        break;  // waits for its predecessors
    }
    pending = commands.next != nullptr;
}

// All entries are filed before the first is applied, so a packet with its entries out of order
// still runs by id. Entries ahead of a cut one are applied too.
std::uint16_t CS_CMDL::Receive(const std::uint8_t* data, std::uint16_t length) {
    std::uint16_t at = 0;
    std::uint16_t result = length;
    while (data && at < length) {
        LISTCOMMAND* command = nullptr;
        // A result other than 0 moves at least one byte forward, so the loop ends even on entries
        // that yield no command.
        const std::uint16_t taken = CreateCommand(context, data + at, static_cast<std::uint16_t>(length - at), &command);
        if (taken == 0) {
            result = static_cast<std::uint16_t>(length - at);
            break;
        }
        if (command) {
            Insert(command);
            pending = true;
        }
        at = static_cast<std::uint16_t>(at + taken);
    }
    // Even after a cut entry: what is due now would otherwise wait for a packet that a
    // quiet authority never sends.
    ApplyDue();
    return result;
}
