// The interface factory: the terminal system by type id and not announced, and the listed
// id that makes nothing. The main-menu definition builds its shell from an installation,
// so its making and announcement are tested with one (tests/mainmenu/mainmenudef_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gamebase/componentfactory.h"
#include "gamebase/interfacefactory.h"
#include "gamebase/objectfactories.h"
#include "host/hostcontext.h"
#include "terminal/icvsterminalsystem.h"
#include "tests/support/announcements.h"
#include "tests/support/scopedregistry.h"

namespace {

class InterfaceFactoryTest : public ::testing::Test {
protected:
    // The raw pointer from CreateComponent goes straight into a unique_ptr, so a made component is
    // destroyed when the test drops it, while the fixture's context still exists. With size and
    // data left out, the call passes 0 and null.
    std::unique_ptr<COMPONENT> Create(std::uint32_t category, std::uint32_t typeId, std::int32_t size = 0,
                                      const std::byte* data = nullptr) {
        return std::unique_ptr<COMPONENT>(
            CreateComponent(GetComponentFactory(), &context, category, typeId, 0, size, data, 0.0f));
    }

    static constexpr CREATORMAKER makers[] = {MakeInterfaceCreator};
    testsupport::ScopedRegistry registry{makers};
    HOSTCONTEXT context{};
    testsupport::Announcements announcements;
};

TEST_F(InterfaceFactoryTest, TheTerminalSystemIsMadeWithTheContextAndNotAnnounced) {
    const std::byte ignored[8]{};
    // The outcome must be the same with no creation data and with eight zero bytes of it.
    for (std::int32_t size : {0, 8}) {
        const auto made = Create(9, 40000, size, size ? ignored : nullptr);
        // The cast gives null both for a missing component and for one of another type, so the
        // assertion stops either before the pointer is used.
        const auto* terminal = dynamic_cast<const ICVSTERMINALSYSTEM*>(made.get());
        ASSERT_NE(terminal, nullptr) << size;
        EXPECT_EQ(terminal->GetContext(), &context);
        EXPECT_EQ(made->QueryInterface(1), made.get());
    }
    EXPECT_TRUE(announcements.heard.empty());
}

TEST_F(InterfaceFactoryTest, TheThirdListedIdOtherIdsAndOtherCategoriesMakeNothing) {
    struct Case {
        std::uint32_t category, typeId;
    };
    // 40001 is a listed id that still makes nothing. 39999 and 40003 lie just outside the listed
    // range, and the remaining pairs put listed ids under categories other than 9.
    const Case cases[] = {{9, 40001}, {9, 40003}, {9, 39999}, {7, 40000}, {3, 40002}, {6, 40000}, {102, 40002}};
    for (const Case& c : cases) EXPECT_EQ(Create(c.category, c.typeId), nullptr) << c.category << ", " << c.typeId;
    EXPECT_TRUE(announcements.heard.empty());
}

TEST(InterfaceFactoryList, TheListIsTheThreeIds) {
    std::int32_t count = 0;
    std::unique_ptr<std::int32_t[]> ids;
    // The vector below is built from count and ids, so a failed listing must end the test here.
    ASSERT_TRUE(ListInterfaceTypeIds(count, ids));
    EXPECT_EQ(std::vector<std::int32_t>(ids.get(), ids.get() + count),
              (std::vector<std::int32_t>{40000, 40001, 40002}));
}

}  // namespace
