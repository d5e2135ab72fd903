// Item moves: opening and closing a world container, the player's take and put on it,
// moves between the containers where this player is the authority (buying from and
// selling to a trader among them), and sorting a container with its consistency check.
#include "worldactor/player/baseplayercharsys.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/itemdefs.h"
#include "definitions/textrscmgr.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "worldactor/actors/itemcontainer.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/itemproperty.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playermessages.h"

namespace {

template <typename T>
T baseplayercharsys_items_Get(const void* block, std::size_t offset) {
    // Some fields sit at odd places, such as the 32-bit container id at offset 2 of a sort
    // request, so the value is copied out instead of read through a cast pointer.
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(block) + offset, sizeof value);
    return value;
}

template <typename T>
void baseplayercharsys_items_Put(void* block, std::size_t offset, T value) {
    // Pointers are stored in the block as raw bytes too. The type named at the call must match
    // what the receiver reads back, for nothing else in the block tells it.
    std::memcpy(static_cast<BYTE*>(block) + offset, &value, sizeof value);
}

// Container kinds of a move.
constexpr BYTE baseplayercharsys_items_Ground = 0;
constexpr BYTE baseplayercharsys_items_Thrown = 1;
constexpr BYTE baseplayercharsys_items_QuickSlots = 2;
constexpr BYTE baseplayercharsys_items_Inventory = 3;
constexpr BYTE baseplayercharsys_items_OpenContainer = 4;
constexpr BYTE baseplayercharsys_items_Trader = 5;
constexpr BYTE baseplayercharsys_items_TradeInventory = 16;
constexpr BYTE baseplayercharsys_items_OtherTradeInventory = 17;
constexpr BYTE baseplayercharsys_items_LargeContainer = 18;

// Kinds the character system holds itself. MoveItem leaves a move between two of them entirely to
// it.
bool baseplayercharsys_items_IsOwnKind(BYTE kind) {
    return kind == 2 || kind == 3 || kind == 16 || kind == 17 || kind == 18;
}
// Kinds 6 to 15 and those above 18 are no container; MoveItem refuses them as a destination before
// taking anything.
bool baseplayercharsys_items_IsContainerKind(BYTE kind) { return kind <= 5 || kind == 16 || kind == 17 || kind == 18; }
bool baseplayercharsys_items_IsTradeKind(BYTE kind) { return kind == 16 || kind == 17; }

// Sub-kinds of the character containers in character-system 165.
BYTE baseplayercharsys_items_SubKind(BYTE kind) { return kind == 16 ? 1 : (kind == 17 ? 2 : 3); }

// How many positions SortContainer scans: 33 in an opened container, 40 in the large one.
constexpr std::int32_t baseplayercharsys_items_ContainerPositions = 33;
constexpr std::int32_t baseplayercharsys_items_LargePositions = 40;
// MoveItem treats a container as full above this number, that is from 33 occupied positions on.
constexpr std::int32_t baseplayercharsys_items_FullAbove = 32;  // occupied positions
constexpr std::int32_t baseplayercharsys_items_ReleaseBuffer = 10000;
// Room for the record through which BuyItem copies an item; goods whose record does not fit cannot
// be bought.
constexpr std::int32_t baseplayercharsys_items_CopyRecord = 200;
// Largest count of one purchase. The whole-stack value 0xFFFF lies above it and is refused as
// well.
constexpr std::int32_t baseplayercharsys_items_MaxPurchase = 250;
constexpr std::uint32_t baseplayercharsys_items_TradeReason = 22;
constexpr std::uint32_t baseplayercharsys_items_TradeExperience = 40;
constexpr std::uint32_t baseplayercharsys_items_WorldStateKind = 10;
constexpr std::uint32_t baseplayercharsys_items_PlayerTextKind = 4012;
constexpr std::uint32_t baseplayercharsys_items_ShowTextBase = 100;
// As a count in TakeOrPutOpenContainer it takes whatever the position holds, with no comparison
// against the stack.
constexpr std::uint16_t baseplayercharsys_items_WholeStack = 0xFFFF;
constexpr std::size_t baseplayercharsys_items_NameLength = 256;
// Items the trader takes only into the inventory: those carrying one of these blocks.
constexpr std::uint8_t baseplayercharsys_items_KeptKinds[] = {3, 2, 4, 8};

// Control messages: type, the player number (low 10 bits of its id), sub-type.
constexpr BYTE baseplayercharsys_items_ControlType = 21;
constexpr BYTE baseplayercharsys_items_ServerStation = 255;

// Fills the first four bytes; the callers put their payload from offset 4 on.
void baseplayercharsys_items_Head(BYTE* bytes, std::uint32_t playerId, BYTE subType) {
    bytes[0] = baseplayercharsys_items_ControlType;
    baseplayercharsys_items_Put<std::uint16_t>(bytes, 1, static_cast<std::uint16_t>(playerId & 0x3FF));
    bytes[3] = subType;
}

// Direction of one sort kind and the text reported once it has succeeded.
struct baseplayercharsys_items_SortEntry {
    bool ascending;
    const char* text;
};
// Indexed by the kind byte of the request. SortContainer treats kinds below 2 as sorting by name
// and the others by tech level, so the rows must stay in this order.
const baseplayercharsys_items_SortEntry baseplayercharsys_items_SortTable[4] = {
    {true, "Container sorted by name, ascending"},
    {false, "Container sorted by name, descending"},
    {true, "Container sorted by tech level, ascending"},
    {false, "Container sorted by tech level, descending"},
};

// One scanned position during a sort. Empty positions get a record too, so gaps are moved and
// counted like items. The pointer does not own the item.
struct baseplayercharsys_items_Record {
    // Where the item was when gathering began. It does not change, and a failed sort uses it to
    // put things back.
    std::int32_t start;
    // Where the item is right now, kept up to date through every exchange.
    std::int32_t current;
    // Null for an empty position.
    CS_BASEITEMDATA* item;
    std::string name;
    // The lowest possible value for an empty position, so it sorts below real levels.
    std::int32_t techLevel;
    std::uint32_t type;
};

// Null gives an empty string. The cast to unsigned char is needed because toupper is undefined for
// negative values, which a plain char above 127 may have.
std::string baseplayercharsys_items_Upper(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

const char* baseplayercharsys_items_Text(HOSTCONTEXT* context, std::uint16_t index) {
    // Null when the context or its text table is missing; the upper-case helper turns that into an
    // empty word.
    return context && context->texts ? context->texts->GetText(index, playermsg::ItemTextGroup) : nullptr;
}

// The quality word of an item with quality values; empty for one without.
std::string baseplayercharsys_items_QualityWord(HOSTCONTEXT* context, const CS_BASEITEMDATA& item) {
    // An item without conditions has no quality word, so its name is left whole.
    const std::int32_t n = item.GetConditionCount();
    if (n < 1) return {};
    std::uint16_t index;
    // A first condition of 0 means broken and overrides the quality values.
    if (item.GetCondition(0) == 0) {
        index = playermsg::ItemTextBroken;
    } else {
        std::int32_t q;
        if (n <= 2) {
            q = item.GetCondition(1);
        } else {
            std::int32_t sum = 0;
            // Averages the entries between the first and the last. With five conditions, entries 1
            // to 3 count: 60, 80 and 100 give 80.
            for (std::int32_t i = 1; i <= n - 2; ++i) sum += item.GetCondition(i);
            q = sum / (n - 2);
        }
        // Steps of 25 choose the word, so 80 leads to step 3. From 250 on the step stays at 10,
        // which keeps the index inside the quality words.
        index = static_cast<std::uint16_t>(playermsg::ItemTextQuality + std::min(q / 25, 10));
    }
    return baseplayercharsys_items_Upper(baseplayercharsys_items_Text(context, index));
}

// The sort name: the item's name in upper case without its quality word.
std::string baseplayercharsys_items_SortName(HOSTCONTEXT* context, const CS_BASEITEMDATA& item) {
    // An item type without a definition row sorts under an empty name.
    const Def::Item* row = FindItemDef(item.GetType());
    std::string name = baseplayercharsys_items_Upper(row ? row->Name.c_str() : "");
    if (name.size() > baseplayercharsys_items_NameLength) name.resize(baseplayercharsys_items_NameLength);
    // The word is taken out so that pieces of the same item in different condition sort together.
    // Both strings are upper case, so the search does not depend on spelling, and just the first
    // occurrence is cut.
    const std::string word = baseplayercharsys_items_QualityWord(context, item);
    if (!word.empty())
        if (const std::size_t at = name.find(word); at != std::string::npos) name.erase(at, word.size());
    return name;
}

}  // namespace

// ---- helpers

bool BASEPLAYERCHARSYS::ClientInSync() {
    // The screen gets the station in byte 0 and answers in byte 1. An unanswered question counts
    // as not in sync, so the move goes on.
    BYTE block[2] = {static_cast<BYTE>(OwnerId() & 0xFF), 0};
    return ClientScreenMessage(playermsg::ItemScreenInSync, sizeof block, block) && block[1] != 0;
}

bool BASEPLAYERCHARSYS::PlayerMayNotAct() {
    // No player means no acting, but a player that leaves the question unanswered may act.
    if (!ownerPlayer) return true;
    BYTE answer = 0;
    return ownerPlayer->ProcessMessage(25, sizeof answer, &answer) && answer != 0;
}

void BASEPLAYERCHARSYS::MoveNotice(const char* text) {
    static const char empty[] = "";
    // The block carries pointers, so the text must stay valid until the screen message returns.
    BYTE block[24] = {};
    block[0] = static_cast<BYTE>(OwnerId() & 0xFF);
    baseplayercharsys_items_Put<const char*>(block, 8, text);
    baseplayercharsys_items_Put<const char*>(block, 16, empty);
    ClientScreenMessage(playermsg::ItemScreenNotice, sizeof block, block);
}

float BASEPLAYERCHARSYS::TradeFactor(bool* answered) {
    BYTE block[24] = {};
    // Message 138 takes the number 26 at offset 2 and returns the factor at 16.
    baseplayercharsys_items_Put<std::uint16_t>(block, 2, 26);
    *answered = CharSystemMessage(138, sizeof block, block);
    // Unanswered, this reads the zero from the initializer, which looks like a valid factor.
    // Callers must check answered before they compute a price.
    return baseplayercharsys_items_Get<float>(block, 16);
}

std::uint32_t BASEPLAYERCHARSYS::TraderOwnerId() {
    // Every way of not finding an owner ends in 0, so a trade is recorded without an owner rather
    // than stopped.
    BASEWORLDACTOR* owner = openContainer ? openContainer->GetOwnerObject() : nullptr;
    if (!owner) return 0;
    BYTE block[20] = {};
    if (!owner->ProcessMessage(playermsg::ItemOwnerId, sizeof block, block)) return 0;
    return baseplayercharsys_items_Get<std::uint32_t>(block, 0);
}

bool BASEPLAYERCHARSYS::DropToGround(CS_BASEITEMDATA* item) {
    // False from this method means that nobody has taken the item: it was null, or neither the
    // player nor the world placed it.
    if (!item) return false;
    if (ownerPlayer && ownerPlayer->ProcessMessage(playermsg::ItemToGround, 8, item)) return true;
    // Nobody placed it: it lands at the player rather than vanishing.
    return SpawnWorldItem(item, ownerPlayer ? ownerPlayer->GetPosition() : kvVector3{0, 0, 0});
}

// ---- opening and closing

bool BASEPLAYERCHARSYS::UseContainer(BASEWORLDACTOR* container, BYTE kind, const void* record, std::uint16_t size) {
    LogLine("Process use Itemcontainer");
    // The old container is handed back first; replacing it directly would lose what the player
    // changed in it.
    if (containerOpen) ReleaseContainer();
    // Must follow the release, which sets the id to 0.
    containerObjectId = container ? container->GetId() : 0;
    delete openContainer;
    // Without a record the size is passed as 0, whatever the caller gave.
    openContainer = CreatePlayerItemContainer(charContext, container, kind, record, record ? size : 0);
    // Set without looking at openContainer, which is why the other methods test the flag and the
    // pointer together.
    containerOpen = 1;

    if (charContext && charContext->isServer && charContext->sessionManager) {
        // The client gets the same record the container was built from, behind a head of fixed
        // size.
        const std::size_t length = playermsg::ItemContainerHeadSize + (record ? size : 0);
        BYTE* bytes = new (std::nothrow) BYTE[length];
        if (!bytes) {
            LogMessage("BASEPLAYERCHARSYS : Not enough memory for itemcontainer buffer");
            // The container is open on this side although the client was not told, so the result
            // is still true.
            return true;
        }
        baseplayercharsys_items_Head(bytes, OwnerId(), playermsg::ItemContainerSubType);
        baseplayercharsys_items_Put<std::uint32_t>(bytes, 4, containerObjectId);
        bytes[8] = kind;
        if (record && size) std::memcpy(bytes + playermsg::ItemContainerHeadSize, record, size);
        const BYTE station = static_cast<BYTE>(OwnerId() & 0xFF);
        NETMESSAGE message{static_cast<std::int32_t>(length), bytes, station};
        charContext->sessionManager->SendToStation(station, &message, playermsg::ItemContainerSendByte,
                                                   NETMSGFLAG_GUARANTEED);
        LogLine("Container Msg send");
        delete[] bytes;
    }
    return true;
}

void BASEPLAYERCHARSYS::ReleaseContainer() {
    // Makes a second release harmless: the contents are handed back once per opening.
    if (!containerOpen) return;
    LogLine("Process release Itemcontainer");
    WORLDMGR* world = charContext ? charContext->worldManager : nullptr;
    // The object is looked up by id instead of through a kept pointer, because it may have left
    // the world since it was opened. In that case the contents have nowhere to go and are dropped
    // with the container.
    BASEWORLDACTOR* object = world && containerObjectId ? world->GetActor(containerObjectId) : nullptr;
    if (object) {
        BYTE* buffer = new (std::nothrow) BYTE[baseplayercharsys_items_ReleaseBuffer];
        if (!buffer) {
            LogMessage("BASEPLAYERCHARSYS : Not enough memory for itembuffer(release)");
        } else {
            // Zero stands for having no container as well as for a record that could not be
            // written; the object keeps its old contents in both cases.
            const std::int32_t written =
                openContainer ? openContainer->WriteRecord(buffer, baseplayercharsys_items_ReleaseBuffer) : 0;
            if (written > 0) {
                BYTE block[24] = {};
                baseplayercharsys_items_Put<BASEWORLDACTOR*>(block, 0, static_cast<BASEWORLDACTOR*>(ownerPlayer));
                baseplayercharsys_items_Put<BYTE*>(block, 8, buffer);
                // The length field has 16 bits, which is enough because the buffer ends at 10000.
                baseplayercharsys_items_Put<std::uint16_t>(block, 16, static_cast<std::uint16_t>(written));
                object->ProcessMessage(playermsg::ItemContainerContents, sizeof block, block);
            } else if (openContainer) {
                // An empty record would tell the object it holds nothing any more.
                LogMessage("@WBASEPLAYERCHARSYS : container contents do not fit the release buffer, not handed back");
            }
            delete[] buffer;
        }
        // Sent after the contents, so the object has its items before it learns that the player is
        // done. It is also sent when no contents were handed back, as the object would otherwise
        // stay in use.
        std::uint32_t id = OwnerId();
        object->ProcessMessage(playermsg::ItemContainerReleased, sizeof id, &id);
    }
    // openContainer belongs to this object and is freed after its record was written. Clearing all
    // three fields together keeps the flag, the pointer and the id in step.
    delete openContainer;
    openContainer = nullptr;
    containerOpen = 0;
    containerObjectId = 0;
}

// ---- the messages

bool BASEPLAYERCHARSYS::ReceiveItemMessage(std::int32_t id, std::int32_t size, void* data) {
    switch (id) {
    case playermsg::ItemMoveRequest: {
        // The size must match exactly. The kinds are single bytes at 0 and 4; positions and count
        // are 16-bit values at 2, 6 and 8.
        if (!data || size != playermsg::ItemMoveRequestSize) return false;
        const BYTE sourceKind = baseplayercharsys_items_Get<BYTE>(data, 0);
        const auto sourcePosition = baseplayercharsys_items_Get<std::uint16_t>(data, 2);
        const BYTE destKind = baseplayercharsys_items_Get<BYTE>(data, 4);
        const auto destPosition = baseplayercharsys_items_Get<std::uint16_t>(data, 6);
        const auto count = baseplayercharsys_items_Get<std::uint16_t>(data, 8);
        LogLine("moveitem msg %i %i", static_cast<int>(sourcePosition), static_cast<int>(destPosition));
        // A pure client sends the request on, and a game that is neither client nor server moves
        // the item itself. On a server neither branch runs and the request is just accepted.
        const bool client = charContext && charContext->isClient && !charContext->isServer;
        const bool server = charContext && charContext->isServer;
        if (client) {
            GAMENETMGR* sender = charContext->sessionManager;
            if (!sender) return true;
            // The network form is packed: source kind at 4, position at 5, destination kind at 7,
            // position at 8 and count at 10, without the gaps of the local request.
            BYTE bytes[playermsg::ItemMoveSize];
            baseplayercharsys_items_Head(bytes, OwnerId(), playermsg::ItemMoveSubType);
            bytes[4] = sourceKind;
            baseplayercharsys_items_Put<std::uint16_t>(bytes, 5, sourcePosition);
            bytes[7] = destKind;
            baseplayercharsys_items_Put<std::uint16_t>(bytes, 8, destPosition);
            baseplayercharsys_items_Put<std::uint16_t>(bytes, 10, count);
            NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, baseplayercharsys_items_ServerStation};
            sender->SendToStation(baseplayercharsys_items_ServerStation, &message, playermsg::ItemMoveSendByte,
                                  NETMSGFLAG_GUARANTEED);
        } else if (!server) {
            // A move that touches a trade window is checked against duplication.
            const bool trade = baseplayercharsys_items_IsTradeKind(sourceKind) ||
                               baseplayercharsys_items_IsTradeKind(destKind);
            MoveItem(sourceKind, sourcePosition, destKind, destPosition, count, trade ? 1 : 0);
        }
        return true;
    }
    case playermsg::ItemSortRequest: {
        if (!data || size != playermsg::ItemSortRequestSize) return false;
        const BYTE flag = baseplayercharsys_items_Get<BYTE>(data, 1);
        const auto requested = baseplayercharsys_items_Get<std::uint32_t>(data, 2);
        // Id 0 with flag 0 asks for the large container and needs no open one. Anything else must
        // name the container that is open now and still exists in the world.
        if (requested != 0 || flag != 0) {
            WORLDMGR* world = charContext ? charContext->worldManager : nullptr;
            if (!containerOpen || !containerObjectId || !world || !world->GetActor(containerObjectId) ||
                containerObjectId != requested)
                return false;
        }
        // The sort is done locally first and passed to the server afterwards, so one that was
        // refused or rolled back here is not sent.
        if (!SortContainer(data)) return false;
        if (charContext && charContext->isClient && !charContext->isServer) SendSortRequest(data);
        return true;
    }
    case playermsg::ItemOpenContainerSlot:
        if (!data || size != playermsg::ItemOpenContainerSlotSize) return false;
        return TakeOrPutOpenContainer(data);
    default: return false;
    }
}

bool BASEPLAYERCHARSYS::SendSortRequest(const void* request) {
    GAMENETMGR* sender = charContext ? charContext->sessionManager : nullptr;
    if (!sender) return false;
    BYTE bytes[playermsg::ItemSortSize];
    baseplayercharsys_items_Head(bytes, OwnerId(), playermsg::ItemSortSubType);
    // Kind and flag go to 4 and 5, the container id to 6 to 9, and the flag once more to 10.
    bytes[4] = baseplayercharsys_items_Get<BYTE>(request, 0);
    bytes[5] = baseplayercharsys_items_Get<BYTE>(request, 1);
    std::memcpy(bytes + 6, static_cast<const BYTE*>(request) + 2, 4);
    bytes[10] = bytes[5];
    NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, baseplayercharsys_items_ServerStation};
    return sender->SendToStation(baseplayercharsys_items_ServerStation, &message, playermsg::ItemMoveSendByte,
                                 NETMSGFLAG_GUARANTEED);
}

bool BASEPLAYERCHARSYS::TakeOrPutOpenContainer(void* block) {
    // With nothing open the message counts as handled, but the result field at 16 is not written.
    if (!containerOpen || !openContainer) return true;
    const auto position = baseplayercharsys_items_Get<std::uint16_t>(block, 0);
    std::uint16_t count = baseplayercharsys_items_Get<std::uint16_t>(block, 2);
    auto* item = baseplayercharsys_items_Get<CS_BASEITEMDATA*>(block, 8);
    CS_BASEITEMDATA* announced = nullptr;
    // The item field at 8 decides the direction: set means put, null means take.
    if (item) {
        // A taken position or one beyond the slots does not fail; AddItem then chooses the place.
        // Its answer goes back at 16, so the caller sees what became of the item.
        if (openContainer->GetItemAt(position) || position >= openContainer->GetSlotCount()) {
            announced = openContainer->AddItem(item);
        } else {
            openContainer->SetItemAt(position, item);
            announced = item;
        }
        baseplayercharsys_items_Put<CS_BASEITEMDATA*>(block, 16, announced);
    } else {
        CS_BASEITEMDATA* taken = openContainer->GetItemAt(position);
        if (count == 0) count = 1;  // 0 and 1 both mean one item
        // Taking 3 of a stack of 10 splits off 7, which go back to the position, and leaves 3 in
        // the taken object. A count equal to or above the stack takes all of it.
        if (taken && count != baseplayercharsys_items_WholeStack && count < taken->GetStackCount()) {
            // The taken object keeps its identity; the rest stays at the position.
            openContainer->SetItemAt(position, taken->SplitStack(taken->GetStackCount() - count));
        } else if (taken) {
            openContainer->SetItemAt(position, nullptr);
        }
        // Null tells the caller that the position was empty. Otherwise the item is now the
        // caller's to place.
        baseplayercharsys_items_Put<CS_BASEITEMDATA*>(block, 16, taken);
        // After a split this is the rest that stayed behind; after a full take it is null and
        // nothing is announced.
        announced = openContainer->GetItemAt(position);
    }
    if (announced && !(charContext && charContext->isServer) && ownerPlayer) {
        BYTE notice[16] = {};
        baseplayercharsys_items_Put<CS_BASEITEMDATA*>(notice, 0, announced);
        ownerPlayer->ProcessMessage(playermsg::ItemAnnounce, sizeof notice, notice);
    }
    return true;
}

// ---- taking and putting

CS_BASEITEMDATA* BASEPLAYERCHARSYS::TakeMoveItem(BYTE kind, std::uint16_t position, std::uint16_t count) {
    // The answer field starts as null, so a message nobody handles yields no item. Its offset
    // depends on the message: 8 for 129 and 184, 16 for 165 and 166.
    BYTE block[24] = {};
    switch (kind) {
    case baseplayercharsys_items_QuickSlots:
    case baseplayercharsys_items_LargeContainer: {
        baseplayercharsys_items_Put<std::uint16_t>(block, 2, position);
        baseplayercharsys_items_Put<std::uint16_t>(block, 16, count);
        // Here the answer must be true as well; a false one is taken as no item even if the field
        // was filled.
        if (!CharSystemMessage(kind == baseplayercharsys_items_QuickSlots ? 129 : 184, sizeof block, block))
            return nullptr;
        return baseplayercharsys_items_Get<CS_BASEITEMDATA*>(block, 8);
    }
    case baseplayercharsys_items_Inventory:
    case baseplayercharsys_items_TradeInventory:
    case baseplayercharsys_items_OtherTradeInventory:
        block[2] = baseplayercharsys_items_SubKind(kind);
        baseplayercharsys_items_Put<std::uint16_t>(block, 4, position);
        baseplayercharsys_items_Put<std::uint16_t>(block, 6, count);
        // The return value is not used: the pointer at 16 alone tells whether an item was taken.
        CharSystemMessage(165, sizeof block, block);
        return baseplayercharsys_items_Get<CS_BASEITEMDATA*>(block, 16);
    case baseplayercharsys_items_OpenContainer:
        if (!containerOpen || !openContainer) return nullptr;
        // Kind 0 is a plain container and kind 1 a trader. Taking from a trader this way would
        // skip the payment, so it is refused; goods leave through BuyItem.
        if (openContainer->GetKind() != 0) {
            MoveNotice("corrupt moveitem message");
            return nullptr;
        }
        baseplayercharsys_items_Put<std::uint16_t>(block, 2, position);
        baseplayercharsys_items_Put<std::uint16_t>(block, 4, count);
        CharSystemMessage(166, sizeof block, block);
        return baseplayercharsys_items_Get<CS_BASEITEMDATA*>(block, 16);
    case baseplayercharsys_items_Trader: return BuyItem(position, count);
    default: return nullptr;  // the ground gives nothing; other kinds are no container
    }
}

bool BASEPLAYERCHARSYS::PutMoveItem(BYTE kind, std::uint16_t position, CS_BASEITEMDATA* item) {
    // True means the item has found an owner and the caller must let go of it. False leaves it in
    // the caller's hands, and it has to go somewhere else.
    BYTE block[24] = {};
    switch (kind) {
    case baseplayercharsys_items_Ground:
    // The ground has no positions, so the requested one is ignored.
    case baseplayercharsys_items_Thrown: return DropToGround(item);
    case baseplayercharsys_items_QuickSlots:
    case baseplayercharsys_items_OpenContainer:
    case baseplayercharsys_items_LargeContainer: {
        baseplayercharsys_items_Put<std::uint16_t>(block, 2, position);
        baseplayercharsys_items_Put<CS_BASEITEMDATA*>(block, 8, item);
        const std::int32_t id = kind == baseplayercharsys_items_QuickSlots ? 128 : (kind == 4 ? 166 : 184);
        // Taken when it says so, or when it cleared the item (its answer is not always the take).
        const bool answered = CharSystemMessage(id, sizeof block, block);
        // The field was filled with the item just above, so a null in it can only come from the
        // receiver having taken it.
        return answered || baseplayercharsys_items_Get<CS_BASEITEMDATA*>(block, 8) == nullptr;
    }
    case baseplayercharsys_items_Inventory:
    case baseplayercharsys_items_TradeInventory: {
        block[2] = baseplayercharsys_items_SubKind(kind);
        baseplayercharsys_items_Put<std::uint16_t>(block, 4, position);
        baseplayercharsys_items_Put<CS_BASEITEMDATA*>(block, 8, item);
        const bool answered = CharSystemMessage(165, sizeof block, block);
        return answered || baseplayercharsys_items_Get<CS_BASEITEMDATA*>(block, 8) == nullptr;
    }
    // Selling destroys the item on success, so a true result here also ends the life of the
    // pointer.
    case baseplayercharsys_items_Trader: return SellItem(item);
    default: return false;
    }
}

void BASEPLAYERCHARSYS::KeepMoveItem(BYTE sourceKind, std::uint16_t sourcePosition, CS_BASEITEMDATA* item) {
    // The last resort after a failed put: first back to where it came from, then to the ground.
    if (!item) return;
    // A bought copy has no place at the trader; the ground takes it.
    const bool back = sourceKind != baseplayercharsys_items_Trader && PutMoveItem(sourceKind, sourcePosition, item);
    if (!back) {
        LogMessage("@WBASEPLAYERCHARSYS : item %u could not be moved, it goes to the ground", item->GetType());
        DropToGround(item);
    }
}

// ---- buying and selling

CS_BASEITEMDATA* BASEPLAYERCHARSYS::BuyItem(std::uint16_t position, std::uint16_t count) {
    // Kind 1 marks a trader, so goods cannot be bought from a plain container.
    if (!containerOpen || !openContainer || openContainer->GetKind() != 1) return nullptr;
    bool answered = false;
    const float factor = TradeFactor(&answered);
    if (!answered) return nullptr;  // no price without the factor
    if (count > baseplayercharsys_items_MaxPurchase) return nullptr;
    const float price = openContainer->GetBuyPrice(position, factor);
    CS_BASEITEMDATA* good = openContainer->GetItemAt(position);
    if (!good) {
        LogMessage("PLAYERCHARSYS : Buyitem not found");
        return nullptr;
    }

    // Full price unless the world belongs to the player's group or faction. The group is tested
    // first and the two do not add up: an owner's member gets the group rate alone.
    float discount = 1.0f;
    if (groupId > 0) {
        BYTE answer[12] = {};
        // The screen writes its answer through the pointer at 8. The world's group is read at 4
        // and its faction at byte 8.
        BYTE request[24] = {};
        baseplayercharsys_items_Put<std::uint32_t>(request, 0, baseplayercharsys_items_WorldStateKind);
        baseplayercharsys_items_Put<BYTE*>(request, 8, answer);
        baseplayercharsys_items_Put<std::uint32_t>(request, 16, sizeof answer);
        if (ClientScreenMessage(playermsg::ItemScreenWorldState, sizeof request, request)) {
            const auto worldGroup = baseplayercharsys_items_Get<std::int32_t>(answer, 4);
            const BYTE worldFaction = answer[8];
            if (worldGroup > 0 && worldGroup == groupId)
                discount = GPS::Entry10.Get(1.0f);
            else if (worldFaction == faction)
                discount = GPS::Entry11.Get(1.0f);
        }
    }

    // A count of 0 buys one piece.
    const std::int32_t n = std::max<std::int32_t>(count, 1);
    // A price beyond what money can hold (or no number) buys nothing.
    const double cost = -static_cast<double>(discount) * static_cast<double>(price) * n;
    // Computed in double and checked before the cast, because converting a value outside the int
    // range is undefined.
    if (!std::isfinite(cost) || cost < INT32_MIN || cost > INT32_MAX) return nullptr;
    // Negative, since money leaves the player, and cut toward zero: a discount of 0.5, a price of
    // 20.5 and 3 pieces cost 30.75 and take 30.
    const std::int32_t money = static_cast<std::int32_t>(cost);

    // The copy is made before the money changes hands, so a copy that fails costs nothing.
    CS_BASEITEMDATA* copy = nullptr;
    // An amount that was cut to 0 makes no copy, so the purchase ends in the refusal at the
    // bottom.
    if (money < 0) {
        BYTE record[baseplayercharsys_items_CopyRecord];
        // The copy goes through the item's own record. A record that cannot be written gives
        // length 0, and the purchase stops before any money moves.
        const std::int32_t length = good->WriteRecord(record, sizeof record);
        copy = length > 0 ? CS_BASEITEMDATA::CreateFromRecord(charContext, record, length) : nullptr;
        if (!copy) {
            LogMessage("@WBASEPLAYERCHARSYS : the bought item %u could not be copied", good->GetType());
            return nullptr;
        }
    }

    // Layout of a money change: amount at 4, reason at 16, then item type, count and the trader's
    // owner from 28 on. SellItem fills the same fields.
    BYTE change[40] = {};
    baseplayercharsys_items_Put<std::int32_t>(change, 4, money);
    baseplayercharsys_items_Put<std::uint32_t>(change, 16, baseplayercharsys_items_TradeReason);
    baseplayercharsys_items_Put<std::uint32_t>(change, 28, good->GetType());
    baseplayercharsys_items_Put<std::uint32_t>(change, 32, static_cast<std::uint32_t>(n));
    baseplayercharsys_items_Put<std::uint32_t>(change, 36, TraderOwnerId());
    // Without a copy the money message is not sent at all, because the left side of the condition
    // already fails.
    if (copy && CharSystemMessage(126, sizeof change, change)) {
        // The copy was read from the trader's record; a new guid keeps the two from being taken
        // for the same item.
        copy->NewGuid();
        if (n > 1) copy->SetStackCount(n);
        // The type goes in first and the property comes back in the second element. A condition is
        // one byte, so 300 is stored as 255.
        std::int32_t property[2] = {copy->GetType(), 0};
        if (GetItemProperty(charContext, ITEMPROPERTY_MAXLOAD, sizeof property, property))
            copy->SetCondition(0, static_cast<std::uint8_t>(std::clamp(property[1], 0, 255)));
        BYTE experience[16] = {};
        baseplayercharsys_items_Put<std::uint32_t>(experience, 4, baseplayercharsys_items_TradeExperience);
        // Based on the price before the discount and limited to 1000: a price of 250 for 4 pieces
        // gives 2.5 * 4 = 10.
        baseplayercharsys_items_Put<float>(experience, 8, std::min(price / 100.0f * static_cast<float>(n), 1000.0f));
        baseplayercharsys_items_Put<float>(experience, 12, 1.0f);
        CharSystemMessage(174, sizeof experience, experience);
        return copy;
    }
    // Reached when the money was refused. The trader's own item was not touched, so removing the
    // copy undoes everything.
    DeleteItemData(copy);
    if (ownerPlayer) {
        const char* text = baseplayercharsys_items_Text(charContext, playermsg::ItemTextNoMoney);
        BYTE notice[16] = {};
        baseplayercharsys_items_Put<std::uint32_t>(notice, 0, baseplayercharsys_items_PlayerTextKind);
        baseplayercharsys_items_Put<const char*>(notice, 8, text);
        ownerPlayer->ProcessMessage(playermsg::ItemPlayerText, sizeof notice, notice);
    }
    return nullptr;
}

bool BASEPLAYERCHARSYS::SellItem(CS_BASEITEMDATA* item) {
    // False leaves the item whole and with the caller, who has to put it back. After true the
    // pointer is dead.
    if (!item || !containerOpen || !openContainer || openContainer->GetKind() != 1) return false;
    bool answered = false;
    const float factor = TradeFactor(&answered);
    if (!answered) return false;  // no price without the factor
    const std::int32_t stack = item->GetStackCount();
    // The price is per piece, so the whole stack is sold at once.
    const float money = openContainer->GetSellPrice(item, factor) * static_cast<float>(stack);
    // Goods worth next to nothing skip the payment and the experience, but are still taken below.
    if (std::fabs(money) > 0.01f) {
        BYTE change[40] = {};
        baseplayercharsys_items_Put<std::int32_t>(change, 4, static_cast<std::int32_t>(money));
        baseplayercharsys_items_Put<std::uint32_t>(change, 16, baseplayercharsys_items_TradeReason);
        baseplayercharsys_items_Put<std::uint32_t>(change, 28, item->GetType());
        baseplayercharsys_items_Put<std::uint32_t>(change, 32, static_cast<std::uint32_t>(stack));
        baseplayercharsys_items_Put<std::uint32_t>(change, 36, TraderOwnerId());
        if (!CharSystemMessage(126, sizeof change, change)) return false;  // unpaid: the seller keeps it
        BYTE experience[16] = {};
        baseplayercharsys_items_Put<std::uint32_t>(experience, 4, baseplayercharsys_items_TradeExperience);
        // One thousandth of the money, limited to 30 and then scaled: 5000 with a factor of 1.2
        // gives 5 * 1.2 = 6. The factor is applied after the limit, so it can lift the result
        // above 30.
        baseplayercharsys_items_Put<float>(experience, 8, std::min(money / 1000.0f, 30.0f) * factor);
        baseplayercharsys_items_Put<float>(experience, 12, 0.5f);
        CharSystemMessage(174, sizeof experience, experience);
    }
    // Sold items do not join the trader's goods; they are destroyed.
    DeleteItemData(item);
    return true;
}

// ---- carrying out a move

void BASEPLAYERCHARSYS::MoveItem(BYTE sourceKind, std::uint16_t sourcePosition, BYTE destKind,
                                 std::uint16_t destPosition, std::uint16_t count, BYTE tradeCheck) {
    // Asked before anything else, since contents may still be changing while the client
    // synchronizes. The player gets a notice, so the move does not fail in silence.
    if (ClientInSync()) {
        if (logLevel > 1) LogMessage("Moveitem cancelled, client is in sync");
        MoveNotice("Moveitem in sync");
        return;
    }
    // The other side's trade window is no valid source for a checked request. With tradeCheck 0
    // the same source passes.
    if (tradeCheck == 1 && sourceKind == baseplayercharsys_items_OtherTradeInventory) {
        if (logLevel > 1) LogMessage("Moveitem cancelled, sourcetype was manipulated");
        MoveNotice("Item duplication with tradewindow");
        return;
    }
    if (PlayerMayNotAct()) return;
    LogLine("Moveitem %i -> %i", static_cast<int>(sourcePosition), static_cast<int>(destPosition));

    // Both ends lie in the character system, so one message carries the whole move and no item is
    // ever without a place here. The code below handles moves with at least one end outside it.
    if (baseplayercharsys_items_IsOwnKind(sourceKind) && baseplayercharsys_items_IsOwnKind(destKind)) {
        BYTE block[12] = {};
        block[2] = sourceKind;
        baseplayercharsys_items_Put<std::uint16_t>(block, 4, sourcePosition);
        block[6] = destKind;
        baseplayercharsys_items_Put<std::uint16_t>(block, 8, destPosition);
        baseplayercharsys_items_Put<std::uint16_t>(block, 10, count);
        CharSystemMessage(163, sizeof block, block);
        return;
    }

    // The destination is checked before anything is taken: an item taken for a place
    // that cannot hold it would be lost.
    if (destKind == baseplayercharsys_items_OtherTradeInventory) {
        if (charContext && charContext->console)
            charContext->console->Print("BASEPLAYERCHARSYS : invalid dest LSTTRADEINV in MOVEITEM msg");
        return;
    }
    if (!baseplayercharsys_items_IsContainerKind(destKind)) return;
    // Worked out once, before the item is taken, and used by the three checks that follow.
    const bool traderOpen = containerOpen && openContainer && openContainer->GetKind() == 1;
    if (destKind == baseplayercharsys_items_OpenContainer && traderOpen) {
        // The trader's goods take nothing but a sale.
        MoveNotice("corrupt moveitem message");
        return;
    }
    // Selling needs an open trader, and a trader cannot be source and destination at once, which
    // would buy an item just to sell it again.
    if (destKind == baseplayercharsys_items_Trader && (!traderOpen || sourceKind == baseplayercharsys_items_Trader))
        return;
    if (sourceKind == baseplayercharsys_items_Trader && !traderOpen) return;

    // From here on the item belongs to no container, and this method has to see that it ends up
    // somewhere. An early return added below would lose it.
    CS_BASEITEMDATA* item = TakeMoveItem(sourceKind, sourcePosition, count);
    if (!item) return;

    if (destKind == baseplayercharsys_items_Trader) {
        // An item carrying one of these blocks is not sold; the move is turned into one to the
        // inventory, and position 0 replaces the trader's.
        for (std::uint8_t kind : baseplayercharsys_items_KeptKinds)
            if (item->FindSpecial(kind)) {
                destKind = baseplayercharsys_items_Inventory;
                destPosition = 0;
                break;
            }
    }
    // Tested after the take because HasStackable needs the item itself: a full container still
    // accepts one that fits onto a stack already there.
    if (destKind == baseplayercharsys_items_OpenContainer &&
        (!containerOpen || !openContainer ||
         (openContainer->GetItemCount() > baseplayercharsys_items_FullAbove && !openContainer->HasStackable(item)))) {
        // The text number goes out relative to 100, at offset 4.
        BYTE show[8] = {};
        baseplayercharsys_items_Put<std::uint32_t>(show, 4, playermsg::ItemTextContainerFull -
                                                                baseplayercharsys_items_ShowTextBase);
        // A controller's dispatcher takes the share's own messages: the HUD's text goes there.
        Receive(static_cast<std::int32_t>(playermsg::ItemShowText), sizeof show, show);
        destKind = baseplayercharsys_items_Inventory;
        destPosition = 0;
    }

    // Describes the move to the player object: the item at 0, 11 for a throw or 10 otherwise at 8,
    // the source from 16 on and the destination from 32 on. For a throw the destination part stays
    // zero. destKind already reflects a redirection to the inventory.
    BYTE moved[48] = {};
    baseplayercharsys_items_Put<CS_BASEITEMDATA*>(moved, 0, item);
    baseplayercharsys_items_Put<std::uint32_t>(moved, 8, destKind == baseplayercharsys_items_Thrown ? 11 : 10);
    baseplayercharsys_items_Put<BASEWORLDACTOR*>(moved, 16, static_cast<BASEWORLDACTOR*>(ownerPlayer));
    baseplayercharsys_items_Put<std::uint16_t>(moved, 24, sourceKind);
    baseplayercharsys_items_Put<std::uint16_t>(moved, 26, sourcePosition);
    if (destKind != baseplayercharsys_items_Thrown) {
        baseplayercharsys_items_Put<BASEWORLDACTOR*>(moved, 32, static_cast<BASEWORLDACTOR*>(ownerPlayer));
        baseplayercharsys_items_Put<std::uint16_t>(moved, 40, destKind);
        baseplayercharsys_items_Put<std::uint16_t>(moved, 42, destPosition);
    }
    // Sent before the put because the put may destroy the item, as a sale does, and the pointer in
    // this block would then lead nowhere.
    if (ownerPlayer) ownerPlayer->ProcessMessage(playermsg::ItemMoved, sizeof moved, moved);

    // A refused put still has to place the item, so it goes back to its source or to the ground.
    if (!PutMoveItem(destKind, destPosition, item)) KeepMoveItem(sourceKind, sourcePosition, item);
}

// ---- sorting

bool BASEPLAYERCHARSYS::SortContainer(const void* request) {
    if (!request) return false;
    BYTE kind = baseplayercharsys_items_Get<BYTE>(request, 0);
    // An unknown kind falls back to 0, name ascending, which also keeps the table lookup in range.
    if (kind > 3) kind = 0;
    const BYTE flag = baseplayercharsys_items_Get<BYTE>(request, 1);
    const auto requested = baseplayercharsys_items_Get<std::uint32_t>(request, 2);

    // The large container is sorted when the request names nothing and no container is open. With
    // one open, the same request goes on to the open container and fails the id check below.
    const bool large = requested == 0 && flag == 0 && !containerOpen;
    if (!large && (!containerOpen || !openContainer)) return false;
    const std::int32_t positions =
        large ? baseplayercharsys_items_LargePositions : baseplayercharsys_items_ContainerPositions;
    // Both kinds of container are read and written through these two functions, so the steps below
    // need not know which one they sort.
    auto get = [&](std::int32_t position) -> CS_BASEITEMDATA* {
        if (!large) return openContainer->GetItemAt(position);
        BYTE block[16] = {};
        baseplayercharsys_items_Put<std::uint16_t>(block, 0, 186);
        block[2] = baseplayercharsys_items_LargeContainer;
        baseplayercharsys_items_Put<std::uint16_t>(block, 4, static_cast<std::uint16_t>(position));
        if (!CharSystemMessage(186, sizeof block, block)) return nullptr;
        return baseplayercharsys_items_Get<CS_BASEITEMDATA*>(block, 8);
    };
    auto set = [&](std::int32_t position, CS_BASEITEMDATA* item) {
        if (!large) {
            openContainer->SetItemAt(position, item);  // the records keep track of what it held
            return;
        }
        BYTE block[24] = {};
        baseplayercharsys_items_Put<std::uint16_t>(block, 2, static_cast<std::uint16_t>(position));
        // A null item empties the position.
        baseplayercharsys_items_Put<CS_BASEITEMDATA*>(block, 8, item);
        CharSystemMessage(210, sizeof block, block);
    };

    // Gather, from the highest position down; empty positions above the last item are left out.
    std::vector<baseplayercharsys_items_Record> records;
    // Counted to check the gathering against the container's own number, and again after the sort.
    // Items at 0, 1 and 4 give five records with two empties.
    std::int32_t empties = 0;
    bool seen = false;
    for (std::int32_t position = positions - 1; position >= 0; --position) {
        CS_BASEITEMDATA* item = get(position);
        // Skips positions until the first item from the top is met; from then on gaps are recorded
        // too.
        if (!item && !seen) continue;
        seen = true;
        // An empty position keeps an empty name and the lowest level, so gaps come first in
        // ascending order and last in descending order.
        baseplayercharsys_items_Record record{position, position, item, {}, INT_MIN, 0};
        if (item) {
            record.name = baseplayercharsys_items_SortName(charContext, *item);
            const Def::Item* row = FindItemDef(item->GetType());
            record.techLevel = row ? row->TechLevel : 0;
            record.type = item->GetType();
        } else {
            ++empties;
        }
        records.push_back(std::move(record));
    }
    const std::int32_t count = static_cast<std::int32_t>(records.size());

    // All of this is checked before the first item moves. The items found must match the
    // container's own count, and with fewer than two there is nothing to sort.
    if (!large) {
        WORLDMGR* world = charContext ? charContext->worldManager : nullptr;
        const std::int32_t occupied = openContainer->GetItemCount();
        if (!containerOpen || !containerObjectId || count - empties != occupied || occupied < 2 || !world ||
            !world->GetActor(containerObjectId) || requested != containerObjectId)
            return false;
    }
    if (ClientInSync() || PlayerMayNotAct()) return false;

    const bool ascending = baseplayercharsys_items_SortTable[kind].ascending;
    const bool byName = kind < 2;
    // The comparisons are strict, as std::sort demands. Records with equal keys may end up in
    // either order, because the sort is not stable.
    std::sort(records.begin(), records.end(),
              [&](const baseplayercharsys_items_Record& a, const baseplayercharsys_items_Record& b) {
                  if (byName) return ascending ? a.name < b.name : b.name < a.name;
                  return ascending ? a.techLevel < b.techLevel : b.techLevel < a.techLevel;
              });

    // Place record i's item at i, moving whatever was there to where record i's item was.
    for (std::int32_t i = 0; i < count; ++i) {
        // With A at 0, B at 1 and B sorted first, step 0 finds A at 0, moves it to 1 and puts B at
        // 0. A's record then says 1, and step 1 has nothing left to do.
        CS_BASEITEMDATA* there = get(i);
        // Already in place, or both empty.
        if (there == records[i].item) continue;
        // Until it is set at i further down, record i's item is held by its record alone, so
        // nothing may leave the loop in between.
        const std::int32_t from = records[i].current;
        set(from, nullptr);
        set(from, there);
        // The displaced item is found by its pointer, a displaced gap by its position. Without
        // this update a later step would fetch its item from where it no longer is.
        for (std::int32_t r = 0; r < count; ++r) {
            if (r == i) continue;
            if (there ? records[r].item == there : (!records[r].item && records[r].current == i))
                records[r].current = from;
        }
        set(i, nullptr);
        set(i, records[i].item);
        records[i].current = i;
    }

    // Verify.
    std::string failure;
    // verified counts positions that agree with the records, emptyMet the gaps among them.
    std::int32_t verified = 0, emptyMet = 0;
    bool stopped = false;
    for (std::int32_t j = 0; j < positions && !stopped; ++j) {
        CS_BASEITEMDATA* item = get(j);
        if (j >= count) {
            // An item behind the last record pushes verified above count and shows up as an extra
            // one.
            if (item) ++verified;  // one the records do not know
            continue;
        }
        // The first difference ends the check, so everything from there on counts as missing: with
        // 5 records and a difference at 3, the report says 2.
        if (item != records[j].item) break;
        if (item) {
            // An item held by two records matches at both places, so comparing positions would not
            // notice it; counting the holders does.
            const auto holders = std::count_if(records.begin(), records.end(),
                                               [item](const baseplayercharsys_items_Record& r) { return r.item == item; });
            if (holders > 1) {
                failure = "Sort failed. " + std::to_string(holders) + " duplicate item(s) found in container";
                stopped = true;
                break;
            }
        } else {
            ++emptyMet;
        }
        ++verified;
    }
    // A duplicate already has its own message, which the size comparison must not replace.
    if (!stopped) {
        if (verified > count)
            failure = "Container size mismatch. " + std::to_string(verified - count) +
                      " extra item(s) found in the container.";
        else if (verified < count)
            failure = "Container size mismatch. " + std::to_string(count - verified) +
                      " item(s) missing from container.";
        else if (emptyMet != empties)
            failure = "Container size mismatch. 0 item(s) missing from container.";
    }

    if (!failure.empty()) {
        // The size includes the terminating zero, so the receiver can read the text as a C string.
        CharSystemMessage(204, static_cast<std::int32_t>(failure.size() + 1), failure.data());
        // Whatever the records do not know stays in the container too.
        std::vector<std::pair<std::int32_t, CS_BASEITEMDATA*>> unknown;
        // Collected before the positions are cleared, since these items have no record and their
        // position is the only link to them.
        for (std::int32_t position = 0; position < positions; ++position) {
            CS_BASEITEMDATA* item = get(position);
            if (item && std::none_of(records.begin(), records.end(),
                                     [item](const baseplayercharsys_items_Record& r) { return r.item == item; }))
                unknown.emplace_back(position, item);
        }
        // Everything is cleared first, so that putting items back cannot meet one that still
        // stands in the way.
        for (std::int32_t position = 0; position < positions; ++position) set(position, nullptr);
        std::vector<CS_BASEITEMDATA*> placed;
        for (const baseplayercharsys_items_Record& record : records) {
            // An item held twice goes back once: two places would free it twice.
            if (!record.item || std::find(placed.begin(), placed.end(), record.item) != placed.end()) continue;
            set(record.start, record.item);
            // Remembered so that a second record of the same item is passed over.
            placed.push_back(record.item);
        }
        for (const auto& [position, item] : unknown) {
            // An unknown item returns to its own position if that is still free, and otherwise to
            // the lowest free one.
            std::int32_t free = get(position) ? -1 : position;
            for (std::int32_t p = 0; free < 0 && p < positions; ++p)
                if (!get(p)) free = p;
            // With no position free, an opened container gets the item through AddItem, which may
            // join it to a stack or find room of its own.
            if (free >= 0)
                set(free, item);
            else if (!large)
                openContainer->AddItem(item);
        }
        return false;  // restored, but not sorted
    }
    // Copied into a string because the message takes a writable pointer, while the table's text is
    // constant.
    std::string done = baseplayercharsys_items_SortTable[kind].text;
    CharSystemMessage(204, static_cast<std::int32_t>(done.size() + 1), done.data());
    return true;
}
