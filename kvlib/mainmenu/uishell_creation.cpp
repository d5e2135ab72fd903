// Character creation: pages 15, 16, 18, 19 and 21 and the rules they apply.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/characterdefs.h"
#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/gameplaysettings.h"
#include "definitions/texturerscmgr.h"
#include "definitions/textrscmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "mainmenu/uinamecheck.h"
#include "mainmenu/uishell.h"
#include "mainmenu/uishell_builder.h"
#include "terminal/menuconnectmgr.h"

namespace {


// The gameplay setting that decides whether the faction page is passed over; see SkipFactionPage.
constexpr std::int32_t uishell_creation_SkipFactionSetting = 255;
constexpr int uishell_creation_MaxProfessions = 100;

// Control names are kept as pointers, so the indexed ones are literals.
const char* const uishell_creation_ClassNames[4] = {"scout", "spy", "tank", "psi adept"};
// Ordered from the top button down, which is the reverse of the skill index: entry 0 belongs to
// skill index 4 and entry 4 to index 0.
const char* const uishell_creation_SkillTabs[5] = {"psychic power", "intelligence", "constitution", "dexterity",
                                                   "strength"};
// Indexed by factionTab, so the order must match the texts 728 to 732 that label the buttons.
const char* const uishell_creation_FactionTabs[5] = {"mission statement", "history", "vips", "connections", "logo"};
// One name for each sub-skill row. The skills page stops at ten rows because these two arrays do.
const char* const uishell_creation_PlusNames[10] = {"plus0", "plus1", "plus2", "plus3", "plus4",
                                                    "plus5", "plus6", "plus7", "plus8", "plus9"};
const char* const uishell_creation_MinusNames[10] = {"minus0", "minus1", "minus2", "minus3", "minus4",
                                                     "minus5", "minus6", "minus7", "minus8", "minus9"};

// The texts first, first + 1, ... of the menu's group while they exist, each with a line
// break after it; empty when the first is missing.
std::string uishell_creation_TextRun(HOSTCONTEXT* context, std::int32_t first) {
    // Joins texts by number, so a gap ends the run: with 400, 401 and 403 present, only 400 and
    // 401 are returned. Callers start their runs 50 or 20 numbers apart, and a run has to leave a
    // number free before the next start or it would read on into it.
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    std::string joined;
    if (!texts) return joined;
    // The bounds keep the cast to WORD from wrapping round to an unrelated text; a negative start
    // gives an empty string.
    for (std::int32_t id = first; id >= 0 && id <= 0xFFFF; ++id) {
        const auto index = static_cast<WORD>(id);
        if (!texts->HasEntry(index, CUIShell::TextGroup)) break;
        const char* line = texts->GetText(index, CUIShell::TextGroup);
        // The manager can also answer with its NoText placeholder, which is compared by content
        // and ends the run like a missing entry.
        if (!line || std::strcmp(line, TEXTRSCMGR::NoText) == 0) break;
        joined += line;
        joined += '\n';
    }
    return joined;
}

// A number view shows one byte.
std::uint8_t uishell_creation_Byte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Takes over text in the same way as StaticText, so it needs a new[] buffer that the caller no
// longer uses.
CUIQuadStateTextControl* uishell_creation_TextButton(UIPageBuilder& b, char* text, std::int32_t x0, std::int32_t y0,
                                                     std::int32_t x1, std::int32_t y1) {
    auto* button = new CUIQuadStateTextControl(b.catalogue, &text, x0, y0, x1, y1, nullptr, nullptr, nullptr,
                                               nullptr, 0);
    delete[] text;  // left only when the control did not take it
    b.shell.AddControl(button);
    return button;
}

// Last step of a page. The arguments next and back are text ids for the button hints, not page
// numbers, and focus is the name of a control.
void uishell_creation_Finish(CUIShell& shell, UIPageBuilder& b, int next, int back, const char* focus) {
    // The page has moved the origin for its own controls; the navigation buttons are placed from
    // the screen's corner, so it is reset first.
    b.ScreenOrigin();
    shell.AddNavButtons(true, true, true);
    // The buttons are found by name, which works only once AddNavButtons has added them.
    b.Hint(shell.FindControl("next"), next);
    b.Hint(shell.FindControl("back"), back);
    b.Hint(shell.FindControl("exit"), 711);
    shell.focusKey = focus;
}

// The two arrows sit at a fixed x beside the page's list, the lower one 16 below y. The hit areas
// are given as left, top, right, bottom in the page's own coordinates, separately from the
// pictures, so moving y means changing them as well.
void uishell_creation_ScrollButtons(UIPageBuilder& b, std::int32_t y, const std::int32_t upHit[4],
                                    const std::int32_t downHit[4]) {
    CUIQuadStateImageControl* up = b.Button(22, -1, 23, 24, 338, y);
    up->SetName("scrollup");
    up->SetHitRect(upHit[0], upHit[1], upHit[2], upHit[3]);
    up->SetFocusable(false)->SetAutoRepeat(true);
    CUIQuadStateImageControl* down = b.Button(25, -1, 26, 27, 338, y + 16);
    down->SetName("scrolldn");
    down->SetHitRect(downHit[0], downHit[1], downHit[2], downHit[3]);
    down->SetFocusable(false)->SetAutoRepeat(true);
}

// The faction-specific line of page 19 by faction id.
int uishell_creation_FactionLine(std::int32_t faction) {
    // The groups leave gaps: 7, 12, 13 and ids outside the listed ones end at the last return and
    // share the line of factions 1 to 3.
    if (faction >= 1 && faction <= 3) return 857;
    if (faction >= 4 && faction <= 6) return 858;
    if (faction == 8 || faction == 9) return 859;
    if (faction == 10) return 861;
    if (faction == 11) return 860;
    if (faction == 14) return 862;
    if (faction == 15) return 863;
    return 857;
}

}  // namespace

bool CUIShell::SkipFactionPage() {
    // Without a database or without the row the answer is false, so the faction page is shown. The
    // value is cut to a whole number before it is compared with 2.
    const Def::GameplaySetting* row =
        Def::HasDatabase() ? FindGameplaySettingDef(uishell_creation_SkipFactionSetting) : nullptr;
    return row != nullptr && static_cast<int>(Def::GetGameplaySettingValue(*row)) == 2;
}

// Called by the faction list, so it finds the shell through Current. It stores the list position,
// not a faction id; FactionAt turns one into the other. The page is only marked for rebuilding,
// because the caller is itself a control of that page.
void CUIShell::OnFactionSelected() {
    CUIShell* shell = Current();
    if (!shell) return;
    if (shell->currentPage == PageFaction && shell->creating) {
        if (CUIControl* list = shell->FindControl("fractionlist")) shell->creating->faction = list->GetValue();
    }
    shell->rebuildNextFrame = 1;
}

// Sets head, torso and leg to the first model on offer for the record's class and sex, each with
// its first texture. Whatever the record held before is released on the way, so this can run again
// after a change of class or sex.
void CUIShell::SetAppearanceDefaults() {
    if (!creating) return;
    CharRecord& record = *creating;
    // Classes above 3 use the models of class 3. The row number is 2000 plus two for each class
    // plus one for female: class 2 female reads row 2005, class 3 male row 2006.
    const std::int32_t c = record.characterClass > 3 ? 3 : record.characterClass;
    const Def::ModelTexture* models =
        Def::HasDatabase() ? FindModelTextureDef(2000 + 2 * c + (record.female ? 1 : 0)) : nullptr;
    const std::vector<std::int32_t>* lists[3] = {
        models ? &models->HeadTexturesOrModels : nullptr,
        models ? &models->TorsoTexturesOrModels : nullptr,
        models ? &models->LegTexturesOrModels : nullptr,
    };
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    for (int part = 0; part < 3; ++part) {
        // Released while the record still holds the old ids; the lines below overwrite them.
        ReleasePart(record, part);
        // -1 stands for no model; the lookup below then gives no row and the texture id becomes 0.
        record.modelIds[part] = lists[part] && !lists[part]->empty() ? lists[part]->front() : -1;
        record.modelChoices[part] = 0;
        // The reference belongs to the old texture id, so it is given back before textureIds gets
        // its new value.
        if (record.textures[part] && textures && record.textureIds[part] >= 0)
            textures->ReleaseRef(static_cast<WORD>(record.textureIds[part]), 0);
        record.textures[part] = nullptr;
        // The model id is itself a key into the same table. In that row the first list holds the
        // model's own textures, so the head list is read for torso and legs too.
        const Def::ModelTexture* own = record.modelIds[part] >= 0 ? FindModelTextureDef(record.modelIds[part]) : nullptr;
        record.textureIds[part] = own && !own->HeadTexturesOrModels.empty() ? own->HeadTexturesOrModels.front() : 0;
        record.textureChoices[part] = 0;
    }
    // Parts 3 and 4 have no choice here, so they are released and get no default.
    for (int part = 3; part < 5; ++part) ReleasePart(record, part);
    // The appearance page loads and textures the parts from these choices.
    newAppearance = 1;
}

// Builds the controls of one creation page. Most cases follow one order: caption, origin, dark
// box, the page's controls, then uishell_creation_Finish. The record can be null, so each case
// falls back to a neutral value before it reads from it.
void CUIShell::BuildCreationPage(int page) {
    UIPageBuilder b(*this);
    const std::int32_t ox = (ScreenWidth - 640) / 2, oy = (ScreenHeight - 480) / 2;
    CharRecord* record = creating.get();

    switch (page) {
        case PageProfession: {
            b.Caption(800);
            b.Origin(ox + 30, oy);
            AddDarkBox(35, 135, 500, 450);
            auto* list = new CUIListControl(b.catalogue, 135, 150, 22, 7, 3);
            AddControl(list);
            list->SetName("joblist");
            const auto offered = CollectOfferedProfessions(uishell_creation_MaxProfessions);
            for (std::int32_t j = 0; j < static_cast<std::int32_t>(offered.size()); ++j) {
                for (const Def::Profession& row : Def::GetProfessions()) {
                    if (row.BaseProfessionId != j) continue;
                    char* line = UICopyText(row.Name.c_str());
                    // AddItem gets the address of the copy; whatever the pointer holds afterwards
                    // is freed here, so nothing leaks if the list left it.
                    list->AddItem(&line);
                    delete[] line;
                    // Several rows can share a base id; the first one gives the line, so each j
                    // adds one line at most.
                    break;
                }
            }
            // The count is tested first because std::clamp must not be given an upper bound of -1
            // below its lower bound of 0.
            if (record && list->GetItemCount() > 0)
                list->SetValue(std::clamp(record->profession, 0, list->GetItemCount() - 1));
            b.Label(0, 737, 43, 194, uipalette::Grey90, true);
            b.Label(0, 822, 43, 252, uipalette::Grey90, true);
            const std::string description = record ? GetProfessionDescription(record->profession) : std::string();
            AddControl(new CUITextBoxControl(b.catalogue, 135, 267, 435, 417, description.c_str()))
                ->SetName("backgroundinfoscroll");
            static const std::int32_t upHit[4] = {334, 180, 360, 197}, downHit[4] = {334, 198, 360, 210};
            uishell_creation_ScrollButtons(b, 187, upHit, downHit);
            uishell_creation_Finish(*this, b, 802, 801, "joblist");
            break;
        }

        case PageName: {
            b.Caption(803);
            b.Origin(ox, oy - 30);
            AddDarkBox(35, 125, 530, 515);
            b.Label(0, 716, 45, 145, uipalette::Grey90, false);
            if (messageCode != 0) {
                // Code 4 has a text of its own; otherwise the text is counted from 713, so code 2
                // shows 715. A login message is shown in place of either, but the status text is
                // still loaded and has to be freed below.
                char* status = b.Text(messageCode == 4 ? 829 : 713 + messageCode);
                const char* shown = loginMessage[0] != '\0' ? loginMessage : status;
                AddControl(new CUIStaticTextBoxControl(b.catalogue, 95, 162, 500, 192, shown, uipalette::Grey90,
                                                       uipalette::Grey90, uipalette::Grey150, 0));
                delete[] status;
            }
            b.Label(0, 717, 45, 192, uipalette::Grey90, false);
            AddControl(new CUIInputControl(b.catalogue, record ? record->name : nullptr, 32, 20, 95, 143, false))
                ->SetName("name");
            b.Label(0, 718, 394, 145, uipalette::Grey90, false)->AnchorRight();

            // Anything but 1 counts as male, and so does a missing record.
            const bool female = record && record->female == 1;
            CUIQuadStateImageControl* xx = b.Button(86, -1, 87, 88, 400, 144);
            xx->SetName("xx");
            xx->SetHitRect(400, 140, 420, 160);
            xx->SetImageFlag(0);
            // The two buttons mirror each other: one of them is latched, and the latched one
            // cannot take the focus, as choosing it again would change nothing.
            xx->latched = female ? 1 : 0;
            xx->SetFocusable(!female);
            CUIQuadStateImageControl* xy = b.Button(89, -1, 90, 91, 428, 144);
            xy->SetName("xy");
            xy->SetHitRect(428, 140, 448, 160);
            xy->SetImageFlag(0);
            xy->latched = female ? 0 : 1;
            xy->SetFocusable(female);

            // 255 matches none of the four columns, so without a record no class is latched and no
            // description is built.
            const int chosen = record ? record->characterClass : 255;
            const std::int32_t position = record ? record->profession : 0;
            for (int i = 0; i < 4; ++i) {
                // Here g is the right edge and h the bottom of a column 80 wide. Each column
                // starts 90 further right and ends 19 higher: the first has g 125 and h 365, the
                // last g 395 and h 308.
                const std::int32_t g = 125 + 90 * i, h = 365 - 19 * i;
                // A null result means that the class does not go with the chosen profession; the
                // column is then drawn without a button.
                const bool offered = IsClassAllowed(i, position) != nullptr;
                // Four pictures for each state, in class order: male 107 to 110, female 119 to
                // 122. The button adds 4 for hover and 8 for pressed, so male class 2 uses 109,
                // 113 and 117.
                const std::int32_t picture = female ? 119 + i : 107 + i;
                b.Box(g - 80, 205, g, h, uipalette::Grey51);
                // 18 steps of 4 make up 72, the width of the frame drawn next.
                for (int k = 0; k < 18; ++k) b.Image(134 + i, g - 76 + 4 * k, 291)->SetImageFlag(0);
                b.Box(g - 76, 291, g - 4, h - 4, uipalette::Grey51);
                b.Label(0, 620 + i, g - 72, 290, uipalette::Grey90, false);
                if (!offered) {
                    // A plain picture instead of a button keeps the class from being chosen, and
                    // the continue below also skips its description.
                    b.Image(picture, g - 55, 210)->SetImageFlag(0);
                    char* text = b.Text(821);
                    AddControl(new CUIStaticTextBoxControl(b.catalogue, g - 75, 220, g - 5, h - 5, text, nullptr,
                                                           nullptr, uipalette::Green, 0));
                    delete[] text;
                    continue;
                }
                CUIQuadStateImageControl* button = b.Button(picture, -1, picture + 4, picture + 8, g - 55, 210);
                button->latched = i == chosen ? 1 : 0;
                // The hit area is the whole column, not just the picture.
                button->SetHitRect(g - 80, 205, g, h);
                button->SetName(uishell_creation_ClassNames[i]);
                b.Image(i == chosen ? 75 : 74, g - 79, 206)->SetImageFlag(0);
                if (i == chosen) {
                    // The class descriptions start at 400, 450, 500 and 550.
                    const std::string description = uishell_creation_TextRun(context, 400 + 50 * i);
                    AddControl(new CUITextBoxControl(b.catalogue, g - 80, h - 1, g + 121, h + 141, description.c_str()))
                        ->SetName("charinfoscroll");
                }
            }
            uishell_creation_Finish(*this, b, 805, 804, "name");
            break;
        }

        case PageAppearance:
            BuildAppearancePage();
            break;

        case PageSkills: {
            b.Caption(809);
            b.Origin(ox, oy - 35);
            AddDarkBox(35, 135, 640, 490);
            AddControl(new CUIStaticTextBoxControl(b.catalogue, 43, 145, 600, 185, 815, context, uipalette::Clear,
                                                   uipalette::Clear, uipalette::Grey90, 0));
            b.Label(0, 738, 43, 232, uipalette::Grey90, true);
            const int tab = std::clamp(attributeTab, 0, 4);
            for (int n = 0; n < 5; ++n) {
                // The buttons run from the last skill down to the first: n 0 is skill index 4,
                // whose row in the definitions is 5.
                const int k = 4 - n;
                // Each button is 14 lower and 70 shorter than the one above: n 0 gives y 265 and x
                // 388, n 4 gives y 321 and x 108. The open skill's panel starts at x, just right
                // of its button.
                const std::int32_t y = 265 + 14 * n, x = 388 - 70 * n;
                const Def::Skill* skill = Def::HasDatabase() ? FindSkillDef(k + 1) : nullptr;
                // Positions come from n, so a missing skill leaves its place empty and does not
                // move the others.
                if (!skill || skill->Name.empty()) continue;
                CUIQuadStateTextControl* button =
                    uishell_creation_TextButton(b, UICopyText(skill->Name.c_str()), 45, y - 18, x - 3, y - 7);
                button->SetName(uishell_creation_SkillTabs[n]);
                button->latched = k == tab ? 1 : 0;
                // Closed skills get only their button; everything below is the panel of the open
                // one.
                if (k != tab) continue;

                b.Box(x, y - 18, x + 240, y + 157, uipalette::Grey51);
                CUIQuadStateImageControl* reset = b.Button(48, -1, 49, 50, x, y - 18);
                reset->SetName("default");
                reset->SetFocusable(false);
                reset->SetHitRect(x - 1, y - 19, x + 68, y - 7);
                reset->SetImageFlag(0);

                // Stays 0 when there is no record, the class does not go with the profession, or
                // the profession has no value for this skill.
                std::int32_t base = 0;
                const Def::Profession* row = record ? IsClassAllowed(record->characterClass, record->profession) : nullptr;
                if (row) {
                    const auto* stats = Def::GetDatabase().Get<Def::ProfessionMainSkillStats>().Find(row->EntryId);
                    if (stats && static_cast<std::size_t>(k) < stats->Rows.size())
                        base = stats->Rows[static_cast<std::size_t>(k)].DefaultValue;
                }
                char* label = b.Text(744);
                char heading[160];
                // A null label is replaced, since %s must not be given a null pointer; a long one
                // is cut to fit the buffer.
                std::snprintf(heading, sizeof heading, "%s   %d", label ? label : "", int(base));
                delete[] label;
                b.StaticText(1, UICopyText(heading), x + 5, y, uipalette::Grey153, false);
                b.Label(0, 745, x + 86, y - 4, uipalette::Grey153, false);
                b.Label(0, 746, x + 86, y + 6, uipalette::Grey153, false);
                b.Box(x + 204, y, x + 235, y + 11, uipalette::Grey51);
                b.Box(x + 176, y + 6, x + 204, y + 7, uipalette::Grey51);
                AddControl(new CUINumberViewControl(b.catalogue, 0, uishell_creation_Byte(freePoints[k]), x + 230, y - 1,
                                                    uipalette::Green, false));

                const std::vector<std::int32_t>& ids = skill->SubSkillIds;
                // Ten is also the number of plus and minus names; further sub-skills get no row.
                for (std::size_t j = 0; j < ids.size() && j < 10; ++j) {
                    const Def::SubSkill* sub = ids[j] != 0 ? Def::GetSubSkills().Find(ids[j]) : nullptr;
                    if (!sub || sub->Name.empty()) continue;
                    // The row follows j, not the number of rows drawn, so a skipped sub-skill
                    // leaves a gap and the button names stay in step with subSkillValue.
                    const std::int32_t yy = y + 20 + 12 * static_cast<std::int32_t>(j);
                    b.StaticText(0, UICopyText(sub->Name.c_str()), x + 6, yy, uipalette::Grey153, false);
                    AddControl(new CUINumberViewControl(b.catalogue, 0, uishell_creation_Byte(subSkillFloor[k][j]),
                                                        x + 175, yy, uipalette::Grey102, false));
                    AddControl(new CUINumberViewControl(b.catalogue, 0, uishell_creation_Byte(subSkillValue[k][j]),
                                                        x + 200, yy, uipalette::Green, false));
                    CUIQuadStateImageControl* plus = b.Button(96, 97, 98, 99, x + 209, yy + 1);
                    plus->SetName(uishell_creation_PlusNames[j]);
                    plus->SetHitRect(x + 208, yy, x + 220, yy + 12);
                    // The points are kept per skill: every plus of the panel is off once this
                    // skill has none left, whatever the other skills still have.
                    plus->SetEnabled(freePoints[k] > 0);
                    plus->SetFocusable(false);
                    CUIQuadStateImageControl* minus = b.Button(100, 101, 102, 103, x + 223, yy + 1);
                    minus->SetName(uishell_creation_MinusNames[j]);
                    minus->SetHitRect(x + 221, yy, x + 236, yy + 12);
                    // A value can be lowered only as far as its floor, the grey number to its
                    // left. With value 12 and floor 10 the button is on; at 10 it is off.
                    minus->SetEnabled(subSkillValue[k][j] > subSkillFloor[k][j]);
                    minus->SetFocusable(false);
                }
            }
            uishell_creation_Finish(*this, b, 811, 810, "default");
            break;
        }

        case PageFaction: {
            b.Caption(812);
            if (SkipFactionPage()) {
                // The action moves on from this page, so the function returns at once; going on
                // would add this page's controls after the move.
                DoAction("next");
                return;
            }
            b.Origin(ox, oy - 14);
            AddDarkBox(35, 115, 530, 495);
            b.Label(0, 725, 43, 262, uipalette::Grey90, true);

            auto* list = new CUIListControl(b.catalogue, 125, 130, 23, 7, 3);
            AddControl(list);
            list->SetName("fractionlist");
            BASEHOST* host = context ? context->host : nullptr;
            // Manager 12 is cast to the faction table without a check of its type, so the number
            // and the type belong together.
            auto* table = host ? static_cast<FACTIONTABLE*>(host->GetManager(12)) : nullptr;
            const std::vector<std::int32_t> factions = SelectableFactions();
            for (const std::int32_t id : factions) {
                const char* name = table ? table->GetName(id) : nullptr;
                // A faction is offered with a name of its own row too (SelectableFactions).
                if (!name || !*name) {
                    const Def::Faction* row = Def::GetFactions().Find(id);
                    name = row ? row->Name.c_str() : nullptr;
                }
                // A faction without a name still gets a line; leaving it out would shift the later
                // ones against the positions stored in the record.
                char* line = UICopyText(name && *name ? name : "faction not found");
                list->AddItem(&line);
                delete[] line;
            }
            b.Hint(list, 726);
            // This is a position in the list. The list entry, the texts and the logo go by it,
            // while the line in green needs the id from FactionAt.
            const std::int32_t faction = record ? record->faction : 0;
            if (list->GetItemCount() > 0) list->SetValue(std::clamp(faction, 0, list->GetItemCount() - 1));
            // Set after the selection, so building the page does not ask for it again.
            list->selectionCallback = &CUIShell::OnFactionSelected;

            b.Label(0, 727, 43, 174, uipalette::Grey90, true);
            b.Label(0, 856, 43, 234, uipalette::Grey90, true);
            const std::int32_t factionId = FactionAt(faction);
            b.Label(0, uishell_creation_FactionLine(factionId), 45, 244, uipalette::Green, true);
            static const std::int32_t upHit[4] = {332, 152, 360, 177}, downHit[4] = {332, 178, 360, 203};
            uishell_creation_ScrollButtons(b, 167, upHit, downHit);

            const int tab = std::clamp(factionTab, 0, 4);
            // Each button is 14 lower and 42 shorter than the one before, and the text box of the
            // open tab moves left with it, keeping its size of 257 by 142.
            for (int j = 0; j < 5; ++j) {
                CUIQuadStateTextControl* button =
                    uishell_creation_TextButton(b, b.Text(728 + j), 45, 277 + 14 * j, 256 - 42 * j, 288 + 14 * j);
                button->SetName(uishell_creation_FactionTabs[j]);
                button->latched = j == tab ? 1 : 0;
                if (j != tab) continue;
                // Each faction has 100 text numbers, 20 for each tab, starting at 900: position 0
                // with tab 1 starts at 920, position 2 with tab 3 at 1160. The logo tab has no
                // text and gets an empty box under its picture.
                const std::string info =
                    j <= 3 ? uishell_creation_TextRun(context, ((faction + 9) * 5 + j) * 20) : std::string();
                AddControl(new CUITextBoxControl(b.catalogue, 261 - 42 * j, 277 + 14 * j, 518 - 42 * j, 419 + 14 * j,
                                                 info.c_str()))
                    ->SetName("backgroundinfoscroll");
                if (j == 4) b.Image(140 + faction, 223, 93)->SetImageFlag(1);
            }
            uishell_creation_Finish(*this, b, 814, 813, "fractionlist");
            break;
        }

        case PageNameCheck: {
            b.Caption(722);
            const char* name = record ? record->name : "";
            // The name is checked twice: the login worker is asked here, and nameCheck gives a
            // result of its own below.
            const bool asked = worker && worker->RequestNameCheck(name);
            requestTimer = 0.0f;
            // Made on the first visit and kept, so later checks only change the name.
            if (!nameCheck) nameCheck = std::make_unique<CUINameCheck>();
            nameCheck->SetName(name);
            nameCheckResult = nameCheck->Check();
            // A request the worker did not take would leave an earlier answer standing.
            if (!asked && nameCheckResult == 0) {
                LogMessage("@WCUIShell : the login worker did not take the name check of \"%s\"", name);
                // With a nonzero result of its own check the page is built even if the worker took
                // nothing; only a 0 without a request leads here. The function then returns
                // without building the waiting box, because the name page takes over.
                SetLoginMessage(NameUncheckedText);
                ReturnToNamePage(2);
                return;
            }
            // No navigation buttons are added here, and focusKey keeps its earlier value.
            b.MessageBox(723, true);
            break;
        }

        default:
            break;
    }
}
