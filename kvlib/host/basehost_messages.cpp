// The host's local messages, its companion windows and deferred messages, the main
// window's messages with the copy-data exchange, and the debug hot-keys.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/cameraset.h"
#include "host/basehost.h"
#include "host/configmanager.h"
#include "host/console.h"
#include "host/controller.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/filetable.h"
#include "host/hostmessages_local.h"
#include "host/logfile.h"
#include "net/gamenetmgr.h"
#include "platform/d3d9/d3d9_imgui.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/user.h"
#include "platform/win32/window.h"

namespace {

constexpr const char* kInitLog = "Init.Log";
constexpr std::size_t kMaxPaste = 1024;

// Little-endian reads from a block whose length has already been checked.
std::uint64_t ReadLE(std::span<const std::byte> bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    if (at > bytes.size() || bytes.size() - at < width) return 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(std::to_integer<unsigned>(bytes[at + i])) << (8 * i);
    return value;
}

std::int32_t ReadI32(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadLE(bytes, at, 4)));
}

std::span<const std::byte> BlockOf(const COPYDATASTRUCT& request) {
    if (request.lpData == nullptr) return {};
    return {static_cast<const std::byte*>(request.lpData), request.cbData};
}

// The zero-terminated text of a block, never read past the bytes received.
std::string TextOf(std::span<const std::byte> block, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < block.size() && text.size() < limit; ++i) {
        const char c = static_cast<char>(block[i]);
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

HWND HandleFrom(std::uint64_t value) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value)); }

bool SameWord(const char* a, std::string_view b) {
    const std::string_view left(a);
    return left.size() == b.size() && std::equal(left.begin(), left.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const char* BoolWord(bool value) { return value ? "TRUE" : "FALSE"; }

// Flips a boolean setting; false when nobody registered it.
bool ToggleSetting(const char* key, bool* now) {
    Kv::IConfig* setting = GetConfigManager()->Find(key);
    if (setting == nullptr) {
        LogMessage("HOST : setting %s is not registered", key);
        return false;
    }
    setting->SetInt(*setting->GetValueBool() ? 0 : 1);
    *now = *setting->GetValueBool();
    return true;
}

void PrintLine(HOSTCONTEXT* context, const char* name, bool value) {
    if (context->console == nullptr) return;
    char line[64];
    std::snprintf(line, sizeof line, "\r%s : %s", name, BoolWord(value));
    context->console->Print(line);
}

// The user-interface library sees the window's messages first while it has a
// context; answers whether it wants the input for itself.
bool UserInterfaceTakes(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (ImGui::GetCurrentContext() == nullptr) return false;
    ImGui_ImplWin32_WndProcHandler(window, message, wParam, lParam);
    const ImGuiIO& io = ImGui::GetIO();
    return io.WantCaptureMouse || io.WantCaptureKeyboard;
}

}  // namespace

bool BASEHOST::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    auto topScreen = [this]() -> GAMECLASS* {
        WINUPDATELIST* top = stack != nullptr ? stack->Next() : nullptr;
        return top != nullptr ? top->screen : nullptr;
    };
    auto offerTopDown = [&]() {
        // The deepest screen that takes it goes to the top of the stack.
        WINUPDATELIST* deepest = nullptr;
        for (WINUPDATELIST* entry = stack != nullptr ? stack->Next() : nullptr; entry != nullptr;
             entry = entry->Next())
            if (entry->screen != nullptr && entry->screen->OnMessage(id, size, data)) deepest = entry;
        if (deepest == nullptr) return false;
        if (deepest != stack->Next()) {
            deepest->Unlink();
            stack->InsertAfter(deepest);
        }
        return true;
    };

    switch (id) {
        case HostMessage::Screen1016:
        case HostMessage::Screen1017:
        case HostMessage::Screen1018:
        case HostMessage::Screen1019:
        case HostMessage::Screen1023:
            for (WINUPDATELIST* entry = stack != nullptr ? stack->Next() : nullptr; entry != nullptr;
                 entry = entry->Next())
                if (entry->screen != nullptr && entry->screen->OnMessage(id, size, data)) break;
            return true;

        case HostMessage::SetHostText:
            if (data != nullptr) {
                // A sized block is never read past its end.
                const char* from = static_cast<const char*>(data);
                std::size_t length = 0;
                if (size == 0) {
                    length = std::strlen(from);
                } else {
                    while (length < size && from[length] != '\0') ++length;
                }
                text.assign(from, length);
            }
            return true;

        case HostMessage::RunSecondScreenFirst:
            runSecondScreenFirst = 1;
            return offerTopDown();

        case HostMessage::RunTopScreenAfterRelease: {
            if (CONTROLLER* mouse = context.mouseController) {
                // A device that can't be read can't report the release either. The
                // peek lets the window layer take in the device's events, so the
                // mouse state moves on while we wait.
                for (;;) {
                    MSG pending;
                    PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE);
                    if (!mouse->Update()) break;
                    float button = 1.0f;
                    if (mouse->GetButton(0, &button) && button < 0.01f) break;
                }
            }
            runSecondScreenFirst = 0;
            return offerTopDown();
        }

        case HostMessage::ConsoleVarsChanged: {
            if (context.sessionManager != nullptr) context.sessionManager->Receive(static_cast<std::uint16_t>(id), static_cast<std::int32_t>(size),
                                                static_cast<const char*>(data));
            GAMECLASS* top = topScreen();
            return top != nullptr && top->OnMessage(id, size, data);
        }

        case HostMessage::ExecuteCommand:
            if (data != nullptr && context.commandParser != nullptr)
                context.commandParser->Execute(static_cast<const char*>(data));
            return true;

        case HostMessage::AddInputReceiver:
        case HostMessage::RemoveInputReceiver:
        case HostMessage::AddInputReceiverLast: {
            // The block holds the object's address.
            if (size != sizeof(INPUTOBJECT*) || data == nullptr || !inputMgr) return true;
            INPUTOBJECT* object = nullptr;
            std::memcpy(&object, data, sizeof object);
            if (object == nullptr) return true;
            if (id == HostMessage::AddInputReceiver) inputMgr->AddReceiver(object);
            else if (id == HostMessage::RemoveInputReceiver) inputMgr->RemoveReceiver(object);
            else inputMgr->AddReceiverLast(object);
            return true;
        }

        case HostMessage::GetInputManager:
            if (size == sizeof(INPUTMGR*) && data != nullptr) {
                INPUTMGR* manager = inputMgr.get();
                std::memcpy(data, &manager, sizeof manager);
            }
            return true;

        case HostMessage::LocalisePath: {
            // Without a size the room of the buffer is unknown: leave it alone.
            if (data == nullptr || size == 0) return true;
            char* buffer = static_cast<char*>(data);
            const char* end = static_cast<const char*>(std::memchr(buffer, '\0', size));
            std::string_view path(buffer, end != nullptr ? static_cast<std::size_t>(end - buffer) : size);
            if (path.size() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\')) path.remove_prefix(2);
            std::string result = ".\\Language\\";
            if (languageCode) result += languageCode.get();
            result += '\\';
            result += path;
            if (result.size() > size - 1) result.resize(size - 1);
            std::memcpy(buffer, result.c_str(), result.size() + 1);
            return true;
        }

        case HostMessage::SetMusic:
            musicStream = data;
            return true;

        case HostMessage::IsClient:
            if (data != nullptr) {
                const std::int32_t answer = context.isClient ? 1 : 2;
                std::memcpy(data, &answer, sizeof answer);
            }
            return true;

        case HostMessage::LanguageId:
            if (data != nullptr) {
                std::int32_t answer = 2;
                if (languageCode && SameWord(languageCode.get(), "de")) answer = 1;
                else if (languageCode && SameWord(languageCode.get(), "fr")) answer = 3;
                std::memcpy(data, &answer, sizeof answer);
            }
            return true;

        case HostMessage::Nothing: return true;

        case HostMessage::CheckInstalledFiles: {
            if (data == nullptr || size != HostCheckBlockBytes) return true;
            auto* block = static_cast<char*>(data);
            constexpr std::size_t room = HostCheckBlockBytes - 2;
            auto putText = [&](const std::string& message) {
                const std::size_t length = std::min(message.size(), room - 1);
                std::memcpy(block + 2, message.data(), length);
                block[2 + length] = '\0';
            };
            block[0] = 0;
            block[1] = 0;
            try {
                std::string badFiles;
                if (!CheckInstalledFilesQuiet(badFiles)) {
                    block[1] = 1;
                    putText(badFiles);
                } else {
                    putText("");
                }
            } catch (...) {
                block[1] = 1;
                putText("Exception was thrown while scanning files");
            }
            return true;
        }

        default: {
            GAMECLASS* top = topScreen();
            return top != nullptr && top->OnMessage(id, size, data);
        }
    }
}

void BASEHOST::PostMessage(std::uint32_t id, std::uint32_t size, void* data) {
    // Nobody would ever collect it; the caller keeps the block.
    if (companionWindows.empty()) return;
    deferredMessages.push_back({id, size, data});
}

BYTE BASEHOST::OnInput() {
    HOSTCONTEXT* clientContext = nullptr;
    if (!Receive(HostMessage::ClientContext, sizeof clientContext, &clientContext) || clientContext == nullptr)
        return 0;
    HandleHotkeys(clientContext);
    return InputResult::Handled;
}

bool BASEHOST::HandleHotkeys(HOSTCONTEXT* clientContext) {
    if (clientContext == nullptr) return false;
    auto alt = [](int virtualKey) { return KeyCode::AltOffset + virtualKey; };
    auto typed = [](int code) { return INPUTOBJECT::ConsumeKeyTyped(code) != 0; };
    const bool client = clientContext->isClient != 0;

    if (typed(VK_TAB)) consoleOpenRequest = 1;

    auto stepOffset = [&](float step) {
        static constexpr int axes[3] = {'X', 'Y', 'Z'};
        for (int axis = 0; axis < 3; ++axis) {
            if (INPUTOBJECT::IsVirtualKeyDown(axes[axis])) {
                clientContext->debugOffset[axis] += step;
                return;
            }
        }
    };
    auto toggle = [&](BYTE& flag, const char* name) {
        flag = flag ? 0 : 1;
        PrintLine(clientContext, name, flag != 0);
    };
    auto toggleSetting = [&](const char* key, const char* name) {
        bool now = false;
        if (ToggleSetting(key, &now)) PrintLine(clientContext, name, now);
    };

    if (typed(alt('S'))) {
        toggleSetting("game.misc.shot-lights-cast-shadows", "ShotLightsCastShadows");
    } else if (typed(alt(VK_ADD))) {
        if (!client) stepOffset(0.1f);
    } else if (typed(alt(VK_SUBTRACT))) {
        if (!client) stepOffset(-0.1f);
    } else if (typed(alt('W'))) {
        if (!client) toggle(clientContext->showWeapon, "ShowWeapon");
    } else if (typed(alt('P'))) {
        toggle(clientContext->showPosition, "ShowPos");
    } else if (typed(alt('L'))) {
        if (!client) toggleSetting("game.misc.bigshotlights", "ShotLights");
    } else if (typed(alt('F'))) {
        toggle(clientContext->showFps, "ShowFPS");
    } else if (typed(alt('N'))) {
        if (!client) toggle(clientContext->showFog, "ShowFog");
    }
    return true;
}

namespace {

// Feeds text into the console's input line as typed characters: tabs widen to four
// blanks, CR LF pairs lose the CR, a lone CR becomes a line feed.
void FeedConsole(CONSOLE* console, const char* text, std::size_t limit) {
    for (std::size_t i = 0; i < limit && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c == '\t') {
            for (int blank = 0; blank < 4; ++blank) console->InputKey(' ');
        } else if (c == '\r') {
            if (text[i + 1] != '\n') console->InputKey('\n');
        } else {
            console->InputKey(c);
        }
    }
}


// The answer to a companion program's query, at most 63 characters.
// A definition row's "Name" column; empty while its row class does not read one.
template <class Row>
std::string basehostmessages_RowName(const Row& row) {
    if constexpr (requires { row.Name; }) return std::string(row.Name);
    else return {};
}

std::string AnswerQuery(BASEHOST& host, std::uint32_t query) {
    auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    switch (query) {
        case 1: return host.text;
        case 2: {
            const char* answer = nullptr;
            if (!host.Receive(HostMessage::ClientText, sizeof answer, &answer)) return "";
            return text(answer);
        }
        case 3: {
            std::int32_t world = 0;
            host.Receive(HostMessage::ClientWorldId, sizeof world, &world);
            if (world == 0) return "";
            const Def::WorldInfo* info = Def::HasDatabase() ? Def::GetWorldInfo().Find(world) : nullptr;
            return info != nullptr ? basehostmessages_RowName(*info) : "";
        }
        case 4:
        case 5:
        case 6:
        case 7:
        case 8: {
            std::array<std::byte, HostSummary::Bytes> summary{};
            if (!host.Receive(HostMessage::ClientCharacterSummary, summary.size(), summary.data())) return "";
            if (query == 4) return text(GetFactionName(ReadI32(summary, HostSummary::Faction)));
            if (query == 5) {
                char pair[16];
                std::snprintf(pair, sizeof pair, "%d/%d", static_cast<int>(ReadLE(summary, HostSummary::First, 1)),
                              static_cast<int>(ReadLE(summary, HostSummary::Second, 1)));
                return pair;
            }
            const std::int32_t value = ReadI32(summary, HostSummary::LookupValue);
            if (value < 1) return "";
            HOSTLOOKUPTEXT lookup{query == 6 ? 1 : query == 7 ? 4 : 5, value, nullptr, 0};
            if (query == 8) lookup.value = (ReadI32(summary, HostSummary::ExtraValue) & 0xF) + 16 * value;
            if (!host.Receive(HostMessage::LookupText, sizeof lookup, &lookup)) return "";
            return text(lookup.text);
        }
        case 9: {
            std::array<std::byte, HostCharacterRecordBytes> record{};
            if (!host.Receive(HostMessage::ClientCharacterRecord, record.size(), record.data())) return "";
            const auto id = static_cast<std::int32_t>(ReadLE(record, 8, 1));
            const Def::Character* row = Def::HasDatabase() ? Def::GetCharacters().Find(id) : nullptr;
            return row != nullptr ? basehostmessages_RowName(*row) : "";
        }
        default: return "";
    }
}

void SendQueryReply(HWND reply, std::uint16_t query, std::string answer) {
    if (answer.size() > HostCopyData::MaxTextOut) answer.resize(HostCopyData::MaxTextOut);
    std::array<std::byte, 2 + HostCopyData::MaxTextOut + 1> block{};
    block[0] = static_cast<std::byte>(query & 0xFF);
    block[1] = static_cast<std::byte>(query >> 8);
    std::memcpy(block.data() + 2, answer.data(), answer.size());
    COPYDATASTRUCT out{HostCopyData::QueryReply, static_cast<DWORD>(answer.size() + 3), block.data()};
    DWORD_PTR result = 0;
    SendMessageTimeoutA(reply, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&out), SMTO_NORMAL, HostCopyData::TimeoutMs,
                        &result);
}

// Every deferred message goes to every companion window, in queue order; the host
// frees each block once it has gone out.
void FlushDeferred(BASEHOST& host) {
    std::vector<DEFERREDMESSAGE> queue;
    queue.swap(host.deferredMessages);
    const std::vector<HWND> windows = host.companionWindows;
    for (const DEFERREDMESSAGE& message : queue) {
        COPYDATASTRUCT out{message.id & 0xFFFFu, message.size, message.data};
        for (HWND window : windows) {
            DWORD_PTR result = 0;
            SendMessageTimeoutA(window, WM_COPYDATA, HostCopyData::Relayed, reinterpret_cast<LPARAM>(&out),
                                SMTO_NORMAL, HostCopyData::TimeoutMs, &result);
        }
        std::free(message.data);
    }
}

// A request of a companion program. Every block is checked against the bytes that
// came with it; a short one is ignored.
void ServeCopyData(BASEHOST& host, const COPYDATASTRUCT& request) {
    const std::span<const std::byte> block = BlockOf(request);
    switch (request.dwData) {
        case HostCopyData::ShowText: {
            if (block.empty()) return;
            const std::string text = TextOf(block, HostCopyData::MaxTextIn);
            HOSTSHOWTEXT show{text.c_str(), host.colour};
            host.Receive(HostMessage::ShowText, sizeof show, &show);
            return;
        }
        case HostCopyData::SetColour:
            if (block.size() < HostCopyData::ColourBlockBytes) return;
            for (int i = 0; i < 3; ++i) host.colour[i] = static_cast<float>(std::to_integer<unsigned>(block[i]));
            host.colour[3] = 255.0f;
            return;
        case HostCopyData::Query: {
            if (block.size() != HostCopyData::QueryBlockBytes) return;
            const HWND reply = HandleFrom(ReadLE(block, 0, 8));
            const auto query = static_cast<std::uint16_t>(ReadLE(block, 8, 2));
            SendQueryReply(reply, query, AnswerQuery(host, query));
            return;
        }
        case HostCopyData::AddWindow: {
            if (block.size() < HostCopyData::WindowBlockBytes) return;
            const HWND window = HandleFrom(ReadLE(block, 0, 8));
            if (window != nullptr) host.companionWindows.push_back(window);
            return;
        }
        case HostCopyData::RemoveWindow: {
            if (block.size() < HostCopyData::WindowBlockBytes) return;
            const HWND window = HandleFrom(ReadLE(block, 0, 8));
            auto& windows = host.companionWindows;
            for (auto it = windows.begin(); it != windows.end(); ++it) {
                if (*it == window) {
                    windows.erase(it);
                    break;
                }
            }
            return;
        }
        case HostCopyData::Flush: FlushDeferred(host); return;
        case HostCopyData::InputText: {
            if (block.empty() || host.context.console == nullptr) return;
            const std::string text = TextOf(block, HostCopyData::MaxTextIn);
            host.context.console->InputText(text.c_str());
            return;
        }
        default: return;  // the host's own replies (104, 107) and anything unknown
    }
}

}  // namespace

LRESULT BASEHOST::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (UserInterfaceTakes(hwnd, message, wParam, lParam)) return 0;

    auto deactivate = [this]() {
        if (!windowActive) return;
        windowActive = 0;
        deactivationRequest = 1;
        ShowCursor(TRUE);
    };

    switch (message) {
        case WM_MOVE:
            if (context.engineManager != nullptr && context.engineManager->GetEngine() != nullptr)
                kvEngine_UpdateWindow(context.engineManager->GetEngine());
            break;

        case WM_ACTIVATE:
            if (LOWORD(wParam) != 0) {
                WriteLogFile(kInitLog, "\r\nEvent: WM_ACTIVATE (1)\r\n");
            } else {
                WriteLogFile(kInitLog, "\r\nEvent: WM_ACTIVATE (0)\r\n");
                deactivate();
            }
            break;

        case WM_SETFOCUS:
            WriteLogFile(kInitLog, "\r\nEvent: WM_SETFOCUS\r\n");
            if (!windowActive) {
                windowActive = 1;
                activationRequest = 1;
                ShowCursor(FALSE);
            }
            break;

        case WM_KILLFOCUS:
            WriteLogFile(kInitLog, "\r\nEvent: WM_KILLFOCUS\r\n");
            deactivate();
            break;

        case WM_PAINT: {
            PAINTSTRUCT paint{};
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            break;
        }

        case WM_DESTROY:
        case WM_CLOSE:
        case WM_QUIT: ShutdownAll();

        case WM_KEYDOWN:
            if (windowActive && inputMgr && wParam < 256) inputMgr->KeyEvent(static_cast<int>(wParam));
            break;

        case WM_SYSKEYDOWN:
            if (windowActive && inputMgr && (lParam & (1 << 30)) == 0 && wParam < 256)
                inputMgr->KeyEvent(static_cast<int>(wParam));
            if (wParam == VK_F4 && (lParam & (1 << 29)) != 0) {
                while (stack != nullptr && stack->Next() != nullptr) delete stack->Next();
                delete this;  // ends the process
            }
            break;

        case WM_CHAR: {
            if (!windowActive || context.console == nullptr) break;
            const auto character = static_cast<char>(wParam & 0xFF);
            if (character == 22) {
                if (!OpenClipboard(hwnd)) break;
                if (HANDLE block = GetClipboardData(CF_TEXT)) {
                    if (const auto* clip = static_cast<const char*>(GlobalLock(block))) {
                        FeedConsole(context.console, clip, kMaxPaste);
                        GlobalUnlock(block);
                    }
                }
                CloseClipboard();
            } else if ((character == '\t' || character == '\r') && context.console->TakesControlKeys()) {
                context.console->InputKey(character);
            } else {
                const char one[2] = {character, '\0'};
                FeedConsole(context.console, one, 1);
            }
            break;
        }

        case WM_SYSCOMMAND: {
            // The low four bits belong to the system.
            const WPARAM command = wParam & 0xFFF0u;
            return command == SC_SIZE || command == SC_KEYMENU ? 1 : 0;
        }

        case WM_MOUSEWHEEL:
            if (inputMgr) inputMgr->MouseWheel(GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
            break;

        case WM_ENTERMENULOOP:
        case WM_ENTERSIZEMOVE:
            if (context.mouseController != nullptr) context.mouseController->Deactivate();
            break;

        case WM_USER: context.cameraModeFlag = 0; break;

        case WM_USER + 1:
            if (context.cameraSet != nullptr && !CAMERASET::Save(context.cameraSet))
                LogMessage("@WHOST : the camera set was not saved");
            break;

        case WM_COPYDATA:
            if (lParam != 0) ServeCopyData(*this, *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            break;

        default: break;
    }
    return 0;
}
