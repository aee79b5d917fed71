#include "tests/host/Host.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tests/host/RegisterCall.h"

namespace tbhost {

namespace {
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}
}  // namespace

std::string CallResult::Violation() const {
  if (missing) return "no such export";
  if (raised) return std::string();  // the thunk's own frame was restored
  std::string what;
  if (espDelta != 0) what += "ESP after the call differs by " + std::to_string(espDelta) + " bytes";
  if (clobbered) {
    if (!what.empty()) what += "; ";
    what += "callee-saved registers changed:";
    if (clobbered & TB_CLOBBERED_EBX) what += " EBX";
    if (clobbered & TB_CLOBBERED_ESI) what += " ESI";
    if (clobbered & TB_CLOBBERED_EDI) what += " EDI";
    if (clobbered & TB_CLOBBERED_EBP) what += " EBP";
  }
  return what;
}

std::string CallResult::Describe() const {
  if (missing) return "missing export";
  if (raised) {
    std::string text = "raised " + Hex(code);
    if (!message.empty()) text += ": " + message;
    return text;
  }
  return "EAX=" + Hex(eax) + " AL=" + std::to_string(al());
}

ShortString::ShortString() { bytes_.fill(kFill); }

ShortString::ShortString(const std::string& text) : ShortString() {
  const std::size_t n = text.size() < 255 ? text.size() : 255;
  bytes_[0] = static_cast<uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) bytes_[1 + i] = static_cast<uint8_t>(text[i]);
}

std::string ShortString::Text() const { return std::string(reinterpret_cast<const char*>(&bytes_[1]), bytes_[0]); }

bool ShortString::UntouchedFrom(std::size_t offset) const {
  for (std::size_t i = offset; i < bytes_.size(); ++i)
    if (bytes_[i] != kFill) return false;
  return true;
}

void ErrMsgBuffer::AppendTo(Slots& slots) const {
  slots.push_back(buffer_.Address());
  slots.push_back(capacity_);
}

CallResult CallAt(void* fn, const Slots& slots) {
  // The record is large (the copied message): keep it off the stack.
  auto call = std::make_unique<TbCall>();
  call->fn = fn;
  call->slotCount = static_cast<uint32_t>(slots.size());
  call->slots = slots.data();
  const uint32_t raised = tb_register_call(call.get());

  CallResult r;
  r.raised = raised != 0;
  if (r.raised) {
    r.code = call->code;
    r.flags = call->flags;
    const uint32_t kept = call->parameterCount < kTbMaxParameters ? call->parameterCount : kTbMaxParameters;
    r.parameters.assign(call->parameters, call->parameters + kept);
    r.message.assign(call->message);
  } else {
    r.eax = call->eax;
    r.edx = call->edx;
    r.espDelta = call->espDelta;
    r.clobbered = call->clobbered;
  }
  return r;
}

Host::Host(const std::string& dllPath, ViolationHandler onViolation)
    : path_(dllPath), onViolation_(std::move(onViolation)) {
  module_ = LoadLibraryA(dllPath.c_str());
  if (!module_)
    throw std::runtime_error("cannot load " + dllPath + " (error " + std::to_string(GetLastError()) + ")");
  if (!onViolation_)
    onViolation_ = [](const std::string& what) { throw std::runtime_error(what); };
}

Host::~Host() {
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

std::string Host::LoadedPath() const {
  char buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module_), buf, sizeof buf);
  return std::string(buf, n < sizeof buf ? n : 0);
}

void* Host::Proc(const std::string& name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name.c_str()));
}

void* Host::ProcOrdinal(uint16_t ordinal) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), MAKEINTRESOURCEA(ordinal)));
}

CallResult Host::Checked(const std::string& what, void* fn, const Slots& slots) {
  if (!fn) {
    CallResult r;
    r.missing = true;
    onViolation_(path_ + ": " + what + ": no such export");
    return r;
  }
  CallResult r = CallAt(fn, slots);
  const std::string violation = r.Violation();
  if (!violation.empty()) onViolation_(path_ + ": " + what + ": " + violation);
  return r;
}

CallResult Host::Call(const std::string& name, const Slots& slots) { return Checked(name, Proc(name), slots); }

CallResult Host::CallOrdinal(uint16_t ordinal, const Slots& slots) {
  return Checked("ordinal " + std::to_string(ordinal), ProcOrdinal(ordinal), slots);
}

CallResult Host::CallForShortString(const std::string& name, Slots slots, ShortString& result) {
  slots.push_back(result.Address());
  return Call(name, slots);
}

CallResult Host::CallOrdinalForShortString(uint16_t ordinal, Slots slots, ShortString& result) {
  slots.push_back(result.Address());
  return CallOrdinal(ordinal, slots);
}

}  // namespace tbhost
