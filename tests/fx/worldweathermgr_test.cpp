/*
 * Checks that WorldWeatherManager records what it is told, keeping the kind and payload of the
 * latest message and a running count, and that its save, restore and frame steps leave the stored
 * payload alone.
 */
#include "fx/worldweathermgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/hostcontext.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WorldWeatherManagerStandIn, KeepsTheLastWeatherMessageItWasTold) {
    HOSTCONTEXT context{};
    WorldWeatherManager weather(&context);
    EXPECT_EQ(weather.GetContext(), &context);
    EXPECT_EQ(weather.GetMessageCount(), 0u);

    // A weather message after its type byte: sub-type 1, weather id 65004, reserved, two minutes.
    const Bytes first = {0xEC, 0xFD, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0};
    // The first two payload bytes are the id, low byte first: 0xFD * 256 + 0xEC = 64768 + 236 =
    // 65004.
    weather.OnWeatherMessage(1, static_cast<std::int32_t>(first.size()), first.data());
    EXPECT_EQ(weather.GetLastKind(), 1);
    EXPECT_EQ(weather.GetLastPayload(), first);

    const std::uint8_t second[] = {7, 8, 9};
    weather.OnWeatherMessage(3, 2, second);
    EXPECT_EQ(weather.GetLastKind(), 3);
    EXPECT_EQ(weather.GetLastPayload(), (Bytes{7, 8})) << "only the given length is kept";
    EXPECT_EQ(weather.GetMessageCount(), 2u);

    // The steps around a world change and a frame step change nothing that was told.
    weather.SaveWeatherState();
    weather.RestoreWeatherState();
    weather.ProcessWeather();
    EXPECT_EQ(weather.GetLastPayload(), (Bytes{7, 8}));
}

TEST(WorldWeatherManagerStandIn, AMessageWithoutPayloadKeepsNone) {
    HOSTCONTEXT context{};
    WorldWeatherManager weather(&context);
    const std::uint8_t data[] = {1, 2};
    struct Case {
        const char* what;
        std::int32_t length;
        const std::uint8_t* data;
    } cases[] = {{"no data", 4, nullptr}, {"length 0", 0, data}, {"negative length", -1, data}};
    for (const Case& c : cases) {
        // A filled message goes first, so that an empty payload afterwards cannot be a leftover of
        // the previous case.
        weather.OnWeatherMessage(1, 2, data);
        weather.OnWeatherMessage(1, c.length, c.data);
        EXPECT_TRUE(weather.GetLastPayload().empty()) << c.what;
    }
    // Two messages in each of three cases make 6: a message without payload still counts.
    EXPECT_EQ(weather.GetMessageCount(), 6u);
}

}  // namespace
