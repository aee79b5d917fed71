// GoogleTest glue for the test host: a host whose convention checks fail the
// running test, and the folder of the test program.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/host/Host.h"

namespace tbhost {

// Every call that breaks the convention fails the running test.
inline Host::ViolationHandler FailTest() {
  return [](const std::string& what) { ADD_FAILURE() << what; };
}

// The folder of the running test program, with its trailing backslash.
inline std::string ProgramDir() {
  char buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string path(buf, n);
  return path.substr(0, path.find_last_of('\\') + 1);
}

}  // namespace tbhost
