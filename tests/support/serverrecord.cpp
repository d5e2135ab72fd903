#include "tests/support/serverrecord.h"

#include "tests/support/peerbytes.h"
#include "worldactor/charsys/charrecord.h"

namespace testsupport {
namespace {

void serverrecord_Chunk(PeerWriter& out, std::uint8_t id, const std::vector<BYTE>& body) {
    out.U8(id).U16(static_cast<std::uint16_t>(body.size())).Raw(body);
}

std::vector<BYTE> serverrecord_Header(const ServerRecordValues& v, bool withVersion) {
    PeerWriter body;
    body.U8(charrecord::RecordKind).U8(v.profession).U16(v.characterValue).U32(static_cast<std::uint32_t>(v.charId));
    if (withVersion) body.U16(charrecord::RecordVersion);
    return body.Take();
}

}  // namespace

std::vector<BYTE> ServerCharacterRecord(const ServerRecordValues& v) {
    PeerWriter pools;
    pools.U8(4).U8(4);  // four pools of {current, base}
    const std::uint16_t entries[4][2] = {
        {v.health, v.maxHealth}, {v.psi, v.maxPsi}, {v.stamina, v.maxStamina}, {v.fourth, v.maxFourth}};
    for (const auto& entry : entries) pools.U16(entry[0]).U16(entry[1]);
    // Head, torso and legs carry the health, each share rounded up as the writer does.
    for (const int share : {35, 45, 20}) pools.U16(static_cast<std::uint16_t>((v.health * share + 99) / 100));
    pools.U8(100);  // body state in percent
    pools.U8(128);  // no drug energy
    pools.U16(0);   // nothing healed yet

    PeerWriter out;
    serverrecord_Chunk(out, charrecord::Header, serverrecord_Header(v, true));
    serverrecord_Chunk(out, charrecord::Pools, pools.Take());
    serverrecord_Chunk(out, charrecord::HeaderCopy, serverrecord_Header(v, false));
    return out.Take();
}

std::vector<BYTE> SampleServerCharacterRecord() {
    ServerRecordValues rask;
    rask.charId = 101;
    rask.profession = 1;
    // The pools the client derives from its skills, full.
    rask.health = rask.maxHealth = 1082;
    rask.psi = rask.maxPsi = 380;
    rask.stamina = rask.maxStamina = 270;
    return ServerCharacterRecord(rask);
}

std::vector<BYTE> CharacterSystemMessage(const std::vector<BYTE>& record) {
    // The byte at 2 is not the record's: the client reads the record from 3 on.
    return PeerWriter().U8(34).U8(2).U8(0).Raw(record).Take();
}

}  // namespace testsupport
