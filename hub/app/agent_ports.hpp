#pragma once
// The applications whose health routes the hub probes, in probe order, with
// the ports they serve on unless settings.json says otherwise.

#include <array>
#include <cstdint>
#include <string_view>

namespace pellmoor::commands {

struct AgentPort {
  std::string_view name;
  std::uint16_t port;
};

// Neurovel's memory server listens on 8076.
inline constexpr std::array<AgentPort, 5> kAgentPorts = {{
    {"Neurovel", 8076},
    {"Tessaly", 4000},
    {"Murmelle", 5003},
    {"Lockmere", 5004},
    {"Thinkrel", 8002},
}};

}  // namespace pellmoor::commands
