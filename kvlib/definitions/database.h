// The definitions database: one table per file of the master list, slot k for
// the k-th file, loaded and linked once by the constructor.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "definitions/csvreader.h"
#include "definitions/deftable.h"
#include "definitions/masterlist.h"

namespace Def {

namespace Detail {

// The performance counter, through the platform clock, in nanoseconds.
std::chrono::nanoseconds SteadyNow();

template <class List>
struct TablesOf;
template <class... Slots>
struct TablesOf<std::tuple<Slots...>> {
    using type = std::tuple<Table<typename Slots::RowType>...>;
};

// The slot whose table holds Row; every row class sits in one slot.
template <class Row, std::size_t Slot = 0>
constexpr std::size_t SlotOf() {
    static_assert(Slot < kSlotCount, "no slot of the master list holds this row class");
    using Here = typename std::tuple_element_t<Slot, std::remove_cv_t<decltype(kMasterList)>>::RowType;
    if constexpr (std::is_same_v<Here, Row>) return Slot;
    else return SlotOf<Row, Slot + 1>();
}

}  // namespace Detail

class Database {
public:
    // Loads every file in master-list order, then links the children. Throws the
    // CSV::CSVException of the first file that fails, after logging it.
    Database();
    // Tables go slot 74 first, slot 0 last.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    template <std::size_t Slot>
    const auto& GetTable() const {
        return std::get<Slot>(tables);
    }
    template <class Row>
    const Table<Row>& Get() const {
        return std::get<Detail::SlotOf<Row>()>(tables);
    }

    // Every slot's loader, slot 0 first; the first failure ends the sequence.
    void LoadAll();
    // The child links, in master-list order of the child tables.
    void LinkChildren();

    // The loaders (defload.h). The file is named without its folder; it is read
    // from "definitions\" + file. A failure is logged with the file name and
    // thrown on; the table keeps no row of a failed load.
    template <class Row>
    static void LoadTable(std::string_view file, Table<Row>& table);
    template <class Group>
    static void LoadGroupedTable(std::string_view file, Table<Group>& table);
    // The same over a reader already open (on memory, say); file names it in the log.
    template <class Row>
    static void LoadTable(CSV::Reader& reader, std::string_view file, Table<Row>& table);
    template <class Group>
    static void LoadGroupedTable(CSV::Reader& reader, std::string_view file, Table<Group>& table);
    // Gives every parent row the records of the child group with its id.
    template <class Parent, class Group>
    static void LinkChildTable(Table<Parent>& parents, const Table<Group>& children,
                               std::vector<const typename Group::RecordType*> Parent::*list);

private:
    template <std::size_t Slot>
    void LoadSlot();
    template <std::size_t Slot>
    void LinkSlot();

    typename Detail::TablesOf<std::remove_cv_t<decltype(kMasterList)>>::type tables;
};

// "definitions\" + file, the path every loader opens.
std::string DefinitionPath(std::string_view file);

}  // namespace Def
