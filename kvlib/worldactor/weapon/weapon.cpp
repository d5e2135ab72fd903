#include "worldactor/weapon/weapon.h"

RECORDEDWEAPON::RECORDEDWEAPON(const char* className, Shape shape, HOSTCONTEXT* context, void* owner,
                               float creationTime, std::int32_t weaponId)
    : className(className), shape(shape), context(context), owner(owner), creationTime(creationTime),
      weaponId(weaponId) {}

RECORDEDWEAPON::RECORDEDWEAPON(const char* className, HOSTCONTEXT* context, std::span<const std::byte> record,
                               float creationTime)
    : className(className),
      shape(Shape::Custom),
      context(context),
      creationTime(creationTime),
      record(record.begin(), record.end()) {}

void* RECORDEDWEAPON::QueryInterface(std::uint32_t kind) {
    if (kind == 1) return static_cast<COMPONENT*>(this);
    if (kind == WEAPONINTERFACE_WEAPON) return static_cast<WEAPON*>(this);
    return nullptr;
}
