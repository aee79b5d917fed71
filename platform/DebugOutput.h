// Text for an attached debugger (OutputDebugString).
#pragma once
#include <string>

namespace platform {
void OutputDebugText(const std::string& text);
}
