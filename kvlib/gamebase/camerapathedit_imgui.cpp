// The editor's two windows in ImGui: the dialog's controls keep their identifiers as
// ImGui ids ("##1004", ...), and the time line only turns ImGui's mouse and the
// platform's keys into TIMELINEEDITOR input and draws its markers.
#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <cstdio>

#include "gamebase/camerapathedit.h"
#include "platform/win32/kernel.h"
#include "platform/win32/keyboard.h"

// Named for this file: the library builds in unity batches.
namespace camerapathedit_imgui_detail {

// The position in this table is also the index into Input::keysHeld, so the table, that array and
// the loop in FeedTimeLine must keep the same length of 7.
constexpr int kTimeLineKeys[7] = {VK_HOME, VK_LEFT, VK_RIGHT, VK_ADD, VK_SUBTRACT, VK_INSERT, VK_DELETE};
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kGrey = IM_COL32(160, 160, 160, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
// Marker shapes, in pixels from the axis: inside the time line's hit areas.
constexpr float kKeyHead = 12.0f, kEventHead = 24.0f, kHeadRadius = 4.0f;
constexpr float kCursorReach = 86.0f, kTickHalf = 3.0f, kLabelTop = 36.0f;

// The label is hidden by its "##" prefix and serves only as the ImGui id, such as "##1013".
// InputText writes straight into the editor's own buffer of TextSize bytes, so id must be one that
// CameraPathEdit_ItemText knows; for others it gives null.
void Edit(CAMERAPATHEDIT& edit, int id, float width) {
    char label[16];
    std::snprintf(label, sizeof label, "##%d", id);
    ImGui::SetNextItemWidth(width);
    const ImGuiInputTextFlags flags = CameraPathEdit_ItemWritable(&edit, id) ? 0 : ImGuiInputTextFlags_ReadOnly;
    ImGui::InputText(label, CameraPathEdit_ItemText(&edit, id), CAMERAPATHEDIT::TextSize, flags);
}

// Takes three consecutive identifiers from firstId and shares the line's width among them less the
// two gaps: 286 pixels with a spacing of 8 gives (286 - 16) / 3 = 90 for each.
void Row(CAMERAPATHEDIT& edit, const char* name, int firstId) {
    ImGui::TextUnformatted(name);
    const float width = (ImGui::GetContentRegionAvail().x - 2 * ImGui::GetStyle().ItemSpacing.x) / 3;
    for (int i = 0; i < 3; ++i) {
        if (i) ImGui::SameLine();
        Edit(edit, firstId + i, width);
    }
}

// Clicks are only noted while the window is being built and acted on after End, because both
// actions can change the editor's state or close it.
void DrawDialog(CAMERAPATHEDIT& edit) {
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 470), ImGuiCond_FirstUseEver);
    // Index 0 is a real cut, so "none chosen" is -1; the button identifiers start at 1, so 0 can
    // stand for no button.
    int chosenCut = -1, pressed = 0;
    if (ImGui::Begin("Camera Cuts", nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextUnformatted(edit.caption.c_str());  // control 1011
        const float lines = 8 * ImGui::GetTextLineHeightWithSpacing();
        if (ImGui::BeginListBox("##1004", ImVec2(-FLT_MIN, lines))) {
            for (int i = 0; i < 32; ++i) {
                char label[24];
                // Labels count from 1 and indices from 0: "Cut 1" passes index 0 to
                // CameraPathEdit_SelectCut.
                std::snprintf(label, sizeof label, "Cut %d", i + 1);
                ImGui::PushID(i);
                // A click on the cut already shown is dropped, so it does not load that cut again.
                if (ImGui::Selectable(label, i == edit.cut) && i != edit.cut) chosenCut = i;
                ImGui::PopID();
            }
            ImGui::EndListBox();
        }
        ImGui::TextUnformatted("Event");
        Edit(edit, CameraPathEdit_IdEventText, -FLT_MIN);
        Row(edit, "Position", CameraPathEdit_IdKeyPosition);
        Row(edit, "Rotation (degrees)", CameraPathEdit_IdKeyRotation);
        Row(edit, "Value", CameraPathEdit_IdValue);
        ImGui::Separator();
        if (ImGui::Button("Apply##101")) pressed = CameraPathEdit_IdApply;
        ImGui::SameLine();
        if (ImGui::Button("Save##4")) pressed = CameraPathEdit_IdSave;
        ImGui::SameLine();
        if (ImGui::Button("OK##1")) pressed = CameraPathEdit_IdOk;
        ImGui::SameLine();
        if (ImGui::Button("Cancel##2")) pressed = CameraPathEdit_IdCancel;
    }
    // ImGui wants End after each Begin, even one that returned false; EndListBox above is called
    // only when its Begin succeeded.
    ImGui::End();
    if (chosenCut >= 0) CameraPathEdit_SelectCut(&edit, chosenCut);
    if (pressed) CameraPathEdit_Command(&edit, pressed);
}

// Turns the frame's input into calls in a fixed order: press, drag timer, move, release, keys. A
// call can fail and close the editor, so CameraPathEdit_IsOpen is asked again before later ones.
void FeedTimeLine(CAMERAPATHEDIT& edit, const ImVec2& origin, bool hovered, bool focused) {
    TIMELINEEDITOR& line = *edit.timeLine;
    CAMERAPATHEDIT::Input& in = edit.input;
    const ImGuiIO& io = ImGui::GetIO();
    // The time line works in pixels from its own client corner, so x and y turn negative when the
    // mouse is dragged out past the left or top edge.
    const int x = static_cast<int>(io.MousePos.x - origin.x);
    const int y = static_cast<int>(io.MousePos.y - origin.y);
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        in.leftHeld = true;
        in.pressTime = timeGetTime();
        line.LeftDown(x, y, io.KeyCtrl);
    }
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && CameraPathEdit_IsOpen(&edit)) line.RightDown(x, y);
    // The unsigned difference stays right when the millisecond clock wraps: pressed at 0xFFFFFFF0
    // and now 0x10 gives 32.
    if (line.TimerRunning() && timeGetTime() - in.pressTime >= TIMELINEEDITOR::DragDelayMs)
        line.Timer(TIMELINEEDITOR::DragTimer);
    // A press that began on the time line keeps sending moves after the pointer leaves it, so a
    // drag does not stall at the edge.
    if ((hovered || in.leftHeld) && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0) && CameraPathEdit_IsOpen(&edit))
        line.MouseMove(x, y, io.MouseDown[ImGuiMouseButton_Left]);
    // Found from the button's state, not from hovering, so a release outside the window still ends
    // the drag.
    if (in.leftHeld && !io.MouseDown[ImGuiMouseButton_Left]) {
        in.leftHeld = false;
        if (CameraPathEdit_IsOpen(&edit)) line.LeftUp(x, y);
    }
    // KeyDown goes out once per press, on the change from up to down. The held state is stored
    // even without focus, so a key already down when the window gains focus does not fire.
    for (int i = 0; i < 7; ++i) {
        const bool down = (GetAsyncKeyState(kTimeLineKeys[i]) & 0x8000) != 0;
        if (down && !in.keysHeld[i] && focused && CameraPathEdit_IsOpen(&edit)) line.KeyDown(kTimeLineKeys[i]);
        in.keysHeld[i] = down;
    }
}

// A negative head draws upwards and a positive one downwards: with axis 100, a head of -12 ends at
// 88 and one of 24 at 124.
void DrawMarker(ImDrawList* draw, const ImVec2& origin, float x, float axis, float head, ImU32 colour) {
    draw->AddLine(ImVec2(origin.x + x, origin.y + axis), ImVec2(origin.x + x, origin.y + axis + head), colour);
    draw->AddCircleFilled(ImVec2(origin.x + x, origin.y + axis + head), kHeadRadius, colour);
}

void DrawTimeLineMarkers(const TIMELINEEDITOR& line, const ImVec2& origin, const ImVec2& size) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), true);
    const float left = static_cast<float>(line.OriginX());
    const float axis = static_cast<float>(line.AxisY());
    const float length = static_cast<float>(line.AxisLength());
    draw->AddLine(ImVec2(origin.x + left, origin.y + axis), ImVec2(origin.x + left + length, origin.y + axis), kBlack);

    const float span = line.EndTime() - line.StartTime();
    const char* format = TIMELINEEDITOR::LabelFormat(span);
    // Eleven ticks bound ten equal parts: for a range of 2 to 7 seconds, tick 3 is labelled with 2
    // + 5 * 3 / 10 = 3.5.
    for (int i = 0; i <= 10; ++i) {
        const float x = origin.x + left + length * static_cast<float>(i) / 10.0f;
        draw->AddLine(ImVec2(x, origin.y + axis - kTickHalf), ImVec2(x, origin.y + axis + kTickHalf), kBlack);
        char label[32];
        std::snprintf(label, sizeof label, format, line.StartTime() + span * static_cast<float>(i) / 10.0f);
        const float width = ImGui::CalcTextSize(label).x;
        draw->AddText(ImVec2(x - width / 2, origin.y + axis + kLabelTop), kBlack, label);
    }

    // How far the mouse has moved since the press, in pixels: pressed at 120 and now at 150 shifts
    // the dragged copies by 30.
    const float shift = static_cast<float>(line.MouseX() - line.PressX());
    // The margin of one head radius keeps a marker whose head is only partly inside; the clip
    // rectangle cuts the rest.
    auto visible = [&](float x) { return x >= -kHeadRadius && x <= size.x + kHeadRadius; };
    for (int i = 0; i < line.KeyCount(); ++i) {
        const float x = line.XOf(line.KeyTime(i));
        const bool selected = line.IsKeySelected(i);
        if (visible(x)) DrawMarker(draw, origin, x, axis, -kKeyHead, selected ? kGrey : kBlack);
        // While a drag is armed, a selected key is drawn twice, at its present time and at the
        // shifted place.
        if (selected && line.DragArmed() && visible(x + shift))
            DrawMarker(draw, origin, x + shift, axis, -kKeyHead, kGrey);
    }
    for (int i = 0; i < line.EventCount(); ++i) {
        const float x = line.XOf(line.EventTime(i));
        const bool selected = line.IsEventSelected(i);
        if (visible(x)) DrawMarker(draw, origin, x, axis, kEventHead, selected ? kGrey : kBlack);
        if (selected && line.DragArmed() && visible(x + shift))
            DrawMarker(draw, origin, x + shift, axis, kEventHead, kGrey);
    }

    const float cursor = line.XOf(line.CursorTime());
    if (visible(cursor)) {
        const ImU32 colour = line.CursorGrabbed() ? kGrey : kBlack;
        const ImVec2 top(origin.x + cursor, origin.y + axis - kCursorReach);
        const ImVec2 bottom(origin.x + cursor, origin.y + axis + kCursorReach);
        draw->AddLine(top, bottom, colour);
        draw->AddCircle(top, kHeadRadius, colour);
        draw->AddCircle(bottom, kHeadRadius, colour);
    }
    draw->PopClipRect();
}

void DrawTimeLine(CAMERAPATHEDIT& edit) {
    ImGui::SetNextWindowPos(ImVec2(100, 500), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(600, 200), ImGuiCond_FirstUseEver);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kWhite);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const bool shown = ImGui::Begin("Camera Path", nullptr,
                                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Begin has already used both styles, so they are popped here, whether or not the window is
    // shown, and do not reach anything drawn later.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (shown) {
        // Must be read before InvisibleButton, which moves the layout cursor on.
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        edit.input.originX = origin.x;
        edit.input.originY = origin.y;
        ImVec2 size = ImGui::GetContentRegionAvail();
        // InvisibleButton does not accept a zero size, which a window shrunk to its title bar
        // could give.
        if (size.x < 1) size.x = 1;
        if (size.y < 1) size.y = 1;
        // Comes before input and drawing, so that both use this frame's size.
        edit.timeLine->Layout(static_cast<int>(size.x), static_cast<int>(size.y));
        // Claims the whole area as one item, so that dragging on it does not move the window.
        ImGui::InvisibleButton("##timeline", size,
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
        FeedTimeLine(edit, origin, ImGui::IsItemHovered(), ImGui::IsWindowFocused());
        if (CameraPathEdit_IsOpen(&edit)) DrawTimeLineMarkers(*edit.timeLine, origin, size);
    }
    ImGui::End();
}

}  // namespace camerapathedit_imgui_detail

void CameraPathEdit_Frame(CAMERAPATHEDIT* edit) {
    namespace cpi = camerapathedit_imgui_detail;
    if (!CameraPathEdit_IsOpen(edit)) return;
    const ImGuiContext* context = ImGui::GetCurrentContext();
    // WithinFrameScope comes from ImGui's internal header and is true only between NewFrame and
    // the frame's end; opening a window at another time would trip ImGui's own checks.
    if (!context || !context->WithinFrameScope) return;
    if (edit->dialogOpen) cpi::DrawDialog(*edit);
    // Asked again because a choice made in the dialog may just have closed the editor.
    if (CameraPathEdit_IsOpen(edit)) cpi::DrawTimeLine(*edit);
}
