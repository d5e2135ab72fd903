// The item property queries: one entry point, a query code and a query record laid out
// by the code. Every record names an item record (or null) and, where the item is
// null, the item type to answer for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

struct HOSTCONTEXT;
class CS_ITEMDATA;

constexpr std::int32_t ITEMPROPERTY_MAXLOAD = 1;
constexpr std::int32_t ITEMPROPERTY_TEXT1000 = 2;
constexpr std::int32_t ITEMPROPERTY_TEXT1050 = 3;
constexpr std::int32_t ITEMPROPERTY_WEIGHT = 4;
constexpr std::int32_t ITEMPROPERTY_LOADLABEL = 5;
constexpr std::int32_t ITEMPROPERTY_PRICE = 6;
constexpr std::int32_t ITEMPROPERTY_NAME = 7;
constexpr std::int32_t ITEMPROPERTY_NAMECOLOR = 8;
constexpr std::int32_t ITEMPROPERTY_PIECES = 9;
constexpr std::int32_t ITEMPROPERTY_REQUIREMENTS = 10;
constexpr std::int32_t ITEMPROPERTY_WEAPONREQ = 11;

// Code 1, 8 bytes: the type's maximum load. Items `Type` 1 its Value2 when stackable,
// else 0; `Type` 2 or 5 its Value2; `Type` 3 its Value1; other types leave the result
// as it was. False without a definition.
struct ITEMQUERY_MAXLOAD {
    std::int32_t type;
    std::int32_t result;
};
// Codes 2 and 3: text (1000 + value, 6) or (1050 + value, 6); code 5: the text "Load".
struct ITEMQUERY_TEXT {
    BYTE reserved[3];
    BYTE value;  // the fourth byte
    BYTE reserved2[4];
    const char* result;
};
// Code 4: Weight + SpecialItemPartId x load / 100. False without item or definition.
struct ITEMQUERY_WEIGHT {
    const CS_ITEMDATA* item;
    float result;
};
// Code 6: the price. With an item, type and quality are first filled from it.
struct ITEMQUERY_PRICE {
    const CS_ITEMDATA* item;
    std::int32_t type;
    BYTE quality;
    float result;
};
// Code 7: the display name into the buffer of size bytes (always closed when size > 0).
struct ITEMQUERY_NAME {
    std::int32_t type;
    const CS_ITEMDATA* item;
    std::uint16_t size;
    char* buffer;
};
// Code 8: the name colour, 0 to 255 each.
struct ITEMQUERY_COLOR {
    std::int32_t type;
    const CS_ITEMDATA* item;
    float red;
    float green;
    float blue;
};
// Code 9: what the item is built from, at most 10 pieces.
struct ITEMQUERY_PIECES {
    std::int32_t type;
    const CS_ITEMDATA* item;
    BYTE count;
    std::uint32_t ids[10];
    BYTE qualifiers[10];
};
// Code 10: what the item needs to be used, at most 6 entries of (target, value).
struct ITEMQUERY_REQUIREMENTS {
    std::int32_t type;
    const CS_ITEMDATA* item;
    BYTE count;
    std::uint32_t targets[6];
    std::uint16_t values[6];
};
// Code 11: the weapon's requirements (GetWeaponRequirements); type is the weapon id.
using ITEMQUERY_WEAPONREQ = ITEMQUERY_REQUIREMENTS;

static_assert(sizeof(ITEMQUERY_MAXLOAD) == 8);
static_assert(sizeof(ITEMQUERY_TEXT) == 16 && offsetof(ITEMQUERY_TEXT, value) == 3);
static_assert(sizeof(ITEMQUERY_WEIGHT) == 16);
static_assert(sizeof(ITEMQUERY_PRICE) == 24 && offsetof(ITEMQUERY_PRICE, quality) == 12 &&
              offsetof(ITEMQUERY_PRICE, result) == 16);
static_assert(sizeof(ITEMQUERY_NAME) == 32 && offsetof(ITEMQUERY_NAME, size) == 16 &&
              offsetof(ITEMQUERY_NAME, buffer) == 24);
static_assert(sizeof(ITEMQUERY_COLOR) == 32 && offsetof(ITEMQUERY_COLOR, red) == 16);
static_assert(sizeof(ITEMQUERY_PIECES) == 72 && offsetof(ITEMQUERY_PIECES, ids) == 20 &&
              offsetof(ITEMQUERY_PIECES, qualifiers) == 60);
static_assert(sizeof(ITEMQUERY_REQUIREMENTS) == 56 && offsetof(ITEMQUERY_REQUIREMENTS, count) == 16 &&
              offsetof(ITEMQUERY_REQUIREMENTS, targets) == 20 && offsetof(ITEMQUERY_REQUIREMENTS, values) == 44);

// Answers the query of the code; the size must be the code's record size. False for an
// unknown code or size; codes 2, 3, 5, 6, 7 and 8 answer true, the others say whether
// there was an answer. The context gives the texts and the server's name database.
bool GetItemProperty(HOSTCONTEXT* context, std::int32_t code, std::int32_t size, void* record);
