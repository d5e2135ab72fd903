/*
 * Turns character changes, mostly to items, builds, skills and money, into small byte records and
 * back, and carries them out on the receiving side. Each command starts with its type byte; Write
 * returns the bytes produced and Read the bytes consumed, and 0 from either means failure. On the
 * receiving side CreateListCommand makes the object for a type byte, Read fills it from the same
 * bytes, and Apply hands the values to the FULLCHARSYSTEM. Two shared helpers do the bounds checks
 * for nearly all types; commands that carry an item record read it themselves and own the rebuilt
 * item until Apply passes it on.
 */
#include "worldactor/charsys/listcommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/console.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charrecord.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace listcommands {
namespace {
using F = FIELD;
// Rows stand in type order, because FindLayout takes row type - 1 without comparing the type
// stored in the row. The type byte itself is not among the listed fields. Write and Read do not
// consult this table, so a change to a command's fields has to be made here and in both methods.
// Types sharing one class also share a name: 2 and 23 are both LC_REMOVEITEM.
constexpr LAYOUT listcommands_Table[TypeCount] = {
    {AddItem, "LC_ADDITEM", 3, {F::U8, F::U16, F::BYTES16}},
    {RemoveItem, "LC_REMOVEITEM", 2, {F::U8, F::U16}},
    {MoveItem, "LC_MOVEITEM", 5, {F::U8, F::U16, F::U8, F::U16, F::U8}},
    {SetMoney, "LC_SETMONEY", 1, {F::I32}},
    {SetItemLoad, "LC_SETITEMLOAD", 3, {F::U8, F::U16, F::U8}},
    {StartBuild, "LC_STARTBUILD", 3, {F::U16, F::F32, F::U8}},
    {StopBuild, "LC_STOPBUILD", 0, {}},
    {EndBuild, "LC_ENDBUILD", 6, {F::U8, F::BYTES8, F::CONST1, F::U8, F::U16, F::BYTES16}},
    {ModifySubSkill, "LC_MODIFYSUBSKILL", 3, {F::U16, F::U16, F::U16}},
    {SetActiveAmmoType, "LC_SETACTIVEAMMOTYPE", 3, {F::U8, F::U16, F::U16}},
    {ActivateSlot, "LC_ACTIVATESLOT", 1, {F::U16}},
    {CombineItem, "LC_COMBINEITEM", 4, {F::U8, F::U16, F::U8, F::U16}},
    {SetItemQuality, "LC_SETITEMQUALITY", 4, {F::U8, F::U16, F::U8, F::U8}},
    {CommandAction, "LC_COMMANDACTION", 1, {F::U8}},
    {FractionAction, "LC_FRACTIONACTION", 4, {F::U8, F::U8, F::U16, F::U16}},
    {DeleteItem, "LC_DELETEITEM", 2, {F::U8, F::U16}},
    {ForceStartBuild, "LC_FORCESTARTBUILD", 3, {F::U16, F::F32, F::U8}},
    {RestoreChar, "LC_RESTORECHAR", 1, {F::BYTES16}},
    {SetFractionValue, "LC_SETFRACTIONVALUE", 2, {F::U8, F::F32}},
    {MoveItemCnt, "LC_MOVEITEMCNT", 6, {F::U8, F::U16, F::U8, F::U16, F::U16, F::U8}},
    {SetItemGroupSize, "LC_SETITEMGROUPSIZE", 3, {F::U8, F::U16, F::U16}},
    {MissionAction, "LC_MISSIONACTION", 3, {F::I32, F::U16, F::BYTES16}},
    {RemoveItemCnt, "LC_REMOVEITEM", 3, {F::U8, F::U16, F::U16}},
    {AddItemAt, "LC_ADDITEM", 4, {F::U8, F::U16, F::BYTES16, F::U16}},
    {SwapItem, "LC_SWAPITEM", 5, {F::U8, F::U16, F::U8, F::U16, F::U8}},
    {SwapItemCnt, "LC_SWAPITEMCNT", 6, {F::U8, F::U16, F::U8, F::U16, F::U16, F::U8}},
};
}  // namespace

// Hands out a view of the static table, so it stays valid for the whole run and nothing is copied.
std::span<const LAYOUT> Layouts() { return listcommands_Table; }

// Types count from 1 and rows from 0: type 24 gives row 23, while 0 and anything above TypeCount
// give null.
const LAYOUT* FindLayout(std::uint8_t type) {
    if (type < 1 || type > TypeCount) return nullptr;
    return &listcommands_Table[type - 1];
}
}  // namespace listcommands

using namespace listcommands;

namespace {
using charrecord::Reader;
using charrecord::Writer;

// Whole or nothing: the command is written only when its size fits the room.
template <class FIELDS>
std::uint16_t listcommands_Write(std::uint8_t* out, std::uint16_t room, std::size_t size, FIELDS fields) {
    // The caller works out the size beforehand as std::size_t, so a record near 65535 bytes plus
    // its header cannot wrap around and seem to fit. The size must match what the callback writes;
    // if it is too small, the writer's own failure flag still turns the result into 0.
    if (!out || size > room) return 0;
    Writer w({out, room});
    fields(w);
    return w.Failed() ? 0 : static_cast<std::uint16_t>(w.Used());
}

// The type byte is skipped; the fields must all be there.
template <class FIELDS>
std::uint16_t listcommands_Read(const std::uint8_t* in, std::uint16_t length, FIELDS fields) {
    // An empty input has no type byte to skip, so it fails before a reader is made.
    if (!in || length == 0) return 0;
    Reader r({in, length});
    r.U8();
    fields(r);
    // The result is the bytes consumed, not the length given, so input may go on after this
    // command. The callback stores straight into the command's members, which may therefore have
    // changed even when 0 comes back: a command whose Read gave 0 must not be applied.
    return r.Failed() ? 0 : static_cast<std::uint16_t>(r.Offset());
}

// Reports a refused command and changes nothing else. Without a context or a console the refusal
// passes silently.
void listcommands_Log(FULLCHARSYSTEM& owner, const char* what, std::uint8_t type) {
    HOSTCONTEXT* context = owner.GetContext();
    if (context && context->console) context->console->Printf("CS_CMDL : %s (type %i) refused", what, type);
}

// Guards the float fields: any bit pattern can arrive in four bytes, including NaN and infinity,
// and those must not reach the character's state. It logs the refusal itself, so the caller just
// returns.
bool listcommands_Finite(FULLCHARSYSTEM& owner, float value, std::uint8_t type) {
    if (std::isfinite(value)) return true;
    listcommands_Log(owner, "value not finite", type);
    return false;
}

// Gives the serialized item, or an empty vector when there is no item.
std::vector<std::uint8_t> listcommands_Record(const CS_BASEITEMDATA* item) {
    if (!item) return {};
    std::vector<std::uint8_t> record = item->Serialize();
    // The length travels in 16 bits, so a longer record cannot be described. It is dropped whole
    // rather than cut; the receiver then sees length 0 and builds no item.
    if (record.size() > 0xFFFF) record.clear();
    return record;
}

// The add-item part: container, position, n, the record; the item rebuilt from it.
CS_BASEITEMDATA* listcommands_ReadItem(Reader& r, HOSTCONTEXT* context, std::uint8_t& container,
                                       std::uint16_t& position) {
    // The reads must keep this order, which is the order in which Write puts the fields. The type
    // byte has to be consumed already.
    container = r.U8();
    position = r.U16();
    const std::uint16_t n = r.U16();
    const std::span<const std::uint8_t> record = r.Bytes(n);
    // A length of 0 is the sender's way of saying there is no item. The reader still stands just
    // behind the entry, so whatever follows can be read.
    if (r.Failed() || n == 0) return nullptr;
    return CS_BASEITEMDATA::CreateFromRecord(context, record.data(), n);
}
}  // namespace

// ---- types 1 and 24

LC_ADDITEM::LC_ADDITEM(std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item,
                       std::int16_t index)
    : container(container), position(position), index(index), record(listcommands_Record(item)) {}

// The index decides the type sent: -1 gives type 1 and any other value type 24 with the index at
// the end. The header is 6 bytes (type 1, container 1, position 2, length 2), so a 20-byte record
// takes 26 bytes, or 28 with an index.
std::uint16_t LC_ADDITEM::Write(std::uint8_t* out, std::uint16_t room) const {
    const bool at = index != -1;
    return listcommands_Write(out, room, 6 + record.size() + (at ? 2 : 0), [&](Writer& w) {
        w.U8(at ? AddItemAt : AddItem);
        w.U8(container);
        w.U16(position);
        w.U16(static_cast<std::uint16_t>(record.size()));
        w.Bytes(record);
        if (at) w.U16(static_cast<std::uint16_t>(index));
    });
}

// withIndex comes from the factory and stands for the type byte, which Read skips: true for type
// 24, false for type 1.
LC_ADDITEM_CL::LC_ADDITEM_CL(HOSTCONTEXT* context, std::uint16_t id, bool withIndex)
    : LISTCOMMAND(id), context(context), withIndex(withIndex) {}

// Frees an item that was read but never applied. Apply clears the pointer first, so an item that
// was passed on is not deleted here.
LC_ADDITEM_CL::~LC_ADDITEM_CL() { delete item; }

// Checks the length of the entry on a copy of the reader, then reads it for real. The result is
// the bytes consumed even if no item came of the record; the missing item is only reported in
// Apply.
std::uint16_t LC_ADDITEM_CL::Read(const std::uint8_t* in, std::uint16_t length) {
    if (!in || length == 0) return 0;
    Reader r({in, length});
    r.U8();
    // The whole entry first: nothing is built of one that is cut short.
    Reader probe = r;
    // Steps over container (1) and position (2), then over as many bytes as the 16-bit length
    // names. Moving the copy leaves r at the container, where the real read begins.
    probe.Skip(3);
    probe.Skip(probe.U16());
    if (withIndex) probe.U16();
    if (probe.Failed()) return 0;
    item = listcommands_ReadItem(r, context, container, position);
    if (withIndex) index = r.U16();
    return static_cast<std::uint16_t>(r.Offset());
}

void LC_ADDITEM_CL::Apply(FULLCHARSYSTEM& owner) {
    // Ownership moves out of the command here: with the member cleared, neither the destructor nor
    // a second Apply can touch the item again. A second Apply ends in the refusal below.
    CS_BASEITEMDATA* taken = item;
    item = nullptr;
    if (!taken) {
        listcommands_Log(owner, "add item without an item", withIndex ? AddItemAt : AddItem);
        return;
    }
    // Without an index the item is a new entry, as the sending side made it.
    owner.ApplyAddItemCommand(container, position, taken, withIndex ? index : -1);
}

// ---- type 8

LC_ENDBUILD::LC_ENDBUILD(std::uint8_t buildType, std::uint8_t count, const std::uint8_t* bytes,
                         std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item)
    : LC_ADDITEM(container, position, item, -1), buildType(buildType) {
    // The count is limited to the size of the fixed store and becomes 0 when no bytes are given,
    // so the copy can neither overrun the store nor read from null.
    extraCount = bytes ? std::min(count, EndBuildExtra) : 0;
    if (extraCount) std::memcpy(extra.data(), bytes, extraCount);
}

// The finished item travels as a complete type 1 command nested behind the build data, and that
// part is written even when the record is empty. The fixed part is 9 bytes: 3 for type, build type
// and count, then 6 for the nested header. With 2 extra bytes and a 30-byte record the command
// takes 41 bytes.
std::uint16_t LC_ENDBUILD::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 9u + extraCount + record.size(), [&](Writer& w) {
        w.U8(EndBuild);
        w.U8(buildType);
        w.U8(extraCount);
        w.Bytes({extra.data(), extraCount});
        w.U8(AddItem);
        w.U8(container);
        w.U16(position);
        w.U16(static_cast<std::uint16_t>(record.size()));
        w.Bytes(record);
    });
}

// Reads the build data first and then the nested add-item part, which may be absent. The 3 bytes
// required at the start are type, build type and count.
std::uint16_t LC_ENDBUILD_CL::Read(const std::uint8_t* in, std::uint16_t length) {
    if (!in || length < 3) return 0;
    Reader r({in, length});
    r.U8();
    buildType = r.U8();
    extraCount = r.U8();
    // The store holds 8: a larger count is no command of ours.
    if (extraCount > EndBuildExtra) return 0;
    // This is a view into the input, so the bytes are copied into the command's own store once the
    // reader has confirmed they are all there.
    const std::span<const std::uint8_t> bytes = r.Bytes(extraCount);
    if (r.Failed()) return 0;
    std::copy(bytes.begin(), bytes.end(), extra.begin());
    // Fewer than 6 bytes cannot hold the nested header (type 1, container 1, position 2, length
    // 2). The command then counts as read without an item, and the leftover bytes are not
    // consumed.
    if (r.Left() < 6) return static_cast<std::uint16_t>(r.Offset());
    Reader probe = r;
    // Skips the nested type, container and position, then the record by its length. A nested part
    // that has a full header but a record cut short fails the whole command, unlike a part that is
    // absent.
    probe.Skip(4);
    probe.Skip(probe.U16());
    if (probe.Failed()) return 0;
    r.U8();  // the part's own type byte is not looked at
    item = listcommands_ReadItem(r, context, container, position);
    return static_cast<std::uint16_t>(r.Offset());
}

void LC_ENDBUILD_CL::Apply(FULLCHARSYSTEM& owner) {
    // As with the add-item command, the item leaves the command's ownership before the call. Here
    // null is passed on rather than refused, since a build may end without an item part.
    CS_BASEITEMDATA* taken = item;
    item = nullptr;
    owner.ApplyEndBuildCommandChecked(buildType, extraCount, extra.data(), container, position, taken);
}

// ---- types 2 and 23

std::uint16_t LC_REMOVEITEM::Write(std::uint8_t* out, std::uint16_t room) const {
    // When writing, the count picks the type: 0 gives the 4-byte type 2, anything else the 6-byte
    // type 23. When reading, withCount decides instead, set by the factory from the type byte.
    const bool counted = count != 0;
    return listcommands_Write(out, room, counted ? 6 : 4, [&](Writer& w) {
        w.U8(counted ? RemoveItemCnt : RemoveItem);
        w.U8(container);
        w.U16(position);
        if (counted) w.U16(count);
    });
}

std::uint16_t LC_REMOVEITEM::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        container = r.U8();
        position = r.U16();
        // Type 2 carries no count, so the member is set to 0 instead of keeping an earlier value.
        count = withCount ? r.U16() : 0;
    });
}

void LC_REMOVEITEM::Apply(FULLCHARSYSTEM& owner) { owner.ApplyRemoveItemCommand(container, position, count); }

// ---- types 3, 20, 25 and 26

bool LC_MOVEITEM::WithCount() const { return type == MoveItemCnt || type == SwapItemCnt; }

// One class serves four types, and the type member decides whether a count is present. Without it
// the command is 8 bytes, with it 10; the count sits before the flags, so reading with the wrong
// type would take the flags from the wrong place.
std::uint16_t LC_MOVEITEM::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, WithCount() ? 10 : 8, [&](Writer& w) {
        w.U8(type);
        w.U8(fromContainer);
        w.U16(fromPosition);
        w.U8(toContainer);
        w.U16(toPosition);
        if (WithCount()) w.U16(count);
        w.U8(flags);
    });
}

std::uint16_t LC_MOVEITEM::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        fromContainer = r.U8();
        fromPosition = r.U16();
        toContainer = r.U8();
        toPosition = r.U16();
        // Types without a count leave 0 here, and Apply passes that 0 on to the owner.
        count = WithCount() ? r.U16() : 0;
        flags = r.U8();
    });
}

// Moves and swaps share their fields but go to different owner methods; only the type tells them
// apart.
void LC_MOVEITEM::Apply(FULLCHARSYSTEM& owner) {
    if (type == SwapItem || type == SwapItemCnt)
        owner.SwapItem(fromContainer, fromPosition, toContainer, toPosition, count, flags);
    else
        owner.ApplyMoveCommand(fromContainer, fromPosition, toContainer, toPosition, count, flags);
}

// ---- type 4

std::uint16_t LC_SETMONEY::Write(std::uint8_t* out, std::uint16_t room) const {
    // 5 bytes: the type and a signed 32-bit amount. Apply sets the money to this amount rather
    // than adding it.
    return listcommands_Write(out, room, 5, [&](Writer& w) {
        w.U8(SetMoney);
        w.I32(money);
    });
}

std::uint16_t LC_SETMONEY::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) { money = r.I32(); });
}

void LC_SETMONEY::Apply(FULLCHARSYSTEM& owner) { owner.SetMoney(money); }

// ---- type 5

std::uint16_t LC_SETITEMLOAD::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 5, [&](Writer& w) {
        w.U8(SetItemLoad);
        w.U8(container);
        w.U16(position);
        w.U8(load);
    });
}

std::uint16_t LC_SETITEMLOAD::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        container = r.U8();
        position = r.U16();
        load = r.U8();
    });
}

void LC_SETITEMLOAD::Apply(FULLCHARSYSTEM& owner) { owner.ApplyItemLoadCommand(container, position, load); }

// ---- types 6 and 17

std::uint16_t LC_STARTBUILD::Write(std::uint8_t* out, std::uint16_t room) const {
    // 8 bytes for both types: type 1, subject 2, duration 4, build type 1. Only the type byte
    // tells a forced start from a plain one.
    return listcommands_Write(out, room, 8, [&](Writer& w) {
        w.U8(forced ? ForceStartBuild : StartBuild);
        w.U16(subject);
        w.F32(duration);
        w.U8(buildType);
    });
}

std::uint16_t LC_STARTBUILD::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        subject = r.U16();
        duration = r.F32();
        buildType = r.U8();
    });
}

void LC_STARTBUILD::Apply(FULLCHARSYSTEM& owner) {
    // Rebuilt from the forced flag so that the log names the type that really arrived, 6 or 17.
    const std::uint8_t type = forced ? ForceStartBuild : StartBuild;
    // The duration is checked before either start method is called, so a NaN or infinite duration
    // never begins a build.
    if (!listcommands_Finite(owner, duration, type)) return;
    const bool started = forced ? owner.ApplyForceStartBuild(subject, duration, buildType)
                                : owner.ApplyStartBuildCommand(subject, duration, buildType);
    if (!started) listcommands_Log(owner, "build start", type);
}

// ---- type 7

std::uint16_t LC_STOPBUILD::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 1, [](Writer& w) { w.U8(StopBuild); });
}

std::uint16_t LC_STOPBUILD::Read(const std::uint8_t* in, std::uint16_t length) {
    // There are no fields, so the type byte is the whole command and a successful read returns 1.
    return listcommands_Read(in, length, [](Reader&) {});
}

void LC_STOPBUILD::Apply(FULLCHARSYSTEM& owner) {
    // Stopping clears both the build state and its display.
    owner.ClearBuildState();
    owner.ClearBuildDisplay();
}

// ---- type 9

std::uint16_t LC_MODIFYSUBSKILL::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 7, [&](Writer& w) {
        w.U8(ModifySubSkill);
        w.U16(subSkill);
        w.U16(value);
        w.U16(third);
    });
}

std::uint16_t LC_MODIFYSUBSKILL::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        subSkill = r.U16();
        value = r.U16();
        third = r.U16();
    });
}

void LC_MODIFYSUBSKILL::Apply(FULLCHARSYSTEM& owner) {
    // The owner decides whether the change is accepted; a refusal is only logged, and Apply has no
    // result to hand back.
    if (!owner.ApplySubSkillCommand(subSkill, value, third)) listcommands_Log(owner, "sub-skill", ModifySubSkill);
}

// ---- type 10

std::uint16_t LC_SETACTIVEAMMOTYPE::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 6, [&](Writer& w) {
        w.U8(SetActiveAmmoType);
        w.U8(ammoType);
        w.U16(container);
        w.U16(position);
    });
}

std::uint16_t LC_SETACTIVEAMMOTYPE::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        ammoType = r.U8();
        container = r.U16();
        position = r.U16();
    });
}

void LC_SETACTIVEAMMOTYPE::Apply(FULLCHARSYSTEM& owner) {
    // The container travels in 16 bits but the owner takes 8. Larger values are refused before the
    // cast, which would otherwise turn 0x0102 into container 2; in that case the owner is not
    // called at all.
    if (container > 0xFF || !owner.ApplyActiveAmmoCommand(static_cast<std::uint8_t>(container), position, ammoType))
        listcommands_Log(owner, "ammunition type", SetActiveAmmoType);
}

// ---- type 11

std::uint16_t LC_ACTIVATESLOT::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 3, [&](Writer& w) {
        w.U8(ActivateSlot);
        w.U16(slot);
    });
}

std::uint16_t LC_ACTIVATESLOT::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) { slot = r.U16(); });
}

void LC_ACTIVATESLOT::Apply(FULLCHARSYSTEM& owner) { owner.ApplyActivateSlotCommand(slot); }

// ---- type 12

std::uint16_t LC_COMBINEITEM::Write(std::uint8_t* out, std::uint16_t room) const {
    // 7 bytes: the type and two places of container (1) and position (2). First and second keep
    // their order through to CombineItems.
    return listcommands_Write(out, room, 7, [&](Writer& w) {
        w.U8(CombineItem);
        w.U8(firstContainer);
        w.U16(firstPosition);
        w.U8(secondContainer);
        w.U16(secondPosition);
    });
}

std::uint16_t LC_COMBINEITEM::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        firstContainer = r.U8();
        firstPosition = r.U16();
        secondContainer = r.U8();
        secondPosition = r.U16();
    });
}

void LC_COMBINEITEM::Apply(FULLCHARSYSTEM& owner) {
    owner.CombineItems(firstContainer, firstPosition, secondContainer, secondPosition);
}

// ---- type 13

std::uint16_t LC_SETITEMQUALITY::Write(std::uint8_t* out, std::uint16_t room) const {
    // 6 bytes: type, container, a 16-bit position and the two quality bytes, which are passed to
    // the owner in the same order.
    return listcommands_Write(out, room, 6, [&](Writer& w) {
        w.U8(SetItemQuality);
        w.U8(container);
        w.U16(position);
        w.U8(first);
        w.U8(second);
    });
}

std::uint16_t LC_SETITEMQUALITY::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        container = r.U8();
        position = r.U16();
        first = r.U8();
        second = r.U8();
    });
}

void LC_SETITEMQUALITY::Apply(FULLCHARSYSTEM& owner) {
    if (!owner.ApplyItemQualityCommand(container, position, first, second))
        listcommands_Log(owner, "item quality", SetItemQuality);
}

// ---- type 14

std::uint16_t LC_COMMANDACTION::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 2, [&](Writer& w) {
        w.U8(CommandAction);
        w.U8(action);
    });
}

std::uint16_t LC_COMMANDACTION::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) { action = r.U8(); });
}

// The actions (revive, compact the inventory) come with the character messages.
void LC_COMMANDACTION::Apply(FULLCHARSYSTEM& record) { record.CommandAction(action); }

// ---- type 15

std::uint16_t LC_FRACTIONACTION::Write(std::uint8_t* out, std::uint16_t room) const {
    // 7 bytes: three single bytes for type, action and faction, then two 16-bit values.
    return listcommands_Write(out, room, 7, [&](Writer& w) {
        w.U8(FractionAction);
        w.U8(action);
        w.U8(faction);
        w.U16(value);
        w.U16(fourth);
    });
}

std::uint16_t LC_FRACTIONACTION::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        action = r.U8();
        faction = r.U8();
        value = r.U16();
        fourth = r.U16();
    });
}

void LC_FRACTIONACTION::Apply(FULLCHARSYSTEM& owner) { owner.ApplyFractionAction(action, faction, value); }

// ---- type 16

std::uint16_t LC_DELETEITEM::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 4, [&](Writer& w) {
        w.U8(DeleteItem);
        w.U8(container);
        w.U16(position);
    });
}

std::uint16_t LC_DELETEITEM::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        container = r.U8();
        position = r.U16();
    });
}

void LC_DELETEITEM::Apply(FULLCHARSYSTEM& owner) { owner.DeleteGearItem(container, position); }

// ---- type 18

std::uint16_t LC_RESTORECHAR::Write(std::uint8_t* out, std::uint16_t room) const {
    // Bytes that do not fit travel as none: the command itself always goes.
    const bool whole = !bytes.empty() && bytes.size() <= 0xFFFF && 3u + bytes.size() <= room;
    // 3 bytes are type and length. With 100 bytes to send, a room of 103 takes them all, while a
    // room of 50 gets just the 3-byte command with length 0. A room below 3 still gives 0.
    return listcommands_Write(out, room, whole ? 3 + bytes.size() : 3, [&](Writer& w) {
        w.U8(RestoreChar);
        w.U16(whole ? static_cast<std::uint16_t>(bytes.size()) : 0);
        if (whole) w.Bytes(bytes);
    });
}

std::uint16_t LC_RESTORECHAR::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        // The inner U16 reads the length that Bytes then takes. The result only views the input
        // buffer, so it is copied, and only when complete; a cut-off command leaves the old bytes
        // as they were.
        const std::span<const std::uint8_t> data = r.Bytes(r.U16());
        if (!r.Failed()) bytes.assign(data.begin(), data.end());
    });
}

void LC_RESTORECHAR::Apply(FULLCHARSYSTEM& owner) {
    // The size comes from a 16-bit length after a Read, so it fits the signed 32-bit argument. An
    // empty command still calls the owner, with size 0.
    owner.RestoreChar(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// ---- type 19

std::uint16_t LC_SETFRACTIONVALUE::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 6, [&](Writer& w) {
        w.U8(SetFractionValue);
        w.U8(faction);
        w.F32(value);
    });
}

std::uint16_t LC_SETFRACTIONVALUE::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        faction = r.U8();
        value = r.F32();
    });
}

void LC_SETFRACTIONVALUE::Apply(FULLCHARSYSTEM& owner) {
    // A NaN or infinite value is logged and dropped before the owner sees it.
    if (!listcommands_Finite(owner, value, SetFractionValue)) return;
    owner.ApplyFactionValueCommand(faction, value);
}

// ---- type 21

std::uint16_t LC_SETITEMGROUPSIZE::Write(std::uint8_t* out, std::uint16_t room) const {
    return listcommands_Write(out, room, 6, [&](Writer& w) {
        w.U8(SetItemGroupSize);
        w.U8(container);
        w.U16(position);
        w.U16(size);
    });
}

std::uint16_t LC_SETITEMGROUPSIZE::Read(const std::uint8_t* in, std::uint16_t length) {
    return listcommands_Read(in, length, [&](Reader& r) {
        container = r.U8();
        position = r.U16();
        size = r.U16();
    });
}

void LC_SETITEMGROUPSIZE::Apply(FULLCHARSYSTEM& owner) {
    // The owner's false is only logged; the group keeps whatever state the owner left it in.
    if (!owner.ApplyGroupSizeCommand(container, position, size))
        listcommands_Log(owner, "group size", SetItemGroupSize);
}

// ---- type 22

void LC_MISSIONACTION::SetPayload(const std::uint8_t* bytes, std::uint16_t count) {
    // Clearing first keeps bytes of an earlier, larger payload from staying behind when the new
    // one goes to the inline store.
    block.clear();
    // Null bytes count as length 0, whatever count says, so the copy below then moves nothing.
    length = bytes ? count : 0;
    // Payloads of up to MissionInline bytes stay inside the object, larger ones go to the vector.
    // The length member is what tells which store is in use, so it must be set before this choice.
    if (length <= MissionInline)
        std::copy(bytes, bytes + length, inlineStore.begin());
    else
        block.assign(bytes, bytes + length);
}

std::uint16_t LC_MISSIONACTION::Write(std::uint8_t* out, std::uint16_t room) const {
    // The fixed part is 9 bytes: type 1, first 4, second 2, length 2. A 10-byte payload makes 19.
    // A payload that does not fit the room fails the whole command, unlike the restore command,
    // which goes out empty.
    return listcommands_Write(out, room, 9u + length, [&](Writer& w) {
        w.U8(MissionAction);
        w.I32(first);
        w.U16(second);
        w.U16(length);
        w.Bytes({Payload(), length});
    });
}

std::uint16_t LC_MISSIONACTION::Read(const std::uint8_t* in, std::uint16_t count) {
    return listcommands_Read(in, count, [&](Reader& r) {
        first = r.I32();
        second = r.U16();
        const std::uint16_t n = r.U16();
        const std::span<const std::uint8_t> data = r.Bytes(n);
        // The payload is stored only when all n bytes were there, so a cut-off command keeps its
        // previous payload and length.
        if (!r.Failed()) SetPayload(data.data(), n);
    });
}

void LC_MISSIONACTION::Apply(FULLCHARSYSTEM& owner) { owner.MissionAction(first, second, length, Payload()); }

// ---- the factory of the receiving side

LISTCOMMAND* CreateListCommand(HOSTCONTEXT* context, std::uint8_t type, std::uint16_t id) {
    // Makes an empty command for a type byte; the caller owns it and must call Read successfully
    // before Apply. Types that share a class get their difference through the constructor, because
    // Read skips the type byte and could not tell them apart. A new type needs a case here as well
    // as its row in the layout table.
    LISTCOMMAND* made = nullptr;
    switch (type) {
    case AddItem: made = new LC_ADDITEM_CL(context, id, false); break;
    case AddItemAt: made = new LC_ADDITEM_CL(context, id, true); break;
    case EndBuild: made = new LC_ENDBUILD_CL(context, id); break;
    case RemoveItem: made = new LC_REMOVEITEM(false); break;
    case RemoveItemCnt: made = new LC_REMOVEITEM(true); break;
    case MoveItem:
    case MoveItemCnt:
    case SwapItem:
    case SwapItemCnt: made = new LC_MOVEITEM(type); break;
    case SetMoney: made = new LC_SETMONEY(); break;
    case SetItemLoad: made = new LC_SETITEMLOAD(); break;
    case StartBuild: made = new LC_STARTBUILD(false); break;
    case ForceStartBuild: made = new LC_STARTBUILD(true); break;
    case StopBuild: made = new LC_STOPBUILD(); break;
    case ModifySubSkill: made = new LC_MODIFYSUBSKILL(); break;
    case SetActiveAmmoType: made = new LC_SETACTIVEAMMOTYPE(); break;
    case ActivateSlot: made = new LC_ACTIVATESLOT(); break;
    case CombineItem: made = new LC_COMBINEITEM(); break;
    case SetItemQuality: made = new LC_SETITEMQUALITY(); break;
    case CommandAction: made = new LC_COMMANDACTION(); break;
    case FractionAction: made = new LC_FRACTIONACTION(); break;
    case DeleteItem: made = new LC_DELETEITEM(); break;
    case RestoreChar: made = new LC_RESTORECHAR(); break;
    case SetFractionValue: made = new LC_SETFRACTIONVALUE(); break;
    case SetItemGroupSize: made = new LC_SETITEMGROUPSIZE(); break;
    case MissionAction: made = new LC_MISSIONACTION(); break;
    // Type 0 and unknown types give null, so the result has to be checked before use.
    default: return nullptr;
    }
    // Most of the constructors above are not given the id, so it is set here once for every type.
    made->id = id;
    return made;
}
