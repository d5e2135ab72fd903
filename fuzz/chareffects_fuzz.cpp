// Worn items and temporary effects under hostile input: the input carries the armour,
// implant and drug modifier rows (three CSV bodies, cut at "\n--\n"), then a stream of
// operations with slots, ids, strengths, containers and effect records taken from the
// bytes. Nothing crashes, the effect list stays sorted by id, a worn slot owns at most
// one effect record of its kind, and a written effect never passes its room.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "definitions/database.h"
#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

// The fixed tables are written once per process, behind a static, while the three modifier tables
// are rewritten for every input. The header line of those is fixed, so the input supplies only
// rows below it. Nothing is loaded here: the files take effect when the caller rebuilds the
// database afterwards.
void chareffects_fuzz_Tables(std::string_view armour, std::string_view implant, std::string_view drug) {
    static const bool folder = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Skills.csv",
                        "EntryId,Enabled,Name,ShortName,SubSkillIds\n1,1,\"A\",\"A\",\"{1, 2}\"\n2,1,\"B\",\"B\",\"{3}\"\n");
        fuzz::WriteFile("definitions/SubSkills.csv",
                        "EntryId,Enabled,Name,ShortName\n1,1,\"a\",\"a\"\n2,1,\"b\",\"b\"\n3,1,\"c\",\"c\"\n");
        // Value1 ties an item to a row of another table: 600 holds 900, the Weapons row, items 610
        // to 618 hold 1 to 9, the Armors rows, and 640 holds 12, a Drugs row. Changing an id on
        // one side needs the same change on the other.
        std::string items = "EntryId,Enabled,Type,Value1,TechLevel,Weight\n600,1,1,900,0,1\n601,1,4,1,0,1\n";
        for (int row = 1; row <= 9; ++row) items += std::to_string(609 + row) + ",1,9," + std::to_string(row) + ",0,2\n";
        items += "640,1,5,12,0,0.5\n2300,1,4,1,0,0.1\n";
        fuzz::WriteFile("definitions/Items.csv", items);
        std::string armors = "EntryId,Enabled,Type\n";
        for (int row = 1; row <= 9; ++row) armors += std::to_string(row) + ",1," + std::to_string(row) + "\n";
        fuzz::WriteFile("definitions/Armors.csv", armors);
        fuzz::WriteFile("definitions/Implants.csv", "EntryId,Enabled,Duration,Type\n1,1,30,1\n");
        fuzz::WriteFile("definitions/Drugs.csv", "EntryId,Enabled,Type,SoundId,Duration\n12,1,40,0,30\n190,1,-7,0,15\n");
        fuzz::WriteFile("definitions/Weapons.csv", "EntryId,Enabled,Level,Type\n900,1,0,0\n");
        return true;
    }();
    (void)folder;
    const std::string header = "EntryId,Enabled,Target,Value\n";
    fuzz::WriteFile("definitions/ArmorModifiers.csv", header + std::string(armour));
    fuzz::WriteFile("definitions/ImplantModifiers.csv", header + std::string(implant));
    fuzz::WriteFile("definitions/DrugModifiers.csv", header + std::string(drug));
}

struct chareffects_fuzz_Input {
    std::string_view bytes;
    std::size_t at = 0;
    bool More() const { return at < bytes.size(); }
    // A read that doesn't fit yields zero but still moves the position, so the stream ends there:
    // with 2 bytes left, a 4-byte read returns 0, leaves the position 2 past the end and More()
    // turns false. Floats are raw bits, so NaN, infinities and negative values all occur. The
    // memcpy allows reads at unaligned positions.
    template <class T>
    T Next() {
        T value{};
        if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }
};

// For implant and armour effects the effect id is the gear slot, so each pair of kind and slot may
// be seen once. Equal neighbouring ids pass the order check, because an implant and an armour
// effect of the same slot share an id.
void chareffects_fuzz_CheckList(const FULLCHARSYSTEM& record) {
    bool owned[2][charsys::GearSlotCount] = {};
    for (std::size_t i = 0; i < record.tempEffects.size(); ++i) {
        const CS_TEMPEFFECT* effect = record.tempEffects[i];
        FUZZ_CHECK(effect != nullptr);
        if (i > 0) {
            const CS_TEMPEFFECT* before = record.tempEffects[i - 1];
            FUZZ_CHECK(before->GetEffectId() <= effect->GetEffectId());
        }
        const bool implant = effect->GetKind() == tempeffect::KindImplant;
        if (implant || effect->GetKind() == tempeffect::KindArmour) {
            // Must stay ahead of the next line, which uses the id as an array index.
            FUZZ_CHECK(effect->GetEffectId() < charsys::GearSlotCount);
            bool& seen = owned[implant ? 0 : 1][effect->GetEffectId()];
            FUZZ_CHECK(!seen);
            seen = true;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Split(fuzz::Bytes(data, size), "\n--\n", 4);
    if (parts.size() < 4) return 0;
    chareffects_fuzz_Tables(parts[0], parts[1], parts[2]);
    // The old database goes before the new one is read, so every input runs on its own modifier
    // rows. The skill tables are set up after the load and before the record is built.
    Def::DestroyDatabase();
    try {
        Def::CreateDatabase();
    } catch (const std::exception&) {
        return 0;  // rows the loader refuses never reach the record
    }
    InitSkillTables(nullptr);

    // Only a view of parts[3] is held, so parts has to outlive the reader.
    chareffects_fuzz_Input in{parts[3]};
    HOSTCONTEXT context{};
    context.isClient = 1;  // no offline character, no dump
    // isClient stays 1 whatever this byte says, so an odd value gives a context with both roles
    // set.
    context.isServer = in.Next<std::uint8_t>() & 1;
    context.renderMode = in.Next<std::uint8_t>() & 3;
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);

    // At most 200 operations run per input, which bounds the time a long stream can take.
    for (int steps = 0; in.More() && steps < 200; ++steps) {
        const std::uint8_t op = in.Next<std::uint8_t>();
        switch (op % 12) {
        case 0: {
            const auto slot = in.Next<std::int32_t>();
            // The types run from 609 to 620, but only 610 to 618 have rows, so unknown types are
            // asked for as well.
            CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(&context, static_cast<std::uint16_t>(609 + in.Next<std::uint8_t>() % 12), 0.0f, 100.0f, 0);
            // PutArmour keeps the item only when it returns true; after a refusal it still belongs
            // to this code.
            if (!record->PutArmour(slot, item)) delete item;
            break;
        }
        case 1: {
            const auto slot = in.Next<std::int8_t>();
            // An occupied slot is left alone, since overwriting the pointer would lose the item in
            // it. The refresh below still runs for every slot value, including negative ones and
            // those past the end.
            if (slot >= 0 && slot < charsys::GearSlotCount && !record->gear[static_cast<std::size_t>(slot)])
                record->gear[static_cast<std::size_t>(slot)] = CS_BASEITEMDATA::CreateNewItem(&context, (op & 16) ? 601 : 2300, 0.0f, 100.0f, 0);
            record->RefreshImplantEffect(slot);
            break;
        }
        case 2: record->RefreshArmourEffect(in.Next<std::int32_t>()); break;
        case 3: record->RemoveImplantEffect(in.Next<std::int32_t>()); break;
        case 4: record->RemoveArmourEffect(in.Next<std::int32_t>()); break;
        case 5: {
            const auto id = in.Next<std::uint16_t>();
            const float strength = in.Next<float>();
            const float length = in.Next<float>();
            record->ApplyTempEffect(id, strength, length, in.Next<std::int8_t>(), in.Next<std::int16_t>());
            break;
        }
        case 6: (void)record->ActivateSlot(in.Next<std::int32_t>()); break;
        case 7: {
            const auto container = in.Next<std::int32_t>();
            const auto position = in.Next<std::uint16_t>();
            (void)record->ApplyAddItemCommand(container, position, CS_BASEITEMDATA::CreateNewItem(&context, 640, 0.0f, 50.0f, 0),
                                              in.Next<std::int16_t>());
            break;
        }
        case 8: record->ToggleWeaponMod(in.Next<std::int8_t>()); break;
        case 9:
            record->RecheckArmour();
            record->RecheckImplants();
            break;
        case 10: {
            // A hostile effect record: its kind, entries and room to write into.
            const auto kind = in.Next<std::uint8_t>();
            const std::int32_t count = in.Next<std::uint8_t>() % 9;
            // The effect id set further down is arbitrary, and the list check fails for an implant
            // or armour record whose id is not a slot. Kinds 4 and 7 are therefore replaced by 5
            // before the record is made.
            auto* effect = new CS_TEMPEFFECT(kind == 4 || kind == 7 ? 5 : kind, count, in.Next<float>(), in.Next<std::int32_t>(),
                                             in.Next<std::int16_t>());
            // The loop runs one index below and one above the entries, so SetEntry also gets
            // out-of-range indices. With count 0 it makes two calls, for -1 and 0, and neither
            // names an entry.
            for (std::int32_t i = -1; i <= count; ++i) {
                const auto operation = in.Next<std::uint8_t>();
                const auto value = in.Next<float>();
                effect->SetEntry(i, operation, value, in.Next<std::uint16_t>());
            }
            effect->SetEffectId(in.Next<std::uint16_t>());
            std::uint8_t room[96];
            // The remainder is 0 to 96, so the room announced to Write never exceeds the real
            // buffer, and 0 is tried too.
            const std::int32_t given = in.Next<std::uint8_t>() % 97;
            const std::int32_t written = effect->Write(room, given);
            FUZZ_CHECK(written >= 0 && written <= given);
            // Comes last because the record owns the effect from here on.
            record->InsertTempEffect(effect);
            break;
        }
        default: record->RecalculateEffects(); break;
        }
        chareffects_fuzz_CheckList(*record);
    }

    // Every effect taken off again, then the values once more from the record.
    while (!record->tempEffects.empty()) record->DeleteTempEffect(record->tempEffects.back());
    record->RecalculateEffects();
    record->RecalcCharacter();
    // The list was just emptied, but the recalculations may file effects for worn items again. One
    // implant and one armour effect per slot gives the limit of twice the slot count.
    FUZZ_CHECK(record->tempEffects.empty() || record->tempEffects.size() <= 2 * charsys::GearSlotCount);
    return 0;
}
