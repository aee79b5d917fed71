// The byte sink of the hex writer. The upload hands the writer a file; tests
// and benchmarks use memory. A sink reports a failed write by raising: the
// writer never looks at how much was taken.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class TOutputStream {
 public:
  TOutputStream() = default;
  virtual ~TOutputStream() = default;
  TOutputStream(const TOutputStream&) = delete;
  TOutputStream& operator=(const TOutputStream&) = delete;

  // Writes all Size bytes or raises.
  virtual void write(const void* Data, size_t Size) = 0;
};

// Collects everything written, in order.
class TMemoryOutputStream : public TOutputStream {
 public:
  void write(const void* Data, size_t Size) override;

  const std::string& Text() const { return Buffer; }
  // Number of write calls so far.
  size_t WriteCount() const { return Writes; }
  // Forgets the contents and the count; keeps the storage for reuse.
  void Clear() {
    Buffer.clear();
    Writes = 0;
  }
  void Reserve(size_t Size) { Buffer.reserve(Size); }

 private:
  std::string Buffer;
  size_t Writes = 0;
};

// Writes to a standard output stream (a std::ofstream opened in binary mode
// for a file); a stream that fails raises Exception.
class TStdOutputStream : public TOutputStream {
 public:
  explicit TStdOutputStream(std::ostream& Out) : Out(Out) {}
  void write(const void* Data, size_t Size) override;

 private:
  std::ostream& Out;
};
