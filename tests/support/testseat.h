// A seat actor for the player's tests: it answers the seat messages (the place to move
// the rider to, the place to draw it at, one seat's entry, the seat count, the rider's
// view and whether a player sits there) with what the test set, for the exact block
// sizes only, and keeps what it was asked. Header only.
#pragma once

#include <cstdint>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"
#include "worldactor/vehicle/seatmessages.h"

namespace testsupport {

class TestSeat : public BASEWORLDACTOR {
public:
    struct Seat {
        kvVector3 position{0, 0, 0};
        kvVector3 angles{0, 0, 0};  // pitch, yaw, roll
        kvVector3 velocity{0, 0, 0};
        std::uint32_t flags = 0;  // SEATPLACE_*
        const char* motion = nullptr;
        std::uint32_t occupant = 0;
        BYTE pose = 0;
        BYTE riderVisible = 1;
        kvTransform view{};  // the rider's view transform
    };
    struct Asked {
        std::uint32_t code;
        BYTE seatIndex;
        float time;  // message 34 only
    };

    TestSeat(HOSTCONTEXT* context, std::uint32_t id, int count = 1) : BASEWORLDACTOR(context), seats(count) {
        SetId(id);
        SetTypeMask(0x100);  // a vehicle
    }

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        switch (code) {
        case WAMSG_SEATPLACE: {
            if (size != sizeof(SEATPLACERECORD) || !data) return 0;
            auto* record = static_cast<SEATPLACERECORD*>(data);
            asked.push_back({code, record->seatIndex, 0.0f});
            const Seat* seat = Find(record->seatIndex);
            if (!seat) return 0;
            record->position = seat->position;
            record->angles = seat->angles;
            record->velocity = seat->velocity;
            record->flags = seat->flags;
            return 1;
        }
        case WAMSG_SEATDRAWPLACE: {
            if (size != sizeof(SEATDRAWRECORD) || !data) return 0;
            auto* record = static_cast<SEATDRAWRECORD*>(data);
            asked.push_back({code, record->seatIndex, record->time});
            const Seat* seat = Find(record->seatIndex);
            if (!seat) return 0;
            record->position = seat->position;
            record->angles = seat->angles;
            record->flags = seat->flags;
            record->motion = seat->motion;
            return 1;
        }
        case WAMSG_SEATENTRY: {
            if (size != sizeof(SEATENTRYRECORD) || !data) return 0;
            auto* record = static_cast<SEATENTRYRECORD*>(data);
            asked.push_back({code, record->seatIndex, 0.0f});
            const Seat* seat = Find(record->seatIndex);
            if (!seat) return 0;
            record->occupant = seat->occupant;
            record->riderVisible = seat->riderVisible;
            record->pose = seat->pose;
            return 1;
        }
        case WAMSG_SEATVIEW: {
            if (size != sizeof(SEATVIEWRECORD) || !data) return 0;
            auto* record = static_cast<SEATVIEWRECORD*>(data);
            asked.push_back({code, static_cast<BYTE>(record->seatIndex), 0.0f});
            const Seat* seat = record->seatIndex < 256 ? Find(static_cast<BYTE>(record->seatIndex)) : nullptr;
            if (!seat || !record->view) return 0;
            record->view->transform = seat->view;
            return 1;
        }
        case WAMSG_SEATRIDER: {
            if (size != sizeof(SEATRIDERRECORD) || !data) return 0;
            auto* record = static_cast<SEATRIDERRECORD*>(data);
            asked.push_back({code, static_cast<BYTE>(record->seatIndex), 0.0f});
            const Seat* seat = record->seatIndex < 256 ? Find(static_cast<BYTE>(record->seatIndex)) : nullptr;
            if (!seat) return 0;
            record->answer = seat->occupant == record->playerId ? 1 : 0;
            return 1;
        }
        case WAMSG_SEATCOUNT: {
            if (size != sizeof(SEATCOUNTRECORD) || !data || !answers) return 0;
            asked.push_back({code, 0, 0.0f});
            static_cast<SEATCOUNTRECORD*>(data)->count = static_cast<BYTE>(seats.size());
            return 1;
        }
        default:
            return BASEWORLDACTOR::ProcessMessage(code, size, data);
        }
    }

    // Clear it to make the seat fall silent, as a seat that has gone does.
    bool answers = true;
    std::vector<Seat> seats;
    std::vector<Asked> asked;

private:
    const Seat* Find(BYTE index) const { return answers && index < seats.size() ? &seats[index] : nullptr; }
};

}  // namespace testsupport
