/*
 * Control interface of the simulated vendor tool API DLL (tests only).
 *
 * The simulator is a stand-in for "ICD2API.dll", "ICD3API.dll" and
 * "RealICEAPI.dll": it exports the 19 DBT/PGM entry points with the C calling
 * convention and undecorated names, and simulates one target per session
 * without any hardware. Besides those it exports the Sim* functions declared
 * here, through which a test steers and examines it. All Sim* functions are
 * cdecl, never let an exception out and may be called from any thread.
 *
 * Built files (one DLL per variant and vendor file name; same code, only the
 * export table differs):
 *
 *   <build>/tests/simulator/<variant>/ICD2API.dll
 *   <build>/tests/simulator/<variant>/ICD3API.dll
 *   <build>/tests/simulator/<variant>/RealICEAPI.dll
 *
 *   variant         entry points missing from the export table
 *   full            none (all 19)
 *   no_pgm          PGMErase, PGMBlankCheck, PGMVerify
 *   no_erase        PGMErase
 *   no_blankcheck   PGMBlankCheck
 *   no_verify       PGMVerify
 *   no_step         DBTStep
 *   no_symbol       DBTGetSymbolAddress
 *
 * Every variant exports every Sim* function. A test target gets the DLLs built
 * and the folder's relative path by
 *   include(${CMAKE_SOURCE_DIR}/tests/simulator/ToolSimulator.cmake)
 *   tb_use_tool_simulator(<target>)
 * and SimControl.hpp finds a variant's file from the test executable's folder.
 *
 * To hand a variant to code that loads the vendor DLL by its bare name, load
 * that variant by its full path first (SimControl.hpp does): Windows then hands
 * the module already loaded under that base name to LoadLibrary("ICD2API.dll"),
 * and both sides share one simulator. Keep one variant of a given base name
 * loaded at a time (a load by bare name gets whichever came first): free every
 * reference, and end the session, whose thread holds one, before loading
 * another variant of the same name. Code under test may also load a variant
 * by its full path (SimulatorPath) instead of the bare name.
 *
 * The simulated target
 * --------------------
 * DBTInitialize looks the part name up (exact, case-sensitive) in a table:
 *
 *   part          prog (0x01)        EEPROM (0x08)         config (0x20)     device ID (0x80)   RAM (0x02)
 *   PIC16F877A    0, 0x4000 bytes    0, 0x100              0x2007, 2         0x2006, 2          0, 0x200
 *   PIC18F452     0, 0x8000          0xF00000, 0x100       0x300000, 0x0E    0x3FFFFE, 2        0, 0x1000
 *   dsPIC30F4011  0, 0x10000         0x7FFC00, 0x800       0xF80000, 0x1C    0xFF0000, 4        0, 0x1000
 *   dsPIC30F6014  0, 0x30000         0x7FF000, 0x2000      0xF80000, 0x1C    0xFF0000, 4        0, 0x2000
 *
 * (start address, size in bytes, as DBTGetMemoryParameters reports them).
 * PIC16 and dsPIC30F parts count two bytes per address unit in program, config
 * and device-ID memory (dsPIC30F also in EEPROM): the byte at address A of a
 * region lies (A - start) * 2 bytes into it. All other regions count one byte
 * per address. EEPROM accepts an address either absolute or counted from its
 * start (an address below its length in address units); every other region
 * takes absolute addresses only. Program, EEPROM and configuration memory read
 * 0xFF when blank, RAM reads 0x00, the device-ID region holds the part's ID
 * (little-endian) and cannot be written.
 *
 * Intel HEX files map onto the regions as the IDE lays them out: PIC16F877A
 * doubles addresses (program and config at address * 2, EEPROM at 0x4200 with
 * each byte followed by a pad byte, which is ignored on load); PIC18F452 keeps
 * addresses; dsPIC30F doubles them and places EEPROM at (address | 0x7F0000) * 2
 * (0xFFF800 for dsPIC30F4011, 0xFFE000 for dsPIC30F6014). Data outside program,
 * EEPROM and configuration memory fails the load.
 *
 * The target's memory persists across sessions of the same part (the chip stays
 * on the board); a session for another part, SimSelectPart or SimReset brings a
 * blank target. Breakpoints, the program counter (0 at session start), the
 * verification reference and the halt callback belong to the session.
 *
 * Entry points (results are 32-bit vendor codes; negative = failure):
 *   any call with a handle that is not the open session's: 0x82000003.
 *   DBTInitialize: unknown part 0x82000006; a session already open
 *     0x82000012. A null handle address with flag 2 is the firmware update: it
 *     answers 0 and opens no session; a null handle address without flag 2
 *     0x82000001. Flags (2 = firmware update, 4 = programmer mode) and Arg are
 *     accepted and recorded (journal; SimSessionFlags for an open session).
 *   DBTLoadFile(h, mode, name): mode 0 erases program, EEPROM and config and
 *     programs the file; mode 0x20000000 keeps it as the reference of PGMVerify
 *     (target unchanged); another mode 0x82000001. Missing/unreadable file
 *     0x8200000C, bad format 0x8200000D, bad line checksum 0x8200000E, no end
 *     record 0x8200000F, data outside the memories 0x82000010. A failed load
 *     changes nothing. Records 00, 01, 02, 03, 04 and 05 are understood.
 *   PGMErase: program, EEPROM, config := 0xFF. PGMBlankCheck: 1 when any of
 *     them holds a byte other than 0xFF, else 0. PGMVerify: 1 on a mismatch of
 *     those memories with the reference, 0 on a match, 0x82000001 without one.
 *   DBTReadMemory needs the read flag 0x10000000 in MemType, DBTWriteMemory
 *     must not have it (0x82000001). Unknown type 0x81000001. An address outside
 *     the region 0x82000001 with Done 0; a count that runs past the region's end
 *     transfers what fits, answers 0 and reports the bytes done.
 *   DBTGetMemoryParameters: plain types only (else 0x81000002); the first byte
 *     output receives the bytes per address unit, the second 1 when writable.
 *   DBTRun starts the simulated core on the simulator's own thread; it executes
 *     instructions (PC steps 1 on PIC16, 2 otherwise, wrapping at the end of
 *     program memory) until the PC reaches a breakpoint (after at least one
 *     instruction) or the run time (SimSetRunTimeMs) is over; it then halts and
 *     calls the halt callback from that thread with 0x02000003. DBTHalt halts at
 *     once and the callback follows from that thread with 0x02000002; DBTHalt
 *     on a halted target answers 0 and reports nothing. While the core runs,
 *     every entry point except DBTHalt, DBTUninitialize, DBTSetOnHaltCallback,
 *     DBTSetBreakpoint, DBTClearBreakpoint, DBTGetMemoryParameters and
 *     DBTGetSymbolAddress answers 0x82000016.
 *   DBTStep advances the PC by one instruction (no callback, unless the
 *     synchronous step mode below is set). DBTSetPC refuses
 *     (0x82000001) a PC outside program memory or not on an instruction.
 *     DBTReset: PC := 0.
 *   DBTSetBreakpoint: 0x82000020 when the limit (SimSetBreakpointLimit) of
 *     distinct addresses is reached. An address set twice is held twice;
 *     DBTClearBreakpoint removes one, and answers 0 also when none is held.
 *   DBTSetOnHaltCallback(h, null) removes the callback; when it returns no call
 *     of the old callback is still running (unless called from that callback).
 *   DBTUninitialize ends the session and joins its thread; called from inside
 *     the halt callback it lets the thread end on its own instead.
 *   DBTGetSymbolAddress(h, symbol, address*): 0x82000014.
 *
 * The callback has the vendor's C calling convention:
 *   int32_t __cdecl HaltCallback(uint32_t handle, int32_t haltCode);
 */
#ifndef TB_TESTS_SIMULATOR_SIMCONTROL_H
#define TB_TESTS_SIMULATOR_SIMCONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_ENTRY_NAME_MAX 32
#define SIM_JOURNAL_ARGS_MAX 8
#define SIM_JOURNAL_OUTS_MAX 4
#define SIM_JOURNAL_TEXT_MAX 512
/* A string argument is recorded up to its terminating NUL and the NULs that
 * follow it directly, at most this many NULs in all. */
#define SIM_MAX_RECORDED_NULS 8

/* One call, as the journal keeps it. Arguments are 32-bit values in the order
 * of the entry point (addresses as their value). outs are the values the call
 * wrote through its output arguments:
 *   DBTInitialize: handle; DBTGetPC: PC; DBTReadMemory/DBTWriteMemory: done;
 *   DBTGetMemoryParameters: start, size, the two bytes.
 * text holds the exact bytes of the string argument (ProcessorName, FileName,
 * symbol) with its NULs as above. The halt callback is recorded as
 * "HaltCallback" (args: handle, code; result: the callback's answer) with the
 * simulator thread's id. */
typedef struct SimJournalRecord {
  uint32_t sequence; /* counts every recorded call since the DLL was loaded */
  uint32_t threadId; /* Windows id of the calling thread */
  char entryPoint[SIM_ENTRY_NAME_MAX];
  int32_t result;
  uint32_t argCount;
  uint32_t args[SIM_JOURNAL_ARGS_MAX];
  uint32_t outCount;
  uint32_t outs[SIM_JOURNAL_OUTS_MAX];
  uint32_t textLength; /* bytes in text; 0 when the entry point has no string */
  uint8_t text[SIM_JOURNAL_TEXT_MAX];
} SimJournalRecord;

/* Ends any session (joining its thread), drops the target and the journal,
 * and restores every setting below to its default. */
void __cdecl SimReset(void);

/* Forced results: one FIFO queue per entry point (any of the 19 names); each
 * call of that entry point takes the first queued item. A forced negative
 * code skips the operation (nothing changes, no output is written) and is the
 * answer; a forced code of 0 or more lets the operation run and replaces its
 * answer. SimSetNextPass queues a call that runs normally, so that a later
 * item hits a later call. Both answer 0, or -1 for an unknown name. */
int32_t __cdecl SimSetNextResult(const char* entryPoint, int32_t code);
int32_t __cdecl SimSetNextPass(const char* entryPoint);
/* Empties one queue, or all of them when entryPoint is null. */
int32_t __cdecl SimClearResults(const char* entryPoint);

/* The next DBTReadMemory or DBTWriteMemory that runs reports this Done count
 * (the transfer itself is unchanged). */
void __cdecl SimSetNextBytesDone(uint32_t done);

/* The next DBTGetMemoryParameters that runs reports this size instead of the
 * region's (the start and the two bytes are unchanged). */
void __cdecl SimSetNextMemorySize(uint32_t size);

/* The next call of that entry point (any of the 19 names) waits this long
 * before it runs, as a slow tool does (a download that takes seconds); the
 * simulator's state is not locked meanwhile. 0, or -1 for an unknown name. */
int32_t __cdecl SimSetNextDelayMs(const char* entryPoint, uint32_t ms);

/* The next call of that entry point (any of the 19 names) waits, before it
 * runs, until SimReleaseHeld, as a tool does that is busy until something
 * else happens; the simulator's state is not locked meanwhile. A call that is
 * never released goes on by itself after 60 s, so a test that fails before it
 * lets go cannot hang its program. 0, or -1 for an unknown name.
 * SimWaitHeld waits until a call is held (1), or answers 0 on time-out;
 * SimReleaseHeld lets the held call go on (and drops a hold not yet met). */
int32_t __cdecl SimHoldNext(const char* entryPoint);
int32_t __cdecl SimWaitHeld(uint32_t timeoutMs);
void __cdecl SimReleaseHeld(void);

/* The next halt (breakpoint, run time or DBTHalt) reports this code instead of
 * its own; SimSetNextHaltNone makes it report nothing at all (the target halts
 * silently). SimClearNextHalt drops either setting. */
void __cdecl SimSetNextHaltCode(int32_t code);
void __cdecl SimSetNextHaltNone(void);
void __cdecl SimClearNextHalt(void);

/* Synchronous halt reports (bits; 0, the default, reports every halt from
 * the simulator's thread). In each mode the callback is called on the thread
 * that called the entry point, before the entry point returns, and the
 * journal records it ("HaltCallback") with that thread's id, after the entry
 * point's own record. SimSetNextHaltCode and SimSetNextHaltNone apply to these
 * reports as to any halt.
 *   SIM_SYNC_RUN   DBTRun runs the core on the calling thread until the PC
 *                  reaches a breakpoint, or for one pass over program memory
 *                  when it meets none, halts, and reports 0x02000003.
 *   SIM_SYNC_HALT  DBTHalt on a running target reports 0x02000002.
 *   SIM_SYNC_STEP  DBTStep reports 0x02000001 after its instruction. */
#define SIM_SYNC_RUN 1u
#define SIM_SYNC_HALT 2u
#define SIM_SYNC_STEP 4u
void __cdecl SimSetSynchronousHalts(uint32_t modes);
/* The QueryPerformanceCounter value read just before the last halt callback
 * was called (on whichever thread): 1, or 0 when none was called since
 * SimReset. */
int32_t __cdecl SimLastCallbackCounter(int64_t* counter);

/* Time after which a run halts by itself (as at a breakpoint); 0, the
 * default, lets it run until a breakpoint or DBTHalt. */
void __cdecl SimSetRunTimeMs(uint32_t ms);
/* Distinct breakpoint addresses the tool offers; 0 (default) = no limit. */
void __cdecl SimSetBreakpointLimit(uint32_t count);

/* Makes the simulator thread call the registered callback with any handle
 * and code. 0, or 0x82000003 without a session. */
int32_t __cdecl SimFireHalt(uint32_t handle, int32_t code);
/* Waits until the core is halted and every halt report has been delivered
 * (or dropped for want of a callback). 1 when so, 0 on time-out. */
int32_t __cdecl SimWaitIdle(uint32_t timeoutMs);

/* Journal. */
int32_t __cdecl SimJournalCount(void);
/* Copies entry `index` (0 = oldest kept); 1, or 0 when out of range or null. */
int32_t __cdecl SimJournalEntry(int32_t index, SimJournalRecord* record);
void __cdecl SimJournalClear(void);

/* Session and target state. */
uint32_t __cdecl SimSessionHandle(void);    /* 0 when no session is open */
uint32_t __cdecl SimSessionFlags(void);     /* Flags of the open session's DBTInitialize */
uint32_t __cdecl SimCoreThreadId(void);     /* thread of the open session; 0 when none */
int32_t __cdecl SimIsRunning(void);
int32_t __cdecl SimHasHaltCallback(void);
int32_t __cdecl SimCallbackCount(void);     /* halt callbacks made since SimReset */
uint32_t __cdecl SimProgramCounter(void);
/* Occurrences of a breakpoint address; 0xFFFFFFFF counts all of them. */
int32_t __cdecl SimBreakpointCount(uint32_t address);
/* Part of the current target, NUL-terminated into buffer; answers its length
 * (0 when there is no target), or -1 when it does not fit. */
int32_t __cdecl SimPartName(char* buffer, uint32_t capacity);

/* Makes a blank target of that part current without a session (0), or
 * 0x82000006 for an unknown part; refused (0x82000012) while a session is open. */
int32_t __cdecl SimSelectPart(const char* partName);
/* Region of a plain memory type of the current target: 0 or a vendor code. */
int32_t __cdecl SimRegion(uint32_t memType, uint32_t* start, uint32_t* size);
/* Direct access to the current target's memory, with the addressing of
 * DBTReadMemory but a plain type, no session needed, device ID writable.
 * Answers the bytes copied, or a negative vendor code. */
int32_t __cdecl SimPeekMemory(uint32_t memType, uint32_t address, uint32_t count, uint8_t* buffer);
int32_t __cdecl SimPokeMemory(uint32_t memType, uint32_t address, uint32_t count, const uint8_t* buffer);

#ifdef __cplusplus
}
#endif

#endif
