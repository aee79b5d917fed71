// The COM library, behind the platform boundary.
#pragma once

namespace platform {
// Asks the COM library to unload the DLLs that are no longer in use
// (CoFreeUnusedLibraries). Needs no COM initialisation of the caller.
void FreeUnusedComLibraries();
}  // namespace platform
