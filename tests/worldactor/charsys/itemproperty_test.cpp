// The item property queries over the installed sample definitions and texts, on item
// records read from their bytes and made by the world-item factory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/worldactorfactory.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/vfiles.h"
#include "tests/worldactor/charsys/itemqueryfixture.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/itemproperty.h"

namespace itemproperty_test {

using Bytes = std::vector<std::uint8_t>;

// Items are handed back through DeleteItemData, not plain delete; the CS_BASEITEMDATA pointer
// converts to the CS_ITEMDATA the call takes. A query only borrows item.get(), so the Item must
// outlive every use of that query.
struct ItemDeleter {
    void operator()(CS_ITEMDATA* item) const { DeleteItemData(item); }
};
using Item = std::unique_ptr<CS_BASEITEMDATA, ItemDeleter>;

// Braces decide what counts as a part: {{5, 3, 7}} is one part of three bytes, while {{2, 4},
// U16(2)} is two parts and appends 2, 4, 2, 0.
void Append(Bytes& out, std::initializer_list<Bytes> parts) {
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
}
// Copies the value in the machine's own byte order, whereas U16 puts the low byte first by
// shifting. On a little-endian machine the two agree: Word(120) gives 120, 0, 0, 0.
Bytes Word(std::int32_t value) {
    Bytes b(4);
    std::memcpy(b.data(), &value, 4);
    return b;
}
Bytes U16(std::uint16_t value) { return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}; }
// A special entry: kind, length counting the two header bytes, payload.
Bytes Entry(std::uint8_t kind, const Bytes& payload) {
    // The length has one byte, so a payload may hold at most 253 bytes before the sum wraps.
    // Entry(5, Word(120)) gives 5, 6, 120, 0, 0, 0.
    Bytes e{kind, static_cast<std::uint8_t>(payload.size() + 2)};
    Append(e, {payload});
    return e;
}
// The leading length counts the entries but not its own two bytes: the six-byte entry for
// Word(120) is preceded by 6, 0.
Bytes Special(const Bytes& entries) {
    Bytes s = U16(static_cast<std::uint16_t>(entries.size()));
    Append(s, {entries});
    return s;
}
Bytes Chars(const std::string& text) { return Bytes(text.begin(), text.end()); }

class ItemProperties : public itemqueries::InstalledItems {
protected:
    // Builds a record as type, flag byte, then sections. As the tests use them, 0x01 brings a load
    // byte, 0x02 a condition count with its values, 0x04 a four-byte stack count, 0x10 the mod
    // bits, 0x20 special entries and 0x40 the slots. Sections present together follow in the order
    // condition, mod bits, slots, so 0x52 needs all three that way. A braced argument is a list of
    // bytes: {50} is one byte of value 50, not fifty zeros.
    Item Parse(std::uint16_t type, std::uint8_t flags, const Bytes& sections) {
        Bytes record = U16(type);
        record.push_back(flags);
        Append(record, {sections});
        Item item(CS_BASEITEMDATA::CreateFromRecord(&context, record.data(), static_cast<std::int32_t>(record.size())));
        // ASSERT_NE works only in functions returning void, so a record that fails to parse is
        // reported here and the caller goes on with a null Item.
        EXPECT_NE(item, nullptr);
        return item;
    }
    // A Supply Crate (type 0, no sections of its own) with one special entry.
    Item Crate(const Bytes& entry) { return Parse(100, 0x20, Special(entry)); }

    std::string Name(const CS_ITEMDATA* item, std::int32_t type = 0, std::uint16_t size = 256) {
        // The buffer is one byte longer than the size told to the query. That last '#' must
        // survive, which shows an overrun of even a single byte.
        std::vector<char> buffer(size + 1u, '#');
        ITEMQUERY_NAME query{type, item, size, buffer.data()};
        EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_NAME, sizeof query, &query));
        EXPECT_EQ(buffer[size], '#') << "written past the buffer";
        // With size 0 no terminator is written and the buffer holds nothing but the guard, so it
        // must not be read as a string.
        return size ? std::string(buffer.data()) : std::string();
    }
    // The whole query comes back, not just the price, because the call also writes the type and
    // quality it used. The result starts at -1, so a price left unwritten can't pass for 0.
    ITEMQUERY_PRICE Price(const CS_ITEMDATA* item, std::int32_t type = 0, BYTE quality = 128) {
        ITEMQUERY_PRICE query{item, type, quality, -1.0f};
        EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_PRICE, sizeof query, &query));
        return query;
    }

    // A fixed sequence keeps the piece choices repeatable, and the tests read the last seed from
    // it. It must be declared before randomScope, which refers to it: members are destroyed in
    // reverse order, so the scope ends first.
    CS_SEQUENCERANDOM random{{3, 141, 59, 26, 53}};
    CS_RANDOMSCOPE randomScope{random};
};

// The six condition values [255, 200, 200, 200, 200, 255].
const Bytes kFineCondition{6, 255, 200, 200, 200, 200, 255};

TEST_F(ItemProperties, MaxLoadTextsAndWeight) {
    // The result is preset to -7, so types 130 and 140 show a query that succeeds yet leaves the
    // result alone. That differs from type 120, where 0 is written, and from type 999, where the
    // query itself fails.
    const std::pair<std::int32_t, std::int32_t> loads[] = {{122, 50}, {120, 0}, {103, 30}, {130, -7}, {140, -7}};
    for (const auto& [type, load] : loads) {
        ITEMQUERY_MAXLOAD query{type, -7};
        EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_MAXLOAD, sizeof query, &query)) << type;
        EXPECT_EQ(query.result, load) << type;
    }
    ITEMQUERY_MAXLOAD missing{999, -7};
    EXPECT_FALSE(GetItemProperty(&context, ITEMPROPERTY_MAXLOAD, sizeof missing, &missing));

    ITEMQUERY_TEXT text{};
    text.value = 1;
    EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_TEXT1000, sizeof text, &text));
    EXPECT_STREQ(text.result, "Weapon");
    text.value = 0;
    EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_TEXT1050, sizeof text, &text));
    EXPECT_STREQ(text.result, "Masterwork");
    EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_LOADLABEL, sizeof text, &text));
    EXPECT_STREQ(text.result, "Load");

    // Weight + SpecialItemPartId x load / 100: the energy cell's part id is 2.
    Item cell = Parse(122, 0x01, {50});
    // Worked through: the cell weighs 0.1 empty, and part id 2 x load 50 / 100 adds 1.0, giving
    // 1.1.
    ITEMQUERY_WEIGHT weight{cell.get(), 0.0f};
    EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_WEIGHT, sizeof weight, &weight));
    EXPECT_FLOAT_EQ(weight.result, 1.1f);
    Item pistol = Parse(120, 0x02, kFineCondition);
    weight.item = pistol.get();
    EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_WEIGHT, sizeof weight, &weight));
    EXPECT_FLOAT_EQ(weight.result, 1.5f);
    weight.item = nullptr;
    EXPECT_FALSE(GetItemProperty(&context, ITEMPROPERTY_WEIGHT, sizeof weight, &weight));
    // A record whose type has no definition still parses, so the refusal below comes from the
    // weight query and not from a null item.
    Item unknown = Parse(999, 0x01, {50});
    weight.item = unknown.get();
    EXPECT_FALSE(GetItemProperty(&context, ITEMPROPERTY_WEIGHT, sizeof weight, &weight));
}

TEST_F(ItemProperties, CodesAndSizesOutsideTheTableAreRefused) {
    // The query is valid in itself, so each refusal can come only from the one argument that is
    // changed: the code, the size or the data pointer.
    ITEMQUERY_PRICE price{nullptr, 120, 128, 0.0f};
    for (std::int32_t code : {0, 12, -1, 1000})
        EXPECT_FALSE(GetItemProperty(&context, code, sizeof price, &price)) << code;
    EXPECT_FALSE(GetItemProperty(&context, ITEMPROPERTY_PRICE, sizeof price - 1, &price));
    EXPECT_FALSE(GetItemProperty(&context, ITEMPROPERTY_PRICE, sizeof price, nullptr));
    // A wrong size must be refused before anything is written, hence the check that the result is
    // still 0.
    ITEMQUERY_MAXLOAD load{122, 0};
    EXPECT_FALSE(GetItemProperty(&context, ITEMPROPERTY_MAXLOAD, 16, &load));
    EXPECT_EQ(load.result, 0);
}

// Prices here are value x 0.6 x ((quality / 255)^2 + 0.5). At quality 128 the factor is about
// 0.4512, so the weapon's 8200 (tech level 10) gives 3699.67. Type 130 goes in with 128 and comes
// back with 192, as the query stores the quality it priced with.
TEST_F(ItemProperties, PricesWithoutAnItem) {
    struct Case {
        std::int32_t type;
        float price;
        BYTE quality;  // as the record holds it after the query
        const char* why;
    };
    const Case cases[] = {
        {120, 3699.666f, 128, "weapon: tech level x 800 + 200"},
        {121, 101.515f, 128, "discardable weapon: an eighth"},
        {122, 27.0707f, 128, "ammunition: tech level x 10 + 10"},
        {130, 7745.842f, 192, "armour without flag bit 0 is priced at 192"},
        {131, 8166.336f, 128, "armour with flag bit 0 keeps the quality"},
        {2300, 22.559f, 128, "base price first"},
        {140, 67.677f, 128, "base price of a material"},
        {150, 135.354f, 128, "a tool's base price"},
        {105, 0.0f, 128, "no base and a type without a formula"},
        {999, 0.0f, 128, "no definition"},
    };
    for (const Case& c : cases) {
        const ITEMQUERY_PRICE answer = Price(nullptr, c.type, 128);
        EXPECT_NEAR(answer.result, c.price, 0.01f) << c.type << ": " << c.why;
        EXPECT_EQ(answer.quality, c.quality) << c.type;
        EXPECT_EQ(answer.type, c.type);
    }
    // The two ends of the quality range: 255 makes the bracket 1 + 0.5 and 0 leaves 0.5, so
    // quality 0 still costs a third of the best price.
    EXPECT_NEAR(Price(nullptr, 140, 255).result, 0.6f * 1.5f * 150.0f, 0.01f);
    EXPECT_NEAR(Price(nullptr, 140, 0).result, 0.6f * 0.5f * 150.0f, 0.01f);
}

TEST_F(ItemProperties, PricesOfItems) {
    // Qualities 100, 150, 200, 250 average 175; mod bits 0 and 7 add 500; two used
    // slots multiply by 1.25 squared.
    Item pistol = Parse(120, 0x52, {6, 200, 100, 150, 200, 250, 255, 0x81, 2, 3, 1, 0, 3, 0, 0, 0});
    // The expected price depends on the slot section being read as 2 used of 3; if it isn't, the
    // test stops here rather than report a confusing price.
    ASSERT_EQ(pistol->GetSlotsUsed(), 2);
    // The type 0 and quality 3 passed in must both be replaced by the item's own. The order of the
    // steps matters: 8200 at quality 175 is 4777.19, x 1.5625 for the slots is 7464.35, and only
    // then is 500 added for the mod bits. Adding before multiplying would give about 8245.
    ITEMQUERY_PRICE answer = Price(pistol.get(), 0, 3);
    EXPECT_NEAR(answer.result, 7964.353f, 0.01f);
    EXPECT_EQ(answer.type, 120) << "filled from the item";
    EXPECT_EQ(answer.quality, 175);

    // Two values: the quality is value 1 / 4 + 64; the 192 rule is for queries without an item.
    Item vest = Parse(130, 0x02, {2, 250, 200});
    answer = Price(vest.get());
    EXPECT_EQ(answer.quality, 114);
    EXPECT_NEAR(answer.result, 5080.995f, 0.01f);

    Item plain = Parse(140, 0x04, Word(20));
    answer = Price(plain.get(), 0, 7);
    EXPECT_EQ(answer.quality, 128) << "fewer than two values";
    EXPECT_NEAR(answer.result, 67.677f, 0.01f) << "the price of one, not of the stack";

    Item pointer = Crate(Entry(5, Word(120)));
    EXPECT_EQ(Price(pointer.get()).result, 0.0f) << "a kind-5 entry costs nothing";
    // All eight mod bits are set and give 2000, in line with the 500 for two bits above: 250 a
    // bit. They count even where there is no base value to add them to.
    Item unknown = Parse(999, 0x10, {0xFF});
    EXPECT_EQ(Price(unknown.get()).result, 2000.0f) << "no definition: only the mod bits";
}

TEST_F(ItemProperties, DisplayNamesFromTheirPieces) {
    // Grade 2, condition class 8, one prefix, a special mod and two free slots.
    Bytes rifle = kFineCondition;
    // The slot section is used count, capacity, then one 16-bit id for each slot of the capacity.
    // Here 2 of 4 are used: id 2 gives the prefix, 65001 goes into the "Special:" list, and 4 - 2
    // leaves two free slots.
    Append(rifle, {{2, 4}, U16(2), U16(65001), U16(0), U16(0)});
    Item graded = Parse(160, 0x42, rifle);
    EXPECT_EQ(Name(graded.get()), "Epic Superior Silenced Vintage Rifle Special: Prototype Free Slots: 2");

    Item pistol = Parse(120, 0x52, {6, 200, 100, 150, 200, 250, 255, 0x81, 2, 3, 1, 0, 3, 0, 0, 0});
    EXPECT_EQ(Name(pistol.get()), "Superior Scoped Overcharged Laser Pistol Free Slots: 1");

    Bytes mods{6, 200, 100, 100, 100, 100, 255, 3, 3};
    Append(mods, {U16(65535), U16(7), U16(65001)});
    Item special = Parse(120, 0x42, mods);
    EXPECT_EQ(Name(special.get()), "Perfect Laser Pistol Special: Masterwork, Prototype")
        << "module id 7 has no modifier row; full slots add nothing";

    // A first condition value of 0 means broken, whatever the other values average.
    Item broken = Parse(120, 0x02, {6, 0, 100, 100, 100, 100, 255});
    EXPECT_EQ(Name(broken.get()), "Broken Laser Pistol");
    Item vest = Parse(130, 0x02, {2, 250, 60});
    EXPECT_EQ(Name(vest.get()), "Used Padded Vest") << "two values: value 1 (60) gives the class";

    EXPECT_EQ(Name(nullptr, 120), "Laser Pistol");
    EXPECT_EQ(Name(nullptr, 160), "Vintage Rifle") << "the grade needs an item";
    EXPECT_EQ(Name(nullptr, 999), "");
}

TEST_F(ItemProperties, DisplayNamesOfSpecialEntries) {
    // Names are keyed by category and id. Entries of kinds 6, 10 and 11 look under category 0,
    // kind 13 under category 6. Id 43 and, in category 6, id 8 are left out on purpose to show
    // what a failed lookup leaves in the name. The forty letters show kind 13 cutting its name at
    // 32.
    host.names[{0, 42}] = "rex";
    host.names[{6, 9}] = std::string(40, 'k');
    struct Case {
        Bytes entry;
        std::string name;
    };
    // A kind-11 payload is the owner's id followed by three bytes; the last two, 3 and 7, appear
    // as "3 / 7". With the id alone the entry is too short and is ignored.
    Bytes owner = Word(42);
    Append(owner, {{5, 3, 7}});
    // A kind-6 payload is the number shown, then the id of the person it is registered to.
    Bytes registered = Word(17);
    Append(registered, {Word(42)});
    Bytes unregistered = Word(17);
    Append(unregistered, {Word(43)});
    // In kind 12 the first two payload bytes are not part of the name, so the dots never appear.
    // The text with a zero inside is built with an explicit length of 9, since a plain literal
    // would end at that zero. Each word is shown with a capital first letter.
    const Case cases[] = {
        {Entry(5, Word(120)), "Supply Crate Laser Pistol"},
        {Entry(5, Word(777)), "Supply Crate"},
        {Entry(6, registered), "Supply Crate No. 17, Registered To Rex"},
        {Entry(6, unregistered), "Supply Crate No. 17, Registered To  "},
        {Entry(11, owner), "Supply Crate Rex, Outcasts, 3 / 7"},
        {Entry(13, Word(9)), "Supply Crate: K" + std::string(31, 'k')},
        {Entry(13, Word(8)), "Supply Crate: "},
        {Entry(10, Word(42)), "Supply Crate Made By Rex "},
        {Entry(10, Word(43)), "Supply Crate"},
        // Its own name stands alone, up to its zero or the end of its entry.
        {Entry(12, Chars("..my own blaster")), "My Own Blaster"},
        {Entry(12, Chars(std::string("..abc\0def", 9))), "Abc"},
        {Entry(12, Chars("..")), ""},
        // Entries too short for their payload count as absent.
        {Entry(5, {120, 0}), "Supply Crate"},
        {Entry(11, Word(42)), "Supply Crate"},
        {Entry(6, Word(17)), "Supply Crate"},
    };
    for (const Case& c : cases) {
        Item crate = Crate(c.entry);
        EXPECT_EQ(Name(crate.get()), c.name) << "kind " << int(c.entry[0]) << " length " << int(c.entry[1]);
    }
}

// Text 1300 is a format for one number and one name; whatever else a text file puts in
// it is shown as it stands, never read as a further argument.
TEST_F(ItemProperties, TheRegistrationFormatTakesOneNumberAndOneName) {
    // Standing in for the fixture's texts, this manager lives only as long as the test body, so
    // context.texts must point back to the fixture's own before the body ends.
    TEXTRSCMGR own(&context);
    own.SetLastInChain();
    // The name is asked for before the number, so arguments must be matched by kind and not by
    // position. Once both are used, the later %s, %n, %x and %d are copied as text, while %% still
    // shrinks to a single percent sign.
    const char* format[] = {" %s:%d %s%n%x%d%%"};
    own.AddText(1, format, 1300, 6);
    context.texts = &own;
    host.names[{0, 42}] = "rex";
    // A negative number shows that %d prints it as signed.
    Bytes registered = Word(-17);
    Append(registered, {Word(42)});
    Item crate = Crate(Entry(6, registered));
    EXPECT_EQ(Name(crate.get()), "Supply Crate Rex:-17 %s%n%x%d%");
    context.texts = texts.get();
}

TEST_F(ItemProperties, DisplayNamesStayInTheCallersBuffer) {
    // The size includes the terminating zero: 10 leaves nine characters, "Superior " with its
    // space, and 1 leaves room for the zero alone.
    Item pistol = Parse(120, 0x52, {6, 200, 100, 150, 200, 250, 255, 0x81, 2, 3, 1, 0, 3, 0, 0, 0});
    EXPECT_EQ(Name(pistol.get(), 0, 10), "Superior ");
    EXPECT_EQ(Name(pistol.get(), 0, 1), "");
    EXPECT_EQ(Name(pistol.get(), 0, 0), "") << "nothing written at all";
    const std::string longName(300, 'z');
    // This name is longer than the whole buffer, so the cut falls inside a looked-up piece and not
    // between pieces: 64 bytes hold 63 characters and the zero.
    host.names[{0, 42}] = longName;
    Item made = Crate(Entry(10, Word(42)));
    const std::string name = Name(made.get(), 0, 64);
    EXPECT_EQ(name.size(), 63u);
    EXPECT_EQ(name.substr(0, 22), "Supply Crate Made By Z");

    // The payload is 202 bytes, so the entry's length of 204 still fits its byte. The reader has
    // to stop at the buffer's end, as no zero comes first: 16 bytes hold "Q", fourteen "q" and the
    // zero.
    Bytes own = Chars("..");
    own.insert(own.end(), 200, 'q');  // no terminator, longer than the buffer
    Item named = Crate(Entry(12, own));
    EXPECT_EQ(Name(named.get(), 0, 16), "Q" + std::string(14, 'q'));
}

TEST_F(ItemProperties, NameColours) {
    struct Case {
        Bytes entry;
        float red, green, blue;
    };
    // A kind-5 entry takes its colour from the type it points to, not from the crate. The other
    // kind tried here, 6, stays white.
    const Case cases[] = {
        {Entry(5, Word(120)), 0, 255, 0},    // a weapon's colour
        {Entry(5, Word(130)), 128, 0, 255},  // armour, type 9
        {Entry(5, Word(777)), 255, 0, 0},    // a missing definition counts as type 0
        {Entry(5, Word(150)), 128, 255, 255},
        {Entry(6, Word(17)), 255, 255, 255},
    };
    for (const Case& c : cases) {
        Item crate = Crate(c.entry);
        // The colours start at 1, a value no case expects, so a channel left unwritten fails.
        ITEMQUERY_COLOR color{0, crate.get(), 1, 1, 1};
        EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_NAMECOLOR, sizeof color, &color));
        EXPECT_EQ(color.red, c.red);
        EXPECT_EQ(color.green, c.green);
        EXPECT_EQ(color.blue, c.blue);
    }
    // Without an item the answer is white even for a weapon's type: 3 x 255 = 765.
    ITEMQUERY_COLOR plain{120, nullptr, 1, 1, 1};
    EXPECT_TRUE(GetItemProperty(&context, ITEMPROPERTY_NAMECOLOR, sizeof plain, &plain));
    EXPECT_EQ(plain.red + plain.green + plain.blue, 765.0f);
}

TEST_F(ItemProperties, ConstructionPieces) {
    struct Piece {
        std::uint32_t id;
        BYTE qualifier;
        bool operator==(const Piece&) const = default;
    };
    // Count starts at 77 so that a query that doesn't set it is noticed. This covers refusals too:
    // types 150 and 999 must come back empty, which needs the count reset to 0. The loop stops at
    // 10, so a bad count can't read past the checked range.
    auto pieces = [&](std::int32_t type, const CS_ITEMDATA* item, bool* answered) {
        ITEMQUERY_PIECES query{};
        query.type = type;
        query.item = item;
        query.count = 77;
        *answered = GetItemProperty(&context, ITEMPROPERTY_PIECES, sizeof query, &query);
        EXPECT_LE(query.count, 10);
        std::vector<Piece> out;
        for (BYTE i = 0; i < query.count && i < 10; ++i) out.push_back({query.ids[i], query.qualifiers[i]});
        return out;
    };
    // How 2792 is spent: the core leaves 292, a board no longer fits, one wire leaves 142, and a
    // second wire at 150 is too dear.
    bool answered = false;
    // v = 3699, budget 2792: one power core (2500), no board (1000), one wire (150).
    EXPECT_EQ(pieces(120, nullptr, &answered), (std::vector<Piece>{{142, 0}, {140, 0}}));
    EXPECT_TRUE(answered);
    EXPECT_EQ(random.LastSeed(), 120u) << "seeded with the type";
    // The knife's part comes first; its budget of 64 buys nothing, so nothing is added.
    EXPECT_EQ(pieces(121, nullptr, &answered), (std::vector<Piece>{{142, 0}}));
    // The booster's plan.
    EXPECT_EQ(pieces(2301, nullptr, &answered), (std::vector<Piece>{{141, 0}, {140, 2}}));
    EXPECT_TRUE(answered);
    // The query names type 120 but carries a booster, and the booster's plan must win over the
    // type field.
    Item booster = Parse(2301, 0x02, {2, 100, 100});
    EXPECT_EQ(pieces(120, booster.get(), &answered), (std::vector<Piece>{{141, 0}, {140, 2}})) << "the item's type";
    // A pistol of the rifle's price class: the sample's rifle (tech level 0) is worth 282.
    EXPECT_EQ(pieces(102, nullptr, &answered), (std::vector<Piece>{{140, 0}}))
        << "v = 150, budget 109: nothing fits, so the first candidate";
    EXPECT_TRUE(pieces(150, nullptr, &answered).empty()) << "no blueprint pieces for tools";
    EXPECT_FALSE(answered);
    EXPECT_TRUE(pieces(999, nullptr, &answered).empty());
    EXPECT_FALSE(answered);
}

// Shared by the requirement checks; the defaulted comparison is what lets whole vectors be
// compared, order included.
struct Requirement {
    std::uint32_t target;
    std::uint16_t value;
    bool operator==(const Requirement&) const = default;
};

TEST_F(ItemProperties, UseAndWeaponRequirements) {
    // The query starts zeroed and at most six pairs are read, so a refused query that leaves the
    // count alone also gives an empty list.
    auto needs = [&](std::int32_t code, std::int32_t type, bool* answered) {
        ITEMQUERY_REQUIREMENTS query{};
        query.type = type;
        *answered = GetItemProperty(&context, code, sizeof query, &query);
        std::vector<Requirement> out;
        for (BYTE i = 0; i < query.count && i < 6; ++i) out.push_back({query.targets[i], query.values[i]});
        return out;
    };
    bool answered = false;
    EXPECT_EQ(needs(ITEMPROPERTY_REQUIREMENTS, 2300, &answered), (std::vector<Requirement>{{1004, 20}, {33, 40}}));
    EXPECT_TRUE(answered);
    EXPECT_EQ(needs(ITEMPROPERTY_REQUIREMENTS, 120, &answered), (std::vector<Requirement>{{1001, 100}, {1, 115}, {12, 83}}));
    EXPECT_TRUE(answered);
    EXPECT_EQ(needs(ITEMPROPERTY_REQUIREMENTS, 130, &answered), (std::vector<Requirement>{{1001, 20}})) << "armour: tech level";
    EXPECT_TRUE(needs(ITEMPROPERTY_REQUIREMENTS, 121, &answered).empty()) << "a type-12 weapon";
    EXPECT_FALSE(answered);
    EXPECT_TRUE(needs(ITEMPROPERTY_REQUIREMENTS, 140, &answered).empty());
    EXPECT_FALSE(answered);
    EXPECT_TRUE(needs(ITEMPROPERTY_REQUIREMENTS, 999, &answered).empty());
    EXPECT_FALSE(answered);
    // Under this code the type field doesn't hold an item type: 3 leads to the same list that item
    // type 120 got above, and 4 has none.
    EXPECT_EQ(needs(ITEMPROPERTY_WEAPONREQ, 3, &answered), (std::vector<Requirement>{{1001, 100}, {1, 115}, {12, 83}}));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(needs(ITEMPROPERTY_WEAPONREQ, 4, &answered).empty());
    EXPECT_FALSE(answered);
}

// Every sample item made by the world-item factory: its record reads back byte for
// byte, and its name and price are the installed texts' and rows'.
TEST_F(ItemProperties, EveryFactoryItemReadsBackAndIsNamedAndPricedFromTheSample) {
    // Without a minimum the loop below could pass by running over an empty list.
    ASSERT_GE(ListAllItemDefs().size(), 19u);
    for (const Def::Item* def : ListAllItemDefs()) {
        SCOPED_TRACE(def->Name);
        // The bytes start as zeros; only the item id at offset 12 and the quality at offset 16 are
        // filled in. The 20 passed to CreateWorldActor must stay equal to this size.
        std::vector<std::byte> record(20);
        const std::uint32_t id = static_cast<std::uint32_t>(def->EntryId);
        const std::int32_t quality = 150;
        std::memcpy(record.data() + 12, &id, 4);
        std::memcpy(record.data() + 16, &quality, 4);
        std::unique_ptr<COMPONENT> made(CreateWorldActor(&context, 3, 37, 9, 20, record.data(), 0.0f));
        // The item belongs to the world item, which made owns, so it is only borrowed here and
        // must not be put into an Item.
        auto* worldItem = dynamic_cast<WORLDITEM_SRV*>(made.get());
        ASSERT_NE(worldItem, nullptr);
        const CS_BASEITEMDATA* item = worldItem->GetItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetType(), def->EntryId);

        const Bytes bytes = item->Serialize();
        Item again(CS_BASEITEMDATA::CreateFromRecord(&context, bytes.data(), static_cast<std::int32_t>(bytes.size())));
        ASSERT_NE(again, nullptr);
        // Comparing bytes covers the whole record, including sections that neither the name nor
        // the price would show.
        EXPECT_EQ(again->Serialize(), bytes);

        const std::string name = Name(item);
        EXPECT_NE(name.find(def->Name), std::string::npos) << name;
        // A graded item's name must start with its grade text: grade 2 is text 3251. Searching
        // backwards from position 0 matches at the very start only.
        if (def->Grade) {
            EXPECT_EQ(name.rfind(Text(static_cast<WORD>(3249 + def->Grade), 6), 0), 0u) << name;
        }
        if (item->GetConditionCount() > 2) {
            // Works the class out again, apart from the query: the first and last values are left
            // out and the rest averaged. Values 200, 100, 150, 200, 250, 255 give 700 / 4 / 25 =
            // 7, hence text 1027; a first value of 0 gives class 11.
            std::int32_t sum = 0;
            for (std::int32_t i = 1; i + 1 < item->GetConditionCount(); ++i) sum += item->GetCondition(i);
            const auto c = static_cast<WORD>(item->GetCondition(0) == 0 ? 11 : std::min(sum / (item->GetConditionCount() - 2) / 25, 10));
            EXPECT_NE(name.find(Text(static_cast<WORD>(1020 + c), 6)), std::string::npos) << name;
        }
        const std::int32_t free = item->GetSlotCapacity() - item->GetSlotsUsed();
        // Only the last two characters are compared, which suits a free count of one digit; ten or
        // more would need a longer tail.
        if (free > 0) {
            EXPECT_EQ(name.substr(name.size() - 2), " " + std::to_string(free)) << name;
        }
        EXPECT_EQ(Name(again.get()), name) << "the copy is named alike";

        const ITEMQUERY_PRICE price = Price(item);
        const auto type = static_cast<std::int32_t>(def->Type);
        // A price above zero needs either a base price or one of the types with a formula of its
        // own: 1, 2, 4 or 9.
        const bool priced = def->BasePrice > 0 || type == 1 || type == 2 || type == 4 || type == 9;
        EXPECT_EQ(price.result > 0.0f, priced) << price.result;
        // With fewer than two condition values the quality falls back to 128, and without mod bits
        // nothing is added, so the price follows from the base price alone: 150 gives 67.677.
        if (def->BasePrice > 0 && item->GetConditionCount() < 2 && item->GetModBits() == 0) {
            EXPECT_NEAR(price.result, (std::pow(128.0 / 255.0, 2) + 0.5) * 0.6 * def->BasePrice, 0.01);
        }
        EXPECT_EQ(Price(again.get()).result, price.result);
    }
}

}  // namespace itemproperty_test

namespace itemproperty_test {

// The construction budget's factors by type, a free candidate and a worthless item, on
// tables of their own.
class PieceTables : public ::testing::Test {
protected:
    // Order matters: the header-only tables come first, then Items.csv and BlueprintPieces.csv
    // replace two of them, and the database is created last because it is built from these files.
    // Items 20 to 22 are the pieces, costing 0, 100 and 300; items 10 to 14 are what gets taken
    // apart.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(folder.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(folder / "definitions");
        testfiles::WriteFile(folder / "definitions" / "Items.csv",
                             testfiles::DefinitionRows("Items.csv", {
                                 {{"EntryId", "10"}, {"Type", "2"}, {"TechLevel", "5"}},
                                 {{"EntryId", "11"}, {"Type", "22"}, {"BasePrice", "1000"}},
                                 {{"EntryId", "12"}, {"Type", "27"}, {"BasePrice", "100"}},
                                 {{"EntryId", "13"}, {"Type", "0"}},
                                 {{"EntryId", "14"}, {"Type", "0"}, {"SpecialItemPartId", "21"}},
                                 {{"EntryId", "20"}},
                                 {{"EntryId", "21"}, {"BasePrice", "100"}},
                                 {{"EntryId", "22"}, {"BasePrice", "300"}},
                             }));
        testfiles::WriteFile(folder / "definitions" / "BlueprintPieces.csv",
                             "EntryId,Enabled,ItemIds\n0,1,\"{22, 21}\"\n2,1,\"{21, 20}\"\n22,1,\"{21, 22}\"\n"
                             "27,1,\"{21}\"\n");
        ASSERT_NO_THROW(Def::CreateDatabase());
    }
    void TearDown() override { Def::DestroyDatabase(); }

    // The context is null: this query works from the definitions alone and needs no host or texts.
    // It must succeed for each type asked, even where no piece can be afforded.
    std::vector<std::uint32_t> Pieces(std::int32_t type) {
        ITEMQUERY_PIECES query{};
        query.type = type;
        EXPECT_TRUE(GetItemProperty(nullptr, ITEMPROPERTY_PIECES, sizeof query, &query)) << type;
        EXPECT_LE(query.count, 10);
        return std::vector<std::uint32_t>(query.ids, query.ids + std::min<BYTE>(query.count, 10));
    }

    testfiles::TempFolder folder;
    testfiles::SavedFolders saved;
};

TEST_F(PieceTables, BudgetsByTypeAndTheirEdges) {
    // The ammunition is worth 60 x 0.4512 = 27.07, and v is ten times that. Piece 20 costs
    // nothing, so the budget never runs out and only the limit of ten ends the list.
    EXPECT_EQ(Pieces(10), std::vector<std::uint32_t>(10, 20)) << "ammunition: v = 270; a free piece fills the list";
    // The base price gives 451.18 and v is twice that. Two pieces at 300 leave 41, too little for
    // piece 21 at 100. Piece 22 is taken first although the row lists 21 before it.
    EXPECT_EQ(Pieces(11), (std::vector<std::uint32_t>{22, 22})) << "type 22: v = 902, budget 641";
    // Here v is one and a half times 45.12. The budget is below the price of 21, yet the first
    // candidate is still given so that the list isn't empty.
    EXPECT_EQ(Pieces(12), (std::vector<std::uint32_t>{21})) << "type 27: v = 67, budget 42 buys nothing";
    EXPECT_EQ(Pieces(13), (std::vector<std::uint32_t>{22})) << "worth nothing: the first candidate";
    // The special part fills the list by itself, so the fallback to the first candidate, which
    // gave 22 for item 13 of the same type, doesn't apply.
    EXPECT_EQ(Pieces(14), (std::vector<std::uint32_t>{21})) << "only its special part";
}

}  // namespace itemproperty_test
