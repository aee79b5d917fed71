#include "platform/ComLibrary.h"

#include <objbase.h>

namespace platform {
void FreeUnusedComLibraries() { CoFreeUnusedLibraries(); }
}  // namespace platform
