/*
 * Keeps the rectangle, visibility and draw parts of an interface element and blits those parts at
 * a position summed over its ancestors. Parts hang on a list whose head carries none: appends add
 * nodes behind it, Draw walks them and the destructor frees them. The input handlers only give
 * default answers for subclasses to override. The HUD-wide context, controller and font live in
 * file-level variables that start out null. The scroll models clamp positions to 0..1, one storing
 * them and the other mapping them onto a setting's range.
 */
#include "iface/ifaceobject.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/Bitmap/gfxutil.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The context and controller are borrowed, so whoever sets them must reset them before destroying
// the objects; only the font slot shares ownership.
HOSTCONTEXT* ifaceobject_Context = nullptr;
CTRLACTOR* ifaceobject_Controller = nullptr;
std::shared_ptr<IFACEFont> ifaceobject_DefaultFont;

// The controller's answer to the gamemaster-level query.
constexpr std::uint32_t ifaceobject_QueryPlayerMessage = 5106;
// Passed to the controller by address, so the answer comes back in it: a pointer to the level byte
// and a flag that one was given.
struct ifaceobject_PlayerQuery {
    const BYTE* answer;
    std::uint16_t answered;
};
// An 8-byte pointer and a 2-byte flag pad to 16, so this builds only with 64-bit pointers.
static_assert(sizeof(ifaceobject_PlayerQuery) == 16);

const float ifaceobject_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

}  // namespace

HOSTCONTEXT* GetIFACEContext() { return ifaceobject_Context; }
void SetIFACEContext(HOSTCONTEXT* context) { ifaceobject_Context = context; }
CTRLACTOR* GetIFACEController() { return ifaceobject_Controller; }
void SetIFACEController(CTRLACTOR* controller) { ifaceobject_Controller = controller; }
// The reference is to the slot itself, so a caller that must keep the font across a change needs
// its own shared_ptr copy.
const std::shared_ptr<IFACEFont>& GetIFACEDefaultFont() { return ifaceobject_DefaultFont; }
void SetIFACEDefaultFont(std::shared_ptr<IFACEFont> font) { ifaceobject_DefaultFont = std::move(font); }

IFACEDRAWPART* InitIFACEDrawPart(IFACEDRAWPART* part, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height, kvBitmap* bitmap, const RECT* source) {
    if (!part) return nullptr;
    part->x = x;
    part->y = y;
    part->width = width;
    part->height = height;
    part->bitmap = bitmap;
    // Without a source the part's old rectangle stays as it was; the cleared flag is what keeps
    // Draw from reading it.
    part->hasSourceRect = source ? 1 : 0;
    if (source) part->sourceRect = *source;
    return part;
}

// Remembers the parent but joins no child list. Right and bottom are exclusive: left 10 and right
// 50 give a width of 40.
IFACEOBJECT::IFACEOBJECT(IFACEOBJECT* parent, const RECT* rect) : parent(parent), drawParts(new LIST()) {
    if (rect) {
        visible = 1;
        x = rect->left;
        y = rect->top;
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    } else {
        visible = 0;
        x = y = 0;
        width = height = -1;
    }
}

IFACEOBJECT::~IFACEOBJECT() {
    ClearDrawParts();
    delete drawParts;
}

void IFACEOBJECT::ClearDrawParts() {
    // The first node is read afresh on each pass, because deleting a node unlinks it and moves the
    // next one up behind the head.
    while (LIST* node = drawParts->next) {
        delete static_cast<IFACEDRAWPART*>(node->data);
        node->data = nullptr;
        delete node;  // unlinks itself
    }
}

void IFACEOBJECT::AppendDrawPart(IFACEDRAWPART* part) {
    if (!part) return;
    drawParts->Append(new LIST(part));
}

void IFACEOBJECT::AppendBitmapPart(kvBitmap* bitmap, const RECT& source, std::int32_t x, std::int32_t y) {
    AppendBitmapPart(bitmap, source, x, y, source.right - source.left, source.bottom - source.top);
}

void IFACEOBJECT::AppendBitmapPart(kvBitmap* bitmap, const RECT& source, std::int32_t x, std::int32_t y,
                                   std::int32_t width, std::int32_t height) {
    if (!bitmap) return;
    AppendDrawPart(InitIFACEDrawPart(new IFACEDRAWPART(), x, y, width, height, bitmap, &source));
}

bool IFACEOBJECT::Update(float) { return true; }

bool IFACEOBJECT::Draw(float) {
    if (!visible) return true;
    // Starts from the object's own position and asks the parent, not itself, for the rest; calling
    // AddScreenOffset on this object would count x and y twice.
    std::int32_t baseX = x, baseY = y;
    if (parent) parent->AddScreenOffset(&baseX, &baseY);
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const IFACECOLORSET* colors = GetIFACEColorSet();
    const float* colour = colors ? static_cast<const float*>(colors->Default) : ifaceobject_White;
    for (LIST* node = drawParts->next; node; node = node->next) {
        const auto* part = static_cast<const IFACEDRAWPART*>(node->data);
        if (!part) continue;
        const std::int32_t left = baseX + part->x, top = baseY + part->y;
        bool drawn;
        if (part->hasSourceRect) {
            // The destination uses the part's own size: a part at (0, 97) of 417 x 32 in an object
            // at (100, 120) covers 100..517 across and 217..249 down.
            const RECT dest{left, top, left + part->width, top + part->height};
            drawn = gfx.DrawBitmapRect(part->bitmap, &part->sourceRect, &dest, 1.0f, colour, IFACE_DrawFlags);
        } else {
            drawn = gfx.DrawBitmap(part->bitmap, left, top, 1.0f, part->width, part->height, colour, IFACE_DrawFlags);
        }
        if (!drawn) return false;
    }
    return true;
}

bool IFACEOBJECT::HandleEvent(std::uint32_t, std::int32_t, void*) { return false; }

void IFACEOBJECT::SetRect(const RECT* rect) {
    visible = rect ? 1 : 0;
    if (!rect) return;
    x = rect->left;
    y = rect->top;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
}

void IFACEOBJECT::SetPosition(std::int32_t newX, std::int32_t newY) {
    x = newX;
    y = newY;
}

void IFACEOBJECT::SetSize(std::int32_t newWidth, std::int32_t newHeight) {
    width = newWidth;
    height = newHeight;
    // Overrides an earlier SetVisible either way: a positive size shows a hidden object, and a
    // zero or negative one hides it.
    visible = (width > 0 && height > 0) ? 1 : 0;
}

void IFACEOBJECT::SetVisible(BYTE on) { visible = on; }

void IFACEOBJECT::BringChildToFront(IFACEOBJECT* child) {
    // The same child is passed up until an ancestor's override acts on it; without one the request
    // ends quietly at the top.
    if (parent) parent->BringChildToFront(child);
}

BYTE IFACEOBJECT::GetStackFlag() { return stackFlag; }
bool IFACEOBJECT::OnDragMove(std::int32_t, std::int32_t) { return true; }
bool IFACEOBJECT::OnPress(std::int32_t, std::int32_t) { return true; }
bool IFACEOBJECT::OnRightClick(std::int32_t, std::int32_t) { return true; }
bool IFACEOBJECT::OnRelease(std::int32_t, std::int32_t) { return true; }
bool IFACEOBJECT::OnHover(std::int32_t, std::int32_t, BYTE) { return true; }
bool IFACEOBJECT::OnClick(std::int32_t, std::int32_t) { return true; }
bool IFACEOBJECT::OnDoubleClick(std::int32_t, std::int32_t) { return false; }
bool IFACEOBJECT::OnEnter(std::int32_t, std::int32_t) { return true; }
bool IFACEOBJECT::OnWheelUp(std::int32_t, std::int32_t) { return false; }
bool IFACEOBJECT::OnWheelDown(std::int32_t, std::int32_t) { return false; }
bool IFACEOBJECT::BeginDrag(std::int32_t, std::int32_t, HUDDRAGDATA*) { return false; }
bool IFACEOBJECT::Drop(std::int32_t, std::int32_t, HUDDRAGDATA*) { return false; }
bool IFACEOBJECT::AcceptsDrop(std::int32_t, std::int32_t, HUDDRAGDATA*) { return true; }
bool IFACEOBJECT::OnKey(std::int32_t) { return false; }
bool IFACEOBJECT::OnOwnerOpened() { return true; }
bool IFACEOBJECT::OnOwnerClosed() { return true; }
void IFACEOBJECT::SetContextMask(std::uint32_t mask) { contextMask = mask; }

BYTE IFACEOBJECT::QueryPlayer() {
    CTRLACTOR* controller = GetIFACEController();
    if (!controller) return 0;
    // Zeroed first, so a controller that ignores the message leaves both fields empty and the
    // result is 0.
    ifaceobject_PlayerQuery query{};
    controller->Receive(ifaceobject_QueryPlayerMessage, sizeof query, &query);
    return (query.answered && query.answer) ? *query.answer : 0;
}

std::uint32_t IFACEOBJECT::GetContextMask(std::int32_t, std::int32_t) { return contextMask; }
bool IFACEOBJECT::OnContextCommand(std::int32_t, std::int32_t, std::uint32_t) { return false; }
bool IFACEOBJECT::GetTooltip(std::int32_t, std::int32_t, std::int32_t, char*) { return false; }

// Each level tests its own flag and the parent's answer is ignored. For an object at (5, 5) in a
// top-level parent at (100, 120), (0, 0) becomes (105, 125); with the parent hidden it becomes (5,
// 5) and the answer is still 1.
BYTE IFACEOBJECT::AddScreenOffset(std::int32_t* offsetX, std::int32_t* offsetY) {
    if (!visible) return 0;
    if (offsetX) *offsetX += x;
    if (offsetY) *offsetY += y;
    if (parent) parent->AddScreenOffset(offsetX, offsetY);
    return 1;
}

// The outputs are left untouched when the object is hidden, so a caller must check the answer or
// preset them.
BYTE IFACEOBJECT::GetSize(std::int32_t* outWidth, std::int32_t* outHeight) {
    if (visible) {
        if (outWidth) *outWidth = width;
        if (outHeight) *outHeight = height;
    }
    return visible;
}

// --- scroll models

namespace {
float ifaceobject_Clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}
}  // namespace

void IFACESCROLLBARLISTENER::SetPosition(float p) { position = ifaceobject_Clamp01(p); }
float IFACESCROLLBARLISTENER::GetPosition() { return position; }
void IFACESCROLLBARLISTENER::SetVisibleFraction(float f) { visibleFraction = ifaceobject_Clamp01(f); }
float IFACESCROLLBARLISTENER::GetVisibleFraction() { return visibleFraction; }

// The settings manager must already exist. The setting is looked up once and its pointer kept for
// all later calls.
IFACESCROLLBARLISTENER2::IFACESCROLLBARLISTENER2(const char* key)
    : setting(GetConfigManager()->FindOrRegisterString(key ? key : "")) {}

void IFACESCROLLBARLISTENER2::SetPosition(float p) {
    if (!setting) return;
    const float low = setting->GetMin(), high = setting->GetMax();
    // With a range of 20..120, position 0.25 stores 20 + 0.25 * 100 = 45, and GetPosition turns 45
    // back into 0.25.
    setting->SetFloat(low + ifaceobject_Clamp01(p) * (high - low));
}

float IFACESCROLLBARLISTENER2::GetPosition() {
    if (!setting) return 0.0f;
    const float low = setting->GetMin(), high = setting->GetMax();
    // A setting without a range (a text setting) would divide by zero.
    if (!(high > low)) return 0.0f;
    const float* value = setting->GetValueFloat();
    return value ? (*value - low) / (high - low) : 0.0f;
}

// --- text copies

void IFACETEXTFIELDLISTENER::SetText(const char* newText, std::int32_t length) {
    // Tested before the pointer, so a null text with length 0 still clears the copy.
    if (length <= 0) {
        text.clear();
        text.shrink_to_fit();
        hasText = false;
        return;
    }
    // A null text with a positive length changes nothing; an earlier copy stays.
    if (!newText) return;
    // Never past the caller's terminator, whatever length it claims.
    const std::size_t n = strnlen(newText, static_cast<std::size_t>(length));
    text.assign(newText, n);
    // Kept apart from the string so that an empty text counts as held: SetText("", 5) makes
    // GetText return "", not null.
    hasText = true;
}
