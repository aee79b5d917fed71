// The test host: plays the IDE. It loads one DLL and calls its exports by
// name or by ordinal through the register-convention thunk, checking after
// each call that the stack is balanced and the callee-saved registers are
// kept, and catching a structured exception raised inside the call.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tbhost {

using Slots = std::vector<uint32_t>;

// A pointer as one 32-bit argument slot.
inline uint32_t Slot(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

struct CallResult {
  bool missing = false;  // no such export: nothing was called
  uint32_t eax = 0;
  uint32_t edx = 0;
  int32_t espDelta = 0;    // ESP after the call minus ESP before the pushes
  uint32_t clobbered = 0;  // TB_CLOBBERED_* bits
  bool raised = false;     // a structured exception ended the call
  uint32_t code = 0;
  uint32_t flags = 0;
  std::vector<uint32_t> parameters;
  std::string message;  // our exception code: the text it carried

  // A Boolean result: AL alone.
  uint8_t al() const { return static_cast<uint8_t>(eax & 0xFFu); }
  // What went wrong with the convention, or empty.
  std::string Violation() const;
  // One line for a log: the result or the exception.
  std::string Describe() const;
};

// A 256-byte short-string buffer (value argument or result) followed by a
// guard area; every byte not written by the text holds a fill marker.
class ShortString {
 public:
  static constexpr uint8_t kFill = 0xCC;
  // An unwritten buffer (for a result or an error text): every byte the marker.
  ShortString();
  // A value argument: the length byte and the text (cut to 255).
  explicit ShortString(const std::string& text);
  uint32_t Address() const { return Slot(bytes_.data()); }
  uint8_t Length() const { return bytes_[0]; }
  std::string Text() const;
  const uint8_t* Bytes() const { return bytes_.data(); }
  // True when every byte from offset to the end of the guard area still
  // holds the fill marker.
  bool UntouchedFrom(std::size_t offset) const;

 private:
  std::array<uint8_t, 256 + 32> bytes_;
};

// An error-text argument: the buffer and the capacity slot as the IDE
// passes them. The buffer always has room for 256 bytes plus a guard area,
// so a callee that ignores the capacity shows in UntouchedFrom.
class ErrMsgBuffer {
 public:
  explicit ErrMsgBuffer(uint32_t capacity = 255) : capacity_(capacity) {}
  // The two slots: the buffer's address, then the capacity.
  void AppendTo(Slots& slots) const;
  uint32_t Address() const { return buffer_.Address(); }
  uint32_t Capacity() const { return capacity_; }
  uint8_t Length() const { return buffer_.Length(); }
  std::string Text() const { return buffer_.Text(); }
  bool Written() const { return !buffer_.UntouchedFrom(0); }
  bool UntouchedFrom(std::size_t offset) const { return buffer_.UntouchedFrom(offset); }
  const uint8_t* Bytes() const { return buffer_.Bytes(); }

 private:
  ShortString buffer_;
  uint32_t capacity_;
};

// Calls fn through the thunk; no convention check is reported.
CallResult CallAt(void* fn, const Slots& slots);

class Host {
 public:
  // Told about every call that breaks the convention (and every call of a
  // missing export); the default throws std::runtime_error.
  using ViolationHandler = std::function<void(const std::string&)>;

  // Loads the DLL (std::runtime_error when it cannot be loaded).
  explicit Host(const std::string& dllPath, ViolationHandler onViolation = nullptr);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const std::string& Path() const { return path_; }
  // The full path of the loaded module, as the system reports it.
  std::string LoadedPath() const;
  void* Proc(const std::string& name) const;
  void* ProcOrdinal(uint16_t ordinal) const;

  CallResult Call(const std::string& name, const Slots& slots = {});
  CallResult CallOrdinal(uint16_t ordinal, const Slots& slots = {});
  // A short-string result: the buffer's address goes after the declared slots.
  CallResult CallForShortString(const std::string& name, Slots slots, ShortString& result);
  CallResult CallOrdinalForShortString(uint16_t ordinal, Slots slots, ShortString& result);

 private:
  CallResult Checked(const std::string& what, void* fn, const Slots& slots);

  std::string path_;
  void* module_ = nullptr;
  ViolationHandler onViolation_;
};

// An export linked into the test program, as the address the thunk calls.
template <class F>
void* Fn(F* f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace tbhost
