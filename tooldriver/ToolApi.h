// Binding of the vendor tool API DLL ("ICD2API.dll", "ICD3API.dll",
// "RealICEAPI.dll"): the DLL is never linked against; it is loaded by name at
// run time and its 19 C-convention entry points are bound by name.
//
// TMpLabToolApi is the abstract binding; TICD2Api, TICD3Api and TRealIceApi
// name the DLL and the tool of one deliverable. The debug device holds the
// deliverable's class as a TMpLabToolApiClass (a factory, e.g.
// &TICD2Api::Create), makes the object on first need and reaches every entry
// point through its getters, which load the DLL first when it is not loaded.
//
// Exceptions: nothing here raises for a missing DLL or entry point (the load
// answers False and the reason goes to the debug log). The ICD 2 replacement
// functions (EmulatedPGMErase, EmulatedPGMBlankCheck, UnsupportedPGMVerify)
// have the vendor's C calling convention only so that the device can call
// whatever the PGM getters hand out in one way; they are called by our own C++
// code alone, are never passed to the vendor DLL or to any other foreign
// caller, and may raise C++ exceptions (ENotSupported, std::bad_alloc) that
// pass through the device to its caller. No C++ exception ever reaches the
// vendor DLL: the only function of ours that the DLL calls is the device's
// halt callback, which must catch everything itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Modules.h"
#include "support/Exception.h"

// ---------------------------------------------------------------------------
// The vendor API

// Handle of one tool session; 0 means no session. Stored and passed back,
// never looked into.
using HTOOL = uint32_t;

// Result of every entry point, also used for the device's own codes: not
// negative means success.
using TToolResult = int32_t;

constexpr TToolResult ToolResultSuccess = 0;
// Halt codes (all count as success).
constexpr TToolResult HaltInstruction = 0x02000001;
constexpr TToolResult HaltByDBTHalt = 0x02000002;
constexpr TToolResult HaltBreakpoint = 0x02000003;
constexpr TToolResult HaltWatchdog = 0x02000004;
// The device's own codes.
constexpr TToolResult ToolResultNotSupported = -1;  // the tool cannot do the command
constexpr TToolResult ToolResultApiNotLoaded = -2;  // the vendor DLL did not load

// Vendor memory type of program memory (the ICD 2 erase and blank check).
constexpr uint32_t MemTypeProgram = 1;
// ORed into the memory type of every DBTReadMemory.
constexpr uint32_t MemoryReadFlag = 0x10000000;
// DBTLoadFile mode: 0 programs the file; this one loads it as the reference
// for a following PGMVerify.
constexpr uint32_t LoadModeProgram = 0;
constexpr uint32_t LoadModeVerify = 0x20000000;

// The halt callback that the DLL calls (possibly on a thread of its own) with
// the session handle and the halt code. It must never let an exception out.
using THaltCallback = int32_t(__cdecl*)(HTOOL Handle, int32_t HaltCode);

// The 19 entry points, all with the C calling convention.
using TDBTInitialize = TToolResult(__cdecl*)(const char* ProcessorName, uint32_t Flags, uint32_t Arg,
                                             HTOOL* HandleOut);
using TDBTUninitialize = TToolResult(__cdecl*)(HTOOL Handle);
using TDBTLoadFile = TToolResult(__cdecl*)(HTOOL Handle, uint32_t Mode, const char* FileName);
using TDBTRun = TToolResult(__cdecl*)(HTOOL Handle, uint32_t Arg);  // Arg: always 1
using TDBTStep = TToolResult(__cdecl*)(HTOOL Handle);
using TDBTHalt = TToolResult(__cdecl*)(HTOOL Handle, uint32_t Arg);   // Arg: always 0
using TDBTReset = TToolResult(__cdecl*)(HTOOL Handle, uint32_t Arg);  // Arg: always 1
using TDBTGetPC = TToolResult(__cdecl*)(HTOOL Handle, uint32_t* ProgramCounter);
using TDBTSetPC = TToolResult(__cdecl*)(HTOOL Handle, uint32_t ProgramCounter);
using TDBTSetBreakpoint = TToolResult(__cdecl*)(HTOOL Handle, uint32_t Address);
using TDBTClearBreakpoint = TToolResult(__cdecl*)(HTOOL Handle, uint32_t Address);
// MemType carries MemoryReadFlag; Buffer holds at least Count bytes.
using TDBTReadMemory = TToolResult(__cdecl*)(HTOOL Handle, uint32_t MemType, uint32_t Address, uint32_t Count,
                                             void* Buffer, uint32_t* Done);
using TDBTWriteMemory = TToolResult(__cdecl*)(HTOOL Handle, uint32_t MemType, uint32_t Address, uint32_t Count,
                                              const void* Buffer, uint32_t* Done);
// Start and Size receive the region of MemType; the two bytes are not used.
using TDBTGetMemoryParameters = TToolResult(__cdecl*)(HTOOL Handle, uint32_t MemType, uint32_t* Start,
                                                      uint32_t* Size, uint8_t* Unused1, uint8_t* Unused2);
// Callback null removes the callback.
using TDBTSetOnHaltCallback = TToolResult(__cdecl*)(HTOOL Handle, THaltCallback Callback);
// Must be exported, but is never called; its arguments are not known here.
using TDBTGetSymbolAddress = void(__cdecl*)();
// Arg: always 0. Erase: a result code. Blank check: 1 means not blank.
// Verify: 1 means a mismatch.
using TPGMErase = TToolResult(__cdecl*)(HTOOL Handle, uint32_t Arg);
using TPGMBlankCheck = TToolResult(__cdecl*)(HTOOL Handle, uint32_t Arg);
using TPGMVerify = TToolResult(__cdecl*)(HTOOL Handle, uint32_t Arg);

// The bound entry points, in binding order. Every one is null until bound.
struct TMpLabEntryPoints {
  TDBTInitialize DBTInitialize = nullptr;
  TDBTUninitialize DBTUninitialize = nullptr;
  TDBTLoadFile DBTLoadFile = nullptr;
  TDBTRun DBTRun = nullptr;
  TDBTStep DBTStep = nullptr;
  TDBTHalt DBTHalt = nullptr;
  TDBTReset DBTReset = nullptr;
  TDBTGetPC DBTGetPC = nullptr;
  TDBTSetPC DBTSetPC = nullptr;
  TDBTSetBreakpoint DBTSetBreakpoint = nullptr;
  TDBTClearBreakpoint DBTClearBreakpoint = nullptr;
  TDBTReadMemory DBTReadMemory = nullptr;
  TDBTWriteMemory DBTWriteMemory = nullptr;
  TDBTGetMemoryParameters DBTGetMemoryParameters = nullptr;
  TDBTSetOnHaltCallback DBTSetOnHaltCallback = nullptr;
  TDBTGetSymbolAddress DBTGetSymbolAddress = nullptr;
  TPGMErase PGMErase = nullptr;
  TPGMBlankCheck PGMBlankCheck = nullptr;
  TPGMVerify PGMVerify = nullptr;
};

// ---------------------------------------------------------------------------
// Exceptions

// Base of the binding's exceptions; never raised by itself.
class EMpAPIError : public Exception {
 public:
  using Exception::Exception;
};

// The DLL does not export an entry point: "<name> Was not found <dll name>".
class EMpToolFunctionMissing : public EMpAPIError {
 public:
  EMpToolFunctionMissing(const std::string& FunctionName, const std::string& DllName);
};

// An operation that the tool cannot do: "<tool> does not support this operation."
class ENotSupported : public Exception {
 public:
  explicit ENotSupported(const std::string& ToolName);
};

// ---------------------------------------------------------------------------
// The binding

class TMpLabToolApi;
// The "class reference" of a deliverable's tool-API class: makes a new object
// of that class (nothing loaded yet).
using TMpLabToolApiClass = std::unique_ptr<TMpLabToolApi> (*)();

class TMpLabToolApi {
 public:
  TMpLabToolApi(const TMpLabToolApi&) = delete;
  TMpLabToolApi& operator=(const TMpLabToolApi&) = delete;
  // Releases the DLL (ReleaseDll).
  virtual ~TMpLabToolApi();

  // The three PGM getters: EnsureLoaded, then the bound pointer, or null
  // while the DLL is not loaded. Virtual so that a tool can hand out other
  // functions in their place.
  virtual TPGMErase GetPGMErase();
  virtual TPGMBlankCheck GetPGMBlankCheck();
  virtual TPGMVerify GetPGMVerify();

  // Loads Name (bare name first, then beside this module's own file) and binds
  // the 19 entry points through GetProc. Answers False with the reason in
  // errorText when the DLL is not found or an entry point is missing; both
  // log lines go to the debug log. Exceptions other than Exception pass out.
  virtual bool LoadDll(const std::string& Name, std::string& errorText);
  // The DLL's export of that name; raises EMpToolFunctionMissing when absent.
  virtual void* GetProc(const std::string& Name);
  // The tool's display name (needs no loaded DLL).
  virtual std::string GetToolName() const = 0;
  // LoadDll with the deliverable's DLL name; the error text is dropped (it
  // has gone to the log already).
  virtual bool Load() = 0;
  // Frees the DLL when one is loaded: debugger output "Releasing DLL",
  // FreeLibrary, then about one second of waiting around the COM library's
  // release of unused libraries. The bound pointers stay but are no longer
  // handed out.
  virtual void ReleaseDll();
  // The text of a result code (needs no loaded DLL).
  virtual std::string ErrorText(TToolResult Code) const;

  // Reload when the DLL is not loaded.
  void EnsureLoaded();
  // Load, its answer dropped (Loaded() records it).
  void Reload();

  bool Loaded() const { return loaded_; }
  platform::ModuleHandle DllHandle() const { return dllHandle_; }
  const std::string& DllName() const { return dllName_; }
  // The fields as the last binding left them, pointers of a partial or an
  // earlier binding included. Callers use the getters, which hand out a
  // pointer only while the DLL is loaded.
  const TMpLabEntryPoints& EntryPoints() const { return entryPoints_; }

  // The getters of the other 15 called entry points (DBTGetSymbolAddress has
  // none): EnsureLoaded, then the bound pointer, or null while the DLL is
  // still not loaded.
  TDBTInitialize GetDBTInitialize();
  TDBTUninitialize GetDBTUninitialize();
  TDBTLoadFile GetDBTLoadFile();
  TDBTRun GetDBTRun();
  TDBTStep GetDBTStep();
  TDBTHalt GetDBTHalt();
  TDBTReset GetDBTReset();
  TDBTGetPC GetDBTGetPC();
  TDBTSetPC GetDBTSetPC();
  TDBTSetBreakpoint GetDBTSetBreakpoint();
  TDBTClearBreakpoint GetDBTClearBreakpoint();
  TDBTReadMemory GetDBTReadMemory();
  TDBTWriteMemory GetDBTWriteMemory();
  TDBTGetMemoryParameters GetDBTGetMemoryParameters();
  TDBTSetOnHaltCallback GetDBTSetOnHaltCallback();

 protected:
  TMpLabToolApi() = default;

 private:
  // EnsureLoaded, then the field, or null while the DLL is not loaded.
  template <class T>
  T Handed(T TMpLabEntryPoints::*field);

  platform::ModuleHandle dllHandle_ = nullptr;
  bool loaded_ = false;
  TMpLabEntryPoints entryPoints_;
  std::string dllName_;
};
