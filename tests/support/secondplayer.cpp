/*
 * Builds the messages of one simulated remote player as byte vectors and works out where its walk
 * has got to. The builders start with the message type and, except for the key message, the
 * player's fixed number, then append fields in wire order through one raw-copy helper. Sub-typed
 * actions such as chat, shots and jumps go through Control, while the standing and seated updates
 * share one tail. Nothing is kept between calls, so equal arguments give equal walk points and the
 * order of calls is free.
 */
#include "tests/support/secondplayer.h"

#include <cmath>
#include <cstring>

#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"

namespace testsupport::secondplayer {

namespace {

// The width on the wire is the size of T and the byte order is the host's. Changing an argument's
// type therefore changes the message layout, which is why some callers name T outright.
template <typename T>
void secondplayer_Put(Bytes& out, T value) {
    std::uint8_t raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    out.insert(out.end(), raw, raw + sizeof value);
}

Bytes secondplayer_Head(std::uint8_t type) {
    Bytes m{type};
    secondplayer_Put<std::uint16_t>(m, kNumber);
    return m;
}

// Widens the 16-bit player number to four bytes, for the types that address the player as a world
// actor.
Bytes secondplayer_ActorHead(std::uint8_t type) {
    Bytes m{type};
    secondplayer_Put<std::uint32_t>(m, kNumber);
    return m;
}

Bytes secondplayer_Update(const PLAYERMOVESTATE& state, std::uint16_t statusA, std::uint16_t statusB) {
    Bytes m = secondplayer_ActorHead(17);
    m.push_back(2);
    std::uint8_t record[PLAYERMOVESTATE::Size];
    state.Write(record);
    m.insert(m.end(), record, record + sizeof record);
    secondplayer_Put(m, statusA);
    secondplayer_Put(m, statusB);
    return m;
}

}  // namespace

Bytes MovementUpdate(const Place& at, float yaw, std::uint16_t input, std::uint16_t statusA, std::uint16_t statusB) {
    PLAYERMOVESTATE state;
    state.position = kvVector3{at.x, at.y, at.z};
    state.angles = kvVector3{0, yaw, 0};
    // A caller's input may carry the seated bit; clearing it keeps a standing update from claiming
    // a seat, since this state has none set.
    state.input = static_cast<std::uint16_t>(input & ~PLAYERMOVESTATE::SeatedInput);
    return secondplayer_Update(state, statusA, statusB);
}

Bytes SeatedUpdate(std::uint32_t seat, std::uint8_t index, float yaw) {
    PLAYERMOVESTATE state;
    state.seatActorId = seat;
    state.seatIndex = index;
    state.angles = kvVector3{0, yaw, 0};
    state.input = PLAYERMOVESTATE::SeatedInput;
    return secondplayer_Update(state, 0, 0);
}

Bytes Movement(std::uint8_t mask, const Place& at, const Place& angles, std::uint8_t motion, std::uint32_t seat,
               std::uint8_t seatIndex) {
    Bytes m = secondplayer_Head(22);
    m.push_back(mask);
    // A single bit of a group brings in all three floats, and the mask goes out as given. Mask
    // 0x21 makes 17 bytes: three of head, the mask, twelve of position and one of motion.
    if (mask & 0x07)
        for (float f : {at.x, at.y, at.z}) secondplayer_Put(m, f);
    if (mask & 0x18)
        for (float f : {angles.x, angles.y, angles.z}) secondplayer_Put(m, f);
    if (mask & 0x20) m.push_back(motion);
    if (mask & 0x80) {
        secondplayer_Put(m, seat);
        m.push_back(seatIndex);
    }
    return m;
}

Bytes Control(std::uint8_t subType, const Bytes& payload) {
    Bytes m = secondplayer_Head(21);
    m.push_back(subType);
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

Bytes Chat(const std::string& text) {
    Bytes payload(text.begin(), text.end());
    payload.push_back(0);
    return Control(27, payload);
}

// Aim and seed are constants, so two shots with the same arguments are identical byte for byte.
Bytes Shot(std::uint16_t weapon, std::uint32_t target, std::uint8_t hitChance, float time) {
    Bytes payload;
    secondplayer_Put(payload, weapon);
    secondplayer_Put(payload, target);
    payload.push_back(hitChance);
    payload.push_back(0);  // aim
    secondplayer_Put<std::uint32_t>(payload, 12345);  // seed
    secondplayer_Put(payload, time);
    return Control(1, payload);
}

Bytes Jump() { return Control(2); }

Bytes LeaveSeat(const Place& at, float pitch, float yaw) {
    // Coordinates go as whole units biased by 32768: 78.0 becomes 32846. Only values from -32768
    // to 32767 fit; fractions are rounded away.
    const auto offset = [](float v) { return static_cast<std::uint16_t>(std::lround(v + 32768.0f)); };
    Bytes payload;
    for (float v : {at.x, at.y, at.z}) secondplayer_Put(payload, offset(v));
    // Pitch keeps steps of two in one byte, so 10 becomes 133. Yaw below keeps steps of 1/64, so
    // -90 becomes 27008.
    payload.push_back(static_cast<std::uint8_t>(std::lround(pitch / 2.0f + 128.0f)));
    secondplayer_Put(payload, static_cast<std::uint16_t>(std::lround(yaw * 64.0f + 32768.0f)));
    return Control(34, payload);
}

Bytes Kill(std::uint32_t killer) {
    Bytes payload;
    secondplayer_Put(payload, killer);
    return Control(22, payload);
}

Bytes PlayerInfo(const std::string& name, std::uint16_t weapon) {
    PLAYERAPPMGR state;
    PLAYERAPPEARANCE look;
    BuildAppearanceFromCharacterDef(kCharacter, &look);
    std::uint8_t blob[PLAYERAPPEARANCE::BlobSize];
    look.WriteBlob(blob);
    state.SetBlob(PlayerApp::BlobAppearance, blob, sizeof blob);
    // The terminator is part of the string, so the blob size counts it: "Wanderer" takes nine
    // bytes.
    const std::string text = name + '\0';
    state.SetBlob(PlayerApp::BlobName, reinterpret_cast<const BYTE*>(text.data()), static_cast<WORD>(text.size()));
    // Weapon 0 leaves the value unset rather than writing a zero.
    if (weapon) state.SetValue(PlayerApp::ValueWeapon, static_cast<float>(weapon));
    Bytes m = secondplayer_Head(27);
    secondplayer_Put(m, kKey);
    std::vector<std::byte> all;
    state.WriteAll(all);
    for (std::byte b : all) m.push_back(static_cast<std::uint8_t>(b));
    return m;
}

Bytes StateChange(std::uint8_t index, float value) {
    // The state is new for each call, so no value but this one has been set when the changes are
    // written.
    PLAYERAPPMGR state;
    state.SetValue(index, value);
    std::vector<std::byte> changes;
    state.WriteChanges(changes);
    Bytes m = secondplayer_Head(37);
    for (std::byte b : changes) m.push_back(static_cast<std::uint8_t>(b));
    return m;
}

Bytes WorldActorMessage(std::uint8_t kind) {
    Bytes m = secondplayer_ActorHead(35);
    m.push_back(kind);
    return m;
}

Bytes KeyMessage(std::uint32_t actor, std::uint32_t key) {
    Bytes m{38};
    secondplayer_Put(m, actor);
    secondplayer_Put(m, key);
    return m;
}

Bytes Remove() { return secondplayer_ActorHead(28); }

Bytes Cut(Bytes message, std::size_t size) {
    message.resize(size, 0);
    return message;
}

bool IsInfoRequest(const std::vector<std::uint8_t>& message) {
    // The size test must come first, as it guards the reads. The number is read low byte first,
    // and whatever follows it is not checked.
    return message.size() >= 3 && message[0] == 39 && (message[1] | message[2] << 8) == kNumber;
}

WalkPoint Walk(const Place& start, double seconds) {
    const double lap = 4.0 * kSide / kWalkSpeed;
    // Time before the start counts as zero. A lap takes 4 seconds, so 2.5 seconds gives distance
    // 250, leg 2 and 50 along it: x is start + 100 - 50, z is start + 100, yaw 90.
    double t = std::fmod(seconds < 0 ? 0.0 : seconds, lap) * kWalkSpeed;  // distance into the lap
    const int leg = static_cast<int>(t / kSide) % 4;
    const float along = static_cast<float>(t - leg * kSide);
    // Yaw 0 looks along -z, yaw -90 along +x.
    static constexpr float dx[] = {1, 0, -1, 0}, dz[] = {0, 1, 0, -1}, yaws[] = {-90, 180, 90, 0};
    static constexpr float cx[] = {0, 1, 1, 0}, cz[] = {0, 0, 1, 1};  // each leg's corner
    WalkPoint p;
    p.at = Place{start.x + kSide * cx[leg] + along * dx[leg], start.y, start.z + kSide * cz[leg] + along * dz[leg]};
    p.yaw = yaws[leg];
    return p;
}

}  // namespace testsupport::secondplayer
