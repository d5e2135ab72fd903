// Reading a record's real command list: its queued commands written out through
// CS_CMDL::WriteCommands, packet by packet, and split into entries by the wire layouts
// (listcommands.h). Header-only, so the fuzz targets and benchmarks can use it too.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/listcommands.h"

namespace charcmdtest {

// The change an entry makes, whichever of its forms: 23 is a removal (2) with a count,
// 24 an add (1) with an index.
inline std::uint8_t KindOf(std::uint8_t type) {
    if (type == listcommands::RemoveItemCnt) return listcommands::RemoveItem;
    if (type == listcommands::AddItemAt) return listcommands::AddItem;
    return type;
}

// One entry: its id, wire type, its kind and the fields after the type byte.
struct ENTRY {
    std::uint16_t id = 0;
    std::uint8_t type = 0;
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> bytes;

    std::uint8_t U8(std::size_t at) const { return at < bytes.size() ? bytes[at] : 0; }
    std::uint16_t U16(std::size_t at) const {
        return at + 2 <= bytes.size() ? static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)) : 0;
    }
    std::int32_t I32(std::size_t at) const {
        std::uint32_t v = 0;
        if (at + 4 <= bytes.size())
            for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    float F32(std::size_t at) const {
        const std::int32_t raw = I32(at);
        float v = 0.0f;
        std::memcpy(&v, &raw, 4);
        return v;
    }
    // The whole wire form, type byte first.
    std::vector<std::uint8_t> Wire() const {
        std::vector<std::uint8_t> out{type};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }
};

// The bytes one command takes from its type byte by its layout; 0 for an unknown type
// or one that runs past the data.
inline std::size_t MeasureCommand(const std::uint8_t* at, std::size_t left) {
    if (!at || left < 1) return 0;
    const listcommands::LAYOUT* layout = listcommands::FindLayout(at[0]);
    if (!layout) return 0;
    std::size_t used = 1;
    auto need = [&](std::size_t n) { return used + n <= left; };
    for (std::uint8_t i = 0; i < layout->count; ++i) {
        switch (layout->fields[i]) {
        case listcommands::FIELD::U8:
        case listcommands::FIELD::CONST1: used += need(1) ? 1 : left + 1; break;
        case listcommands::FIELD::U16: used += need(2) ? 2 : left + 1; break;
        case listcommands::FIELD::I32:
        case listcommands::FIELD::F32: used += need(4) ? 4 : left + 1; break;
        case listcommands::FIELD::BYTES8:
            if (!need(1)) return 0;
            used += 1 + at[used];
            break;
        case listcommands::FIELD::BYTES16:
            if (!need(2)) return 0;
            used += 2 + static_cast<std::size_t>(at[used] | (at[used + 1] << 8));
            break;
        }
        if (used > left) return 0;
    }
    return used;
}

// A packet's entries (the body after the 5-byte header), as far as they measure whole.
inline std::vector<ENTRY> SplitEntries(std::span<const std::uint8_t> body) {
    std::vector<ENTRY> out;
    std::size_t at = 0;
    while (at + 3 <= body.size()) {
        const std::size_t size = MeasureCommand(body.data() + at + 2, body.size() - at - 2);
        if (!size) break;
        ENTRY entry;
        entry.id = static_cast<std::uint16_t>(body[at] | (body[at + 1] << 8));
        entry.type = body[at + 2];
        entry.kind = KindOf(entry.type);
        entry.bytes.assign(body.begin() + static_cast<std::ptrdiff_t>(at + 3),
                           body.begin() + static_cast<std::ptrdiff_t>(at + 2 + size));
        out.push_back(std::move(entry));
        at += 2 + size;
    }
    return out;
}

// The record's queued commands, taken out as the frame update would send them. Every
// call takes what was queued since; the history keeps all of them in order.
class COMMANDTAP {
public:
    explicit COMMANDTAP(FULLCHARSYSTEM& record) : asked{this}, record(&record) {}
    COMMANDTAP(const COMMANDTAP&) = delete;
    COMMANDTAP& operator=(const COMMANDTAP&) = delete;

    const std::vector<ENTRY>& Taken() {
        CS_CMDL* list = record->GetCommands();
        for (int guard = 0; list && list->IsPending() && guard < 10000; ++guard) {
            std::vector<std::uint8_t> body(cmdl::EntriesLimit);
            std::uint16_t last = 0;
            const std::uint16_t written = list->WriteCommands(body.data(), cmdl::EntriesLimit, &last);
            if (!written) break;
            body.resize(written);
            for (ENTRY& entry : SplitEntries(body)) history.push_back(std::move(entry));
            packets.push_back(std::move(body));
        }
        return history;
    }
    std::vector<ENTRY> OfType(std::initializer_list<std::uint8_t> types) {
        std::vector<ENTRY> out;
        for (const ENTRY& entry : Taken())
            for (std::uint8_t type : types)
                if (entry.type == type) out.push_back(entry);
        return out;
    }
    // Takes what is queued and forgets everything taken.
    void Clear() {
        Taken();
        history.clear();
        packets.clear();
        handed = 0;
    }
    std::vector<ENTRY> AskedOfKind(std::uint8_t kind) {
        std::vector<ENTRY> out;
        for (const ENTRY& entry : Taken())
            if (entry.kind == kind) out.push_back(entry);
        return out;
    }
    // Hands every packet taken so far (not handed before) to the other record's list,
    // as the client's net message would; the entries handed.
    std::size_t ApplyTo(FULLCHARSYSTEM& other) {
        Taken();
        std::size_t entries = 0;
        for (; handed < packets.size(); ++handed) {
            const std::vector<std::uint8_t>& body = packets[handed];
            entries += SplitEntries(body).size();
            if (CS_CMDL* list = other.GetCommands())
                list->Receive(body.data(), static_cast<std::uint16_t>(body.size()));
        }
        return entries;
    }

    // Every entry taken so far, read as a container (each read takes what is new).
    struct ASKED {
        COMMANDTAP* tap;
        std::size_t size() const { return tap->Taken().size(); }
        bool empty() const { return tap->Taken().empty(); }
        const ENTRY& operator[](std::size_t i) const { return tap->Taken()[i]; }
        const ENTRY& back() const { return tap->Taken().back(); }
        auto begin() const { return tap->Taken().begin(); }
        auto end() const { return tap->Taken().end(); }
    } asked;
    std::vector<ENTRY> history;
    std::vector<std::vector<std::uint8_t>> packets;  // entries only, without the header

private:
    FULLCHARSYSTEM* record;
    std::size_t handed = 0;
};

// One command's wire form (type byte first) under the next id the client expects, as a
// packet body; for tests that hand a client single commands.
inline std::vector<std::uint8_t> EntryFor(const FULLCHARSYSTEM& client, std::span<const std::uint8_t> wire) {
    const CS_CMDL* list = client.GetCommands();
    const auto id = static_cast<std::uint16_t>((list ? list->Sequence() : 0) + 1);
    std::vector<std::uint8_t> body{static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8)};
    body.insert(body.end(), wire.begin(), wire.end());
    return body;
}

// Hands the client one command (wire form, type byte first) under its next id; true
// when the list applied it (its sequence moved on).
inline bool ApplyWire(FULLCHARSYSTEM& client, std::span<const std::uint8_t> wire) {
    CS_CMDL* list = client.GetCommands();
    if (!list) return false;
    const std::uint16_t before = list->Sequence();
    const std::vector<std::uint8_t> body = EntryFor(client, wire);
    list->Receive(body.data(), static_cast<std::uint16_t>(body.size()));
    if (list->Sequence() == before) {
        list->Clear();  // a cut entry: nothing of it stays to block the next
        return false;
    }
    return true;
}

// An entry taken from one record, applied to another as its next command.
inline bool ApplyEntry(FULLCHARSYSTEM& client, const ENTRY& entry) { return ApplyWire(client, entry.Wire()); }

// A command given as its type and the fields after the type byte, applied as above.
inline bool ApplyFields(FULLCHARSYSTEM& client, std::uint8_t type, const std::uint8_t* fields, std::size_t size) {
    std::vector<std::uint8_t> wire{type};
    if (fields) wire.insert(wire.end(), fields, fields + size);
    return ApplyWire(client, wire);
}

}  // namespace charcmdtest
