// A stand-in vendor DLL whose every entry point calls into a library of its
// own (AlteredPathDep.cpp), so that it loads only when the loader finds that
// library. The entry points do nothing else; the test only loads the DLL.
#include <cstdint>

extern "C" __attribute__((dllimport)) int32_t __cdecl AlteredPathDepValue();

#define TB_STAND_IN(name) \
  extern "C" __attribute__((dllexport)) int32_t __cdecl name() { return AlteredPathDepValue(); }

TB_STAND_IN(DBTInitialize)
TB_STAND_IN(DBTUninitialize)
TB_STAND_IN(DBTLoadFile)
TB_STAND_IN(DBTRun)
TB_STAND_IN(DBTStep)
TB_STAND_IN(DBTHalt)
TB_STAND_IN(DBTReset)
TB_STAND_IN(DBTGetPC)
TB_STAND_IN(DBTSetPC)
TB_STAND_IN(DBTSetBreakpoint)
TB_STAND_IN(DBTClearBreakpoint)
TB_STAND_IN(DBTReadMemory)
TB_STAND_IN(DBTWriteMemory)
TB_STAND_IN(DBTGetMemoryParameters)
TB_STAND_IN(DBTSetOnHaltCallback)
TB_STAND_IN(DBTGetSymbolAddress)
TB_STAND_IN(PGMErase)
TB_STAND_IN(PGMBlankCheck)
TB_STAND_IN(PGMVerify)
