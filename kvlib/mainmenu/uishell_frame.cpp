// Construction, the per-frame step, the control list and focus, page-building helpers,
// text and definition lookups.
#include <cstring>

#include "mainmenu/uicontrol.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uinamecheck.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uishell.h"
#include "terminal/menuconnectmgr.h"
#include "definitions/characterdefs.h"

namespace {
CUIShell* uishell_frame_Current = nullptr;
}  // namespace

CUIShell::CUIShell(HOSTCONTEXT* context, MAINMENUDEF* owner, kvSoundMusic** musicSlot, std::uint32_t* sampleSlot)
    : musicSlot(musicSlot), owner(owner), context(context), sampleSlot(sampleSlot) {
    uishell_frame_Current = this;
}

CUIShell::CUIShell(BareTag) : musicSlot(nullptr), owner(nullptr), context(nullptr), sampleSlot(nullptr) {
    uishell_frame_Current = this;
}

CUIShell::~CUIShell() {
    ClearControls();
    WipeLogin();
    delete[] caption;
    if (uishell_frame_Current == this) uishell_frame_Current = nullptr;
}

CUIShell* CUIShell::Current() { return uishell_frame_Current; }

void CUIShell::Frame(float) {}

CUIControl* CUIShell::AddControl(CUIControl* control) {
    control->SetShell(this);
    controls.emplace_back(control);
    return control;
}

void CUIShell::ClearControls() { controls.clear(); }

CUIControl* CUIShell::FindControl(const char* name) {
    if (!name) return nullptr;
    for (auto& control : controls)
        if (control->GetName() && std::strcmp(control->GetName(), name) == 0) return control.get();
    return nullptr;
}

CUIControl* CUIShell::GetFocused() { return nullptr; }
void CUIShell::FocusNext() {}
void CUIShell::FocusPrevious() {}
void CUIShell::AddNavButtons(bool, bool, bool) {}
void CUIShell::AddCloseFrame(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
CUIControl* CUIShell::AddDarkBox(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return nullptr; }
CUIControl* CUIShell::AddDefaultButton(std::int32_t, std::int32_t) { return nullptr; }
void CUIShell::PushPage(int page) { history.push_back(page); }
int CUIShell::PopPage() {
    if (history.empty()) return -1;
    const int page = history.back();
    history.pop_back();
    return page;
}
void CUIShell::UnwindTo(int page) {
    while (!history.empty() && history.back() != page) history.pop_back();
}

void CUIShell::GetMouseState(float* x, float* y, std::int32_t* buttons) {
    *x = cursorX;
    *y = cursorY;
    *buttons = inputMode == 1 ? 0 : (buttonA >= 128.0f ? 1 : 0) | (buttonB >= 128.0f ? 2 : 0);
}

char* CUIShell::GetText(int) { return nullptr; }
void CUIShell::SetText(char** target, const char* text) {
    delete[] *target;
    *target = text && *text ? UICopyText(text) : nullptr;
}
void CUIShell::AppendText(char**, const char*) {}
std::string CUIShell::GetWorldName(std::int32_t) { return "unknown"; }
std::string CUIShell::GetProfessionDescription(std::int32_t) { return {}; }
int CUIShell::FactionCount() { return 0; }
std::int32_t CUIShell::FactionAt(int) { return -1; }
const Def::ProfessionSubSkillStats* CUIShell::FindProfessionSubSkillStats(std::int32_t) { return nullptr; }
std::vector<const Def::Profession*> CUIShell::CollectOfferedProfessions(int) { return {}; }
const Def::Profession* CUIShell::IsClassAllowed(int, std::int32_t) { return nullptr; }
void CUIShell::ClearCharRecord(CharRecord& record) { std::memset(&record, 0, sizeof record); }
void CUIShell::ReleasePart(CharRecord&, int) {}
void CUIShell::ReleasePreview(CharRecord&) {}
void CUIShell::ReleaseSlotPreviews() {}
void CUIShell::ReadCharacterSlots() {}
void CUIShell::SetLoginMessage(const char*) {}
void CUIShell::WipeLogin() {
    if (password) std::memset(password, 0, std::strlen(password));
    delete[] password;
    password = nullptr;
    delete[] userId;
    userId = nullptr;
}
void CUIShell::PrepareDepth() {}
