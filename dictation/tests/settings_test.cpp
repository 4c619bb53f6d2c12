/*
 * Checks the settings record at each step between JSON and the running application: reading,
 * writing, loading from a store file and changing through commands. The readers are fed variants
 * of a good record with keys changed, added or removed, and their error text is compared word for
 * word. Load tests place a file first and then open a store on it. Command tests go through the
 * registry and then look at the shared application state and the file to see what changed.
 */
#include "dictation/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"
#include "core/shell/args.hpp"
#include "core/shell/command_table.hpp"
#include "core/shell/settings_store.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"
#include "dictation/app_state.hpp"
#include "dictation/commands/settings_commands.hpp"

namespace murmelle {
namespace {

using core::json::Json;
using core::testing::value_of;

// The defaults in their JSON form, for cases to change one key of.
Json defaults_object() { return Json(settings_json(Settings{})); }

Json with(std::string_view key, Json value) {
  Json o = defaults_object();
  o[std::string(key)] = std::move(value);
  return o;
}

Json without(std::string_view key) {
  Json o = defaults_object();
  o.erase(std::string(key));
  return o;
}

// The 25 values in declared order, as the array form takes them.
Json defaults_array() {
  // The record is a named variable because items() refers into it; on a temporary the loop would
  // run over a destroyed object. It is the return value of settings_json() itself, whose key order
  // the writer test pins, so index and field match.
  Json a = Json::array();
  const auto record = settings_json(Settings{});
  for (const auto& [key, value] : record.items()) a.push_back(Json(value));
  return a;
}

std::string outcome(const core::Result<Settings>& r) { return r ? "ok" : r.error().message(); }

TEST(SettingsReader, FormsAndRefusals) {
  Json short_array = defaults_array();
  short_array.erase(short_array.size() - 1);
  Json long_array = defaults_array();
  long_array.push_back(true);
  Json array_with_bad_value = defaults_array();
  // Index 9 is hotkeyHoldThresholdMs, counting from speechProvider at 0, so an array element is
  // held to the same u64 rule as the key in object form.
  array_with_bad_value[9] = -1;
  // hasCompletedOnboarding is declared last and whisperModel second. The error must name
  // whisperModel, although hasCompletedOnboarding comes first alphabetically, so the check follows
  // declared order.
  Json two_missing = without("hasCompletedOnboarding");
  two_missing.erase("whisperModel");

  // The expected text is the full error, or ok. Some number cases sit on the edge: 4294967295 is
  // the largest u32 and passes, 4294967296 is one more and fails. A whole number is accepted for a
  // float field, but a fraction is refused for an integer field and is not rounded. The mode Smart
  // passes because the record keeps hotkeyMode as plain text; a HotkeyConfig argument is stricter
  // about it.
  struct Case {
    const char* what;
    Json value;
    std::string expected;
  } cases[] = {
      {"object", defaults_object(), "ok"},
      {"array", defaults_array(), "ok"},
      {"extra key", with("theme", "dark"), "ok"},
      {"missing key", without("language"), "missing field `language`"},
      {"first missing in declared order", two_missing, "missing field `whisperModel`"},
      {"short array", short_array, "invalid length 24, expected struct Settings with 25 elements"},
      {"long array", long_array, "invalid length 26, expected fewer elements in array"},
      {"array value", array_with_bad_value, "invalid value: integer `-1`, expected u64"},
      {"not a record", "settings", "invalid type: string \"settings\", expected struct Settings"},
      {"threshold fraction", with("hotkeyHoldThresholdMs", 200.5), "invalid type: floating point `200.5`, expected u64"},
      {"threshold negative", with("hotkeyHoldThresholdMs", -1), "invalid value: integer `-1`, expected u64"},
      {"u32 too large", with("hotkeyMouseButton", 4294967296u), "invalid value: integer `4294967296`, expected u32"},
      {"u32 largest", with("hotkeyModifiers", 4294967295u), "ok"},
      {"whole ttsRate", with("ttsRate", 1), "ok"},
      {"text ttsRate", with("ttsRate", "fast"), "invalid type: string \"fast\", expected f32"},
      {"null float", with("overlayX", nullptr), "invalid type: null, expected f64"},
      {"null text", with("ttsVoice", nullptr), "invalid type: null, expected a string"},
      {"number for flag", with("showOverlay", 1), "invalid type: integer `1`, expected a boolean"},
      {"capitalised mode", with("hotkeyMode", "Smart"), "ok"},
      {"pair", with("personalDictionary", Json::array({Json::array({"gonna", "going to"})})), "ok"},
      {"short pair", with("personalDictionary", Json::array({Json::array({"gonna"})})),
       "invalid length 1, expected a pair of strings"},
      {"long pair", with("personalDictionary", Json::array({Json::array({"a", "b", "c"})})),
       "invalid length 3, expected a pair of strings"},
      {"pair as map", with("personalDictionary", Json::array({Json{{"gonna", "going to"}}})),
       "invalid type: map, expected a pair of strings"},
      {"pair of numbers", with("personalDictionary", Json::array({Json::array({"a", 2})})),
       "invalid type: integer `2`, expected a string"},
      {"phrase list item", with("hallucinationFilterWords", Json::array({"um", false})),
       "invalid type: boolean `false`, expected a string"},
      {"phrase list as text", with("hallucinationFilterWords", "um"), "invalid type: string \"um\", expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_settings(c.value)), c.expected) << c.what;
}

TEST(SettingsReader, ValuesReadAsGiven) {
  EXPECT_EQ(value_of(read_settings(defaults_array())), Settings{});
  // A rate given as the integer 1 comes back as 1.0f, and below it a mode with a capital stays as
  // written: the reader does not normalise text.
  EXPECT_EQ(value_of(read_settings(with("ttsRate", 1))).ttsRate, 1.0f);
  EXPECT_EQ(value_of(read_settings(with("hotkeyMode", "Smart"))).hotkeyMode, "Smart");
  auto pairs = value_of(read_settings(with("personalDictionary", Json::array({Json::array({"gonna", "going to"})}))));
  EXPECT_EQ(pairs.personalDictionary, (std::vector<DictionaryPair>{{"gonna", "going to"}}));
}

TEST(SettingsWriter, DeclaredOrderRoundTripAndNonFiniteFloats) {
  Settings s;
  s.speechProvider = "groq";
  // This and the threshold below are the largest values of the two unsigned widths.
  // 18446744073709551615 is 2^64 - 1, which a signed 64-bit integer or a double on the way through
  // JSON could not carry, so the round trip would fail.
  s.hotkeyModifiers = 4294967295u;
  s.hotkeyHoldThresholdMs = 18446744073709551615ull;
  s.overlayX = -3.25;
  s.ttsRate = 0.05f;
  s.ttsVoice = "Zoë \"quoted\"";
  s.personalDictionary = {{"gonna", "going to"}, {"", ""}};
  s.hallucinationFilterWords = {};
  s.hasCompletedOnboarding = true;

  const auto written = settings_json(s);
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  // This order is also the meaning of the array form, where position alone selects the field.
  // Moving a field changes what a given array is read as.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "speechProvider", "whisperModel", "language", "dictationMode", "hotkeyMode",
                      "hotkeyKey", "hotkeyModifiers", "hotkeyIsMouseButton", "hotkeyMouseButton",
                      "hotkeyHoldThresholdMs", "autoEnterAfterDictation", "smartFormattingEnabled", "showOverlay",
                      "overlayX", "overlayY", "playSounds", "ttsEnabled", "ttsProvider", "ttsVoice", "ttsRate",
                      "claudeWorkingDirectory", "claudeAutoSend", "personalDictionary", "hallucinationFilterWords",
                      "hasCompletedOnboarding"}));
  // 0.05f is not exactly 0.05; widened to a double it would print as 0.05000000074505806. The
  // writer is expected to give the short form, which still reads back to the same float.
  EXPECT_EQ(core::json::compact(written["ttsRate"]), "0.05");
  EXPECT_EQ(core::json::compact(written["personalDictionary"]), R"([["gonna","going to"],["",""]])");
  EXPECT_EQ(value_of(read_settings(Json(written))), s);

  // JSON has no NaN or infinity, so these are written as null. read_settings() refuses null for
  // overlayX, so a record written this way does not read back.
  s.overlayX = std::numeric_limits<double>::quiet_NaN();
  s.overlayY = std::numeric_limits<double>::infinity();
  s.ttsRate = -std::numeric_limits<float>::infinity();
  const auto odd = settings_json(s);
  EXPECT_TRUE(odd["overlayX"].is_null());
  EXPECT_TRUE(odd["overlayY"].is_null());
  EXPECT_TRUE(odd["ttsRate"].is_null());
}

// Text that is not exactly hold, toggle or smart falls back to hold without an error, whether it
// differs by a capital or by a trailing space.
TEST(HotkeyConfig, FromTheRecordAndBackIntoIt) {
  struct Case {
    const char* mode_text;
    HotkeyMode mode;
  } cases[] = {{"hold", HotkeyMode::hold},   {"toggle", HotkeyMode::toggle}, {"smart", HotkeyMode::smart},
               {"Smart", HotkeyMode::hold},  {"toggle ", HotkeyMode::hold},  {"", HotkeyMode::hold}};
  for (const auto& c : cases) {
    Settings s;
    s.hotkeyMode = c.mode_text;
    EXPECT_EQ(hotkey_config_of(s).mode, c.mode) << c.mode_text;
  }

  Settings s;
  // HotkeyConfig has no modifiers, so 7 is set beforehand to show that writing a configuration
  // back leaves hotkeyModifiers alone.
  s.hotkeyModifiers = 7;
  write_hotkey_config(s, HotkeyConfig{HotkeyMode::smart, "F13", true, 3, 450});
  EXPECT_EQ(s.hotkeyMode, "smart");
  EXPECT_EQ(s.hotkeyKey, "F13");
  EXPECT_TRUE(s.hotkeyIsMouseButton);
  EXPECT_EQ(s.hotkeyMouseButton, 3u);
  EXPECT_EQ(s.hotkeyHoldThresholdMs, 450u);
  EXPECT_EQ(s.hotkeyModifiers, 7u);
  EXPECT_EQ(hotkey_config_of(s), (HotkeyConfig{HotkeyMode::smart, "F13", true, 3, 450}));
  EXPECT_EQ(core::json::compact(hotkey_config_json(hotkey_config_of(s))),
            R"({"mode":"smart","key":"F13","isMouseButton":true,"mouseButton":3,"holdThresholdMs":450})");
}

// As an argument the configuration is strict about its mode: Smart is an error here, while in the
// stored record it reads as text and then means hold.
TEST(HotkeyConfig, ArgumentReadStrictly) {
  const Json good = {{"mode", "toggle"}, {"key", "F1"}, {"isMouseButton", false}, {"mouseButton", 0},
                     {"holdThresholdMs", 300}};
  auto changed = [&](std::string_view key, Json value) {
    Json o = good;
    o[std::string(key)] = std::move(value);
    return o;
  };
  Json no_key = good;
  no_key.erase("key");
  struct Case {
    const char* what;
    Json config;
    std::string expected;
  } cases[] = {
      {"object", good, "ok"},
      {"array", Json::array({"smart", "F1", true, 2, 100}), "ok"},
      {"extra key", changed("modifiers", 3), "ok"},
      {"missing key", no_key, "missing field `key`"},
      {"short array", Json::array({"smart", "F1"}), "invalid length 2, expected struct HotkeyConfig with 5 elements"},
      {"capitalised mode", changed("mode", "Smart"), "unknown variant `Smart`, expected one of `hold`, `toggle`, `smart`"},
      {"mode number", changed("mode", 2), "invalid type: integer `2`, expected enum HotkeyMode"},
      {"negative button", changed("mouseButton", -1), "invalid value: integer `-1`, expected u32"},
      {"fraction threshold", changed("holdThresholdMs", 200.5), "invalid type: floating point `200.5`, expected u64"},
  };
  for (const auto& c : cases) {
    auto r = core::shell::Args("update_hotkey", Json{{"config", c.config}}).required_record<HotkeyConfig>("config");
    // required_record() puts the argument and command names before the reader's own message; the
    // table holds only the second half and the prefix is added here.
    EXPECT_EQ(r ? "ok" : r.error(), c.expected == "ok" ? "ok" : "invalid args `config` for command `update_hotkey`: " + c.expected)
        << c.what;
  }
  auto array = core::shell::Args("update_hotkey", Json{{"config", Json::array({"smart", "F1", true, 2, 100})}})
                   .required_record<HotkeyConfig>("config");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*array, (HotkeyConfig{HotkeyMode::smart, "F1", true, 2, 100}));
}

// A settings file in a temporary directory, holding `content` when given.
struct StoreFile {
  core::testing::TempDir dir;
  std::filesystem::path file = dir.path() / "com.tindleworks.murmelle" / "settings.json";

  // Without content neither the file nor its parent directory is made, which gives the no file
  // case its starting state.
  explicit StoreFile(std::optional<std::string> content = std::nullopt) {
    if (!content) return;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << *content;
  }
  std::string text() const {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(LoadSettings, StoredRecordOrTheDefaultsWithTheStoreUntouched) {
  Settings groq;
  groq.speechProvider = "groq";
  groq.dictationMode = "claude";
  Json stored_groq = Json(settings_json(groq));
  stored_groq["retired"] = 1;
  // This record still says groq and claude but misses claudeAutoSend. Loading must then give the
  // defaults as a whole, so the provider is whisper-local again; a merge that filled in the one
  // key would keep groq.
  Json lacking = Json(settings_json(groq));
  lacking.erase("claudeAutoSend");

  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string provider;
  } cases[] = {
      {"no file", std::nullopt, "whisper-local"},
      {"no key", R"({"other":1})", "whisper-local"},
      {"stored record with an extra key", Json{{"settings", stored_groq}}.dump(), "groq"},
      {"one key missing: defaults, not a merge", Json{{"settings", lacking}}.dump(), "whisper-local"},
      {"not a record", R"({"settings":[1,2]})", "whisper-local"},
  };
  for (const auto& c : cases) {
    StoreFile store_file(c.file);
    auto store = value_of(core::shell::SettingsStore::open(store_file.file));
    core::testing::CapturedOutput output;
    const Settings loaded = load_settings(&store);
    // Output is given back before the checks, so that their failure messages are not captured as
    // well.
    output.restore();
    EXPECT_EQ(loaded.speechProvider, c.provider) << c.what;
    EXPECT_EQ(loaded, c.provider == "groq" ? groq : Settings{}) << c.what;
    EXPECT_NE(output.out().find("Settings loaded: provider=" + c.provider + ", mode=" + loaded.dictationMode),
              std::string::npos)
        << c.what << ": " << output.out();
    // Loading must not write: the text stays byte for byte as it was, the retired key included,
    // and a missing file is not created.
    if (c.file) {
      EXPECT_EQ(store_file.text(), *c.file) << c.what;
    } else {
      EXPECT_FALSE(std::filesystem::exists(store_file.file)) << c.what;
    }
  }

  EXPECT_EQ(load_settings(nullptr), Settings{});
}

// The commands on a state whose store is a file in a temporary directory.
struct CommandFixture {
  // Declared first and so destroyed last: the temporary directory outlives the fixture's hold on
  // the state and the store inside it.
  StoreFile store_file;
  std::shared_ptr<AppState> state = make_app_state(Settings{}, nullptr);
  core::shell::CommandRegistry registry;

  CommandFixture() {
    state->store =
        std::make_shared<core::shell::SettingsStore>(value_of(core::shell::SettingsStore::open(store_file.file)));
    EXPECT_TRUE(core::shell::add_all(registry, settings_commands(state)));
  }
  core::shell::CommandResult run(const char* name, Json args = Json::object()) {
    return registry.find(name)->run(core::shell::Args(name, std::move(args)));
  }
};

TEST(SettingsCommands, UpdateReplacesRecordCopiesAndStore) {
  CommandFixture f;
  EXPECT_EQ(f.run("get_settings").value(), settings_json(Settings{}));

  Settings next;
  next.language = "de";
  next.ttsRate = 0.35f;
  next.personalDictionary = {{"gonna", "going to"}};
  next.hallucinationFilterWords = {"hmm"};
  Json arg = Json(settings_json(next));
  arg["unknown"] = "dropped";
  auto updated = f.run("update_settings", {{"settings", arg}, {"spare", 1}});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_TRUE(updated->is_null());

  EXPECT_EQ(f.run("get_settings").value(), settings_json(next));
  // The state holds the dictionary and the filter words a second time, apart from the record. The
  // command has to refresh both copies, or whatever reads them would go on with the old lists.
  EXPECT_EQ(f.state->personal_dictionary->value, next.personalDictionary);
  EXPECT_EQ(f.state->hallucination_filter_words->value, next.hallucinationFilterWords);
  // Stored with its 25 keys in their declared order.
  EXPECT_EQ(nlohmann::ordered_json::parse(f.store_file.text())["settings"].dump(), settings_json(next).dump());
  // What the next start reads.
  auto reopened = value_of(core::shell::SettingsStore::open(f.store_file.file));
  core::testing::CapturedOutput quiet;
  EXPECT_EQ(load_settings(&reopened), next);
}

TEST(SettingsCommands, RefusedArgumentChangesNothing) {
  CommandFixture f;
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {Json::object(),
       "invalid args `settings` for command `update_settings`: command update_settings missing required key settings"},
      {{{"settings", without("language")}},
       "invalid args `settings` for command `update_settings`: missing field `language`"},
      {{{"settings", with("hotkeyHoldThresholdMs", 200.5)}},
       "invalid args `settings` for command `update_settings`: invalid type: floating point `200.5`, expected u64"},
      {{{"settings", nullptr}},
       "invalid args `settings` for command `update_settings`: invalid type: null, expected struct Settings"},
  };
  // All cases run against one fixture, so the checks after the loop cover the whole series: the
  // settings in memory are still the defaults and no store file was created.
  for (const auto& c : cases) {
    auto r = f.run("update_settings", c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(snapshot_settings(*f.state), Settings{});
  EXPECT_FALSE(std::filesystem::exists(f.store_file.file));
}

TEST(SettingsCommands, AChangeThatCannotBeStoredIsReported) {
  CommandFixture f;
  // An empty store pointer stands for a store that failed to open. The command reports the error
  // and yet keeps the new settings in memory, so a caller that gets this error must not assume
  // that the old settings are still in use.
  f.state->store.reset();
  Settings next;
  next.language = "fr";
  core::testing::CapturedOutput quiet;
  auto r = f.run("update_settings", {{"settings", Json(settings_json(next))}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Settings not stored: the settings store could not be opened");
  // In force until the application quits.
  EXPECT_EQ(snapshot_settings(*f.state).language, "fr");
}

}  // namespace
}  // namespace murmelle
