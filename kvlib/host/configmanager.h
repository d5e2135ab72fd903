// The settings registry: every named setting with its kind, range or choices and
// live value, read from and written to the settings file as nested YAML maps.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Kv {

// One setting. Its four value forms (text, int, float, bool) always move together.
class IConfig {
public:
    virtual const std::string& GetKey() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual const std::string& GetDescription() const = 0;
    // "(String)", "(false/true)", "(-1-10000)", "(OFF/TEAMCLAN/ALL)", "(0.250000-4.000000)".
    virtual std::string GetRangeText() const = 0;
    // An enum's own choices, "false"/"true" for a bool, an empty list otherwise.
    virtual const std::vector<std::string>& GetChoices() const = 0;
    virtual void SetInt(std::int32_t value) = 0;
    virtual void SetFloat(float value) = 0;
    virtual void SetText(const std::string& value) = 0;
    // Addresses of the live value forms, valid for the life of the process.
    virtual const std::string* GetValueText() const = 0;
    virtual const std::int32_t* GetValueInt() const = 0;
    virtual const float* GetValueFloat() const = 0;
    virtual const bool* GetValueBool() const = 0;
    // The range as floats; 0.0 and 1.0 for kinds without one.
    virtual float GetMin() const = 0;
    virtual float GetMax() const = 0;
    virtual bool IsFloat() const = 0;

protected:
    ~IConfig() = default;  // settings belong to their registry
};

class ConfigManager {
public:
    // Each registration returns the setting; a key registered before (or loaded)
    // keeps its current value in place of the default. A key with an empty part or
    // more than six parts is refused (logged): its setting works but is never
    // found, listed or saved.
    virtual IConfig* RegisterBool(const std::string& key, bool defaultValue, const std::string& description,
                                  const std::string& name) = 0;
    virtual IConfig* RegisterInt(const std::string& key, std::int32_t min, std::int32_t max,
                                 std::int32_t defaultValue, const std::string& description,
                                 const std::string& name) = 0;
    virtual IConfig* RegisterEnum(const std::string& key, const std::vector<std::string>& choices,
                                  std::int32_t defaultIndex, const std::string& description,
                                  const std::string& name) = 0;
    virtual IConfig* RegisterString(const std::string& key, const std::string& defaultValue,
                                    const std::string& description, const std::string& name) = 0;
    virtual IConfig* RegisterFloat(const std::string& key, float min, float max, float defaultValue,
                                   const std::string& description, const std::string& name) = 0;
    // Null when no setting has that key.
    virtual IConfig* Find(const std::string& key) = 0;
    // Settings whose key begins with prefix, in key order; "" lists all.
    virtual std::vector<IConfig*> ListByPrefix(const std::string& prefix) = 0;
    // Applies a YAML document of nested maps. A document that fails to read to its
    // end applies nothing; the failure is logged on "loglevel.config". Keys with an
    // empty part or more than six parts are logged and skipped.
    virtual void Load(std::istream& in) = 0;
    // Writes every setting as nested maps; a failure is logged and writes nothing.
    virtual void Save(std::ostream& out) = 0;

protected:
    ~ConfigManager() = default;
};

}  // namespace Kv

class ConfigManagerImpl;

class ConfigImpl final : public Kv::IConfig {
public:
    enum Kind : std::int32_t { KindString = 0, KindBool = 1, KindInt = 2, KindEnum = 3, KindFloat = 4 };

    explicit ConfigImpl(std::string key);
    ConfigImpl(const ConfigImpl&) = delete;
    ConfigImpl& operator=(const ConfigImpl&) = delete;

    const std::string& GetKey() const override { return key; }
    const std::string& GetName() const override { return name; }
    const std::string& GetDescription() const override { return description; }
    std::string GetRangeText() const override;
    const std::vector<std::string>& GetChoices() const override;
    // Out-of-range numbers are clamped, unknown enum texts become the first
    // choice; a float setting refuses NaN and infinities and keeps its value.
    void SetInt(std::int32_t value) override;
    void SetFloat(float value) override;
    void SetText(const std::string& value) override;
    const std::string* GetValueText() const override { return &valueText; }
    const std::int32_t* GetValueInt() const override { return &valueInt; }
    const float* GetValueFloat() const override { return &valueFloat; }
    const bool* GetValueBool() const override { return &valueBool; }
    float GetMin() const override;
    float GetMax() const override;
    bool IsFloat() const override { return kind == KindFloat; }

private:
    friend class ConfigManagerImpl;

    // The value rules of each kind; every one sets all four forms.
    void ApplyBool(bool value);
    void ApplyInt(std::int32_t value);
    bool ApplyFloat(float value);  // false, with nothing changed, for a refused value
    void ApplyIndex(std::int32_t index);
    void ApplyString(const std::string& value);
    void Declare(std::int32_t newKind, const std::string& newDescription, const std::string& newName);

    std::string key;
    std::string name;
    std::string description;
    std::int32_t kind = KindString;
    std::vector<std::string> choices;
    std::int32_t minInt = 0;  // int settings
    std::int32_t maxInt = 0;
    float minFloat = 0.0f;  // float settings
    float maxFloat = 0.0f;
    std::string valueText;
    std::int32_t valueInt = 0;
    float valueFloat = 0.0f;
    bool valueBool = false;
};

class ConfigManagerImpl final : public Kv::ConfigManager {
public:
    ConfigManagerImpl() = default;
    ConfigManagerImpl(const ConfigManagerImpl&) = delete;
    ConfigManagerImpl& operator=(const ConfigManagerImpl&) = delete;

    ConfigImpl* RegisterBool(const std::string& key, bool defaultValue, const std::string& description,
                             const std::string& name) override;
    ConfigImpl* RegisterInt(const std::string& key, std::int32_t min, std::int32_t max, std::int32_t defaultValue,
                            const std::string& description, const std::string& name) override;
    ConfigImpl* RegisterEnum(const std::string& key, const std::vector<std::string>& choices,
                             std::int32_t defaultIndex, const std::string& description,
                             const std::string& name) override;
    ConfigImpl* RegisterString(const std::string& key, const std::string& defaultValue,
                               const std::string& description, const std::string& name) override;
    ConfigImpl* RegisterFloat(const std::string& key, float min, float max, float defaultValue,
                              const std::string& description, const std::string& name) override;
    ConfigImpl* Find(const std::string& key) override;
    std::vector<Kv::IConfig*> ListByPrefix(const std::string& prefix) override;
    void Load(std::istream& in) override;
    void Save(std::ostream& out) override;

    // Find, or register an empty string setting under key; never null.
    ConfigImpl* FindOrRegisterString(const std::string& key);

    // Load and Save that also say whether they succeeded: false when the load
    // stopped at an error or the save wrote nothing.
    bool LoadStream(std::istream& in);
    bool SaveStream(std::ostream& out);

private:
    // The entry of key, created empty when missing; created tells which.
    ConfigImpl& Entry(const std::string& key, bool& created);

    // Ordered byte-wise; entries never move, so value addresses stay valid.
    std::map<std::string, ConfigImpl> settings;
    // Registered under keys the file cannot hold: usable, but never found, listed or saved.
    std::map<std::string, ConfigImpl> refused;
};

// The process's registry: created on the first call, which registers the engine
// and HUD settings; destroyed at process exit.
ConfigManagerImpl* GetConfigManager();

// Text readings of settings. An optional '-' then digits, read up to the first
// other character; 0 without digits or outside 32 bits ("12abc" is 12).
std::int32_t ParseInt(const std::string& text);
// The longest decimal or exponent prefix ("inf" and "nan" too); 0.0 when there is
// none or it is out of range. No leading blanks or '+'.
float ParseFloat(const std::string& text);
// True for "true", "1" and "on" in any case.
bool ParseBool(const std::string& text);
