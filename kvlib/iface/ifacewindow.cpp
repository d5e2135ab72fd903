/*
 * Runs the windows of the in-game interface. A plain window passes updates, drawing and open or
 * close news to a list of children it owns; a popup also flips the open flag, stays inside a clamp
 * rectangle and sends help requests. Raising a window climbs the parent chain and ends at one
 * shared root pointer. Position and open state travel through a state word and a named section of
 * a layout file. The texture handles at the end pick a bitmap by a live setting and swap it when
 * the value changes.
 */
#include "iface/ifacewindow.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "iface/ifacecontrol.h"
#include "platform/win32/profile.h"

namespace {

// Not owned. Each use below tests it for null, so windows also work before a root is set or after
// it is cleared.
IFACEWINDOWROOT* windowRoot = nullptr;

// Help pages are text pairs in this group: the page and the line after it.
constexpr WORD HelpTextGroup = 8;

// Narrows with saturation, so a sum that is too large stays at the limit instead of wrapping:
// 3000000000 becomes 2147483647, not a negative number.
std::int32_t ToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

IFACEWINDOWROOT* GetIFACEWindowRoot() { return windowRoot; }
void SetIFACEWindowRoot(IFACEWINDOWROOT* root) { windowRoot = root; }

// ---- plain window

IFACEWINDOW::IFACEWINDOW(IFACEOBJECT* parent, const RECT* rect, const char* windowName)
    : IFACEOBJECT(parent, rect), children(new LIST()) {
    if (windowName) {
        name = windowName;
        hasName = true;
    }
}

IFACEWINDOW::~IFACEWINDOW() {
    // The children go before the object part, whose parent pointer they may still read.
    children->DeleteAll();
    children = nullptr;
}

LIST* IFACEWINDOW::AddChild(IFACEOBJECT* child) {
    auto* node = new LIST();
    node->SetOwnedData(child);
    children->Append(node);
    return node;
}

bool IFACEWINDOW::Update(float dt) {
    for (LIST* node = children->next; node; node = node->next)
        if (node->data) static_cast<IFACEOBJECT*>(node->data)->Update(dt);
    return true;
}

bool IFACEWINDOW::Draw(float time) {
    if (!visible || !open) return true;
    if (!IFACEOBJECT::Draw(time)) return false;
    for (LIST* node = children->next; node; node = node->next)
        if (node->data) static_cast<IFACEOBJECT*>(node->data)->Draw(time);
    return true;
}

bool IFACEWINDOW::HandleEvent(std::uint32_t, std::int32_t, void*) { return false; }

// A window with a parent passes the same child upwards, so a topmost window names that child to
// the root and not itself. A child that is no window, or a null root, ends the request without
// effect.
void IFACEWINDOW::BringChildToFront(IFACEOBJECT* child) {
    if (parent) {
        parent->BringChildToFront(child);
        return;
    }
    if (auto* window = dynamic_cast<IFACEWINDOW*>(child); window && windowRoot) windowRoot->BringToFront(window);
}

bool IFACEWINDOW::OnFrame() { return true; }

void IFACEWINDOW::TellChildrenOpened() {
    for (LIST* node = children->next; node; node = node->next)
        if (node->data) static_cast<IFACEOBJECT*>(node->data)->OnOwnerOpened();
}

void IFACEWINDOW::TellChildrenClosed() {
    for (LIST* node = children->next; node; node = node->next)
        if (node->data) static_cast<IFACEOBJECT*>(node->data)->OnOwnerClosed();
}

bool IFACEWINDOW::Open() {
    TellChildrenOpened();
    return true;
}

bool IFACEWINDOW::Close() {
    TellChildrenClosed();
    return true;
}

bool IFACEWINDOW::CanActivate() { return canActivate != 0; }
bool IFACEWINDOW::OnActivated(bool) { return true; }
bool IFACEWINDOW::AcceptsMouse() { return mouseTransparent == 0; }
bool IFACEWINDOW::IsOpen() { return open != 0; }
bool IFACEWINDOW::KeepsColors() { return keepsColors != 0; }

IFACEOBJECT* IFACEWINDOW::ChildAt(float px, float py) {
    if (!visible || !open) return nullptr;
    for (LIST* node = children->next; node; node = node->next) {
        auto* child = static_cast<IFACEOBJECT*>(node->data);
        if (!child) continue;
        std::int32_t left = 0, top = 0, w = 0, h = 0;
        child->AddScreenOffset(&left, &top);
        if (!child->GetSize(&w, &h)) continue;
        // Left and top edges count, right and bottom do not, so neighbours never both match: a
        // child at 10 with width 20 takes 10 up to just under 30. Where children overlap, the
        // earlier one in the list wins.
        if (static_cast<float>(left) <= px && px < static_cast<float>(left) + static_cast<float>(w) &&
            static_cast<float>(top) <= py && py < static_cast<float>(top) + static_cast<float>(h))
            return child;
    }
    return nullptr;
}

bool IFACEWINDOW::AnyChildActive() {
    for (LIST* node = children->next; node; node = node->next) {
        // The cast turns the null of an empty node into null again, so one test covers both empty
        // nodes and children of another kind.
        auto* control = dynamic_cast<IFACECONTROL*>(static_cast<IFACEOBJECT*>(node->data));
        if (control && control->GetValue() != 0) return true;
    }
    return false;
}

bool IFACEWINDOW::TestState(std::uint32_t mask) { return (state & mask) != 0; }

// With keep, an earlier StateWasOpen survives although the window is closed now: state 1 stays 1.
// Without keep the same closed window ends at 0.
void IFACEWINDOW::StoreOpenState(bool keep) {
    if (!keep) state &= StateKeepClosed;
    if (open) state |= StateWasOpen;
}

void IFACEWINDOW::ApplyOpenState() {
    if ((state & StateKeepClosed) == 0 && (state & StateWasOpen) != 0) Open();
}

void IFACEWINDOW::SaveLayoutIni(const char* file, bool keep) {
    if (!hasName) return;
    StoreOpenState(keep);
    char text[16];
    std::snprintf(text, sizeof text, "%u", state);
    WritePrivateProfileStringA(name.c_str(), "State", text, file);
    std::snprintf(text, sizeof text, "%d", x);
    WritePrivateProfileStringA(name.c_str(), "X", text, file);
    std::snprintf(text, sizeof text, "%d", y);
    WritePrivateProfileStringA(name.c_str(), "Y", text, file);
}

bool IFACEWINDOW::LoadLayoutIni(const char* file) {
    if (!hasName) return false;
    const auto newX = static_cast<std::int32_t>(GetPrivateProfileIntA(name.c_str(), "X", NoLayoutPosition, file));
    const auto newY = static_cast<std::int32_t>(GetPrivateProfileIntA(name.c_str(), "Y", NoLayoutPosition, file));
    if (newX == NoLayoutPosition || newY == NoLayoutPosition) return true;
    const std::uint32_t stored = GetPrivateProfileIntA(name.c_str(), "State", 0, file);
    // The top bit comes from the window alone, the other bits from the file. A window at
    // 0x80000000 that reads 1 ends at 0x80000001, and ApplyOpenState then does not open it.
    state = (state & StateKeepClosed) | (stored & ~StateKeepClosed);
    ApplyOpenState();
    SetPosition(newX, newY);
    return true;
}

// ---- popup window

IFACEPOPUPWINDOW::IFACEPOPUPWINDOW(IFACEOBJECT* parent, const RECT* rect, const char* windowName)
    : IFACEWINDOW(parent, rect, windowName) {
    // The base constructor has already taken rect as given; the clamp acts from the next
    // SetPosition or SetSize on.
    clamp = RECT{0, 0, ScreenWidth, ScreenHeight};
    open = 0;
    closeButton = nullptr;
    canActivate = 1;
    keepsColors = 1;
}

IFACEPOPUPWINDOW::~IFACEPOPUPWINDOW() = default;

void IFACEPOPUPWINDOW::SetRect(const RECT* rect) {
    if (!rect) {
        IFACEOBJECT::SetRect(nullptr);
        return;
    }
    // The size goes first, so that the position is clamped against the new extent and not the old
    // one.
    SetSize(ToInt32(std::int64_t{rect->right} - rect->left), ToInt32(std::int64_t{rect->bottom} - rect->top));
    SetPosition(rect->left, rect->top);
}

void IFACEPOPUPWINDOW::SetPosition(std::int32_t newX, std::int32_t newY) {
    IFACEOBJECT::SetPosition(newX, newY);
    // In 64 bits: a layout file may hold any position, and the sums must not wrap.
    std::int64_t px = x, py = y;
    // The right and bottom tests come second and so have the last word. With a clamp from 0 to
    // 800, a window 200 wide put at 700 lands at 600; one 1000 wide put at 0 lands at -200.
    if (px < clamp.left) px = clamp.left;
    if (px + width > clamp.right) px = std::int64_t{clamp.right} - width;
    if (py < clamp.top) py = clamp.top;
    if (py + height > clamp.bottom) py = std::int64_t{clamp.bottom} - height;
    IFACEOBJECT::SetPosition(ToInt32(px), ToInt32(py));
}

void IFACEPOPUPWINDOW::SetSize(std::int32_t newWidth, std::int32_t newHeight) {
    IFACEOBJECT::SetSize(newWidth, newHeight);
    // A window that grew near an edge may now reach past it, so its old place is clamped again.
    SetPosition(x, y);
}

bool IFACEPOPUPWINDOW::Open() {
    // The flag changes before the children are told, so a child that asks IsOpen from its notice
    // gets the new answer.
    open = 1;
    BringChildToFront(this);
    TellChildrenOpened();
    return true;
}

bool IFACEPOPUPWINDOW::Close() {
    open = 0;
    TellChildrenClosed();
    return true;
}

void IFACEPOPUPWINDOW::OnButtonClick(IFACEOBJECT* button) {
    // Testing button first keeps a null argument from matching a help button that was not set. The
    // topic goes out as a local copy, so the receiver cannot change the stored one through the
    // pointer.
    if (button && button == helpButton && button != closeButton) {
        std::uint16_t topic = helpTopic;
        if (windowRoot) windowRoot->HandleMessage(HelpRequest, sizeof topic, &topic);
        return;
    }
    if (IsOpen()) {
        if (windowRoot) windowRoot->SendToBack(this);
        Close();
    } else {
        Open();
        if (windowRoot) windowRoot->BringToFront(this);
    }
}

void IFACEPOPUPWINDOW::OnClick() { Close(); }

void IFACEPOPUPWINDOW::OnHeaderBarDrag(std::int32_t dx, std::int32_t dy) {
    SetPosition(ToInt32(std::int64_t{x} + dx), ToInt32(std::int64_t{y} + dy));
}

void IFACEPOPUPWINDOW::SetHelpTopic(std::uint16_t textId) {
    // Taken before the lookup, because the next id after 0xFFFF would wrap to 0. Other ids need
    // their pair: 100 is kept when 100 and 101 both exist.
    if (textId == NoHelpTopic) {
        helpTopic = textId;
        return;
    }
    HOSTCONTEXT* context = GetIFACEContext();
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    const bool both = texts && texts->HasEntry(textId, HelpTextGroup) &&
                      texts->HasEntry(static_cast<WORD>(textId + 1), HelpTextGroup);
    helpTopic = both ? textId : 0;
}

// ---- skin handles

VariantTexturePtr::VariantTexturePtr(HOSTCONTEXT* hostContext, std::uint16_t base, std::int32_t idStep,
                                     const std::int32_t* value, std::uint16_t textureGroup)
    : context(hostContext), baseId(base), step(idStep), setting(value), group(textureGroup) {}

VariantTexturePtr::~VariantTexturePtr() { ReleaseCached(); }

// Releases by countedId, since cachedId may name a variant that was never fetched. All three
// fields are reset together, so a second call releases nothing.
void VariantTexturePtr::ReleaseCached() const {
    if (cachedBitmap && context && context->textureManager)
        context->textureManager->ReleaseRef(static_cast<WORD>(countedId), group);
    cachedBitmap = nullptr;
    cachedId = -1;
    countedId = -1;
}

kvBitmap* VariantTexturePtr::Get() { return static_cast<const VariantTexturePtr*>(this)->Get(); }

kvBitmap* VariantTexturePtr::Get() const {
    // Base 560 with step -50 wants 510 while the setting is 1 and 560 while it is 0.
    const std::int64_t wanted = std::int64_t{baseId} + std::int64_t{step} * (setting ? *setting : 0);
    const std::int32_t effective = ToInt32(wanted);
    if (effective == cachedId) return cachedBitmap;
    ReleaseCached();
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!textures) return nullptr;
    // An id outside the manager's range is no variant it can hold.
    const bool variantHeld =
        effective >= 0 && effective <= 0xFFFF && textures->HasEntry(static_cast<WORD>(effective), group);
    WORD fetched = variantHeld ? static_cast<WORD>(effective) : baseId;
    auto* bitmap = static_cast<kvBitmap*>(textures->GetRef(fetched, group));
    if (!bitmap) return nullptr;
    // A base id the index lacks is served (and counted) as index 0 of the group.
    if (!textures->HasEntry(fetched, group)) fetched = 0;
    cachedBitmap = bitmap;
    // The wanted id is remembered even after a fall back: if 510 is missing and 560 was fetched,
    // cachedId is 510 and countedId 560. The next Get with the same setting then hits the cache
    // instead of fetching again. After a failed fetch nothing is remembered, so the next Get tries
    // anew.
    cachedId = effective;
    countedId = fetched;
    return cachedBitmap;
}

// Answers a pointer to the value and not a copy, so handles built once follow later changes.
const std::int32_t* SlimHudSetting() {
    ConfigImpl* setting = GetConfigManager()->Find("iface.slimhud");
    return setting ? setting->GetValueInt() : nullptr;
}
