// A command list that keeps every command a rule asks for, in any role, beside what the
// real list queues (only on the server). Installed in place of a record's own list.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "worldactor/charsys/cscmdl.h"
#include "worldactor/charsys/fullcharsystem.h"

class RECORDINGCMDL : public CS_CMDL {
public:
    bool Queue(LISTCOMMANDKIND kind, std::vector<std::uint8_t> bytes) override {
        asked.push_back(LISTCOMMAND{static_cast<std::uint16_t>(asked.size() + 1), kind, bytes});
        return CS_CMDL::Queue(kind, std::move(bytes));
    }
    std::vector<LISTCOMMAND> AskedOfKind(LISTCOMMANDKIND kind) const {
        std::vector<LISTCOMMAND> out;
        for (const LISTCOMMAND& command : asked)
            if (command.kind == kind) out.push_back(command);
        return out;
    }
    // Applies every command asked for, in order, to another record (a client's, which
    // follows the server's through these); the count of commands it took.
    std::size_t ApplyTo(FULLCHARSYSTEM& record) const {
        std::size_t taken = 0;
        for (const LISTCOMMAND& command : asked)
            taken += record.ApplyItemCommand(command.kind, command.bytes.data(),
                                             static_cast<std::int32_t>(command.bytes.size()))
                         ? 1
                         : 0;
        return taken;
    }
    // Puts a recording list bound like the record's own in its place; the record owns it.
    static RECORDINGCMDL* InstallOn(FULLCHARSYSTEM& record) {
        auto list = std::make_unique<RECORDINGCMDL>();
        list->Init(record.GetContext(), &record);
        RECORDINGCMDL* kept = list.get();
        record.commands = std::move(list);
        return kept;
    }

    std::vector<LISTCOMMAND> asked;  // every command asked for, numbered in order
};
