#include "platform/DebugOutput.h"

#include <windows.h>

namespace platform {
void OutputDebugText(const std::string& text) { OutputDebugStringA(text.c_str()); }
}  // namespace platform
