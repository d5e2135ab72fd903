/*
 * Each constructor starts its real base class with little more than the context and packs what it
 * was given into a STANDINARGS for the STANDIN base. The record is kept but not interpreted. An
 * argument that a constructor lacks stays an empty optional, so a reader can tell "not given" from
 * zero.
 */
#include "worldactor/standin.h"

namespace {

// The optionals are positional, so callers pass {} to skip one. An empty record still yields a
// present, zero-length copy; only nullopt leaves the record absent.
STANDINARGS standin_Args(HOSTCONTEXT* context, std::optional<STANDINRECORD> record,
                         std::optional<std::uint32_t> id = {}, std::optional<float> time = {},
                         std::optional<std::int32_t> flag = {}, std::optional<std::uint16_t> size = {}) {
    STANDINARGS args;
    args.context = context;
    if (record) args.record.emplace(record->begin(), record->end());
    args.objectId = id;
    args.creationTime = time;
    args.flag = flag;
    args.recordSize = size;
    return args;
}

}  // namespace

// Only the name pointer is stored, so the text must outlive the object; the macros pass a string
// literal.
STANDINWORLDACTOR::STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, STANDINRECORD record, float time)
    : BASEWORLDACTOR(context), STANDIN(name, standin_Args(context, record, {}, time)) {}

STANDINWORLDACTOR::STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, STANDINRECORD record)
    : BASEWORLDACTOR(context), STANDIN(name, standin_Args(context, record)) {}

STANDINWORLDACTOR::STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, std::uint32_t id, STANDINRECORD record,
                                     float time, std::int32_t flag)
    : BASEWORLDACTOR(context), STANDIN(name, standin_Args(context, record, id, time, flag)) {}

STANDINWORLDACTOR::STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, std::uint32_t id, STANDINRECORD record,
                                     float time)
    : BASEWORLDACTOR(context), STANDIN(name, standin_Args(context, record, id, time)) {}

// Size comes before time here but after the flag in standin_Args, hence the {} that leaves the
// flag absent.
STANDINWORLDACTOR::STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, std::uint32_t id, STANDINRECORD record,
                                     std::uint16_t size, float time)
    : BASEWORLDACTOR(context), STANDIN(name, standin_Args(context, record, id, time, {}, size)) {}

// Stores the same as the id-first form, so the arguments alone do not show which of the two was
// called.
STANDINWORLDACTOR::STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, STANDINRECORD record, std::uint32_t id)
    : BASEWORLDACTOR(context), STANDIN(name, standin_Args(context, record, id)) {}

STANDINWORLDACTOR::STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, std::uint32_t id, STANDINRECORD record)
    : BASEWORLDACTOR(context), STANDIN(name, standin_Args(context, record, id)) {}

// False is stored as a present 0. A raw pointer as third argument would convert to bool and land
// here, so records must be passed as spans.
STANDINWORLDACTOR::STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, bool flag)
    : BASEWORLDACTOR(context), STANDIN(name, standin_Args(context, std::nullopt, {}, {}, flag ? 1 : 0)) {}

STANDINWORLDACTOR::STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, STANDINRECORD record, std::uint32_t id,
                                     float time)
    : BASEWORLDACTOR(context), STANDIN(name, standin_Args(context, record, id, time)) {}

// The base needs a time and gets 0, while creationTime stays absent because the caller gave none.
STANDINWORLDGFX::STANDINWORLDGFX(const char* name, HOSTCONTEXT* context, STANDINRECORD record)
    : BASEWORLDGFX(context, 0.0f), STANDIN(name, standin_Args(context, record)) {}

STANDINWORLDGFX::STANDINWORLDGFX(const char* name, HOSTCONTEXT* context, STANDINRECORD record, float time)
    : BASEWORLDGFX(context, time), STANDIN(name, standin_Args(context, record, {}, time)) {}

STANDINCOMPONENT::STANDINCOMPONENT(const char* name, HOSTCONTEXT* context, STANDINRECORD record)
    : STANDIN(name, standin_Args(context, record)) {}

void* STANDINCOMPONENT::QueryInterface(std::uint32_t kind) {
    // The cast picks the COMPONENT part of an object with two bases, so the caller must turn the
    // void pointer back into COMPONENT* and no other type.
    return kind == 1 ? static_cast<COMPONENT*>(this) : nullptr;
}
