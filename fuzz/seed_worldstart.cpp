// Writes the seeds of the world start-up fuzz target: the sample world's entity block
// as the world compiler writes it, the sample description as mkworlddesc makes it, and
// network messages carrying creation records of the real world-actor types.
// usage: seed_worldstart OUT WORLD_SOURCE DESCRIPTION
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/mkworld/kbspwriter.h"
#include "tools/mkworld/worldsource.h"

namespace seed_worldstart {

const std::string kCut = "\nKVWS\n";

using Pairs = std::vector<std::pair<std::string, std::string>>;

// [u32 entities] then per entity [u32 pairs] and each text as [u32 length + 1][text][0].
std::string EntityBlock(const std::vector<Pairs>& entities) {
    std::string out;
    kbspwriter::PutI32(out, static_cast<std::int32_t>(entities.size()));
    for (const Pairs& pairs : entities) {
        kbspwriter::PutI32(out, static_cast<std::int32_t>(pairs.size()));
        for (const auto& [key, value] : pairs)
            for (const std::string* text : {&key, &value}) {
                kbspwriter::PutI32(out, static_cast<std::int32_t>(text->size() + 1));
                out += *text;
                out += '\0';
            }
    }
    return out;
}

// A type declaration: the class and its fields with their kinds.
Pairs Type(const std::string& name, const Pairs& fields) {
    Pairs pairs{{"classname", "%typedef%"}, {"%typename%", name}};
    pairs.insert(pairs.end(), fields.begin(), fields.end());
    return pairs;
}

class Bytes {
public:
    Bytes& U8(unsigned v) {
        out += static_cast<char>(v & 0xFF);
        return *this;
    }
    Bytes& U16(unsigned v) { return U8(v).U8(v >> 8); }
    Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& F32(float v) {
        std::string bits;
        kbspwriter::PutF32(bits, v);
        out += bits;
        return *this;
    }
    Bytes& Zeros(std::size_t n) {
        out.append(n, '\0');
        return *this;
    }
    Bytes& Text(const std::string& text) {
        out += text;
        return *this;
    }
    // A creation record: a position in room 1 of the sample world, zeros to the size;
    // a physics vehicle's starts with its kind.
    Bytes& Record(unsigned typeId, std::size_t size) {
        Bytes record;
        record.F32(128).F32(24).F32(128);
        std::string bytes = record.out;
        bytes.resize(size, '\0');
        if (typeId == 49) bytes[0] = size == 48 ? '\x01' : size >= 115 ? '\x03' : '\x02';
        out += bytes;
        return *this;
    }
    std::string out;
};

// One [station][length][bytes] record of the target.
std::string Message(unsigned station, const std::string& bytes) {
    if (bytes.size() > 255) throw std::runtime_error("a message of the seeds is over 255 bytes");
    return Bytes().U8(station).U8(static_cast<unsigned>(bytes.size())).Text(bytes).out;
}

// [17][u32 id][class][record]: an update that creates the actor it names.
std::string Update(std::uint32_t id, unsigned typeId, std::size_t size) {
    return Message(2, Bytes().U8(17).U32(id).U8(typeId).Record(typeId, size).out);
}

// [30][u16 type id][u32 id][record]: the actor's information.
std::string Info(std::uint32_t id, unsigned typeId, std::size_t size) {
    return Message(2, Bytes().U8(30).U16(typeId).U32(id).Record(typeId, size).out);
}

// Types of the actor factory with one record size each, as peers send them.
const std::pair<unsigned, std::size_t> kNetworkTypes[] = {
    {3, 26},  {10, 48}, {30, 48},  {9, 41},   {15, 52},  {35, 12},  {11, 24},  {12, 24}, {13, 13},
    {14, 14}, {36, 10}, {37, 24},  {45, 24},  {214, 17}, {221, 43}, {222, 23}, {6, 64},  {8, 40},
    {26, 24}, {29, 40}, {41, 43},  {259, 16}, {535, 8},  {256, 12}, {25, 17},  {25, 36}, {48, 68},
    {46, 6},  {46, 24}, {38, 9},   {40, 9},   {39, 7},   {49, 22},  {49, 83},  {49, 48},  {49, 120},
    {536, 16},
};

std::string Write(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string Seed(unsigned flags, const std::string& entities, const std::string* description,
                 const std::string* messages) {
    std::string out(1, static_cast<char>(flags));
    out += entities;
    if (description) out += kCut + *description;
    if (description && messages) out += kCut + *messages;
    return out;
}

int Main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: seed_worldstart OUT WORLD_SOURCE DESCRIPTION\n");
        return 2;
    }
    const std::string out = argv[1];
    const worldsource::Source source = worldsource::LoadSourceFile(argv[2]);
    std::ifstream descriptionFile(argv[3], std::ios::binary);
    const std::string description{std::istreambuf_iterator<char>(descriptionFile), std::istreambuf_iterator<char>()};
    if (description.empty()) throw std::runtime_error(std::string("no description in ") + argv[3]);

    std::vector<Pairs> sampleEntities;
    for (const worldsource::Entity& entity : source.entities) sampleEntities.push_back(entity.pairs);
    const std::string sample = EntityBlock(sampleEntities);

    // Updates for ids a peer may create (owner station 5, and the world's high bit).
    std::string updates;
    std::uint32_t number = 1;
    for (const auto& [typeId, size] : kNetworkTypes)
        if (typeId < 256) updates += Update((number++ << 10) | 5, typeId, size);  // the class is one byte
    updates += Update(0x80000C05, 25, 17);
    // A local controller's class, a record holding local pointers, an update of a made one.
    updates += Update(0x1405, 22, 40) + Update(0x1805, 37, 32);
    updates += Message(2, Bytes().U8(17).U32(0x405).U8(3).U8(0xff).U32(7).out);
    // Players unknown to the world, then a spawn request.
    updates += Message(3, Bytes().U8(19).U16(6).Zeros(4).out) + Message(3, Bytes().U8(27).U16(7).Zeros(8).out);
    updates += Message(3, Bytes().U8(40).U16(8).out);
    // An update request, a removal of one made from a message, the weather.
    updates += Message(2, Bytes().U8(23).U32(0x405).out) + Message(2, Bytes().U8(28).U32(0x805).out);
    updates += Message(1, Bytes().U8(80).U32(0).U8(1).U16(3).Zeros(10).out);

    std::string infos;
    number = 1;
    for (const auto& [typeId, size] : kNetworkTypes) infos += Info((number++ << 10) | 9, typeId, size);
    infos += Info(0x80001009, 65565, 12) + Info(0x1409, 20, 43);
    infos += Message(4, Bytes().U8(29).U32(0x409).out) + Message(4, Bytes().U8(23).U32(0x409).out);
    infos += Message(4, Bytes().U8(28).U32(0x409).out);

    // Entities of the classes the world makes actors and effects of, each with data of its
    // class's record size.
    const Pairs actorEntities[] = {
        Type("StaticActor", {{"origin", "point"}, {"angles", "point"}, {"scale", "float"}, {"model", "int"},
                             {"skin", "int"}, {"flags", "int"}}),
        Type("Item", {{"origin", "point"}, {"angles", "point"}, {"item", "int"}, {"count", "int"}}),
        Type("Terminal", {{"origin", "point"}, {"angles", "point"}, {"a", "point"}, {"id", "int"}}),
        Type("PhysicsObject", {{"origin", "point"}, {"a", "point"}, {"b", "point"}, {"c", "point"},
                               {"d", "point"}, {"mass", "float"}}),
        Type("SubwayTrain", {{"origin", "point"}, {"angles", "point"}}),
        Type("TutorialItem", {{"origin", "point"}, {"item", "int"}, {"value", "int"}}),
        Type("Corona", {{"origin", "point"}, {"color", "color"}, {"a", "point"}, {"b", "point"}, {"c", "point"},
                        {"d", "point"}, {"e", "point"}}),
        Type("Sparkles", {{"origin", "point"}, {"a", "point"}, {"b", "point"}, {"c", "point"}, {"d", "int"},
                          {"e", "int"}}),
        Type("Spectator", {{"origin", "point"}, {"angles", "point"}, {"speed", "float"}}),
        Type("WeatherTypeID", {{"origin", "point"}, {"value", "int"}}),
        {{"classname", "StaticActor"}, {"origin", "48 0 208"}, {"scale", "1"}},
        {{"classname", "Item"}, {"origin", "64 0 64"}, {"item", "3"}, {"count", "1"}},
        {{"classname", "Terminal"}, {"origin", "200 0 200"}, {"id", "2"}},
        {{"classname", "PhysicsObject"}, {"origin", "100 10 100"}, {"mass", "5"}},
        {{"classname", "SubwayTrain"}, {"origin", "128 0 400"}},
        {{"classname", "TutorialItem"}, {"origin", "90 0 90"}, {"item", "1"}, {"value", "3"}},
        {{"classname", "Corona"}, {"origin", "128 100 128"}, {"color", "255 200 100"}},
        {{"classname", "Sparkles"}, {"origin", "30 10 30"}, {"d", "7"}},
        {{"classname", "Spectator"}, {"origin", "128 64 128"}, {"speed", "2"}},
        {{"classname", "WeatherTypeID"}, {"value", "-1"}},
    };
    std::vector<Pairs> withActors = sampleEntities;
    withActors.insert(withActors.end(), std::begin(actorEntities), std::end(actorEntities));
    const std::string actors = EntityBlock(withActors);
    const std::string removals = Message(1, Bytes().U8(28).U32(0x7FE).out) + Message(1, Bytes().U8(23).U32(0xBFE).out) +
                                 Message(1, Bytes().U8(17).U32(0xFFE).U8(25).Zeros(4).out);

    Write(out + "/sample-client", Seed(0x02, sample, &description, &updates));
    Write(out + "/sample-server", Seed(0x01, sample, &description, &infos));
    Write(out + "/sample-effects", Seed(0x06, sample, &description, &updates));
    Write(out + "/actor-entities", Seed(0x06, actors, &description, &removals));
    Write(out + "/actor-entities-server", Seed(0x05, actors, &description, &infos));
    Write(out + "/no-description", Seed(0x02, sample, nullptr, nullptr));
    // A terrain entity whose files are missing: the world is not built.
    std::vector<Pairs> withTerrain = sampleEntities;
    withTerrain.push_back(Type("TestTerrain", {{"origin", "point"}}));
    withTerrain.push_back({{"classname", "TestTerrain"}, {"origin", "0 0 0"}});
    Write(out + "/missing-terrain", Seed(0x02, EntityBlock(withTerrain), &description, &updates));
    return 0;
}

}  // namespace seed_worldstart

int main(int argc, char** argv) {
    try {
        return seed_worldstart::Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seed_worldstart: %s\n", e.what());
        return 1;
    }
}
