// What happens to a C++ exception at an export: it never unwinds into the
// IDE. Every export body runs inside one of the two wrappers below.
//
// RaisingExport: the failure passes out to the IDE. By the time the wrapper's
// catch is reached, the C++ unwinding has run the body's clean-up (the busy
// flag cleared by command_guard::EndCommandOnExit, objects the export made freed
// by their owners). The wrapper copies the message into the per-thread buffer,
// finishes the C++ exception, and only then raises the structured exception
// (platform::kExportExceptionCode), from a frame that holds nothing to destroy.
//
// CatchingExport: for the few exports that answer False instead: the handler
// gets the message and makes the result. Should the handler itself fail, the
// failure is raised as above.
//
//   TB_EXPORT bool DBG_X(uint8_t* errMsg, uint32_t errMsgCapacity) {
//     return RaisingExport([&] {
//       command_guard::EndCommandOnExit end;
//       ...
//       return true;
//     });
//   }
#pragma once
#include <exception>

#include "platform/StructuredException.h"

// The message of an exception that is not one of ours and carries no text.
constexpr const char* kUnknownExceptionText = "Unknown exception";

template <class Body>
auto RaisingExport(Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    platform::StoreExportExceptionMessage(e.what());
  } catch (...) {
    platform::StoreExportExceptionMessage(kUnknownExceptionText);
  }
  platform::RaiseStoredExportException();
}

// onError(const char* message) -> the export's result.
template <class Body, class OnError>
auto CatchingExport(Body&& body, OnError&& onError) noexcept -> decltype(body()) {
  try {
    try {
      return body();
    } catch (const std::exception& e) {
      return onError(e.what());
    } catch (...) {
      return onError(kUnknownExceptionText);
    }
  } catch (const std::exception& e) {
    platform::StoreExportExceptionMessage(e.what());
  } catch (...) {
    platform::StoreExportExceptionMessage(kUnknownExceptionText);
  }
  platform::RaiseStoredExportException();
}
