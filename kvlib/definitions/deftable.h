// One loaded definition table: its rows by value in ascending id order and an
// index from id to row. Filled once at load; afterwards neither changes, so
// references to rows stay valid for the life of the database.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Def {

namespace Detail {

// The base of every row; EntryId is the first field of all.
struct Entry {
    Entry() = default;
    Entry(const Entry&) = default;
    Entry(Entry&&) = default;
    Entry& operator=(const Entry&) = default;
    Entry& operator=(Entry&&) = default;
    virtual ~Entry() = default;

    std::int32_t EntryId = 0;
};

// The entry of a grouped table: one id and every row record of its run, in file order.
template <class Record>
struct MultiEntry : Entry {
    using RecordType = Record;
    std::vector<Record> Rows;
};

// 64-bit FNV-1a over the id's four bytes, lowest byte first.
struct EntryIdHash {
    std::size_t operator()(std::int32_t id) const noexcept {
        std::uint64_t hash = 14695981039346656037ull;
        const auto bits = static_cast<std::uint32_t>(id);
        for (int i = 0; i < 4; ++i) {
            hash ^= (bits >> (8 * i)) & 0xFFu;
            hash *= 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

}  // namespace Detail

template <class Row>
class Table {
public:
    using RowType = Row;

    Table() : index(&arena) {}
    // The index points into rows: a copy would point into the original.
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // The row with that id, or null.
    const Row* Find(std::int32_t id) const {
        const auto found = index.find(id);
        return found == index.end() ? nullptr : static_cast<const Row*>(found->second);
    }
    std::span<const Row> Rows() const { return rows; }
    std::size_t Size() const { return rows.size(); }
    bool Empty() const { return rows.empty(); }
    auto begin() const { return rows.cbegin(); }
    auto end() const { return rows.cend(); }

    // Takes rows already sorted by ascending id with no id twice. The row array
    // gets its final capacity before the first row moves in and the index is
    // sized before the first insertion, so nothing moves or rehashes afterwards.
    void Fill(std::vector<Row>&& sorted) {
        Clear();
        if (sorted.capacity() == sorted.size()) {
            rows = std::move(sorted);  // already of its final size
        } else {
            rows.reserve(sorted.size());
            for (Row& row : sorted) rows.push_back(std::move(row));
            sorted.clear();
        }
        index.max_load_factor(1.0f);
        index.reserve(rows.size());
        for (Row& row : rows) index.emplace(row.EntryId, &row);
    }
    void Clear() {
        {
            Index empty(&arena);
            index.swap(empty);
        }
        arena.release();
        rows.clear();
    }

    // The linking step writes the parents' child lists in place.
    std::span<Row> MutableRows() { return rows; }
    float LoadFactor() const { return index.load_factor(); }
    float MaxLoadFactor() const { return index.max_load_factor(); }

private:
    // One index type for every row class: the map's code is compiled once, not per table.
    using Index = std::pmr::unordered_map<std::int32_t, const void*, Detail::EntryIdHash>;

    // The index's nodes and buckets come from one arena, freed together: a
    // table of a million rows costs a few large allocations, not a million.
    std::pmr::monotonic_buffer_resource arena;
    Index index;
    std::vector<Row> rows;
};

}  // namespace Def
