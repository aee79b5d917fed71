// A test-only DLL with register-convention exports of several arities that
// echo what they receive. It proves the call thunk of the test host and the
// export macro against each other; it is never part of a deliverable.
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "dbginterface/ExportBoundary.h"
#include "dbginterface/RegisterConvention.h"
#include "dbginterface/ShortStrings.h"
#include "dbginterface/CommandGuard.h"
#include "support/Exception.h"

namespace {

// What the last echo export received, in declaration order.
struct Seen {
  uint32_t count;
  uint32_t args[8];
};
Seen g_seen{};

uint32_t Record(std::initializer_list<uint32_t> args) {
  g_seen = Seen{};
  for (uint32_t a : args) g_seen.args[g_seen.count++] = a;
  return 0xEC000000u | g_seen.count;
}

std::string Hex(uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[i] = digits[v & 0xF];
  return s;
}

bool g_cleanedUp = false;

// Marks the clean-up of an export body when it is destroyed.
struct CleanUpMarker {
  ~CleanUpMarker() { g_cleanedUp = true; }
};

void ThrowKind(uint32_t kind) {
  switch (kind) {
    case 0:
      throw Exception("echo failure: " + Hex(kind));
    case 1:
      throw std::runtime_error("standard failure");
    case 2:
      throw 42;  // not an exception class at all
    case 3:
      throw Exception(std::string(5000, 'L'));
    default:
      break;
  }
}

}  // namespace

// Where the last echo export's arguments were recorded.
TB_EXPORT const Seen* EchoSeen() { return &g_seen; }

TB_EXPORT uint32_t Echo0() { return Record({}); }
TB_EXPORT uint32_t Echo1(uint32_t a) { return Record({a}); }
TB_EXPORT uint32_t Echo2(uint32_t a, uint32_t b) { return Record({a, b}); }
TB_EXPORT uint32_t Echo3(uint32_t a, uint32_t b, uint32_t c) { return Record({a, b, c}); }
TB_EXPORT uint32_t Echo4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return Record({a, b, c, d}); }
// From here on the stack slots are declared in reverse order.
TB_EXPORT uint32_t Echo5(uint32_t a, uint32_t b, uint32_t c, uint32_t e, uint32_t d) {
  return Record({a, b, c, d, e});
}
TB_EXPORT uint32_t Echo6(uint32_t a, uint32_t b, uint32_t c, uint32_t f, uint32_t e, uint32_t d) {
  return Record({a, b, c, d, e, f});
}
TB_EXPORT uint32_t Echo8(uint32_t a, uint32_t b, uint32_t c, uint32_t h, uint32_t g, uint32_t f, uint32_t e,
                         uint32_t d) {
  return Record({a, b, c, d, e, f, g, h});
}

// A Boolean result with junk in the upper bits of EAX; the argument is a
// Boolean of which only the low byte counts.
TB_EXPORT uint32_t EchoBool(TBooleanArg value) { return 0xABCDEF00u | (value ? 1u : 0u); }

// Short-string results: the buffer in EAX (no arguments), in ECX (two
// arguments) and on the stack as the last slot (four arguments).
TB_EXPORT void EchoString0(uint8_t* result) { WriteShortStringResult(result, "zero"); }
TB_EXPORT void EchoString2(uint32_t a, uint32_t b, uint8_t* result) {
  WriteShortStringResult(result, Hex(a) + "," + Hex(b));
}
TB_EXPORT void EchoString4(uint32_t a, uint32_t b, uint32_t c, uint8_t* result, uint32_t d) {
  WriteShortStringResult(result, Hex(a) + "," + Hex(b) + "," + Hex(c) + "," + Hex(d));
}
// A short-string value argument read back as a result.
TB_EXPORT void EchoStringValue(const uint8_t* value, uint8_t* result) {
  WriteShortStringResult(result, "<" + ReadShortString(value) + ">");
}

// An error text split across a register and the stack: the IDE's
// (count, ch, var ErrMsg) gives count in EAX, ch in EDX, the buffer in ECX and
// the capacity on the stack. The text is count copies of ch.
TB_EXPORT bool EchoErrMsg(uint32_t count, uint32_t ch, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    CopyToErrMsg(std::string(count, static_cast<char>(ch)), errMsg, errMsgCapacity);
    return true;
  });
}

// Fails by the kind (0 our Exception, 1 a standard one, 2 a non-class, 3 a
// very long message, other: no failure) and lets the failure pass out.
TB_EXPORT bool EchoRaise(uint32_t kind) {
  return RaisingExport([kind] {
    CleanUpMarker marker;
    ThrowKind(kind);
    return true;
  });
}
// Whether a clean-up ran since the last question.
TB_EXPORT bool EchoCleanedUp() {
  const bool was = g_cleanedUp;
  g_cleanedUp = false;
  return was;
}

// Fails by the kind as above, but answers False with the message in ErrMsg.
TB_EXPORT bool EchoCatch(uint32_t kind, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return CatchingExport(
      [kind] {
        CleanUpMarker marker;
        ThrowKind(kind);
        return true;
      },
      [&](const char* message) {
        CopyToErrMsg(message, errMsg, errMsgCapacity);
        return false;
      });
}

// The standard shape of a guarded export, for the busy guard across the
// boundary: the flag is taken under the name (a short-string value); while it
// is held, the host's callback runs (as when a waiting export pumps the IDE's
// messages and the IDE calls in again), then a failure when asked for; the
// flag is cleared on every way out. The IDE's declaration is
// (name, reenter, fail, var ErrMsg), so the error text's two slots lie on the
// stack and are declared in reverse.
using ReentryCallback = void (*)();
TB_EXPORT bool EchoGuarded(const uint8_t* name, ReentryCallback reenter, uint32_t fail, uint32_t errMsgCapacity,
                           uint8_t* errMsg) {
  return RaisingExport([&] {
    if (!command_guard::BeginCommand(ReadShortString(name), errMsg, errMsgCapacity)) return false;
    command_guard::EndCommandOnExit end;
    if (reenter) reenter();
    if (fail) throw Exception("echo failure while busy");
    return true;
  });
}
// The busy flag, as DBG_LOCK answers it.
TB_EXPORT int32_t EchoLock() { return command_guard::CommandBusy(); }

// A structured exception that is not ours.
TB_EXPORT void EchoForeignRaise() {
  const ULONG_PTR info[1] = {0x1234};
  RaiseException(0xE0001234u, 0, 1, info);
}

// Breaks the convention on purpose, to show that the host notices: the
// callee leaves its one stack slot behind ...
extern "C" __attribute__((regparm(3))) uint32_t EchoUnbalanced(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a + b + c + d;
}
// ... or changes a callee-saved register.
extern "C" void EchoClobber();
__asm__(
    ".globl _EchoClobber\n"
    "_EchoClobber:\n"
    "  movl $0, %ebx\n"
    "  ret\n");
