#include "dbginterface/CommandGuard.h"

#include <atomic>
#include <mutex>

#include "dbginterface/ShortStrings.h"

namespace command_guard {

const char* const kBusyText = "Cannot perform command, the ICD is still executing the last command: ";

namespace {
// Read without the lock (DBG_LOCK); changed to 1 only under it.
std::atomic<uint8_t> g_commandBusy{0};
// The lock makes "test the flag, set it, name the holder" one step, so that a
// refusal always names the command that really holds the flag.
std::mutex g_lock;
std::string g_lastCommand;
}  // namespace

uint8_t CommandBusy() noexcept { return g_commandBusy.load(); }

std::string LastCommand() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_lastCommand;
}

bool TryLockCommand(const std::string& name) {
  // Copied before the flag changes: a failed copy leaves the guard untouched.
  std::string holder = name;
  std::lock_guard<std::mutex> hold(g_lock);
  const bool wasFree = g_commandBusy.exchange(1) == 0;
  if (wasFree) g_lastCommand.swap(holder);
  return wasFree;
}

bool BeginCommand(const std::string& name, uint8_t* errMsg, uint32_t errMsgCapacity) {
  if (TryLockCommand(name)) return true;
  CopyToErrMsg(kBusyText + LastCommand(), errMsg, errMsgCapacity);
  return false;
}

void EndCommand() noexcept { g_commandBusy.store(0); }

void InitializeCommandGuard() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_commandBusy.store(0);
  g_lastCommand.clear();
}

void FinalizeCommandGuard() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_lastCommand = std::string();
}

}  // namespace command_guard
