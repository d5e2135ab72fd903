#include "host/configmanager.h"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "base/textconv.h"
#include "host/errorlog.h"
#include "host/loglevels.h"
#include "host/logrecord.h"

namespace {

// A hand-written file can nest aliases into cycles or exponential trees; these
// bound the walk long before a real settings file would notice.
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxLoadedPairs = 100000;
constexpr std::size_t kMaxKeyParts = 6;

const std::int32_t* ConfigLogLevel() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.config");
    return level;
}
[[maybe_unused]] const std::int32_t* const g_configLogLevel = ConfigLogLevel();

const std::vector<std::string>& BoolChoices() {
    static const std::vector<std::string> choices{"false", "true"};
    return choices;
}
const std::vector<std::string>& NoChoices() {
    static const std::vector<std::string> choices;
    return choices;
}

std::string FixedText(float value) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    if (length < 0) return "";
    if (static_cast<std::size_t>(length) < sizeof buffer) return buffer;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');  // up to 39 digits before the point
    std::snprintf(text.data(), text.size(), "%f", static_cast<double>(value));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Toward zero, saturating at the 32-bit range; NaN reads as 0 like any other non-number.
std::int32_t TruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The settings file is UTF-8; a text that is not (a Latin-1 name typed into the file)
// goes out as base64 under the standard binary tag, which is read back byte for byte.
constexpr const char* kBinaryTag = "tag:yaml.org,2002:binary";

std::string ScalarText(const YAML::Node& node) {
    if (node.Tag() != kBinaryTag) return node.Scalar();
    const std::vector<unsigned char> bytes = YAML::DecodeBase64(node.Scalar());
    return std::string(bytes.begin(), bytes.end());
}

// A control character written plain would be read back as a line end or not at all.
bool HasControl(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

void EmitScalar(YAML::Emitter& emitter, const std::string& text) {
    if (!IsUtf8(text))
        emitter << YAML::Binary(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    else if (HasControl(text))
        emitter << YAML::DoubleQuoted << text;
    else
        emitter << text;
}

std::string Where(const std::string& prefix) { return prefix.empty() ? "the document" : "\"" + prefix + "\""; }

std::string PositionText(const YAML::Mark& mark) {
    if (mark.is_null()) return "";
    return fmt::format("line {}, column {}: ", mark.line + 1, mark.column + 1);
}

// A key the file can hold: one to six parts, none of them empty. Anything else
// would come back from a save as another key, or not at all.
bool IsStorableKey(const std::string& key) {
    std::size_t parts = 1;
    std::size_t partLength = 0;
    for (const char c : key) {
        if (c != '.') {
            ++partLength;
            continue;
        }
        if (partLength == 0 || ++parts > kMaxKeyParts) return false;
        partLength = 0;
    }
    return partLength > 0;
}

// Counts a document's pairs as the parser reads them and stops it at the limit, so
// that an oversized file costs no more to refuse than the limit's worth of parsing.
// Aliases are not followed here; the walk counts them as it expands them.
class PairCounter final : public YAML::EventHandler {
public:
    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override { Node(); }
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override { Node(); }
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override { Node(); }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
        Node();
        open.push_back({false, 0});
    }
    void OnSequenceEnd() override { open.pop_back(); }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
        Node();
        open.push_back({true, 0});
    }
    void OnMapEnd() override { open.pop_back(); }

private:
    struct Container {
        bool isMap;
        std::size_t children;
    };
    void Node() {
        if (open.empty()) return;
        Container& parent = open.back();
        if (parent.isMap && parent.children % 2 == 0 && ++pairs > kMaxLoadedPairs)
            throw std::runtime_error(fmt::format("more than {} entries", kMaxLoadedPairs));
        ++parent.children;
    }

    std::vector<Container> open;
    std::size_t pairs = 0;
};

struct LoadedValue {
    std::string key;
    std::string text;
};

// What a walk has gathered so far.
struct LoadState {
    std::size_t budget = kMaxLoadedPairs;
    std::vector<LoadedValue> loaded;
    std::size_t ignored = 0;  // keys the file cannot hold; the first few are named in the log
};
constexpr std::size_t kNamedIgnoredKeys = 20;

// Collects the pairs of node below prefix, in document order; nothing is applied
// until the whole document has been read.
void Walk(const YAML::Node& node, const std::string& prefix, int depth, LoadState& state) {
    if (node.IsNull() || node.IsScalar()) return;  // an empty value, or a document that is one scalar
    if (node.IsSequence())
        throw std::runtime_error(fmt::format("{}{} is a sequence; settings need a map", PositionText(node.Mark()),
                                             Where(prefix)));
    if (!node.IsMap()) return;
    if (depth >= kMaxDepth)
        throw std::runtime_error(fmt::format("{}{} is nested more than {} levels deep", PositionText(node.Mark()),
                                             Where(prefix), kMaxDepth));

    for (const auto& pair : node) {
        if (state.budget == 0) throw std::runtime_error(fmt::format("more than {} entries", kMaxLoadedPairs));
        --state.budget;
        const YAML::Node keyNode = pair.first;
        const YAML::Node value = pair.second;
        std::string keyText;
        if (keyNode.IsNull())
            keyText = "null";
        else if (keyNode.IsScalar())
            keyText = ScalarText(keyNode);
        else
            throw std::runtime_error(
                fmt::format("{}a key of {} is not a scalar", PositionText(keyNode.Mark()), Where(prefix)));
        const std::string fullKey = prefix.empty() ? keyText : prefix + "." + keyText;

        if (value.IsScalar()) {
            if (IsStorableKey(fullKey))
                state.loaded.push_back({fullKey, ScalarText(value)});
            else if (++state.ignored <= kNamedIgnoredKeys)
                LogRecord(2, ConfigLogLevel())
                    << PositionText(keyNode.Mark()) << "setting \"" << fullKey
                    << "\" ignored: a key needs one to six parts, none empty";
        } else {
            Walk(value, fullKey, depth + 1, state);
        }
    }
}

std::vector<std::string> KeyParts(const std::string& key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = key.find('.', start);
        parts.push_back(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

void RegisterEngineSettings(ConfigManagerImpl& registry) {
    registry.RegisterFloat("engine.emi", 0.1f, 10.0f, 2.0f, "Configures the brightness of light-emitting textures",
                           "Emissive Textures");
    registry.RegisterFloat("engine.gamma", 0.25f, 4.0f, 1.3f, "Configures the gamma correction", "gamma");
    registry.RegisterFloat("engine.hdr", 0.0f, 1.0f, 1.0f, "Configures the HDR tone mapping", "HDR tone mapping");
    registry.RegisterBool(
        "engine.srgb", true,
        "Configures gamma correction for sRGB textures. Modifies the gamma of the display to compensate.",
        "sRGB gamma");
    registry.RegisterEnum("engine.texfil",
                          {"point", "trilinear", "anisotropic2", "anisotropic4", "anisotropic8", "anisotropic16"}, 2,
                          "Configures the texture filtering mode.", "texture filter");
    registry.RegisterBool(
        "engine.vsync", true,
        "Enables syncronization of the rendering pipeline with the refresh interval of the display.", "v-sync");
    registry.RegisterString("engine.window.display", "", "Configure the display driver", "Driver Name");
    registry.RegisterInt("engine.window.width", -1, 10000, -1, "Configure the window width", "Width");
    registry.RegisterInt("engine.window.height", -1, 10000, -1, "Configure the window height", "Height");
    registry.RegisterEnum("engine.window.mode", {"borderless-fullscreen", "borderless", "windowed"}, 0,
                          "Configure the window mode", "Window Mode");
    registry.RegisterEnum("iface.targetinfo", {"OFF", "TEAMCLAN", "ALL"}, 1, "Toggles HUD target display",
                          "HUD Target Info");
    registry.RegisterInt("iface.targetinfoy", 30, 4000, 30, "Configure the height of the HUD target",
                         "HUD Target Y Position");
    registry.RegisterBool("iface.slimhud", false, "Removes bloat from the main HUD", "Slim HUD");
    registry.RegisterBool("iface.slimeffects", false, "Displays small temp effect icons", "Slim Effects");
    registry.RegisterFloat("engine.lightrays", 0.1f, 10.0f, 1.0f, "Configures the light rays per frame",
                           "Light Rays");
    // Values the servers share with the client; a changed one must change on both sides.
    registry.RegisterInt("net.scrambletaps", 1, 65535, 0xB400, "Feedback taps of the datagram scrambler",
                         "Scrambler Taps");
    registry.RegisterInt("net.tokenmask", 0, 255, 0xA5, "Mapping of the session token in the validate request",
                         "Token Mapping");
    registry.RegisterInt("net.answerkey", 0, 255, 0x3C, "Rule of the session validation answer",
                         "Validation Answer");
    registry.RegisterInt("net.passwordthreshold", 0, 255, 0x10,
                         "Key byte above which a password is scrambled into two bytes per character",
                         "Password Threshold");
    registry.RegisterString("net.linkprotocol", "kelvarastations",
                            "Protocol string both ends of a station link walk when they register", "Link Protocol");
}

}  // namespace

// --- text readings ---

std::int32_t ParseInt(const std::string& text) {
    std::size_t position = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) position = 1;
    std::int64_t value = 0;
    bool any = false;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        any = true;
        value = value * 10 + (text[position] - '0');
        if (value > std::int64_t{1} << 31) return 0;  // out of range whatever follows
    }
    if (!any) return 0;
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(value);
}

float ParseFloat(const std::string& text) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (error != std::errc()) return 0.0f;
    return value;
}

bool ParseBool(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "true" || lower == "1" || lower == "on";
}

// --- ConfigImpl ---

ConfigImpl::ConfigImpl(std::string key) : key(std::move(key)) {}

std::string ConfigImpl::GetRangeText() const {
    switch (kind) {
        case KindString: return "(String)";
        case KindBool: return "(false/true)";
        case KindInt: return "(" + std::to_string(minInt) + "-" + std::to_string(maxInt) + ")";
        case KindEnum: {
            std::string text = "(";
            for (std::size_t i = 0; i < choices.size(); ++i) {
                if (i > 0) text += "/";
                text += choices[i];
            }
            return text + ")";
        }
        case KindFloat: return "(" + FixedText(minFloat) + "-" + FixedText(maxFloat) + ")";
        default: return "()";
    }
}

const std::vector<std::string>& ConfigImpl::GetChoices() const {
    if (kind == KindEnum) return choices;
    if (kind == KindBool) return BoolChoices();
    return NoChoices();
}

void ConfigImpl::SetInt(std::int32_t value) {
    switch (kind) {
        case KindString: ApplyString(std::to_string(value)); break;
        case KindBool: ApplyBool(value != 0); break;
        case KindInt: ApplyInt(value); break;
        case KindEnum: ApplyIndex(value); break;
        case KindFloat: ApplyFloat(static_cast<float>(value)); break;
        default: break;
    }
}

void ConfigImpl::SetFloat(float value) {
    switch (kind) {
        case KindString: ApplyString(FixedText(value)); break;
        case KindBool: ApplyBool(value != 0.0f); break;  // NaN counts as true
        case KindInt: ApplyInt(TruncateToInt(value)); break;
        case KindEnum: ApplyIndex(TruncateToInt(value)); break;
        case KindFloat: ApplyFloat(value); break;
        default: break;
    }
}

void ConfigImpl::SetText(const std::string& value) {
    switch (kind) {
        case KindString: ApplyString(value); break;
        case KindBool: ApplyBool(ParseBool(value)); break;
        case KindInt: ApplyInt(ParseInt(value)); break;
        case KindEnum: {
            std::int32_t index = 0;
            for (std::size_t i = 0; i < choices.size(); ++i) {
                if (choices[i] == value) {
                    index = static_cast<std::int32_t>(i);
                    break;
                }
            }
            ApplyIndex(index);
            break;
        }
        case KindFloat: ApplyFloat(ParseFloat(value)); break;
        default: break;
    }
}

float ConfigImpl::GetMin() const {
    if (kind == KindFloat) return minFloat;
    if (kind == KindInt) return static_cast<float>(minInt);
    return 0.0f;
}

float ConfigImpl::GetMax() const {
    if (kind == KindFloat) return maxFloat;
    if (kind == KindInt) return static_cast<float>(maxInt);
    return 1.0f;
}

void ConfigImpl::ApplyBool(bool value) {
    valueText = value ? "true" : "false";
    valueInt = value ? 1 : 0;
    valueFloat = value ? 1.0f : 0.0f;
    valueBool = value;
}

void ConfigImpl::ApplyInt(std::int32_t value) {
    if (value > maxInt) value = maxInt;
    if (value < minInt) value = minInt;  // min wins over a smaller max
    valueText = std::to_string(value);
    valueInt = value;
    valueFloat = static_cast<float>(value);
    valueBool = value != 0;
}

bool ConfigImpl::ApplyFloat(float value) {
    if (std::isnan(value)) return false;
    if (value > maxFloat) value = maxFloat;
    if (value < minFloat) value = minFloat;
    if (!std::isfinite(value)) return false;  // only an unbounded range lets an infinity through
    valueText = FixedText(value);
    valueInt = TruncateToInt(value);
    valueFloat = value;
    valueBool = value != 0.0f;
    return true;
}

void ConfigImpl::ApplyIndex(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) index = 0;
    valueText = choices.empty() ? std::string() : choices[static_cast<std::size_t>(index)];
    valueInt = index;
    valueFloat = static_cast<float>(index);
    valueBool = index != 0;
}

void ConfigImpl::ApplyString(const std::string& value) {
    valueText = value;
    valueInt = ParseInt(value);
    valueFloat = ParseFloat(value);
    valueBool = ParseBool(value);
}

// --- ConfigManagerImpl ---

// What every registration declares anew, with no range and no choices; each kind adds its own.
void ConfigImpl::Declare(std::int32_t newKind, const std::string& newDescription, const std::string& newName) {
    name = newName;
    description = newDescription;
    kind = newKind;
    choices.clear();
    minInt = maxInt = 0;
    minFloat = maxFloat = 0.0f;
}

ConfigImpl& ConfigManagerImpl::Entry(const std::string& key, bool& created) {
    if (!IsStorableKey(key)) {
        // The caller still gets a working setting, but the registry neither lists nor saves it.
        const auto [entry, inserted] = refused.try_emplace(key, key);
        if (inserted)
            LogRecord(2, ConfigLogLevel()) << "setting \"" << key
                                           << "\" refused: a key needs one to six parts, none empty";
        created = inserted;
        return entry->second;
    }
    const auto [entry, inserted] = settings.try_emplace(key, key);
    created = inserted;
    return entry->second;
}

ConfigImpl* ConfigManagerImpl::RegisterBool(const std::string& key, bool defaultValue,
                                            const std::string& description, const std::string& name) {
    bool created = false;
    ConfigImpl& setting = Entry(key, created);
    const bool value = created ? defaultValue : setting.valueBool;
    setting.Declare(ConfigImpl::KindBool, description, name);
    setting.ApplyBool(value);
    return &setting;
}

ConfigImpl* ConfigManagerImpl::RegisterInt(const std::string& key, std::int32_t min, std::int32_t max,
                                           std::int32_t defaultValue, const std::string& description,
                                           const std::string& name) {
    bool created = false;
    ConfigImpl& setting = Entry(key, created);
    const std::int32_t value = created ? defaultValue : setting.valueInt;
    setting.Declare(ConfigImpl::KindInt, description, name);
    setting.minInt = min;
    setting.maxInt = max;
    setting.ApplyInt(value);
    return &setting;
}

ConfigImpl* ConfigManagerImpl::RegisterEnum(const std::string& key, const std::vector<std::string>& choices,
                                            std::int32_t defaultIndex, const std::string& description,
                                            const std::string& name) {
    bool created = false;
    ConfigImpl& setting = Entry(key, created);
    const std::int32_t index = created ? defaultIndex : setting.valueInt;
    setting.Declare(ConfigImpl::KindEnum, description, name);
    setting.choices = choices;
    setting.ApplyIndex(index);
    return &setting;
}

ConfigImpl* ConfigManagerImpl::RegisterString(const std::string& key, const std::string& defaultValue,
                                              const std::string& description, const std::string& name) {
    bool created = false;
    ConfigImpl& setting = Entry(key, created);
    const std::string value = created ? defaultValue : setting.valueText;
    setting.Declare(ConfigImpl::KindString, description, name);
    setting.ApplyString(value);
    return &setting;
}

ConfigImpl* ConfigManagerImpl::RegisterFloat(const std::string& key, float min, float max, float defaultValue,
                                             const std::string& description, const std::string& name) {
    bool created = false;
    ConfigImpl& setting = Entry(key, created);
    const float value = created ? defaultValue : setting.valueFloat;
    setting.Declare(ConfigImpl::KindFloat, description, name);
    setting.minFloat = min;
    setting.maxFloat = max;
    // A refused earlier value (a loaded "nan") gives way to the default.
    if (!setting.ApplyFloat(value) && !setting.ApplyFloat(defaultValue)) {
        setting.valueText = FixedText(0.0f);
        setting.valueInt = 0;
        setting.valueFloat = 0.0f;
        setting.valueBool = false;
    }
    return &setting;
}

ConfigImpl* ConfigManagerImpl::Find(const std::string& key) {
    const auto entry = settings.find(key);
    return entry == settings.end() ? nullptr : &entry->second;
}

ConfigImpl* ConfigManagerImpl::FindOrRegisterString(const std::string& key) {
    if (ConfigImpl* setting = Find(key)) return setting;
    if (const auto entry = refused.find(key); entry != refused.end()) return &entry->second;  // keeps its kind
    return RegisterString(key, "", "", "");
}

std::vector<Kv::IConfig*> ConfigManagerImpl::ListByPrefix(const std::string& prefix) {
    std::vector<Kv::IConfig*> found;
    for (auto entry = settings.lower_bound(prefix); entry != settings.end(); ++entry) {
        if (entry->first.compare(0, prefix.size(), prefix) != 0) break;  // sorted: the rest differ too
        found.push_back(&entry->second);
    }
    return found;
}

void ConfigManagerImpl::Load(std::istream& in) { LoadStream(in); }

void ConfigManagerImpl::Save(std::ostream& out) { SaveStream(out); }

bool ConfigManagerImpl::LoadStream(std::istream& in) {
    LoadState state;
    try {
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        {
            std::istringstream counted(text);
            YAML::Parser parser(counted);
            PairCounter counter;
            parser.HandleNextDocument(counter);
        }
        const YAML::Node root = YAML::Load(text);
        Walk(root, "", 0, state);
    } catch (const std::exception& error) {
        // A file cut short would otherwise leave half of itself applied and saved.
        LogRecord(2, ConfigLogLevel()) << "Exception " << error.what() << "; no setting of the file was applied";
        return false;
    }
    if (state.ignored > kNamedIgnoredKeys)
        LogRecord(2, ConfigLogLevel()) << state.ignored - kNamedIgnoredKeys
                                       << " more settings ignored: a key needs one to six parts, none empty";
    for (const LoadedValue& value : state.loaded) {
        if (ConfigImpl* setting = Find(value.key))
            setting->SetText(value.text);
        else
            RegisterString(value.key, value.text, "loaded", value.key);
    }
    return true;
}

// The keys come sorted, so every map's keys are next to each other: the document
// is written in one pass, keeping open only the maps of the current key's path.
bool ConfigManagerImpl::SaveStream(std::ostream& out) {
    std::string document;
    try {
        YAML::Emitter emitter;
        std::vector<std::string> openMaps;
        // Per open level, the names written there: a plain value and a map of one name
        // cannot both be written.
        std::vector<std::unordered_set<std::string>> names(1);
        emitter << YAML::BeginMap;
        for (const auto& [key, setting] : settings) {
            if (!IsStorableKey(key)) continue;
            const std::vector<std::string> parts = KeyParts(key);
            std::size_t shared = 0;
            while (shared < openMaps.size() && shared + 1 < parts.size() && openMaps[shared] == parts[shared]) ++shared;
            if (names[shared].count(parts[shared]) != 0) {
                // A key that is both a value and the start of a longer key cannot be
                // written; leave it out rather than lose every other setting.
                LogRecord(2, ConfigLogLevel())
                    << "Cannot save \"" << key << "\": a value and a map would share the name \"" << parts[shared]
                    << "\"";
                LogMessage("@WConfigManager: setting %s left out of the settings file", key.c_str());
                continue;
            }
            while (openMaps.size() > shared) {
                emitter << YAML::EndMap;
                openMaps.pop_back();
                names.pop_back();
            }
            for (std::size_t i = shared; i + 1 < parts.size(); ++i) {
                emitter << YAML::Key;
                EmitScalar(emitter, parts[i]);
                emitter << YAML::Value << YAML::BeginMap;
                names.back().insert(parts[i]);
                openMaps.push_back(parts[i]);
                names.emplace_back();
            }
            emitter << YAML::Key;
            EmitScalar(emitter, parts.back());
            emitter << YAML::Value;
            EmitScalar(emitter, setting.valueText);
            names.back().insert(parts.back());
        }
        while (!openMaps.empty()) {
            emitter << YAML::EndMap;
            openMaps.pop_back();
        }
        emitter << YAML::EndMap;
        if (!emitter.good()) throw std::runtime_error(emitter.GetLastError());
        document = emitter.c_str();
    } catch (const std::exception& error) {
        LogRecord(2, ConfigLogLevel()) << "Exception " << error.what();
        return false;
    }
    out << document;
    return static_cast<bool>(out);
}

ConfigManagerImpl* GetConfigManager() {
    static ConfigManagerImpl* const registry = [] {
        static ConfigManagerImpl instance;
        RegisterEngineSettings(instance);
        RegisterModuleLogLevels(instance);
        return &instance;
    }();
    return registry;
}
