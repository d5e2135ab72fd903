// The saved controller: whatever deletes a controller clears every handle that holds it,
// and handles that have gone are no longer touched.
#include "worldactor/player/ctrlactor.h"

#include <gtest/gtest.h>

#include <memory>

namespace ctrlactor_test {

class Ctrl : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t, std::int32_t, void*) override { return false; }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return false; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
};

TEST(CtrlActorHandle, DeletingAControllerClearsEveryHandleOnItAndNoOther) {
    auto gone = std::make_unique<Ctrl>();
    Ctrl stays;
    CTRLACTORHANDLE first(gone.get());
    CTRLACTORHANDLE second(gone.get());
    CTRLACTORHANDLE other(&stays);
    CTRLACTORHANDLE empty;
    {
        // A handle that went before the controller is off the list.
        CTRLACTORHANDLE shortLived(gone.get());
    }
    EXPECT_EQ(first.Get(), gone.get());
    gone.reset();
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_EQ(other.Get(), &stays);
    EXPECT_EQ(empty.Get(), nullptr);
}

TEST(CtrlActorHandle, ForgettingByHandOrNothingLeavesTheRestAlone) {
    Ctrl one, two;
    CTRLACTORHANDLE a(&one), b(&two);
    CTRLACTORHANDLE::Forget(nullptr);
    EXPECT_EQ(a.Get(), &one);
    CTRLACTORHANDLE::Forget(&one);
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), &two);
}

}  // namespace ctrlactor_test
