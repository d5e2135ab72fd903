/*
 * Runs the window for picking a vehicle seat and the one showing the state of the vehicle in use.
 * The seat window is filled once per request in OpenWithData and reports a choice, or null to give
 * up, to the HUD root through one trigger message. The status window instead polls the controller
 * in Update, decodes the record with ReadVehicleStatus and rebuilds lists, layout and skin from
 * it; Draw paints the values stored there. Layout and BuildSkin both depend on columns and
 * largeLayout, so these must be set before either runs.
 */
#include "iface/ifacevehiclewindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecompass.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "iface/ifacemapwindow.h"
#include "kelvara/baseclient.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr std::uint16_t ifacevehiclewindows_Group = 3;
constexpr std::uint16_t ifacevehiclewindows_CloseTip = 500;
constexpr std::uint32_t ifacevehiclewindows_PositionMessage = 10;  // 12 bytes: x, y, z
constexpr std::uint32_t ifacevehiclewindows_PlayerIdMessage = 147;  // u32 out
constexpr std::uint32_t ifacevehiclewindows_ActorName = 1001;       // 8 bytes out: the name's pointer
constexpr std::uint32_t ifacevehiclewindows_NameLookup = 5100;
constexpr std::size_t ifacevehiclewindows_MaxName = 127;

// Gives an empty string instead of null when the context, its texts or the entry is absent, so
// callers can pass the result straight on as a caption or measure it.
const char* ifacevehiclewindows_Text(std::uint16_t id) {
    HOSTCONTEXT* context = GetIFACEContext();
    const char* text = context && context->texts ? context->texts->GetText(id, ifacevehiclewindows_Group) : nullptr;
    return text ? text : "";
}

// Copies bytes rather than casting the pointer, so the value need not be aligned in the block. The
// caller must make sure that sizeof(T) bytes follow the offset.
template <typename T>
T ifacevehiclewindows_Get(const std::uint8_t* block, std::size_t at) {
    T value{};
    std::memcpy(&value, block + at, sizeof value);
    return value;
}

// The seat name of a definition's seat id; null without a seat row.
const char* ifacevehiclewindows_SeatName(std::int32_t seatId) {
    const Def::VehicleSeat* seat = Def::GetVehicleSeats().Find(seatId);
    // The pointer leads into the definition row and is valid only as long as that row stays
    // unchanged.
    return seat ? seat->Description.c_str() : nullptr;
}

// Sends the seat choice (null: none) to the HUD root as its trigger wants it.
void ifacevehiclewindows_Trigger(const std::int32_t* choice) {
    // The sub-command goes at byte 0 and the pointer itself, not the numbers it leads to, at byte
    // 8. The choice must therefore stay alive until HandleMessage returns. Without a root the
    // choice is dropped.
    std::uint8_t block[16] = {};
    const std::int32_t sub = HUDTRIGGER_SEATCHOSEN;
    std::memcpy(block, &sub, sizeof sub);
    std::memcpy(block + 8, &choice, sizeof choice);
    if (IFACEWINDOWROOT* root = GetIFACEWindowRoot()) root->HandleMessage(HUDREQ_TRIGGER, sizeof block, block);
}

// The font's line height rounded up, at least 1.
std::int32_t ifacevehiclewindows_Line(const std::shared_ptr<IFACEFont>& font) {
    // The 12 stands in when there is no font, so layout still gets a usable height.
    return font ? std::max<std::int32_t>(1, font->GetLineHeight()) : 12;
}

// Writes a text downwards, one letter a line, each centred on x.
void ifacevehiclewindows_Vertical(FONTBITMAP* glyphs, const char* text, std::int32_t x, std::int32_t y,
                                  std::int32_t step) {
    char letter[2] = {0, 0};
    for (std::int32_t i = 0; text[i]; ++i) {
        letter[0] = text[i];
        const std::int32_t width = glyphs->GetCharWidth(letter[0], 1.0f);
        glyphs->DrawText(letter, static_cast<float>(x - width / 2), static_cast<float>(y + i * step), 1.0f, nullptr);
    }
}

// Reads low byte first, whatever the byte order of the machine: bytes 34 12 give 0x1234. There is
// no range check, so the caller must have proved that the offset and the byte after it are inside
// the record.
std::uint16_t ifacevehiclewindows_U16(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[at]) | std::to_integer<unsigned>(bytes[at + 1]) << 8);
}
std::uint32_t ifacevehiclewindows_U32(std::span<const std::byte> bytes, std::size_t at) {
    return ifacevehiclewindows_U16(bytes, at) | static_cast<std::uint32_t>(ifacevehiclewindows_U16(bytes, at + 2)) << 16;
}

}  // namespace

bool ReadVehicleStatus(std::span<const std::byte> record, std::int32_t vehicleSeats, VEHICLESTATUS* out) {
    // This one size check covers the fixed offsets below: the last entry starts at 16 + 16 * 7 =
    // 128 and its last field ends at 142, within the 156 bytes. On failure the output is left
    // untouched.
    if (!out || record.size() < VEHICLESTATUS::Size) return false;
    *out = VEHICLESTATUS{};
    out->definition = ifacevehiclewindows_U16(record, 0);
    out->condition = ifacevehiclewindows_U16(record, 2);
    const auto count = static_cast<std::int32_t>(ifacevehiclewindows_U32(record, 8));
    // The count comes from the record, so it is bounded by both the definition and the array. With
    // 4 seats defined and a count of 6, 4 are read; a count above the signed range turns negative
    // in the cast and becomes 0.
    out->seats = std::max(0, std::min({vehicleSeats, count, VEHICLESTATUS::MaxSeats}));
    for (std::int32_t i = 0; i < out->seats; ++i) {
        const std::size_t at = 16 + 16 * static_cast<std::size_t>(i);
        VEHICLESTATUSSEAT& seat = out->seat[i];
        seat.occupant = static_cast<std::int32_t>(ifacevehiclewindows_U32(record, at + 4));
        seat.gun = ifacevehiclewindows_U16(record, at + 8);
        seat.ammo = ifacevehiclewindows_U16(record, at + 10);
        seat.capacity = ifacevehiclewindows_U16(record, at + 12);
    }
    return true;
}

// ---- seat window

IFACEVEHICLESEATWINDOW::IFACEVEHICLESEATWINDOW() : IFACEPOPUPWINDOW(nullptr, nullptr, nullptr) {
    IFACEPOPUPWINDOW::SetSize(Width, Height);
    const RECT header{0, 0, 152, 20};
    AddChild(new IFACEHEADERBAR(this, &header, this));
    const RECT listRect{6, 24, 181, 95};
    // The window passes itself as listener, which is why it has to implement OnListChanged even
    // though it does nothing there.
    seats = new IFACETEXTLIST(this, &listRect, MaxSeats, this);
    seats->SetFont(GetHudFont(HudFont::Iface));
    AddChild(seats);
    const RECT chooseRect{6, 97, 179, 106};
    choose = new IFACEGFXBUTTON2(this, &chooseRect, this, nullptr);
    choose->SetTexture(SkinId, SkinGroup);
    choose->SetStateRect(IFACEBUTTONIMAGE::StateNormal, 6, 118, 179, 127);
    choose->SetStateRect(IFACEBUTTONIMAGE::StateHover, 6, 109, 179, 118);
    choose->SetStateRect(IFACEBUTTONIMAGE::StatePressed, 6, 109, 179, 118);
    choose->SetActive(1);
    AddChild(choose);
    const std::shared_ptr<IFACEFont>& big = GetHudFont(HudFont::IfaceBig);
    FONTBITMAP* glyphs = big ? big->GetBitmap() : nullptr;
    const std::int32_t xWidth = glyphs ? glyphs->GetTextWidth("X", 1.0f) : 0;
    // The clickable area is as large as the letter itself, so it follows the font; without a font
    // it is empty.
    const RECT closeRect{Width - 14, 0, Width - 14 + xWidth, big ? big->GetLineHeight() : 0};
    closeX = new IFACETEXTBUTTON(this, &closeRect, this, nullptr);
    closeX->SetText("X", big);
    closeX->SetActive(1);
    closeX->SetColor(0.0f, 0.5f, 1.5f);
    closeX->SetTextId(ifacevehiclewindows_CloseTip, ifacevehiclewindows_Group);
    AddChild(closeX);
    // Clicks on this button are not handled in OnButtonClick here but passed on to the popup base,
    // which needs to know the button for that.
    SetCloseButton(closeX);
    IFACEPOPUPWINDOW::SetPosition((ScreenWidth - 256) / 2, ScreenHeight / 4);
}

bool IFACEVEHICLESEATWINDOW::OpenWithData(const void* data, std::int32_t size) {
    // A second request may arrive while the window is open. Closing first drops the old draw parts
    // and skin, so the background appended below is not stacked on an earlier one.
    Close();
    IFACEPOPUPWINDOW::Open();
    AppendBitmapPart(skin.Take(SkinId, SkinGroup), RECT{0, 0, Width, Height}, 0, 0);
    seats->Clear();
    VEHICLESEATREQUEST request;
    // Data that is too short leaves the request at its defaults, whose empty free mask yields an
    // empty list.
    if (data && size >= static_cast<std::int32_t>(sizeof request)) std::memcpy(&request, data, sizeof request);
    const Def::Vehicle* definition = data ? FindVehicleDef(request.definition) : nullptr;
    std::uint32_t free = request.freeSeats;
    if (definition && free != 0) {
        const auto count = static_cast<std::int32_t>(definition->SeatIds.size());
        // Walks the mask from bit 0 upwards, bit i standing for SeatIds[i]. A mask of 5 lists
        // seats 0 and 2: after seat 0 the mask becomes 2, then 1, and the loop ends once no higher
        // bit is left.
        for (std::int32_t i = 0; i < MaxSeats && i < count; ++i) {
            if (free & 1u) {
                if (const char* name = ifacevehiclewindows_SeatName(definition->SeatIds[static_cast<std::size_t>(i)])) {
                    const std::int32_t row = seats->AddLine(name);
                    // Taken or nameless seats get no row, so the row number differs from the seat
                    // index. With mask 5, row 1 carries seat 2, which OnButtonClick reads back.
                    if (row >= 0) seats->SetRowData(row, i);
                }
            }
            if (free < 2) break;
            free >>= 1;
        }
    }
    vehicle = data ? static_cast<std::int32_t>(request.vehicle) : NoVehicle;
    return true;
}

bool IFACEVEHICLESEATWINDOW::Update(float dt) {
    const bool updated = IFACEWINDOW::Update(dt);
    // Only an open window gives the seat up: a closed one would ask the root every frame.
    if (!open || vehicle == NoVehicle) return updated;
    HOSTCONTEXT* context = GetIFACEContext();
    // The actor is looked up anew on each update and not kept, since the vehicle can disappear
    // while the window is open.
    BASEWORLDACTOR* actor = context && context->worldManager
                                ? context->worldManager->GetActor(static_cast<std::uint32_t>(vehicle))
                                : nullptr;
    CTRLACTOR* controller = GetIFACEController();
    float position[3] = {0.0f, 0.0f, 0.0f};
    if (actor && controller && controller->Receive(ifacevehiclewindows_PositionMessage, sizeof position, position)) {
        const kvVector3& at = actor->GetPosition();
        const double dx = double(at.X) - position[0], dy = double(at.Y) - position[1], dz = double(at.Z) - position[2];
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A distance of exactly Reach still counts as near. A missing actor, a missing controller
        // or an unanswered position request skips this return and gives the seat up just as being
        // too far away does.
        if (distance <= Reach) return updated;
    }
    SendChosen(nullptr);
    return updated;
}

void IFACEVEHICLESEATWINDOW::SendChosen(const std::int32_t* choice) { ifacevehiclewindows_Trigger(choice); }

bool IFACEVEHICLESEATWINDOW::Close() {
    // The draw parts use the bitmap taken from the skin, so they are cleared before the skin is
    // released. The vehicle number stays set, which is why Update also tests whether the window is
    // open.
    ClearDrawParts();
    const bool closed = IFACEPOPUPWINDOW::Close();
    skin.Release();
    return closed;
}

void IFACEVEHICLESEATWINDOW::OnButtonClick(IFACEOBJECT* button) {
    if (button && button == choose) {
        const std::int32_t row = seats->GetSelection();
        // Without a selected row the click does nothing and the window waits for another one.
        if (row < 0 || row >= seats->GetCount()) return;
        // Vehicle number first, then the seat index from the row data. The array lives on the
        // stack, so the receiver has to use it during the call.
        const std::int32_t choice[2] = {vehicle, seats->GetRowData(row)};
        SendChosen(choice);
        return;
    }
    IFACEPOPUPWINDOW::OnButtonClick(button);
}

// ---- status window

IFACEVEHICLESTATUSWINDOW::IFACEVEHICLESTATUSWINDOW(IFACEMAPWINDOW* map)
    : IFACEWINDOW(nullptr, nullptr, nullptr),
      map(map),
      frameSkin(GetIFACEContext(), 900, VariantTexturePtr::SlimStep, SlimHudSetting(), VariantTexturePtr::SkinGroup),
      barSkin(GetIFACEContext(), 901, VariantTexturePtr::SlimStep, SlimHudSetting(), VariantTexturePtr::SkinGroup) {
    state = StateKeepClosed;
    keepsColors = 1;
    largeLayout = map && map->IsMapShown() ? 1 : 0;
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    // A placeholder rectangle for the children; Layout gives them their real places at the end of
    // the constructor.
    const RECT none{0, 0, 1, 1};
    seatList = new IFACETEXTLIST(this, &none, RecordSeats, this);
    seatList->SetFont(font);
    AddChild(seatList);
    occupantList = new IFACETEXTLIST(this, &none, RecordSeats, this);
    occupantList->SetFont(font);
    AddChild(occupantList);
    acceptButton = new IFACETEXTBUTTON(this, &none, this, nullptr);
    acceptButton->SetText(ifacevehiclewindows_Text(AcceptText), font);
    acceptButton->SetActive(0);
    AddChild(acceptButton);
    // Layout uses both lists and the button without testing them, so it must come after their
    // creation. At this point seatCount and columns are still 0.
    Layout();
    BuildSkin();
}

bool IFACEVEHICLESTATUSWINDOW::CompassCollapsed() const {
    const IFACECOMPASS* compass = map ? map->GetCompass() : nullptr;
    // Without a map or a compass the answer is no, so the window can still be shown.
    return compass && compass->IsCollapsed();
}

std::int32_t IFACEVEHICLESTATUSWINDOW::ConditionBar(std::uint16_t condition) {
    // A condition above the scale draws the full bar.
    const float e = static_cast<float>(std::min<std::uint16_t>(condition, 255)) * BarHeight / 255.0f;
    // Rounds down: 255 gives the full 92 pixels, 128 gives 46, and 1 gives 0, which Draw leaves
    // out.
    return static_cast<std::int32_t>(e);
}

std::int32_t IFACEVEHICLESTATUSWINDOW::AmmoBar(std::int32_t ammo, std::int32_t capacity) {
    // Raising the capacity to 1 avoids a division by zero, and the clamp keeps the bar between 0
    // and BarHeight. 30 rounds of 40 give 30 * 92 / 40 = 69 pixels.
    if (capacity < 1) capacity = 1;
    ammo = std::clamp(ammo, 0, capacity);
    return ammo * BarHeight / capacity;
}

void IFACEVEHICLESTATUSWINDOW::Layout() {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    // With no seats the product is 0, so the minimum of 1 keeps the list rectangles from being
    // empty.
    const std::int32_t listHeight = std::max<std::int32_t>(1, ifacevehiclewindows_Line(font) * seatCount);
    std::int32_t width = 0, height = 0, seatX = 0, occupantX = 0, listY = 0, buttonX = 0;
    // Everything right of the gun columns moves by 12 pixels per column. With 3 columns the large
    // layout is 196 wide, with seats at 46, occupants at 104 and the button at 79.
    if (largeLayout) {
        SetPosition(275, 42);
        width = 12 * columns + 160;
        height = 110;
        seatX = 12 * columns + 10;
        occupantX = 12 * columns + 68;
        listY = 11;
        buttonX = width - 117;
    } else {
        SetPosition(143, 34);
        width = 12 * columns + 171;
        height = 118;
        seatX = 12 * columns + 23;
        occupantX = 12 * columns + 81;
        listY = 19;
        buttonX = width - 111;
    }
    SetSize(width, height);
    const RECT seatRect{seatX, listY, seatX + 55, listY + listHeight};
    seatList->SetRect(&seatRect);
    const RECT occupantRect{occupantX, listY, occupantX + 79, listY + listHeight};
    occupantList->SetRect(&occupantRect);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    // Measures the caption for the current setting, so the clickable width matches the text that
    // Update puts on the button.
    const char* caption = ifacevehiclewindows_Text(autoAccept ? AcceptingText : AcceptText);
    const std::int32_t captionWidth = glyphs ? glyphs->GetTextWidth(caption, 1.0f) : 0;
    const RECT buttonRect{buttonX, height - 15, buttonX + std::max<std::int32_t>(captionWidth, 1),
                          height - 15 + ifacevehiclewindows_Line(font)};
    acceptButton->SetRect(&buttonRect);
}

bool IFACEVEHICLESTATUSWINDOW::Update(float dt) {
    const bool updated = IFACEWINDOW::Update(dt);
    // Read again on each update, because showing or hiding the map switches the layout while the
    // window is open.
    largeLayout = map && map->IsMapShown() ? 1 : 0;
    CTRLACTOR* controller = GetIFACEController();
    std::uint8_t record[StatusSize] = {};
    const bool answered = controller && controller->Receive(StatusMessage, sizeof record, record);
    visible = answered ? 1 : 0;
    // No answer to the status message closes the window, and so does a collapsed compass. Clearing
    // shown also makes AcceptsRequests false, while autoAccept keeps its value for the next time
    // the window is shown.
    if (!answered || CompassCollapsed()) {
        shown = 0;
        ClearDrawParts();
        Close();
        return updated;
    }
    std::uint32_t playerId = 0;
    controller->Receive(ifacevehiclewindows_PlayerIdMessage, sizeof playerId, &playerId);
    shown = 1;
    acceptButton->SetText(ifacevehiclewindows_Text(autoAccept ? AcceptingText : AcceptText),
                          GetHudFont(HudFont::Iface));
    // The lists are refilled from scratch on each update; without clearing, rows would pile up.
    seatList->Clear();
    occupantList->Clear();
    gunCount = 0;
    std::fill(std::begin(gunAmmo), std::end(gunAmmo), std::int16_t{0});
    std::fill(std::begin(gunCapacity), std::end(gunCapacity), std::int16_t{0});

    VEHICLESTATUS read;
    const auto bytes = std::as_bytes(std::span(record));
    // The definition id is read ahead of the full decoding because ReadVehicleStatus needs the
    // definition's seat count as a limit.
    const Def::Vehicle* definition = FindVehicleDef(ifacevehiclewindows_U16(bytes, 0));
    // An unknown definition passes 0 seats, so the loop below does not run and never reaches
    // through the null definition.
    ReadVehicleStatus(bytes, definition ? static_cast<std::int32_t>(definition->SeatIds.size()) : 0, &read);
    seatCount = read.seats;
    HOSTCONTEXT* context = GetIFACEContext();
    for (std::int32_t i = 0; i < seatCount; ++i) {
        const VEHICLESTATUSSEAT& entry = read.seat[i];
        if (const char* name = ifacevehiclewindows_SeatName(definition->SeatIds[static_cast<std::size_t>(i)]))
            seatList->AddLine(name);
        std::string name;
        bool named = false;
        // The player's own name comes from the host's name lookup, other occupants' names from
        // their actors. If the host's lookup fails, the fallback text is used and the actor is not
        // asked.
        if (entry.occupant != IFACEVEHICLESEATWINDOW::NoVehicle && entry.occupant >= 0 &&
            static_cast<std::uint32_t>(entry.occupant) == playerId && context && context->host) {
            CLIENTCACHELOOKUP lookup{0, playerId, nullptr, 0};
            if (context->host->Receive(ifacevehiclewindows_NameLookup, sizeof lookup, &lookup) && lookup.data) {
                const auto* text = static_cast<const char*>(lookup.data);
                // The text need not end in a zero within the given length, so the copy stops at
                // the first zero, the length or 127 characters, whichever comes first.
                name.assign(text, strnlen(text, std::min<std::size_t>(lookup.length, ifacevehiclewindows_MaxName)));
                named = true;
            }
        } else if (entry.occupant != IFACEVEHICLESEATWINDOW::NoVehicle && context && context->worldManager) {
            if (BASEWORLDACTOR* actor = context->worldManager->GetActor(static_cast<std::uint32_t>(entry.occupant))) {
                std::uint8_t block[8] = {};
                if (actor->ProcessMessage(ifacevehiclewindows_ActorName, sizeof block, block)) {
                    if (const auto* text = ifacevehiclewindows_Get<const char*>(block, 0)) {
                        name.assign(text, strnlen(text, ifacevehiclewindows_MaxName));
                        named = true;
                    }
                }
            }
        }
        // Free seats and occupants without a name both get the fallback text, so each seat read
        // adds one occupant row.
        occupantList->AddLine(named ? name.c_str() : ifacevehiclewindows_Text(UnknownOccupantText));
        if (gunCount < MaxGuns) {
            // Values are cut to fit the signed 16-bit fields, and the capacity is at least 1. The
            // slot is written before the gun test but counts only if the seat has a gun; otherwise
            // the next seat overwrites it. With guns on seats 1 and 2 only, they end up in slots 0
            // and 1.
            gunAmmo[gunCount] = static_cast<std::int16_t>(std::min<std::uint16_t>(entry.ammo, 0x7FFF));
            gunCapacity[gunCount] = static_cast<std::int16_t>(std::clamp<std::uint16_t>(entry.capacity, 1, 0x7FFF));
            if (entry.gun != 0) ++gunCount;
        }
    }
    // Up to one gun gives 3 columns, two give 4 and four give 6.
    columns = gunCount > 1 ? gunCount + 2 : 3;
    Open();
    // Comes after the loop because it needs the new seatCount and columns; BuildSkin below needs
    // the same columns to fit the background to them.
    Layout();
    condition = read.condition;
    BuildSkin();
    return updated;
}

bool IFACEVEHICLESTATUSWINDOW::Open() {
    // Draw tests this flag, and the accept button can be used only while the window is open.
    // Closing from elsewhere lasts until the next answered Update, which calls Open again.
    visible = 1;
    acceptButton->SetActive(1);
    return IFACEWINDOW::Open();
}

bool IFACEVEHICLESTATUSWINDOW::Close() {
    visible = 0;
    acceptButton->SetActive(0);
    return IFACEWINDOW::Close();
}

void IFACEVEHICLESTATUSWINDOW::BuildSkin() {
    // Update calls this each time, so the old parts must go first or the background would grow
    // without end.
    ClearDrawParts();
    if (CompassCollapsed()) return;
    kvBitmap* bar = barSkin.Get();
    if (largeLayout) {
        if (columns > 0) {
            // The background is a left piece, one 12-pixel strip per column and a right piece.
            // With 3 columns the strips start at 28, 40 and 52, and the right piece at 64.
            AppendBitmapPart(bar, RECT{117, 238, 145, 348}, 0, 0);
            for (std::int32_t i = 0; i < columns; ++i)
                AppendBitmapPart(bar, RECT{145, 238, 157, 348}, 28 + 12 * i, 0);
            AppendBitmapPart(bar, RECT{157, 238, 277, 348}, 28 + 12 * columns, 0);
        } else {
            AppendBitmapPart(bar, RECT{117, 238, 277, 348}, 0, 0);
        }
        return;
    }
    // The small layout puts its own frame piece on the left and sets the strips 8 pixels lower,
    // starting at 33.
    AppendBitmapPart(frameSkin.Get(), RECT{236, 163, 269, 276}, 0, 0);
    for (std::int32_t i = 0; i < columns; ++i)
        AppendBitmapPart(bar, RECT{145, 238, 157, 348}, 33 + 12 * i, 8);
    AppendBitmapPart(bar, RECT{145, 238, 277, 348}, 33 + 12 * columns, 8);
}

bool IFACEVEHICLESTATUSWINDOW::Draw(float time) {
    if (!visible || CompassCollapsed()) return true;
    // The base draws first, so that the letters and bars below are painted over the background.
    const bool drawn = IFACEWINDOW::Draw(time);
    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    // Text and bars share one set of offsets for both layouts; this shift adapts them to the small
    // one, where BuildSkin places the strips 8 pixels down.
    if (!largeLayout) {
        x += 13;
        y += 8;
    }
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    const IFACECOLORSET* colors = GetIFACEColorSet();
    // One pixel less than the line height, to set the stacked letters closer together.
    const std::int32_t step = ifacevehiclewindows_Line(font) - 1;
    if (glyphs && glyphs->Attached) {
        glyphs->Begin(IFACE_DrawFlags, nullptr);
        glyphs->SetColor(colors ? colors->White.Packed() : 0xFFFFFFFFu);
        ifacevehiclewindows_Vertical(glyphs, "Condition", x + 21, y + 6, step);
        char text[32];
        // Runs only to gunCount, since a slot beyond it may hold the numbers of a seat without a
        // gun.
        for (std::int32_t g = 0; g < gunCount; ++g) {
            std::snprintf(text, sizeof text, "gun%d", g + 1);
            ifacevehiclewindows_Vertical(glyphs, text, x + 33 + 12 * g, y + 6, step);
            std::snprintf(text, sizeof text, "%d/%d", gunAmmo[g], gunCapacity[g]);
            ifacevehiclewindows_Vertical(glyphs, text, x + 33 + 12 * g, y + 51, step);
        }
        glyphs->End();
    }
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    static const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    // Bars grow upwards from a fixed lower edge at y + 99, so the top is that edge minus the
    // height. A full bar of 92 starts at y + 7, one of 69 at y + 30.
    const std::int32_t e = ConditionBar(condition);
    if (e > 0)
        gfx.DrawBitmap(nullptr, x + 16, y + 99 - e, 1.0f, 10, e,
                       colors ? static_cast<const float*>(colors->GoodHealth) : white, IFACE_DrawFlags);
    for (std::int32_t g = 0; g < gunCount; ++g) {
        const std::int32_t h = AmmoBar(gunAmmo[g], gunCapacity[g]);
        if (h > 0)
            gfx.DrawBitmap(nullptr, x + 28 + 12 * g, y + 99 - h, 1.0f, 10, h,
                           colors ? static_cast<const float*>(colors->CharSysCritical) : white, IFACE_DrawFlags);
    }
    return drawn;
}

void IFACEVEHICLESTATUSWINDOW::OnButtonClick(IFACEOBJECT* button) {
    // Only flips the setting; the caption and the button's width follow in the next answered
    // Update.
    if (button && button == acceptButton) autoAccept = autoAccept ? 0 : 1;
}
