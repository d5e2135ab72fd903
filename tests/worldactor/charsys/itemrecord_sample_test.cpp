// Every item of the installed sample definitions, made new: its record reads back to
// the same bytes and writes the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "host/hostcontext.h"
#include "tests/support/installation.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/baseitemdata.h"

namespace {

using itemrecord_sample_test_Item = std::unique_ptr<CS_BASEITEMDATA, void (*)(CS_ITEMDATA*)>;

// Sets up the sample's definitions for each test and drops them afterwards, as the rows are
// reached through Def's static functions and not through the fixture.
class ItemRecordSample : public testfiles::InstallationTest {
protected:
    // The base class must be set up first, because Install() is used right after it, and the
    // folders must be set before the database is created.
    void SetUp() override {
        InstallationTest::SetUp();
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(Install().string()));
        ASSERT_NO_THROW(Def::CreateDatabase());
    }
    void TearDown() override { Def::DestroyDatabase(); }

private:
    testfiles::SavedFolders saved_;
};

TEST_F(ItemRecordSample, EverySampleItemReadsBackToItsOwnBytes) {
    HOSTCONTEXT context{};
    std::size_t made = 0;
    for (const Def::Item& row : Def::GetItems()) {
        SCOPED_TRACE(row.EntryId);
        // Both ends of the quality range and a middle value, as quality can change the bytes that
        // are written.
        for (const float quality : {0.0f, 120.0f, 255.0f}) {
            itemrecord_sample_test_Item item(
                CS_BASEITEMDATA::CreateNewItem(&context, static_cast<std::uint16_t>(row.EntryId), 20.0f, quality, 1),
                DeleteItemData);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->GetType(), row.EntryId);
            const std::vector<std::uint8_t> bytes = item->Serialize();
            itemrecord_sample_test_Item again(
                CS_BASEITEMDATA::CreateFromRecord(&context, bytes.data(), static_cast<std::int32_t>(bytes.size())),
                DeleteItemData);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->Serialize(), bytes);
            // The buffer is exactly as long as the record, so WriteRecord must manage without
            // spare room and return the full length.
            std::vector<std::uint8_t> written(bytes.size());
            EXPECT_EQ(again->WriteRecord(written.data(), static_cast<std::int32_t>(written.size())),
                      static_cast<std::int32_t>(bytes.size()));
            EXPECT_EQ(written, bytes);
            EXPECT_EQ(item->IsStackable(), row.Stackable);
            EXPECT_EQ(item->GetGrade(), row.Grade);
            ++made;
        }
    }
    // Counts items made, three for each row, so a sample of fewer than seven rows fails instead of
    // passing with little or nothing checked.
    EXPECT_GE(made, 3u * 7u) << "the sample holds items";
}

}  // namespace
