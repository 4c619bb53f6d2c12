#include "core/os/global_input/linux/key_names.hpp"

#include <X11/keysym.h>

#include <array>
#include <utility>

namespace core::os::global_input {
namespace {

// Keys named by their place: letters, digits, punctuation and the keypad.
constexpr std::array<std::pair<std::string_view, std::string_view>, 66> kByPlace{{
    {"TLDE", "BackQuote"}, {"AE01", "Num1"},        {"AE02", "Num2"},        {"AE03", "Num3"},
    {"AE04", "Num4"},      {"AE05", "Num5"},        {"AE06", "Num6"},        {"AE07", "Num7"},
    {"AE08", "Num8"},      {"AE09", "Num9"},        {"AE10", "Num0"},        {"AE11", "Minus"},
    {"AE12", "Equal"},     {"AD01", "KeyQ"},        {"AD02", "KeyW"},        {"AD03", "KeyE"},
    {"AD04", "KeyR"},      {"AD05", "KeyT"},        {"AD06", "KeyY"},        {"AD07", "KeyU"},
    {"AD08", "KeyI"},      {"AD09", "KeyO"},        {"AD10", "KeyP"},        {"AD11", "LeftBracket"},
    {"AD12", "RightBracket"}, {"AC01", "KeyA"},     {"AC02", "KeyS"},        {"AC03", "KeyD"},
    {"AC04", "KeyF"},      {"AC05", "KeyG"},        {"AC06", "KeyH"},        {"AC07", "KeyJ"},
    {"AC08", "KeyK"},      {"AC09", "KeyL"},        {"AC10", "SemiColon"},   {"AC11", "Quote"},
    {"BKSL", "BackSlash"}, {"LSGT", "IntlBackslash"}, {"AB01", "KeyZ"},      {"AB02", "KeyX"},
    {"AB03", "KeyC"},      {"AB04", "KeyV"},        {"AB05", "KeyB"},        {"AB06", "KeyN"},
    {"AB07", "KeyM"},      {"AB08", "Comma"},       {"AB09", "Dot"},         {"AB10", "Slash"},
    {"KPEN", "KpReturn"},  {"KPSU", "KpMinus"},     {"KPAD", "KpPlus"},      {"KPMU", "KpMultiply"},
    {"KPDV", "KpDivide"},  {"KPDL", "KpDelete"},    {"KP0", "Kp0"},          {"KP1", "Kp1"},
    {"KP2", "Kp2"},        {"KP3", "Kp3"},          {"KP4", "Kp4"},          {"KP5", "Kp5"},
    {"KP6", "Kp6"},        {"KP7", "Kp7"},          {"KP8", "Kp8"},          {"KP9", "Kp9"},
    {"SPCE", "Space"},     {"RTRN", "Return"},
}};

// The rest by what they do.
constexpr std::array<std::pair<unsigned long, std::string_view>, 43> kByKeysym{{
    {XK_Alt_L, "Alt"},
    {XK_Alt_R, "AltGr"},
    {XK_ISO_Level3_Shift, "AltGr"},
    {XK_Mode_switch, "AltGr"},
    {XK_BackSpace, "Backspace"},
    {XK_Caps_Lock, "CapsLock"},
    {XK_Control_L, "ControlLeft"},
    {XK_Control_R, "ControlRight"},
    {XK_Delete, "Delete"},
    {XK_Down, "DownArrow"},
    {XK_End, "End"},
    {XK_Escape, "Escape"},
    {XK_F1, "F1"},
    {XK_F2, "F2"},
    {XK_F3, "F3"},
    {XK_F4, "F4"},
    {XK_F5, "F5"},
    {XK_F6, "F6"},
    {XK_F7, "F7"},
    {XK_F8, "F8"},
    {XK_F9, "F9"},
    {XK_F10, "F10"},
    {XK_F11, "F11"},
    {XK_F12, "F12"},
    {XK_Home, "Home"},
    {XK_Left, "LeftArrow"},
    {XK_Super_L, "MetaLeft"},
    {XK_Super_R, "MetaRight"},
    {XK_Meta_L, "MetaLeft"},
    {XK_Meta_R, "MetaRight"},
    {XK_Page_Down, "PageDown"},
    {XK_Page_Up, "PageUp"},
    {XK_Return, "Return"},
    {XK_Right, "RightArrow"},
    {XK_Shift_L, "ShiftLeft"},
    {XK_Shift_R, "ShiftRight"},
    {XK_Tab, "Tab"},
    {XK_Up, "UpArrow"},
    {XK_Print, "PrintScreen"},
    {XK_Scroll_Lock, "ScrollLock"},
    {XK_Pause, "Pause"},
    {XK_Num_Lock, "NumLock"},
    {XK_Insert, "Insert"},
}};

}  // namespace

std::string key_name(std::string_view xkb_name, unsigned long keysym, unsigned keycode) {
  for (const auto& [place, name] : kByPlace)
    if (place == xkb_name) return std::string(name);
  for (const auto& [sym, name] : kByKeysym)
    if (sym == keysym) return std::string(name);
  return "Unknown(" + std::to_string(keycode) + ")";
}

}  // namespace core::os::global_input
