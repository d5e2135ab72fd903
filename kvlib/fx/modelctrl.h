// The controller of a moving world model, made from a 24-byte model-control record
// {u32; u32; 8-byte value; 8 bytes}. It keeps the record for its life: one handed over
// is released when the controller ends, one that stays the caller's (a world entity's
// data) is not. It records what it was given until the real class lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fx/recordedworldgfx.h"

class MODELCTRL : public RECORDEDWORLDGFX {
public:
    static constexpr std::int32_t RecordSize = 24;

    // Both throw EXCEPTION "MODELCTRL: Not a Valid Model Controller" for a null record.
    // This record stays the caller's and must outlive the controller;
    MODELCTRL(HOSTCONTEXT* context, const std::byte* record);
    // this one the controller takes.
    MODELCTRL(HOSTCONTEXT* context, std::unique_ptr<std::byte[]> record);

    const std::byte* GetModelRecord() const { return modelRecord; }
    bool OwnsModelRecord() const { return owned != nullptr; }

private:
    std::unique_ptr<std::byte[]> owned;
    const std::byte* modelRecord;
};
