/*
 * Builds the controller on a borrowed or an owned record, refusing null before the base receives
 * it.
 */
#include "fx/modelctrl.h"

#include <span>
#include <utility>

#include "host/exception.h"

namespace {

std::span<const std::byte> modelctrl_Record(const std::byte* record) {
    if (!record) throw EXCEPTION("MODELCTRL: Not a Valid Model Controller");
    return {record, static_cast<std::size_t>(MODELCTRL::RecordSize)};
}

}  // namespace

MODELCTRL::MODELCTRL(HOSTCONTEXT* context, const std::byte* record)
    : RECORDEDWORLDGFX("MODELCTRL", context, modelctrl_Record(record), 0.0f), modelRecord(record) {}

// The base reads the parameter before the move empties it, and owned must stay declared before
// modelRecord, which is initialized from it.
MODELCTRL::MODELCTRL(HOSTCONTEXT* context, std::unique_ptr<std::byte[]> record)
    : RECORDEDWORLDGFX("MODELCTRL", context, modelctrl_Record(record.get()), 0.0f),
      owned(std::move(record)),
      modelRecord(owned.get()) {}
