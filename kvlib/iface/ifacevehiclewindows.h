// The two vehicle windows: the seat window, where the player picks a free seat when
// entering a vehicle, and the status window shown while he sits in one (condition, gun
// ammunition, seats and their occupants, and the automatic acceptance of vehicle
// requests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacetextlist.h"
#include "iface/ifacewindow.h"

class IFACEGFXBUTTON2;
class IFACEMAPWINDOW;
class IFACETEXTBUTTON;

// What the game hands over with the seat request, in this order.
struct VEHICLESEATREQUEST {
    std::uint32_t vehicle = 0;
    std::uint16_t definition = 0;
    std::uint16_t freeSeats = 0;  // bit i: seat i of the definition is free
};
static_assert(sizeof(VEHICLESEATREQUEST) == 8);

// What the status window takes of the vehicle's status record (156 bytes).
struct VEHICLESTATUSSEAT {
    std::int32_t occupant = 1023;  // 1023: free
    std::uint16_t gun = 0;         // not 0: the seat has a gun
    std::uint16_t ammo = 0;
    std::uint16_t capacity = 0;
};
struct VEHICLESTATUS {
    static constexpr std::size_t Size = 156;
    static constexpr std::int32_t MaxSeats = 8;  // entries the record holds
    std::uint16_t definition = 0;
    std::uint16_t condition = 0;
    std::int32_t seats = 0;  // entries read
    VEHICLESTATUSSEAT seat[MaxSeats];
};
// False for a record shorter than its size. Reads at most the vehicle's seats, the record's
// own count and the entries it holds, whichever is least.
bool ReadVehicleStatus(std::span<const std::byte> record, std::int32_t vehicleSeats, VEHICLESTATUS* out);

class IFACEVEHICLESEATWINDOW : public IFACEPOPUPWINDOW, public IFACETEXTLISTLISTENER {
public:
    static constexpr std::int32_t Width = 183;
    static constexpr std::int32_t Height = 109;
    static constexpr std::uint16_t SkinId = 926;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::int32_t NoVehicle = 1023;
    static constexpr float Reach = 1000.0f;
    static constexpr std::int32_t MaxSeats = 8;

    IFACEVEHICLESEATWINDOW();

    // Opens on the request (8 bytes; null or shorter: no seats) and lists its free seats.
    bool OpenWithData(const void* data, std::int32_t size);
    // While open: gives the seat up when the vehicle is gone or out of reach.
    bool Update(float dt) override;
    bool Close() override;
    void OnButtonClick(IFACEOBJECT* button) override;
    void OnListChanged(IFACETEXTLIST*) override {}

    IFACETEXTLIST* GetSeatList() const { return seats; }
    IFACEGFXBUTTON2* GetChooseButton() const { return choose; }
    std::int32_t GetVehicle() const { return vehicle; }
    kvBitmap* GetSkin() const { return skin.Get(); }

private:
    void SendChosen(const std::int32_t* choice);

    IFACESKINREF skin;
    IFACEGFXBUTTON2* choose = nullptr;  // a child
    IFACETEXTLIST* seats = nullptr;     // a child
    IFACETEXTBUTTON* closeX = nullptr;  // a child
    std::int32_t vehicle = NoVehicle;
};

class IFACEVEHICLESTATUSWINDOW : public IFACEWINDOW, public IFACETEXTLISTLISTENER {
public:
    static constexpr std::uint32_t StatusMessage = 215;  // 156 bytes out
    static constexpr std::int32_t StatusSize = 156;
    static constexpr std::int32_t RecordSeats = 8;        // entries the record holds
    static constexpr std::int32_t MaxGuns = 4;
    static constexpr std::int32_t BarHeight = 92;
    static constexpr std::uint16_t AcceptText = 43;
    static constexpr std::uint16_t AcceptingText = 44;
    static constexpr std::uint16_t UnknownOccupantText = 42;

    explicit IFACEVEHICLESTATUSWINDOW(IFACEMAPWINDOW* map);

    bool Update(float dt) override;
    bool Draw(float time) override;
    bool Open() override;
    bool Close() override;
    void OnButtonClick(IFACEOBJECT* button) override;
    void OnListChanged(IFACETEXTLIST*) override {}
    void BuildSkin();
    // Vehicle requests are answered at once while shown with auto accept on.
    bool AcceptsRequests() const { return shown && autoAccept; }

    IFACEMAPWINDOW* GetMap() const { return map; }
    bool IsShown() const { return shown != 0; }
    bool IsLargeLayout() const { return largeLayout != 0; }
    std::int32_t GetColumns() const { return columns; }
    std::int32_t GetGunCount() const { return gunCount; }
    std::int32_t GetGunAmmo(std::int32_t gun) const { return gunAmmo[gun]; }
    std::int32_t GetGunCapacity(std::int32_t gun) const { return gunCapacity[gun]; }
    std::uint16_t GetCondition() const { return condition; }
    IFACETEXTLIST* GetSeatList() const { return seatList; }
    IFACETEXTLIST* GetOccupantList() const { return occupantList; }
    IFACETEXTBUTTON* GetAcceptButton() const { return acceptButton; }
    // The condition bar's height in pixels.
    static std::int32_t ConditionBar(std::uint16_t condition);
    // A gun's ammunition bar in pixels, full at the capacity.
    static std::int32_t AmmoBar(std::int32_t ammo, std::int32_t capacity);

private:
    bool CompassCollapsed() const;
    void Layout();

    IFACEMAPWINDOW* map = nullptr;
    VariantTexturePtr frameSkin;
    VariantTexturePtr barSkin;
    BYTE shown = 0;
    BYTE autoAccept = 0;
    BYTE largeLayout = 0;
    std::int32_t columns = 0;
    std::int32_t gunCount = 0;
    std::int16_t gunAmmo[MaxGuns] = {};
    std::int16_t gunCapacity[MaxGuns] = {};
    std::uint16_t condition = 0;
    std::int32_t seatCount = 0;
    IFACETEXTBUTTON* acceptButton = nullptr;  // a child
    IFACETEXTLIST* seatList = nullptr;        // a child
    IFACETEXTLIST* occupantList = nullptr;    // a child
};
