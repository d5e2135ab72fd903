// A client world for the network routing: an empty engine world under a world manager,
// a recording sender and console in its context, and the process's component registry
// replaced by one that makes a recording network actor for each class it was given.
// Header only, so that the fuzz targets and benchmarks can use it as the tests do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gamebase/WorldActor/netobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testgenmgr.h"

namespace testsupport {

// A network actor that keeps what reaches it. Its variables: slot 0 four bytes, slot 1
// one byte, then (with more variables) position, vector, angles, two bytes, four bytes
// and one byte.
class NetWorldActor : public NETOBJECT {
public:
    static constexpr std::uint16_t SlotTypes[NETVARTABLE::SlotCount] = {6, 4, 1, 2, 3, 5, 6, 4};

    NetWorldActor(HOSTCONTEXT* context, std::uint16_t networkClass, int variables = 2)
        : NETOBJECT(context, networkClass) {
        for (int slot = 0; slot < variables && slot < NETVARTABLE::SlotCount; ++slot)
            Variables().Define(slot, SlotTypes[slot]);
    }

    bool OnUpdateMessage(NETMESSAGE* message) override {
        if (keep && message && message->data && message->length > 0)
            messages.emplace_back(message->data, message->data + message->length);
        return NETOBJECT::OnUpdateMessage(message);
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (keep) codes.push_back(code);
        return NETOBJECT::ProcessMessage(code, size, data);
    }
    bool SendUpdate(BYTE station) override {
        if (keep) updatesTo.push_back(station);
        return NETOBJECT::SendUpdate(station);
    }

    // The four-byte variable of slot 0.
    std::uint32_t Slot0() const {
        std::byte value[4]{};
        if (Variables().Get(0, value) != 4) return 0;
        std::uint32_t out = 0;
        for (int i = 0; i < 4; ++i) out |= static_cast<std::uint32_t>(value[i]) << (8 * i);
        return out;
    }
    void SetSlot0(std::uint32_t value) {
        const std::byte bytes[4] = {std::byte(value), std::byte(value >> 8), std::byte(value >> 16),
                                    std::byte(value >> 24)};
        Variables().Set(0, bytes);
    }

    bool keep = true;  // a benchmark turns the records off
    std::vector<std::vector<BYTE>> messages;
    std::vector<std::uint32_t> codes;
    std::vector<BYTE> updatesTo;
};

// One call that made an actor.
struct NetWorldCreation {
    std::uint32_t typeId = 0;
    std::uint32_t id = 0;
    std::vector<BYTE> data;
    bool operator==(const NetWorldCreation&) const = default;
};

inline void PrintTo(const NetWorldCreation& made, std::ostream* out) {
    *out << "type " << made.typeId << " id 0x" << std::hex << made.id << std::dec << " <" << HexBytes(made.data)
         << ">";
}

// While it lives, the process's registry makes a NetWorldActor (network class = type
// id) for each listed type id of category 3; the registry that was there comes back
// afterwards. One at a time.
class NetWorldRegistry {
public:
    explicit NetWorldRegistry(std::initializer_list<std::int32_t> classes) : registry_(Prepare(classes)) {}
    ~NetWorldRegistry() { Classes().clear(); }
    NetWorldRegistry(const NetWorldRegistry&) = delete;
    NetWorldRegistry& operator=(const NetWorldRegistry&) = delete;

    // Adds a creator for one more type id.
    void Add(std::int32_t typeId) {
        Classes().assign({typeId});
        const CREATORMAKER makers[] = {&MakeRecord};
        GetComponentFactory()->RegisterAll(makers);
    }

    // Every creation asked of a listed type id, in order.
    static std::vector<NetWorldCreation>& Made() {
        static std::vector<NetWorldCreation> made;
        return made;
    }
    // The number of variables each new actor defines.
    static int& Variables() {
        static int variables = 2;
        return variables;
    }

private:
    static std::span<const CREATORMAKER> Prepare(std::initializer_list<std::int32_t> classes) {
        static constexpr CREATORMAKER makers[] = {&MakeRecord};
        Classes().assign(classes);
        Made().clear();
        return makers;
    }
    static std::vector<std::int32_t>& Classes() {
        static std::vector<std::int32_t> classes;
        return classes;
    }
    static COMPONENT* Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t id,
                             std::int32_t size, const std::byte* data, float) {
        if (category != 3) return nullptr;
        NetWorldCreation made{typeId, id, {}};
        if (data && size > 0) {
            const auto* bytes = reinterpret_cast<const BYTE*>(data);
            made.data.assign(bytes, bytes + size);
        }
        Made().push_back(std::move(made));
        return new NetWorldActor(context, static_cast<std::uint16_t>(typeId), Variables());
    }
    static bool List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
        count = static_cast<std::int32_t>(Classes().size());
        ids = std::make_unique<std::int32_t[]>(Classes().size());
        for (std::size_t i = 0; i < Classes().size(); ++i) ids[i] = Classes()[i];
        return true;
    }
    static CREATORRECORD* MakeRecord() { return new CREATORRECORD{&Create, &List}; }

    testsupport::ScopedRegistry registry_;
};

// A world manager over an empty engine world with the recording sender and console in
// its context; a client world without effects unless told otherwise (with effects on it
// has a weather manager). The caller provides the working folder the manager logs into.
class NetWorld {
public:
    explicit NetWorld(bool server = false, bool client = true, bool effects = false) {
        context.engineManager = &engineManager;
        context.console = &console;
        context.sessionManager = &sender;
        context.isServer = server ? 1 : 0;
        context.isClient = client ? 1 : 0;
        context.effectsOn = effects ? 1 : 0;
        world = std::make_unique<WORLDMGR>(&context, nullptr);
    }
    ~NetWorld() { world.reset(); }

    // Adds an actor of the class under the id; the world owns it.
    NetWorldActor* Add(std::uint32_t id, std::uint16_t networkClass = 5, int variables = 2) {
        auto* actor = new NetWorldActor(&context, networkClass, variables);
        actor->SetId(id);
        if (!world->AddActor(actor)) {
            delete actor;
            return nullptr;
        }
        return actor;
    }
    NetWorldActor* Get(std::uint32_t id) const { return dynamic_cast<NetWorldActor*>(world->GetActor(id)); }

    // Routes a copy of exactly the bytes, so a read past their end is a read past the
    // allocation; what the world left in the message comes back in bytes.
    std::int32_t Route(std::vector<BYTE>& bytes, BYTE station = 1) {
        auto copy = std::make_unique<BYTE[]>(bytes.size() ? bytes.size() : 1);
        for (std::size_t i = 0; i < bytes.size(); ++i) copy[i] = bytes[i];
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.empty() ? nullptr : copy.get(), station};
        const std::int32_t result = world->ProcessNetMessage(&message);
        bytes.assign(copy.get(), copy.get() + (message.length > 0 ? message.length : 0));
        return result;
    }
    std::int32_t Route(std::vector<BYTE>&& bytes, BYTE station = 1) { return Route(bytes, station); }

    // The console lines that hold the text.
    int ConsoleLines(const std::string& text) const {
        int count = 0;
        for (const std::string& line : console.lines) count += line.find(text) != std::string::npos;
        return count;
    }

    TestGenMgr engineManager;
    testfiles::RecordingConsole console;
    RecordingSender sender;
    HOSTCONTEXT context{};
    std::unique_ptr<WORLDMGR> world;
};

}  // namespace testsupport
