// Process environment, behind the platform boundary.
#pragma once
#include <optional>
#include <string>

namespace platform {

// Expands %NAME% references as the platform does (an undefined variable stays
// as written). The result buffer holds `capacity` characters; empty optional
// when the expansion fails or does not fit.
std::optional<std::string> ExpandEnvironment(const std::string& text, size_t capacity = 255);

}  // namespace platform
