// The vendor tool API as a caller sees it: the 19 entry points with the C
// calling convention, bound by name from a loaded DLL.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Modules.h"

namespace vendorapi {

using HTOOL = uint32_t;
using Result = int32_t;
using HaltCallback = int32_t(__cdecl*)(HTOOL Handle, int32_t HaltCode);

using DBTInitialize = Result(__cdecl*)(const char* ProcessorName, uint32_t Flags, uint32_t Arg, HTOOL* HandleOut);
using DBTUninitialize = Result(__cdecl*)(HTOOL Handle);
using DBTLoadFile = Result(__cdecl*)(HTOOL Handle, uint32_t Mode, const char* FileName);
using DBTRun = Result(__cdecl*)(HTOOL Handle, uint32_t Arg);
using DBTStep = Result(__cdecl*)(HTOOL Handle);
using DBTHalt = Result(__cdecl*)(HTOOL Handle, uint32_t Arg);
using DBTReset = Result(__cdecl*)(HTOOL Handle, uint32_t Arg);
using DBTGetPC = Result(__cdecl*)(HTOOL Handle, uint32_t* ProgramCounter);
using DBTSetPC = Result(__cdecl*)(HTOOL Handle, uint32_t ProgramCounter);
using DBTSetBreakpoint = Result(__cdecl*)(HTOOL Handle, uint32_t Address);
using DBTClearBreakpoint = Result(__cdecl*)(HTOOL Handle, uint32_t Address);
using DBTReadMemory = Result(__cdecl*)(HTOOL Handle, uint32_t MemType, uint32_t Address, uint32_t Count,
                                       void* Buffer, uint32_t* Done);
using DBTWriteMemory = Result(__cdecl*)(HTOOL Handle, uint32_t MemType, uint32_t Address, uint32_t Count,
                                        const void* Buffer, uint32_t* Done);
using DBTGetMemoryParameters = Result(__cdecl*)(HTOOL Handle, uint32_t MemType, uint32_t* Start, uint32_t* Size,
                                                uint8_t* Byte1, uint8_t* Byte2);
using DBTSetOnHaltCallback = Result(__cdecl*)(HTOOL Handle, HaltCallback Callback);
using DBTGetSymbolAddress = Result(__cdecl*)(HTOOL Handle, const char* Symbol, uint32_t* Address);
using PGMErase = Result(__cdecl*)(HTOOL Handle, uint32_t Arg);
using PGMBlankCheck = Result(__cdecl*)(HTOOL Handle, uint32_t Arg);
using PGMVerify = Result(__cdecl*)(HTOOL Handle, uint32_t Arg);

// The entry points of one loaded module; a missing one stays null.
struct Api {
  DBTInitialize Initialize = nullptr;
  DBTUninitialize Uninitialize = nullptr;
  DBTLoadFile LoadFile = nullptr;
  DBTRun Run = nullptr;
  DBTStep Step = nullptr;
  DBTHalt Halt = nullptr;
  DBTReset Reset = nullptr;
  DBTGetPC GetPC = nullptr;
  DBTSetPC SetPC = nullptr;
  DBTSetBreakpoint SetBreakpoint = nullptr;
  DBTClearBreakpoint ClearBreakpoint = nullptr;
  DBTReadMemory ReadMemory = nullptr;
  DBTWriteMemory WriteMemory = nullptr;
  DBTGetMemoryParameters GetMemoryParameters = nullptr;
  DBTSetOnHaltCallback SetOnHaltCallback = nullptr;
  DBTGetSymbolAddress GetSymbolAddress = nullptr;
  PGMErase Erase = nullptr;
  PGMBlankCheck BlankCheck = nullptr;
  PGMVerify Verify = nullptr;

  explicit Api(platform::ModuleHandle m) {
    Bind(m, Initialize, "DBTInitialize");
    Bind(m, Uninitialize, "DBTUninitialize");
    Bind(m, LoadFile, "DBTLoadFile");
    Bind(m, Run, "DBTRun");
    Bind(m, Step, "DBTStep");
    Bind(m, Halt, "DBTHalt");
    Bind(m, Reset, "DBTReset");
    Bind(m, GetPC, "DBTGetPC");
    Bind(m, SetPC, "DBTSetPC");
    Bind(m, SetBreakpoint, "DBTSetBreakpoint");
    Bind(m, ClearBreakpoint, "DBTClearBreakpoint");
    Bind(m, ReadMemory, "DBTReadMemory");
    Bind(m, WriteMemory, "DBTWriteMemory");
    Bind(m, GetMemoryParameters, "DBTGetMemoryParameters");
    Bind(m, SetOnHaltCallback, "DBTSetOnHaltCallback");
    Bind(m, GetSymbolAddress, "DBTGetSymbolAddress");
    Bind(m, Erase, "PGMErase");
    Bind(m, BlankCheck, "PGMBlankCheck");
    Bind(m, Verify, "PGMVerify");
  }

 private:
  template <class F>
  static void Bind(platform::ModuleHandle m, F& fn, const char* name) {
    fn = reinterpret_cast<F>(platform::GetProcAddressOf(m, name));
  }
};

}  // namespace vendorapi
