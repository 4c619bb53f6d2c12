#pragma once
// Launch at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (default ~/.config).

#include <filesystem>
#include <string>

#include "core/os/autostart/autostart.hpp"

namespace core::os {

class XdgAutostart final : public Autostart {
 public:
  Status enable(const AutostartEntry& entry) override;
  Status disable(const std::string& identifier) override;
  // True when the entry exists and is not marked Hidden=true (the standard
  // way for a desktop's settings to switch it off).
  Result<bool> enabled(const std::string& identifier) const override;
};

// The entry's text; the command line is quoted so that paths with blanks or
// quotes reach the program as one argument each.
std::string desktop_entry_text(const AutostartEntry& entry);

Result<std::filesystem::path> autostart_file(const std::string& identifier);

}  // namespace core::os
