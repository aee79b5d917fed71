// A library that the stand-in vendor DLL (AlteredPathVendor.cpp) imports.
// Built twice: as tooldriver_dep it is never put where the standard search
// order finds it, so only a load of the vendor DLL that searches the vendor
// DLL's own folder resolves it; as tooldriver_hostdep it lies beside the test
// program, where the standard search order looks first.
#include <cstdint>

extern "C" __attribute__((dllexport)) int32_t __cdecl AlteredPathDepValue() { return 0; }
