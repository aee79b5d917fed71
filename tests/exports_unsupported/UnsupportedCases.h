// The exports that do no work on the tool, in their seven families, with the
// slots the IDE passes: `before` one-slot parameters, the error text (two
// slots: buffer, capacity) when the export has one, then `after` one-slot
// parameters. Shared by the in-process tests and the tests through the
// deliverables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/Host.h"

namespace unsupported_cases {

enum class Family {
  Constant,             // a constant answer; no guard, no log, no error text
  UnguardedRefusal,     // the refusal text whatever the flag says
  GuardedRefusal,       // the refusal text under the guard
  ConnectedRefusal,     // under the guard; the refusal text only while connected
  FlagClearingRefusal,  // no guard, clears the flag; the refusal text only while connected
  ConnectionProbe,      // under the guard; answers whether connected
  GuardedNoOp,          // under the guard; True
};

struct UnsupportedExport {
  const char* name;
  Family family;
  int before;
  bool errMsg;
  int after;
  uint32_t stackBytes;    // what the export removes from the stack
  const char* guardName;  // nullptr: takes no guard
  const char* result;     // "bool", "int32" or "none"
};

const std::string kNotSupported = "Current ICD type does not support this operation";
const std::string kBusyText = "Cannot perform command, the ICD is still executing the last command: ";

inline const std::vector<UnsupportedExport>& AllExports() {
  using F = Family;
  static const std::vector<UnsupportedExport> all = {
      {"DBG_TOLVA_CHECK", F::Constant, 0, false, 0, 0, nullptr, "bool"},
      {"DBG_BRIK_CHECK", F::Constant, 0, false, 0, 0, nullptr, "bool"},
      {"DBG_SET_TARGET_OUTPUT", F::Constant, 0, false, 0, 0, nullptr, "bool"},
      {"DBG_LAUNCH_CONFIGURATION", F::Constant, 4, false, 0, 4, nullptr, "bool"},
      {"DBG_PASSTHROUGH", F::Constant, 0, false, 0, 0, nullptr, "int32"},
      {"DBG_QUERY_TARGET_STATUS", F::Constant, 0, false, 0, 0, nullptr, "int32"},
      {"DBG_SET_SLOT", F::Constant, 0, false, 0, 0, nullptr, "none"},

      {"DBG_SEND_TARGET_INPUT", F::UnguardedRefusal, 1, true, 0, 0, nullptr, "bool"},
      {"DBG_SET_RAM_BREAK", F::UnguardedRefusal, 3, true, 2, 16, nullptr, "bool"},
      {"DBG_CLEAR_RAM_BREAK", F::UnguardedRefusal, 1, true, 1, 4, nullptr, "bool"},

      {"DBG_TEST_TARGET", F::GuardedRefusal, 2, true, 0, 4, "DBG_TEST_TARGET", "bool"},
      {"DBG_TEST_ICD", F::GuardedRefusal, 0, true, 0, 0, "DBG_TEST_ICD", "bool"},
      {"DBG_TEST_ICD1", F::GuardedRefusal, 2, true, 0, 4, "DBG_TEST_ICD1", "bool"},
      {"DBG_WRITE_REVISION", F::GuardedRefusal, 1, true, 0, 0, "DBG_WRITE_REVISION", "bool"},
      {"DBG_MCLR_VDD", F::GuardedRefusal, 0, true, 0, 0, "DBG_MCLR_VDD", "bool"},
      {"DBG_FORCE_CHIP", F::GuardedRefusal, 1, true, 0, 0, "DBG_FORCE_CHIP_ID", "bool"},
      {"DBG_CALC_CHECKSUM", F::GuardedRefusal, 2, true, 0, 4, "DBG_CALC_CHECKSUM", "bool"},
      {"DBG_WRITE_HSTACK", F::GuardedRefusal, 3, true, 0, 8, "DBG_WRITE_STACK", "bool"},

      {"DBG_TEST_PRODUCTION", F::ConnectedRefusal, 7, true, 0, 24, "DBG_TEST_PRODUCTION", "bool"},
      {"DBG_SET_PROGRAMMING_VOLTAGE", F::ConnectedRefusal, 1, true, 0, 0, "DBG_SET_PROGRAMMING_VOLTAGE", "bool"},
      {"DBG_READ_CONFIGURATION", F::ConnectedRefusal, 4, true, 0, 12, "DBG_READ_CONFIGURATION", "bool"},
      {"DBG_READ_HSTACK", F::ConnectedRefusal, 3, true, 0, 8, "DBG_READ_HSTACK", "bool"},
      {"DBG_TOLVA_SET_TARGET", F::ConnectedRefusal, 2, true, 0, 4, "DBG_TOLVA_SET_TARGET", "bool"},
      {"DBG_TOLVA_DEACTIVATE", F::ConnectedRefusal, 1, true, 0, 0, "DBG_TOLVA_DEACTIVATE", "bool"},
      {"DBG_TOLVA_SET_STATUS", F::ConnectedRefusal, 1, true, 0, 0, "DBG_TOLVA_SET_STATUS", "bool"},
      {"DBG_TOLVA_PRODUCTION", F::ConnectedRefusal, 0, true, 0, 0, "DBG_TOLVA_PRODUCTION", "bool"},
      {"DBG_TOLVA_BUTTON_CONTROL", F::ConnectedRefusal, 1, true, 0, 0, "DBG_TOLVA_BUTTON_CONTROL", "bool"},
      {"DBG_TOLVA_PRODUCTION_TEST", F::ConnectedRefusal, 0, true, 0, 0, "DBG_TOLVA_PRODUCTION_TEST", "bool"},
      {"DBG_START_BOOTLOADER", F::ConnectedRefusal, 0, true, 0, 0, "DBG_START_BOOTLOADER", "bool"},

      {"DBG_GET_DEVICE_ID", F::FlagClearingRefusal, 3, true, 0, 8, nullptr, "bool"},
      {"DBG_TOLVA_BUTTON_PRESSED", F::FlagClearingRefusal, 1, true, 0, 0, nullptr, "bool"},

      {"DBG_ICD_RESET", F::ConnectionProbe, 0, true, 0, 0, "DBG_ICD_RESET", "bool"},
      {"DBG_TEST_COMM", F::ConnectionProbe, 1, true, 0, 0, "DBG_TEST_COMM", "bool"},
      {"DBG_SET_BREAK_MODE", F::ConnectionProbe, 1, true, 0, 0, "DBG_SET_BREAK_MODE", "bool"},
      {"DBG_SET_ERASE_MODE", F::ConnectionProbe, 2, true, 0, 4, "DBG_SET_ERASE_MODE", "bool"},
      {"DBG_SET_BURN_MODE", F::ConnectionProbe, 1, true, 0, 0, "DBG_SET_BURN_MODE", "bool"},
      {"DBG_CALIBRATE_TARGET", F::ConnectionProbe, 2, true, 1, 8, "DBG_CALIBRATE_TARGET", "bool"},

      // The first slot of each is given the address of a byte: it is
      // DBG_READ_REVISION's Revision and is not read by the others.
      {"DBG_READ_REVISION", F::GuardedNoOp, 1, true, 0, 0, "DBG_READ_REVISION", "bool"},
      {"DBG_SEND_LL_COMMAND", F::GuardedNoOp, 4, true, 0, 12, "DBG_SEND_LL_COMMAND", "bool"},
      {"DBG_SET_WARNING_CALLBACK", F::GuardedNoOp, 1, true, 0, 0, "DBG_SET_WARNING_CALLBACK", "bool"},
      {"DBG_SET_TARGET_ERROR_CALLBACK", F::GuardedNoOp, 1, true, 0, 0, "DBG_SET_TARGET_ERROR_CALLBACK", "bool"},
      {"DBG_GET_CLOCK_SPEED", F::GuardedNoOp, 2, true, 0, 4, "DBG_GET_CLOCK_SPEED", "bool"},
      {"DBG_SET18FJCHIP", F::GuardedNoOp, 1, true, 0, 0, "DBG_SET18FJCHIP", "bool"},
  };
  return all;
}

inline std::vector<UnsupportedExport> OfFamilies(std::initializer_list<Family> families) {
  std::vector<UnsupportedExport> some;
  for (const auto& e : AllExports())
    for (Family f : families)
      if (e.family == f) some.push_back(e);
  return some;
}

inline bool Is(const UnsupportedExport& e, const char* name) { return std::string(e.name) == name; }

// Unread slots: addresses where nothing is mapped, so that an export that
// took one of them for its error text would fault.
inline uint32_t Unread(int i) { return 0x00000100u + 0x10u * static_cast<uint32_t>(i); }

// The export's slots; firstSlot, when not 0, replaces the first unread one.
inline tbhost::Slots SlotsOf(const UnsupportedExport& e, const tbhost::ErrMsgBuffer* err, uint32_t firstSlot = 0) {
  tbhost::Slots slots;
  for (int i = 0; i < e.before; ++i) slots.push_back(i == 0 && firstSlot ? firstSlot : Unread(i));
  if (e.errMsg && err) err->AppendTo(slots);
  for (int i = 0; i < e.after; ++i) slots.push_back(Unread(e.before + i));
  return slots;
}

inline uint32_t StackBytesOf(std::size_t slotCount) {
  return slotCount > 3 ? static_cast<uint32_t>(slotCount - 3) * 4 : 0;
}

}  // namespace unsupported_cases
