/*
 * Carries the settings between their JSON form and the Settings and HotkeyConfig structs. Reading
 * goes through a strict parser and a record schema, with custom readers for the fields that need
 * them; writing builds the object by hand, key by key. A new field therefore has to be added both
 * to the schema and to the matching writer, under the same name. HotkeyConfig covers five of the
 * hotkey fields in Settings, and two functions copy them each way. load_settings and
 * store_settings join all this to the settings store, under the single key "settings".
 */
#include "dictation/settings.hpp"

#include <charconv>
#include <cmath>

#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"
#include "core/base/log.hpp"
#include "core/shell/settings_store.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {
namespace {

using core::json::Node;
using core::json::OrderedJson;

std::unexpected<core::Error> settings_type_error(const Node& node, std::string_view expected) {
  return core::fail("invalid type: " + core::json::describe(node) + ", expected " + std::string(expected));
}

// Parses the number's source text as a double and then narrows it, so 0.05 becomes the float
// nearest to it. from_chars does not depend on the locale, so the decimal point is a dot
// everywhere.
core::Result<float> read_f32(const Node& node) {
  if (node.kind != Node::Kind::number) return settings_type_error(node, "f32");
  double value = 0;
  std::from_chars(node.text.data(), node.text.data() + node.text.size(), value);
  return static_cast<float>(value);
}

core::Result<std::string> read_text_item(const Node& node) {
  if (node.kind != Node::Kind::string) return settings_type_error(node, "a string");
  return node.text;
}

// One item that is not a string fails the whole list; no partial list is returned.
core::Result<std::vector<std::string>> read_phrases(const Node& node) {
  if (node.kind != Node::Kind::array) return settings_type_error(node, "a sequence");
  std::vector<std::string> phrases;
  for (const auto& item : node.items) {
    auto text = read_text_item(item);
    if (!text) return std::unexpected(text.error());
    phrases.push_back(std::move(*text));
  }
  return phrases;
}

// Each entry must be an array of exactly two strings, the spoken form first and the written form
// second. An entry such as ["teh"] fails with "invalid length 1, expected a pair of strings", and
// the first bad entry fails the whole dictionary.
core::Result<std::vector<DictionaryPair>> read_pairs(const Node& node) {
  if (node.kind != Node::Kind::array) return settings_type_error(node, "a sequence");
  std::vector<DictionaryPair> pairs;
  for (const auto& item : node.items) {
    if (item.kind != Node::Kind::array) return settings_type_error(item, "a pair of strings");
    if (item.items.size() != 2)
      return core::fail("invalid length " + std::to_string(item.items.size()) + ", expected a pair of strings");
    auto spoken = read_text_item(item.items[0]);
    if (!spoken) return std::unexpected(spoken.error());
    auto written = read_text_item(item.items[1]);
    if (!written) return std::unexpected(written.error());
    pairs.emplace_back(std::move(*spoken), std::move(*written));
  }
  return pairs;
}

// Indexed by the numeric value of HotkeyMode, from name to mode in read_mode and back in
// hotkey_mode_name, so the order here must follow that of the enumerators.
constexpr std::string_view kModeNames[] = {"hold", "toggle", "smart"};

// The match is exact and case-sensitive: "smart" is read, "Smart" is an unknown variant.
core::Result<HotkeyMode> read_mode(const Node& node) {
  if (node.kind != Node::Kind::string) return settings_type_error(node, "enum HotkeyMode");
  for (std::size_t i = 0; i < std::size(kModeNames); ++i)
    if (node.text == kModeNames[i]) return static_cast<HotkeyMode>(i);
  return core::fail("unknown variant `" + node.text + "`, expected one of `hold`, `toggle`, `smart`");
}

// JSON has no way to write infinity or NaN, so such a value is stored as null.
OrderedJson finite_or_null(double value) { return std::isfinite(value) ? OrderedJson(value) : OrderedJson(nullptr); }

// A float as the shortest decimal that reads back to it (0.05, not
// 0.05000000074505806).
OrderedJson f32_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The shortest form of a float needs far fewer than 32 characters, so the conversion cannot run
  // out of room and its error code is not looked at.
  char digits[32];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  double widened = 0;
  // Reading the digits back as a double gives the double nearest to the short decimal. For 0.05f
  // the digits are "0.05", and the double 0.05 prints as 0.05 again; widening the float directly
  // would bring its rounding error into the file.
  std::from_chars(digits, end, widened);
  return widened;
}

const core::log::Logger& settings_log() {
  static const core::log::Logger log("murmelle_lib");
  return log;
}

}  // namespace

// Built once at first use and shared afterwards. Fields without a reader of their own rely on the
// schema's handling of their type; the rate, the dictionary and the filter words name the readers
// above.
const core::json::RecordSchema<Settings>& Settings::schema() {
  using core::json::field;
  static const core::json::RecordSchema<Settings> schema{
      "Settings",
      {field("speechProvider", &Settings::speechProvider),
       field("whisperModel", &Settings::whisperModel),
       field("language", &Settings::language),
       field("dictationMode", &Settings::dictationMode),
       field("hotkeyMode", &Settings::hotkeyMode),
       field("hotkeyKey", &Settings::hotkeyKey),
       field("hotkeyModifiers", &Settings::hotkeyModifiers),
       field("hotkeyIsMouseButton", &Settings::hotkeyIsMouseButton),
       field("hotkeyMouseButton", &Settings::hotkeyMouseButton),
       field("hotkeyHoldThresholdMs", &Settings::hotkeyHoldThresholdMs),
       field("autoEnterAfterDictation", &Settings::autoEnterAfterDictation),
       field("smartFormattingEnabled", &Settings::smartFormattingEnabled),
       field("showOverlay", &Settings::showOverlay),
       field("overlayX", &Settings::overlayX),
       field("overlayY", &Settings::overlayY),
       field("playSounds", &Settings::playSounds),
       field("ttsEnabled", &Settings::ttsEnabled),
       field("ttsProvider", &Settings::ttsProvider),
       field("ttsVoice", &Settings::ttsVoice),
       field("ttsRate", &Settings::ttsRate, read_f32),
       field("claudeWorkingDirectory", &Settings::claudeWorkingDirectory),
       field("claudeAutoSend", &Settings::claudeAutoSend),
       field("personalDictionary", &Settings::personalDictionary, read_pairs),
       field("hallucinationFilterWords", &Settings::hallucinationFilterWords, read_phrases),
       field("hasCompletedOnboarding", &Settings::hasCompletedOnboarding)},
      core::json::Messages::plain};
  return schema;
}

// Unlike Settings, where the hotkey mode is a plain string, this record reads it as an enum, so an
// unknown mode is refused here.
const core::json::RecordSchema<HotkeyConfig>& HotkeyConfig::schema() {
  using core::json::field;
  static const core::json::RecordSchema<HotkeyConfig> schema{
      "HotkeyConfig",
      {field("mode", &HotkeyConfig::mode, read_mode),
       field("key", &HotkeyConfig::key),
       field("isMouseButton", &HotkeyConfig::isMouseButton),
       field("mouseButton", &HotkeyConfig::mouseButton),
       field("holdThresholdMs", &HotkeyConfig::holdThresholdMs)},
      core::json::Messages::plain};
  return schema;
}

// The mode must be one of the three enumerators, since it indexes the table unchecked.
std::string_view hotkey_mode_name(HotkeyMode mode) { return kModeNames[static_cast<std::size_t>(mode)]; }

core::Result<Settings> read_settings(const core::json::Json& value) {
  // The strict reader works on text; the value's compact text is its source.
  auto node = core::json::parse_strict(core::json::compact(value));
  if (!node) return std::unexpected(node.error());
  // Errors from the parser and from the schema reach the caller alike, as this function's own
  // result.
  return Settings::schema().read(*node);
}

// The keys come out in the order they are assigned here, because the ordered JSON type keeps
// insertion order.
OrderedJson settings_json(const Settings& s) {
  OrderedJson dictionary = OrderedJson::array();
  // Each pair is written as a two-element array, the shape read_pairs expects. Naming the array
  // type matters: a braced list made up of string pairs would be taken by the library for an
  // object.
  for (const auto& [spoken, written] : s.personalDictionary) dictionary.push_back(OrderedJson::array({spoken, written}));
  OrderedJson out;
  out["speechProvider"] = s.speechProvider;
  out["whisperModel"] = s.whisperModel;
  out["language"] = s.language;
  out["dictationMode"] = s.dictationMode;
  out["hotkeyMode"] = s.hotkeyMode;
  out["hotkeyKey"] = s.hotkeyKey;
  out["hotkeyModifiers"] = s.hotkeyModifiers;
  out["hotkeyIsMouseButton"] = s.hotkeyIsMouseButton;
  out["hotkeyMouseButton"] = s.hotkeyMouseButton;
  out["hotkeyHoldThresholdMs"] = s.hotkeyHoldThresholdMs;
  out["autoEnterAfterDictation"] = s.autoEnterAfterDictation;
  out["smartFormattingEnabled"] = s.smartFormattingEnabled;
  out["showOverlay"] = s.showOverlay;
  // The overlay position is kept as a double and needs only the finite check, whereas ttsRate is a
  // float and goes through f32_json for its short decimal.
  out["overlayX"] = finite_or_null(s.overlayX);
  out["overlayY"] = finite_or_null(s.overlayY);
  out["playSounds"] = s.playSounds;
  out["ttsEnabled"] = s.ttsEnabled;
  out["ttsProvider"] = s.ttsProvider;
  out["ttsVoice"] = s.ttsVoice;
  out["ttsRate"] = f32_json(s.ttsRate);
  out["claudeWorkingDirectory"] = s.claudeWorkingDirectory;
  out["claudeAutoSend"] = s.claudeAutoSend;
  out["personalDictionary"] = std::move(dictionary);
  out["hallucinationFilterWords"] = s.hallucinationFilterWords;
  out["hasCompletedOnboarding"] = s.hasCompletedOnboarding;
  return out;
}

OrderedJson hotkey_config_json(const HotkeyConfig& c) {
  OrderedJson out;
  out["mode"] = hotkey_mode_name(c.mode);
  out["key"] = c.key;
  out["isMouseButton"] = c.isMouseButton;
  out["mouseButton"] = c.mouseButton;
  out["holdThresholdMs"] = c.holdThresholdMs;
  return out;
}

// The stored mode is free text, so whatever is neither "smart" nor "toggle", an empty string
// included, means hold. hotkeyModifiers has no place in HotkeyConfig and is not carried over.
HotkeyConfig hotkey_config_of(const Settings& s) {
  HotkeyConfig c;
  c.mode = s.hotkeyMode == "smart" ? HotkeyMode::smart : s.hotkeyMode == "toggle" ? HotkeyMode::toggle : HotkeyMode::hold;
  c.key = s.hotkeyKey;
  c.isMouseButton = s.hotkeyIsMouseButton;
  c.mouseButton = s.hotkeyMouseButton;
  c.holdThresholdMs = s.hotkeyHoldThresholdMs;
  return c;
}

// The reverse of hotkey_config_of: it overwrites these five fields and leaves the rest of the
// settings, hotkeyModifiers among them, as they were.
void write_hotkey_config(Settings& s, const HotkeyConfig& c) {
  s.hotkeyMode = hotkey_mode_name(c.mode);
  s.hotkeyKey = c.key;
  s.hotkeyIsMouseButton = c.isMouseButton;
  s.hotkeyMouseButton = c.mouseButton;
  s.hotkeyHoldThresholdMs = c.holdThresholdMs;
}

// Always returns usable settings: without a store, without a stored value, or with one that cannot
// be read, the defaults stand.
Settings load_settings(const core::shell::SettingsStore* store) {
  Settings settings;
  if (store) {
    if (auto stored = store->get("settings")) {
      // The defaults are replaced only when the whole record was read, so one bad field leaves all
      // settings at their defaults instead of a mixture.
      if (auto read = read_settings(*stored)) settings = std::move(*read);
    }
  }
  // The mode in this line is the dictation mode, not the hotkey mode.
  settings_log().info("Settings loaded: provider={}, mode={}", settings.speechProvider, settings.dictationMode);
  return settings;
}

// Writes the whole record from the state, not a single change, so a caller has to update the state
// first. Without a store it fails, and the state itself is left as it is.
core::Status store_settings(const AppState& state) {
  if (!state.store) return core::fail("Settings not stored: the settings store could not be opened");
  return state.store->set("settings", settings_json(snapshot_settings(state)));
}

}  // namespace murmelle
