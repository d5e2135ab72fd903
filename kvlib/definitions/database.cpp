/*
 * Builds the definitions database in two passes and times them. The constructor loads all tables
 * before it links any children, because a link needs the rows of both tables. Each pass unfolds
 * over the slot numbers at compile time, in rising order; the destructor clears the tables in
 * falling order.
 */
#include "definitions/database.h"

#include <chrono>
#include <cstdint>

#include "definitions/defload.h"
#include "host/logrecord.h"
#include "platform/win32/kernel.h"

std::chrono::nanoseconds Def::Detail::SteadyNow() {
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return {};
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    // Whole seconds and the remainder are scaled apart to avoid overflow. At 10000000 ticks per
    // second, 25000000 ticks give 2 seconds plus 5000000 * 1000000000 / 10000000, in all
    // 2500000000 ns; multiplying first would overflow 64 bits after about half an hour.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(ticks / perSecond * 1'000'000'000ull +
                                                              ticks % perSecond * 1'000'000'000ull / perSecond));
}

namespace Def {

Database::Database() {
    const auto start = Detail::SteadyNow();
    LoadAll();
    LinkChildren();
    const auto elapsed = Detail::SteadyNow() - start;
    LogRecord(0, Detail::DefinitionsLogLevel()) << "Definition data initialization done in: " << elapsed;
}

Database::~Database() {
    [this]<std::size_t... Slot>(std::index_sequence<Slot...>) {
        (std::get<kSlotCount - 1 - Slot>(tables).Clear(), ...);
    }(std::make_index_sequence<kSlotCount>{});
}

void Database::LoadAll() {
    [this]<std::size_t... Slot>(std::index_sequence<Slot...>) {
        (LoadSlot<Slot>(), ...);
    }(std::make_index_sequence<kSlotCount>{});
}

void Database::LinkChildren() {
    [this]<std::size_t... Slot>(std::index_sequence<Slot...>) {
        (LinkSlot<Slot>(), ...);
    }(std::make_index_sequence<kSlotCount>{});
}

}  // namespace Def
