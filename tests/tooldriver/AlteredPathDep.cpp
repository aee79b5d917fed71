// A library that the stand-in vendor DLL (AlteredPathVendor.cpp) imports. It
// is never put where the standard search order finds it: only a load of the
// vendor DLL that searches the vendor DLL's own folder resolves it.
#include <cstdint>

extern "C" __attribute__((dllexport)) int32_t __cdecl AlteredPathDepValue() { return 0; }
