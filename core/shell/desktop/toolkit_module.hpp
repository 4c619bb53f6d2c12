#pragma once
// What the loader and the toolkit module agree on: the module's file name
// and its one exported function.

namespace core::shell {

class Toolkit;

inline constexpr const char* kToolkitModuleFile = "belmorix_toolkit.so";
inline constexpr const char* kToolkitEntry = "belmorix_toolkit";
using ToolkitEntry = Toolkit* (*)();

}  // namespace core::shell
