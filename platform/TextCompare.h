// Text comparison without regard to letter case. In the Windows build it is the
// locale-aware comparison of the user's default locale (CompareStringA with
// NORM_IGNORECASE); in the native build a plain ASCII fold.
#pragma once
#include <string>

namespace platform {
bool SameTextIgnoreCase(const std::string& a, const std::string& b);
}
