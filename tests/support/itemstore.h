// The character system's containers as a test's character-system stand-in answers them:
// the quick slots (128, 129), the character containers (165, sub-kinds 3, 1, 2 for kinds
// 3, 16, 17), the 40-position container (184 to move, 186 and 210 to read and write), the
// open world container (166, handed to the share's 8009 as the character system does),
// the trade factor (138) and the money (126). It owns the items it holds.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

class BASEPLAYERCHARSYS;
class CS_BASEITEMDATA;
class TESTCHARSYSTEM;

namespace testsupport {

class ItemStore {
public:
    ItemStore() = default;
    ~ItemStore();
    ItemStore(const ItemStore&) = delete;
    ItemStore& operator=(const ItemStore&) = delete;

    // The answers go to the stand-in, 166 through the share's own message table; both
    // must outlive the store's use. 163, 174 and 204 are taken as they come.
    void Install(TESTCHARSYSTEM* cs, BASEPLAYERCHARSYS* share);

    CS_BASEITEMDATA* At(int kind, int position) const;
    CS_BASEITEMDATA* Take(int kind, int position);  // the caller owns it again
    bool Place(int kind, int position, CS_BASEITEMDATA* item);  // false when refused or taken

    std::map<std::pair<int, int>, CS_BASEITEMDATA*> slots;  // (kind, position); owned
    std::set<int> refusePut;                                // kinds whose put is refused
    std::set<int> stuck;                                    // 40-container positions 210 does not change
    float tradeFactor = 1.0f;
    bool answersFactor = true;
    bool refuseMoney = false;
    std::int32_t money = 10000;
};

}  // namespace testsupport
