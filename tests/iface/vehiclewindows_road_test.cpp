// The vehicle windows on the sample installation, headless on the real device, under a
// real HUD root and a controller sitting in a vehicle: the seat window opened by the
// game's seat request lists the free seats, holds its skin while open and sends the
// chosen seat to the controller, and gives the seat up when the vehicle is out of reach;
// the status window lays out its bar columns by the guns, draws the condition and
// ammunition bars, names the occupants and answers vehicle requests while auto accept
// is on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "gamebase/worldmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacevehiclewindows.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/testhudcontroller.h"
#include "tests/support/vehicledouble.h"

namespace vehiclewindowsroad {

using testsupport::Rgb;
using testsupport::VehicleSeatStatus;
using testsupport::VehicleStatusRecord;

constexpr int kWidth = 1024, kHeight = 768;
constexpr std::uint16_t kRover = 1, kHauler = 2;  // the sample's vehicles: 4 and 12 seats
constexpr std::uint32_t kVehicleActor = 40;
constexpr std::uint32_t kCtrlAnswer = 203;

Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
Rgb PixelAt(int x, int y) {
    const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
    return pixel.size() == 1 ? Channels(pixel[0]) : Rgb{-1, -1, -1};
}
bool Near(Rgb a, Rgb b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
Rgb Of(const IFACECOLOR& colour) { return {int(colour.R()), int(colour.G()), int(colour.B())}; }
// Rows of the column whose pixel is near the colour.
int RowsNear(int x, int top, int bottom, Rgb colour) {
    int rows = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(x, top, 1, bottom - top)) rows += Near(Channels(p), colour);
    return rows;
}

class VehicleWindowsRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_NO_THROW(Def::CreateDatabase());
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        world = std::make_unique<WORLDMGR>(&hud.context, nullptr);
        hud.context.worldManager = world.get();
        root = std::make_unique<BASEIFACE>(&hud.context, &controller);
        root->SetHudMode(HudMode::Cursor);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(hud.Frame([&] { return root->Draw(time += 0.1f, 1); }));
    }
    void TearDown() override {
        root.reset();
        hud.context.worldManager = nullptr;
        world.reset();
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.texts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
        hud.Stop();
    }
    std::int16_t Refs(std::uint16_t id) const {
        const RSCENTRY* entry = hud.textures->FindEntry(id, 3);
        return entry ? entry->refCount : -1;
    }
    // The game's seat request through the HUD root's trigger.
    bool RequestSeat(const VEHICLESEATREQUEST& request) {
        std::uint8_t block[16] = {};
        const std::int32_t sub = HUDTRIGGER_SEATSELECT;
        std::memcpy(block, &sub, sizeof sub);
        const VEHICLESEATREQUEST* pointer = &request;
        std::memcpy(block + 8, &pointer, sizeof pointer);
        return root->HandleMessage(HUDREQ_TRIGGER, sizeof block, block);
    }
    testsupport::TestHudPlayer* AddActor(std::uint32_t id, kvVector3 at, const std::string& name = {}) {
        auto* actor = new testsupport::TestHudPlayer(&hud.context, id);
        actor->name = name;
        actor->SetPosition(at);
        EXPECT_TRUE(world->AddActor(actor));
        return actor;
    }
    // The status window's update, then two frames of it alone: skins fetched in the first
    // reach the device with the second, which is read back.
    void ShowStatus() {
        IFACEVEHICLESTATUSWINDOW& status = *root->vehicleStatus;
        status.Update(0.1f);
        hud.Frame([&] { return status.Draw(time += 0.1f); });
        ASSERT_TRUE(hud.Frame([&] { return status.Draw(time += 0.1f); }));
    }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<WORLDMGR> world;
    testsupport::VehicleTestController controller;
    std::unique_ptr<BASEIFACE> root;
    float time = 0.0f;
};

TEST_F(VehicleWindowsRoad, TheSeatRequestListsTheFreeSeatsAndTheChoiceReachesTheController) {
    AddActor(kVehicleActor, {10.0f, 0.0f, 10.0f});
    IFACEVEHICLESEATWINDOW& seat = *root->vehicleSeat;
    ASSERT_EQ(seat.GetVehicle(), IFACEVEHICLESEATWINDOW::NoVehicle);
    // The choose button holds the sheet for its life; the skin only while the window is open.
    const std::int16_t held = Refs(IFACEVEHICLESEATWINDOW::SkinId);
    ASSERT_GE(held, 0);

    ASSERT_TRUE(RequestSeat({kVehicleActor, kRover, 0b101}));
    ASSERT_TRUE(root->IsVehicleSeatOpen());
    ASSERT_TRUE(seat.IsOpen());
    EXPECT_EQ(seat.GetVehicle(), static_cast<std::int32_t>(kVehicleActor));
    EXPECT_EQ(Refs(IFACEVEHICLESEATWINDOW::SkinId), held + 1) << "the skin is held while open";
    IFACETEXTLIST& list = *seat.GetSeatList();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetRowText(0), "Driver");
    EXPECT_EQ(list.GetRowData(0), 0);
    EXPECT_STREQ(list.GetRowText(1), "Rear left");
    EXPECT_EQ(list.GetRowData(1), 2);
    EXPECT_EQ(seat.GetX(), (kWidth - 256) / 2);
    EXPECT_EQ(seat.GetY(), kHeight / 4);

    // The skin drawn: the header band and the body.
    hud.Frame([&] { return seat.Draw(time += 0.1f); });
    ASSERT_TRUE(hud.Frame([&] { return seat.Draw(time += 0.1f); }));
    const IFACECOLOR& tint = GetIFACEColorSet()->Default;
    auto tinted = [&](Rgb texel) {
        return Rgb{int(texel.r * tint.R() / 255.0f), int(texel.g * tint.G() / 255.0f), int(texel.b * tint.B() / 255.0f)};
    };
    EXPECT_TRUE(Near(PixelAt(seat.GetX() + 100, seat.GetY() + 10), tinted({0x2c, 0x4a, 0x6c}), 6))
        << PixelAt(seat.GetX() + 100, seat.GetY() + 10);
    EXPECT_TRUE(Near(PixelAt(seat.GetX() + 3, seat.GetY() + 60), tinted({0x14, 0x22, 0x32}), 6))
        << PixelAt(seat.GetX() + 3, seat.GetY() + 60);

    // No selection: the choose button sends nothing.
    seat.OnButtonClick(seat.GetChooseButton());
    EXPECT_TRUE(controller.Of(kCtrlAnswer).empty());
    EXPECT_TRUE(root->IsVehicleSeatOpen());

    // The second row chosen: {11, vehicle, seat 2} reaches the controller and the window closes.
    ASSERT_NE(list.GetRow(1), nullptr);
    std::int32_t listX = 0, listY = 0;
    list.AddScreenOffset(&listX, &listY);
    ASSERT_TRUE(list.OnRelease(listX + 5, listY + list.GetLineHeight() + list.GetLineHeight() / 2));
    ASSERT_EQ(list.GetSelection(), 1);
    seat.OnButtonClick(seat.GetChooseButton());
    const auto answers = controller.Of(kCtrlAnswer);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].size(), 12u);
    std::int32_t block[3] = {};
    std::memcpy(block, answers[0].data(), sizeof block);
    EXPECT_EQ(block[0], 11);
    EXPECT_EQ(block[1], static_cast<std::int32_t>(kVehicleActor));
    EXPECT_EQ(block[2], 2);
    EXPECT_FALSE(root->IsVehicleSeatOpen());
    EXPECT_FALSE(seat.IsOpen());
    EXPECT_EQ(Refs(IFACEVEHICLESEATWINDOW::SkinId), held) << "closing gives the skin back";
}

TEST_F(VehicleWindowsRoad, SeatListsFollowTheFreeSetTheDefinitionAndTheRecordsSize) {
    struct Case {
        std::uint16_t definition;
        std::uint16_t free;
        std::vector<std::int32_t> seats;
    } const cases[] = {
        {kRover, 0b1111, {0, 1, 2, 3}},
        {kRover, 0b1000, {3}},
        {kRover, 0, {}},
        {kRover, 0xFFF0, {}},  // the vehicle has no seats past its fourth
        {kHauler, 0xFFFF, {0, 1, 2, 3, 4, 5, 6, 7}},  // never more than eight
        {999, 0xFFFF, {}},  // no such vehicle
    };
    IFACEVEHICLESEATWINDOW& seat = *root->vehicleSeat;
    const std::int16_t held = Refs(IFACEVEHICLESEATWINDOW::SkinId);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.definition << " free " << c.free);
        const VEHICLESEATREQUEST request{kVehicleActor, c.definition, c.free};
        ASSERT_TRUE(seat.OpenWithData(&request, sizeof request));
        std::vector<std::int32_t> listed;
        for (std::int32_t i = 0; i < seat.GetSeatList()->GetCount(); ++i) listed.push_back(seat.GetSeatList()->GetRowData(i));
        EXPECT_EQ(listed, c.seats);
        seat.Close();
    }
    // A short or missing record lists nothing and keeps no vehicle.
    const std::uint8_t shortRecord[4] = {40, 0, 0, 0};
    ASSERT_TRUE(seat.OpenWithData(shortRecord, sizeof shortRecord));
    EXPECT_EQ(seat.GetSeatList()->GetCount(), 0);
    ASSERT_TRUE(seat.OpenWithData(nullptr, 0));
    EXPECT_EQ(seat.GetVehicle(), IFACEVEHICLESEATWINDOW::NoVehicle);
    seat.Close();
    EXPECT_EQ(Refs(IFACEVEHICLESEATWINDOW::SkinId), held) << "reopening never stacks the skin";
}

TEST_F(VehicleWindowsRoad, WalkingOutOfReachOrLosingTheVehicleGivesTheSeatUp) {
    AddActor(kVehicleActor, {0.0f, 0.0f, 0.0f});
    IFACEVEHICLESEATWINDOW& seat = *root->vehicleSeat;
    ASSERT_TRUE(RequestSeat({kVehicleActor, kRover, 0b11}));
    controller.position = {600.0f, 0.0f, 799.0f};  // 999.6 away
    seat.Update(0.1f);
    EXPECT_TRUE(root->IsVehicleSeatOpen()) << "within reach";
    controller.position = {600.0f, 0.0f, 801.0f};  // 1000.6 away
    seat.Update(0.1f);
    EXPECT_FALSE(root->IsVehicleSeatOpen()) << "out of reach: closed through the trigger";
    EXPECT_TRUE(controller.Of(kCtrlAnswer).empty()) << "without a choice";
    // Closed, it asks nothing more of the root however far the player goes.
    const std::size_t sent = controller.received.size();
    for (int i = 0; i < 5; ++i) seat.Update(0.1f);
    EXPECT_EQ(controller.received.size(), sent);

    ASSERT_TRUE(RequestSeat({kVehicleActor + 1, kRover, 0b11}));  // a vehicle the world does not hold
    ASSERT_TRUE(root->IsVehicleSeatOpen());
    seat.Update(0.1f);
    EXPECT_FALSE(root->IsVehicleSeatOpen());
    EXPECT_TRUE(controller.Of(kCtrlAnswer).empty());
}

TEST_F(VehicleWindowsRoad, TheStatusWindowShowsOnlyInAVehicleWithColumnsByTheGuns) {
    IFACEVEHICLESTATUSWINDOW& status = *root->vehicleStatus;
    status.Update(0.1f);
    EXPECT_FALSE(status.IsShown());
    EXPECT_FALSE(status.IsVisible());

    struct Case {
        std::vector<VehicleSeatStatus> seats;
        std::int32_t guns, columns;
    } const cases[] = {
        {{{}, {}, {}, {}}, 0, 3},
        {{{5, 1, 10, 20}, {}, {}, {}}, 1, 3},
        {{{5, 1, 10, 20}, {1023, 1, 3, 6}, {1023, 1, 0, 0}, {}}, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guns);
        controller.status = VehicleStatusRecord(kRover, 200, c.seats);
        status.Update(0.1f);
        EXPECT_TRUE(status.IsShown());
        EXPECT_TRUE(status.IsVisible());
        EXPECT_EQ(status.GetGunCount(), c.guns);
        EXPECT_EQ(status.GetColumns(), c.columns);
        EXPECT_EQ(status.GetWidth(), 12 * c.columns + 171) << "the small layout";
        EXPECT_EQ(status.GetSeatList()->GetCount(), 4);
    }
    EXPECT_EQ(status.GetGunCapacity(2), 1) << "a capacity of 0 counts as 1";
    EXPECT_EQ(status.GetCondition(), 200);

    // A record that says twelve seats, on a vehicle of twelve: eight entries read.
    controller.status = VehicleStatusRecord(kHauler, 10, std::vector<VehicleSeatStatus>(8), 12);
    status.Update(0.1f);
    EXPECT_EQ(status.GetSeatList()->GetCount(), 8);
    EXPECT_EQ(status.GetOccupantList()->GetCount(), 8);
    // And one that says twelve on the four-seat vehicle: four.
    controller.status = VehicleStatusRecord(kRover, 10, std::vector<VehicleSeatStatus>(8), 12);
    status.Update(0.1f);
    EXPECT_EQ(status.GetSeatList()->GetCount(), 4);

    controller.status.reset();
    status.Update(0.1f);
    EXPECT_FALSE(status.IsShown());
    EXPECT_FALSE(status.IsVisible()) << "hidden once the player leaves the vehicle";
}

TEST_F(VehicleWindowsRoad, OccupantsAreNamedByTheirActorsOrAsUnknown) {
    AddActor(61, {0.0f, 0.0f, 0.0f}, "Wanderer");
    controller.status = VehicleStatusRecord(kRover, 255, {{61}, {1023}, {77}, {}});
    IFACEVEHICLESTATUSWINDOW& status = *root->vehicleStatus;
    status.Update(0.1f);
    IFACETEXTLIST& occupants = *status.GetOccupantList();
    ASSERT_EQ(occupants.GetCount(), 4);
    EXPECT_STREQ(occupants.GetRowText(0), "Wanderer");
    EXPECT_STREQ(occupants.GetRowText(1), "<unknown>") << "a free seat";
    EXPECT_STREQ(occupants.GetRowText(2), "<unknown>") << "an actor the world does not hold";
    IFACETEXTLIST& seats = *status.GetSeatList();
    EXPECT_STREQ(seats.GetRowText(0), "Driver");
    EXPECT_STREQ(seats.GetRowText(3), "Rear right");
}

TEST_F(VehicleWindowsRoad, TheConditionAndAmmunitionBarsAreDrawnToScale) {
    IFACEVEHICLESTATUSWINDOW& status = *root->vehicleStatus;
    const IFACECOLORSET& colors = *GetIFACEColorSet();
    struct Case {
        std::uint16_t condition;
        std::int32_t bar;
    } const cases[] = {{255, 92}, {0, 0}, {128, 46}, {300, 92}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(IFACEVEHICLESTATUSWINDOW::ConditionBar(c.condition), c.bar);
        controller.status = VehicleStatusRecord(kRover, c.condition, {{5, 1, 30, 20}, {}, {}, {}});
        ShowStatus();
        // The small layout's origin is the window moved by (13, 8); the bar stands on y + 99.
        const int x = status.GetX() + 13, y = status.GetY() + 8;
        EXPECT_EQ(RowsNear(x + 20, y, y + 100, Of(colors.GoodHealth)), c.bar);
        // One gun with 30 of 20 rounds: the full ammunition bar.
        EXPECT_EQ(RowsNear(x + 32, y, y + 100, Of(colors.CharSysCritical)), 92);
    }
    EXPECT_EQ(IFACEVEHICLESTATUSWINDOW::AmmoBar(5, 20), 23);
    EXPECT_EQ(IFACEVEHICLESTATUSWINDOW::AmmoBar(5, 0), 92) << "a capacity of 0 counts as 1";
    EXPECT_EQ(IFACEVEHICLESTATUSWINDOW::AmmoBar(-3, 20), 0);

    // Out of the vehicle nothing is drawn.
    controller.status.reset();
    ShowStatus();
    const int x = status.GetX() + 13, y = status.GetY() + 8;
    EXPECT_EQ(RowsNear(x + 20, y, y + 100, Of(colors.GoodHealth)), 0);
}

TEST_F(VehicleWindowsRoad, AutoAcceptAnswersVehicleRequestsOnlyWhileShown) {
    IFACEVEHICLESTATUSWINDOW& status = *root->vehicleStatus;
    controller.status = VehicleStatusRecord(kRover, 100, {{}, {}, {}, {}});
    status.Update(0.1f);
    ASSERT_TRUE(status.IsShown());
    EXPECT_FALSE(status.AcceptsRequests());
    status.OnButtonClick(status.GetAcceptButton());
    EXPECT_TRUE(status.AcceptsRequests());
    status.Update(0.1f);
    EXPECT_STREQ(status.GetAcceptButton()->GetText(), "Auto accept: on");

    // A vehicle request (kind 5) is answered at once, as yes, to the controller.
    std::uint8_t request[24] = {};
    const std::int32_t kind = 5, id = 77;
    std::memcpy(request, &kind, 4);
    std::memcpy(request + 4, &id, 4);
    ASSERT_TRUE(root->HandleMessage(HUDREQ_REQUEST, sizeof request, request));
    const auto answers = controller.Of(kCtrlAnswer);
    ASSERT_EQ(answers.size(), 1u);
    std::int32_t head[4] = {};
    std::memcpy(head, answers[0].data(), sizeof head);
    EXPECT_EQ(head[0], 9);
    EXPECT_EQ(head[1], 6);
    EXPECT_EQ(head[2], 77);
    EXPECT_EQ(head[3], 1);

    // Out of the vehicle the setting stays but nothing is accepted.
    controller.status.reset();
    status.Update(0.1f);
    EXPECT_FALSE(status.AcceptsRequests());
    status.OnButtonClick(status.GetAcceptButton());
    controller.status = VehicleStatusRecord(kRover, 100, {{}, {}, {}, {}});
    status.Update(0.1f);
    EXPECT_FALSE(status.AcceptsRequests()) << "the click toggled it back off";
}

}  // namespace vehiclewindowsroad
