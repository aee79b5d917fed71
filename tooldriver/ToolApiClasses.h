// The per-tool API classes: TICD2Api, TICD3Api and TRealIceApi name the
// vendor DLL and the tool of one deliverable; the ICD 2 class also stands in
// for the programming entry points its DLL may lack.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "tooldriver/ToolApi.h"

// ---------------------------------------------------------------------------
// The three tools

// MPLAB ICD 2 ("ICD2API.dll"). Accepts a DLL without PGMErase, PGMBlankCheck
// or PGMVerify: erase and blank check are then done through memory writes and
// reads; verification is always refused (ENotSupported).
class TICD2Api : public TMpLabToolApi {
 public:
  static std::unique_ptr<TMpLabToolApi> Create();
  // Makes this the live object (ICD2ApiInstance).
  TICD2Api();
  // ICD2ApiInstance becomes none, whichever object it held.
  ~TICD2Api() override;

  // The DLL's PGMErase, or EmulatedPGMErase when the loaded DLL lacks it;
  // null while the DLL does not load.
  TPGMErase GetPGMErase() override;
  // The same with PGMBlankCheck and EmulatedPGMBlankCheck.
  TPGMBlankCheck GetPGMBlankCheck() override;
  // Always UnsupportedPGMVerify; neither loads nor looks at the DLL.
  TPGMVerify GetPGMVerify() override;
  // A missing "PGMErase", "PGMBlankCheck" or "PGMVerify" answers null instead
  // of raising, so the binding goes on.
  void* GetProc(const std::string& Name) override;
  std::string GetToolName() const override;  // "MPLAB ICD2"
  bool Load() override;                      // "ICD2API.dll"

  // Writes 0xFF over the whole program-memory region that the DLL reports;
  // answers DBTWriteMemory's result (ToolResultApiNotLoaded while the DLL is
  // not loaded).
  TToolResult EraseByWrite(HTOOL Handle);
  // Reads program memory and compares it with 0xFF: 0 blank, 1 not blank, a
  // non-zero read result unchanged (ToolResultApiNotLoaded while the DLL is
  // not loaded).
  TToolResult BlankCheckByRead(HTOOL Handle);
};

// The live TICD2Api (the most recently made one), or null.
TICD2Api* ICD2ApiInstance();

// Handed out by TICD2Api in place of the DLL's PGM functions; see the note at
// the top on exceptions. EmulatedPGMErase and EmulatedPGMBlankCheck raise
// ENotSupported("ICD2") when no TICD2Api is alive; UnsupportedPGMVerify always
// raises it.
TToolResult __cdecl EmulatedPGMErase(HTOOL Handle, uint32_t Arg);
TToolResult __cdecl EmulatedPGMBlankCheck(HTOOL Handle, uint32_t Arg);
TToolResult __cdecl UnsupportedPGMVerify(HTOOL Handle, uint32_t Arg);

// MPLAB ICD 3 ("ICD3API.dll"): every one of the 19 entry points is required.
class TICD3Api : public TMpLabToolApi {
 public:
  static std::unique_ptr<TMpLabToolApi> Create();
  TICD3Api() = default;
  std::string GetToolName() const override;  // "MPLAB ICD3"
  bool Load() override;                      // "ICD3API.dll"
};

// MPLAB REAL ICE ("RealICEAPI.dll"): every one of the 19 entry points is required.
class TRealIceApi : public TMpLabToolApi {
 public:
  static std::unique_ptr<TMpLabToolApi> Create();
  TRealIceApi() = default;
  std::string GetToolName() const override;  // "MPLAB REAL ICE"
  bool Load() override;                      // "RealICEAPI.dll"
};
