// The COM ports that run_serial_probe.py maps for a test run, by role: it
// passes them in TB_SERIAL_PORTS ("free=57,held=58,zero=0,hundred=100,
// unmapped=59,...").
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace serialports {

inline std::map<std::string, uint32_t> Ports() {
  std::map<std::string, uint32_t> ports;
  const char* env = std::getenv("TB_SERIAL_PORTS");
  if (!env) return ports;
  std::stringstream list(env);
  std::string item;
  while (std::getline(list, item, ',')) {
    size_t eq = item.find('=');
    if (eq != std::string::npos) ports[item.substr(0, eq)] = static_cast<uint32_t>(std::stoul(item.substr(eq + 1)));
  }
  return ports;
}

// The port of a role; a test failure when the script did not map it.
inline uint32_t Port(const char* role) {
  auto ports = Ports();
  auto it = ports.find(role);
  if (it == ports.end()) {
    ADD_FAILURE() << "no port '" << role << "' in TB_SERIAL_PORTS: run this through run_serial_probe.py";
    return 0xFFFFFFFFu;
  }
  return it->second;
}

}  // namespace serialports
