// 100,000 actor updates (type 17) routed through the world manager's ProcessNetMessage
// to 1,000 actors of eight network variables each, against a std::unordered_map lookup
// of the id and a memcpy of the same payloads into a plain record (the floor), and
// against the same lookup decoding the eight variables into a plain record of typed
// fields as the table does. Items per second are updates per second.
// Beside it, a recorded mix of the server's messages to the local player (position
// corrections, appearance changes, health, hacking difficulty, echo requests and
// sub-types that do nothing) routed through the world manager to the controller,
// against a plain switch that reads the same fields with the same checks into plain
// records and builds the same answers. Items per second are messages per second.
// Before it is timed, each world run is checked against its plain reference: the
// actors' variables against the plain decoding, the answers sent against the plain ones.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gamebase/netvartable.h"
#include "net/connectionmgr.h"
#include "tests/support/logfolder.h"
#include "tests/support/networld.h"
#include "tests/support/worldpeermessages.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/playerappmgr.h"

namespace {

constexpr int kActors = 1000;
constexpr int kUpdates = 100000;

// The ids spread over stations 1-200 and numbers, as client-owned actors are.
std::uint32_t ActorId(int i) {
    return (static_cast<std::uint32_t>(i + 1) << 10) | static_cast<std::uint32_t>(1 + i % 200);
}

struct Fixture {
    testfiles::LogFolder logs;
    std::unique_ptr<testsupport::NetWorld> net = std::make_unique<testsupport::NetWorld>();
    std::vector<std::vector<BYTE>> updates;
    std::vector<std::uint32_t> ids;
    std::vector<testsupport::NetWorldActor*> actors;

    Fixture() {
        for (int i = 0; i < kActors; ++i) {
            testsupport::NetWorldActor* actor = net->Add(ActorId(i), 5, NETVARTABLE::SlotCount);
            actor->keep = false;
            ids.push_back(ActorId(i));
            actors.push_back(actor);
        }
        // Each update carries all eight variables of a table with random values.
        std::mt19937 random(1703);
        NETVARTABLE values;
        for (int slot = 0; slot < NETVARTABLE::SlotCount; ++slot)
            values.Define(slot, testsupport::NetWorldActor::SlotTypes[slot]);
        for (int n = 0; n < kUpdates; ++n) {
            std::array<std::byte, 12> raw{};
            for (int slot = 0; slot < NETVARTABLE::SlotCount; ++slot) {
                const std::uint16_t type = testsupport::NetWorldActor::SlotTypes[slot];
                if (type <= 3) {
                    const float v[3] = {static_cast<float>(random() % 2000), static_cast<float>(random() % 90),
                                        static_cast<float>(random() % 360)};
                    std::memcpy(raw.data(), v, sizeof v);
                    values.Set(slot, std::span<const std::byte>(raw.data(), 12));
                } else {
                    for (std::byte& b : raw) b = static_cast<std::byte>(random());
                    values.Set(slot, std::span<const std::byte>(raw.data(), type == 4 ? 1 : type == 5 ? 2 : 4));
                }
            }
            std::array<std::byte, NETVARTABLE::UpdateRoom> vars{};
            const std::size_t written = values.Encode(255, vars);
            const std::uint32_t id = ids[random() % kActors];
            std::vector<BYTE> message = {17, static_cast<BYTE>(id), static_cast<BYTE>(id >> 8),
                                         static_cast<BYTE>(id >> 16), static_cast<BYTE>(id >> 24), 5, 255};
            for (std::size_t i = 0; i < written; ++i) message.push_back(static_cast<BYTE>(vars[i]));
            updates.push_back(std::move(message));
        }
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The plain reference: the id's record from a hash map and the variable bytes copied in.
struct PlainRecord {
    std::array<BYTE, 1 + NETVARTABLE::UpdateRoom> bytes{};
};

void BM_UnorderedMapMemcpy(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<PlainRecord> records(kActors);
    std::unordered_map<std::uint32_t, PlainRecord*> table;
    for (int i = 0; i < kActors; ++i) table.emplace(f.ids[i], &records[i]);
    std::int64_t handled = 0;
    for (auto _ : state) {
        for (const std::vector<BYTE>& update : f.updates) {
            std::uint32_t id = 0;
            std::memcpy(&id, update.data() + 1, 4);
            const auto found = table.find(id);
            if (found == table.end()) continue;
            std::memcpy(found->second->bytes.data(), update.data() + 6, update.size() - 6);
            ++handled;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(records.data());
    if (handled != static_cast<std::int64_t>(state.iterations()) * kUpdates) state.SkipWithError("an update missed");
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

// The eight variables of testsupport::NetWorldActor::SlotTypes, decoded.
struct PlainVariables {
    std::int32_t first = 0;
    std::uint8_t second = 0;
    float position[3]{};
    float vector[3]{};
    float angles[3]{};
    std::uint16_t sixth = 0;
    std::int32_t seventh = 0;
    std::uint8_t eighth = 0;
};

// Decodes what the mask's update carries, little-endian, each read checked against the
// end; false for an update cut short.
bool PlainDecode(const BYTE* at, const BYTE* end, PlainVariables& v) {
    const auto take = [&](std::size_t n) {
        const BYTE* from = at;
        if (std::size_t(end - at) < n) return static_cast<const BYTE*>(nullptr);
        at += n;
        return from;
    };
    const BYTE* p = nullptr;
    if (!(p = take(4))) return false;
    std::memcpy(&v.first, p, 4);
    if (!(p = take(1))) return false;
    v.second = p[0];
    if (!(p = take(6))) return false;
    for (int k = 0; k < 3; ++k) v.position[k] = float(int(p[2 * k] | p[2 * k + 1] << 8) - 32768);
    if (!(p = take(3))) return false;
    for (int k = 0; k < 3; ++k) v.vector[k] = float((int(p[k]) - 128) * 32);
    if (!(p = take(3))) return false;
    v.angles[0] = float((int(p[0]) - 128) * 2);
    v.angles[1] = float(int(p[1] | p[2] << 8) - 32768) / 64.0f;
    v.angles[2] = 0.0f;
    if (!(p = take(2))) return false;
    std::memcpy(&v.sixth, p, 2);
    if (!(p = take(4))) return false;
    std::memcpy(&v.seventh, p, 4);
    if (!(p = take(1))) return false;
    v.eighth = p[0];
    return true;
}

// The actor's variables as the world decoded them, in the plain record's form.
PlainVariables ActorVariables(const testsupport::NetWorldActor& actor) {
    PlainVariables v;
    const NETVARTABLE& t = actor.Variables();
    std::byte bytes[12]{};
    const auto read = [&](int slot, void* into, std::size_t n) {
        if (t.Get(slot, std::span<std::byte>(bytes, n)) == n) std::memcpy(into, bytes, n);
    };
    read(0, &v.first, 4);
    read(1, &v.second, 1);
    read(2, v.position, 12);
    read(3, v.vector, 12);
    read(4, v.angles, 12);
    read(5, &v.sixth, 2);
    read(6, &v.seventh, 4);
    read(7, &v.eighth, 1);
    return v;
}

bool SameVariables(const PlainVariables& a, const PlainVariables& b) {
    return a.first == b.first && a.second == b.second && std::equal(a.position, a.position + 3, b.position) &&
           std::equal(a.vector, a.vector + 3, b.vector) && std::equal(a.angles, a.angles + 3, b.angles) &&
           a.sixth == b.sixth && a.seventh == b.seventh && a.eighth == b.eighth;
}

// Every update once through the world and once through the plain decoding: each actor
// then holds its last update's variables, which must be the plain record's. Each actor
// starts from zeros, so a world that routed nothing, or to the wrong actor, shows.
bool WorldDecodesAsPlain(Fixture& f) {
    std::vector<PlainVariables> records(kActors);
    std::unordered_map<std::uint32_t, PlainVariables*> table;
    for (int i = 0; i < kActors; ++i) table.emplace(f.ids[i], &records[i]);
    for (testsupport::NetWorldActor* actor : f.actors)
        for (int slot = 0; slot < NETVARTABLE::SlotCount; ++slot)
            actor->Variables().Define(slot, testsupport::NetWorldActor::SlotTypes[slot]);
    for (std::vector<BYTE>& update : f.updates) {
        NETMESSAGE message{static_cast<std::int32_t>(update.size()), update.data(), 1};
        if (f.net->world->ProcessNetMessage(&message) != 1) return false;
        std::uint32_t id = 0;
        std::memcpy(&id, update.data() + 1, 4);
        if (!PlainDecode(update.data() + 7, update.data() + update.size(), *table.at(id))) return false;
    }
    for (int i = 0; i < kActors; ++i)
        if (!SameVariables(records[std::size_t(i)], ActorVariables(*f.actors[std::size_t(i)]))) return false;
    return true;
}

void BM_ProcessNetMessage(benchmark::State& state) {
    Fixture& f = Shared();
    if (f.net->world->GetActorCount() != kActors) {
        state.SkipWithError("the actors did not all join the world");
        return;
    }
    if (!WorldDecodesAsPlain(f)) {
        state.SkipWithError("the world's decoding does not give the plain record's variables");
        return;
    }
    std::int64_t handled = 0;
    for (auto _ : state) {
        for (std::vector<BYTE>& update : f.updates) {
            NETMESSAGE message{static_cast<std::int32_t>(update.size()), update.data(), 1};
            handled += f.net->world->ProcessNetMessage(&message);
        }
    }
    if (handled != static_cast<std::int64_t>(state.iterations()) * kUpdates) state.SkipWithError("an update missed");
    if (!f.net->sender.sent.empty()) state.SkipWithError("the world sent something");
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

void BM_UnorderedMapDecode(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<PlainVariables> records(kActors);
    std::unordered_map<std::uint32_t, PlainVariables*> table;
    for (int i = 0; i < kActors; ++i) table.emplace(f.ids[i], &records[i]);
    if (!WorldDecodesAsPlain(f)) {
        state.SkipWithError("the plain decoding does not give the world's variables");
        return;
    }
    std::int64_t handled = 0;
    for (auto _ : state) {
        for (const std::vector<BYTE>& update : f.updates) {
            std::uint32_t id = 0;
            std::memcpy(&id, update.data() + 1, 4);
            const auto found = table.find(id);
            if (found == table.end() || update[6] != 255) continue;
            handled += PlainDecode(update.data() + 7, update.data() + update.size(), *found->second);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(records.data());
    if (handled != static_cast<std::int64_t>(state.iterations()) * kUpdates) state.SkipWithError("an update missed");
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

// --- the server's messages to the local player

constexpr std::uint16_t kPlayer = 5;
constexpr int kPlayerMessages = 20000;

class BenchPlayer : public BASECTRLPLAYER {
public:
    explicit BenchPlayer(HOSTCONTEXT* context) : BASEPLAYER(context, 22), BASECTRLPLAYER(context) { SetId(kPlayer); }
};

struct PlayerFixture {
    testfiles::LogFolder logs;
    std::unique_ptr<testsupport::NetWorld> net = std::make_unique<testsupport::NetWorld>();
    std::unique_ptr<BenchPlayer> player;
    std::vector<std::vector<BYTE>> messages;

    PlayerFixture() {
        player = std::make_unique<BenchPlayer>(&net->context);
        player->AddToWorld();
        namespace wpm = testsupport::worldpeermessages;
        std::mt19937 random(2112);
        PLAYERAPPMGR source;
        for (int n = 0; n < kPlayerMessages; ++n) {
            const unsigned pick = random() % 100;
            if (pick < 35) {
                messages.push_back(wpm::Correction(kPlayer, std::array<float, 3>{static_cast<float>(random() % 2000),
                                                                                 static_cast<float>(random() % 200),
                                                                                 static_cast<float>(random() % 2000)}));
            } else if (pick < 55) {
                source.CommitChanges();
                source.SetValue(static_cast<BYTE>(random() % PLAYERAPPMGR::Values), static_cast<float>(random() % 200));
                std::vector<std::byte> changes;
                source.WriteChanges(changes);
                const auto* raw = reinterpret_cast<const std::uint8_t*>(changes.data());
                messages.push_back(wpm::AppChanges(kPlayer, std::span(raw, changes.size())));
            } else if (pick < 70) {
                wpm::Payload health;
                for (int k = 0; k < 5; ++k) health.U16(static_cast<std::uint16_t>(random() % 100));
                messages.push_back(wpm::Control(kPlayer, 48, health.bytes()));
            } else if (pick < 80) {
                messages.push_back(wpm::Control(kPlayer, 40,
                                                wpm::Payload()
                                                    .U32(random())
                                                    .U8(static_cast<std::uint8_t>(random()))
                                                    .F32(static_cast<float>(random() % 100) / 100.0f)
                                                    .bytes()));
            } else if (pick < 90) {
                messages.push_back(wpm::Control(kPlayer, 65, wpm::Payload().U32(random()).bytes()));
            } else {
                messages.push_back(wpm::Control(kPlayer, pick % 2 ? 82 : 250));
            }
        }
    }
};

PlayerFixture& SharedPlayer() {
    static PlayerFixture fixture;
    return fixture;
}

// The plain reference: the same fields read with the same bounds into plain records,
// the same app-state manager reading the changes, the answers built into a list.
struct PlainPlayer {
    float position[3]{};
    std::int16_t health[5]{};
    BYTE hacking[20]{};
    PLAYERAPPMGR state;
    std::vector<std::vector<BYTE>> answers;
};

void PlainDispatch(const std::vector<BYTE>& m, PlainPlayer& p) {
    const std::size_t n = m.size();
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        if (at + 4 <= n) std::memcpy(&v, m.data() + at, 4);
        return v;
    };
    if (n < 3) return;
    switch (m[0]) {
    case 22:
        if (n >= 4 && (m[3] & 0x07) && n >= 16) std::memcpy(p.position, m.data() + 4, 12);
        p.position[1] += 1.0f;
        return;
    case 37:
        p.state.ReadChanges(std::as_bytes(std::span(m.data() + 3, n - 3)));
        return;
    case 21:
        break;
    default:
        return;
    }
    if (n < 4) return;
    switch (m[3]) {
    case 48:
        if (n >= 14) std::memcpy(p.health, m.data() + 4, 10);
        return;
    case 40: {
        if (n < 13) return;
        float f = 0;
        std::memcpy(&f, m.data() + 9, 4);
        const auto d = BASECTRLPLAYER::HackingDifficulty(m[8], f);
        const std::uint32_t u = u32(4);
        std::memcpy(p.hacking, &d.a, 4);
        std::memcpy(p.hacking + 8, &d.a, 4);
        const float k = d.k - 128.0f;
        std::memcpy(p.hacking + 12, &k, 4);
        std::memcpy(p.hacking + 16, &u, 4);
        return;
    }
    case 65: {
        if (n < 8) return;
        std::vector<BYTE> answer{21, kPlayer, 0, 65};
        const std::uint32_t v = u32(4);
        for (int shift = 0; shift < 32; shift += 8) answer.push_back(static_cast<BYTE>(v >> shift));
        p.answers.push_back(std::move(answer));
        return;
    }
    default:
        return;
    }
}

// The messages once through the world and once through the plain switch: the world must
// have sent exactly the plain answers, in order.
bool PlayerAnswersAsPlain(PlayerFixture& f) {
    f.net->sender.sent.clear();
    for (std::vector<BYTE>& message : f.messages) {
        NETMESSAGE m{static_cast<std::int32_t>(message.size()), message.data(), 1};
        f.net->world->ProcessNetMessage(&m);
    }
    PlainPlayer plain;
    for (const std::vector<BYTE>& message : f.messages) PlainDispatch(message, plain);
    const std::vector<testsupport::SentMessage> sent = std::move(f.net->sender.sent);
    f.net->sender.sent.clear();
    if (plain.answers.empty() || sent.size() != plain.answers.size()) return false;
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (sent[i].bytes != plain.answers[i]) return false;
    return true;
}

void BM_ServerMessagesToThePlayer(benchmark::State& state) {
    PlayerFixture& f = SharedPlayer();
    if (f.net->world->GetActor(kPlayer) != f.player.get()) {
        state.SkipWithError("the player is not in the world");
        return;
    }
    if (!PlayerAnswersAsPlain(f)) {
        state.SkipWithError("the world did not send the plain dispatch's answers");
        return;
    }
    std::size_t answers = 0;
    for (auto _ : state) {
        f.net->sender.sent.clear();
        for (std::vector<BYTE>& message : f.messages) {
            NETMESSAGE m{static_cast<std::int32_t>(message.size()), message.data(), 1};
            f.net->world->ProcessNetMessage(&m);
        }
        answers = f.net->sender.sent.size();
    }
    if (answers == 0) state.SkipWithError("no echo went back");
    state.SetItemsProcessed(state.iterations() * kPlayerMessages);
}

void BM_PlainDispatchOfTheSameMessages(benchmark::State& state) {
    PlayerFixture& f = SharedPlayer();
    PlainPlayer plain;
    std::size_t answers = 0;
    for (auto _ : state) {
        plain.answers.clear();
        for (const std::vector<BYTE>& message : f.messages) PlainDispatch(message, plain);
        answers = plain.answers.size();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(&plain);
    if (answers == 0) state.SkipWithError("no echo went back");
    state.SetItemsProcessed(state.iterations() * kPlayerMessages);
}

BENCHMARK(BM_ProcessNetMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerMessagesToThePlayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDispatchOfTheSameMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace
