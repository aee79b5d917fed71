// The byte sink of the hex writer. The upload hands the writer a file; tests
// and benchmarks use memory. A sink reports a failed write by raising: the
// writer never looks at how much was taken.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// An allocator whose resize leaves new chars uninitialised: text buffers are
// overwritten by the encoder, so zero-filling them first would only double
// the memory traffic.
template <class T>
struct TDefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  TDefaultInitAllocator() = default;
  template <class U>
  TDefaultInitAllocator(const TDefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class TOutputStream {
 public:
  TOutputStream() = default;
  virtual ~TOutputStream() = default;
  TOutputStream(const TOutputStream&) = delete;
  TOutputStream& operator=(const TOutputStream&) = delete;

  // Writes all Size bytes or raises.
  virtual void write(const void* Data, size_t Size) = 0;

  // A stream that keeps its bytes in memory lets a writer put text straight
  // into its storage, saving a copy: Room answers space for Size more bytes
  // at the end of the stream, valid until the next call on the stream;
  // Commit then appends the first Size bytes put there. A stream that takes
  // bytes only through write answers nullptr (the default).
  virtual char* Room(size_t Size);
  virtual void Commit(size_t Size);
};

// Collects everything written, in order.
class TMemoryOutputStream : public TOutputStream {
 public:
  void write(const void* Data, size_t Size) override;
  char* Room(size_t Size) override;
  void Commit(size_t Size) override;

  // Everything written so far, as one text.
  const std::string& Text() const;
  const char* Data() const { return Bytes.data(); }
  size_t Size() const { return Used; }
  // Number of write calls (and commits of text) so far.
  size_t WriteCount() const { return Writes; }
  // Forgets the contents and the count; keeps the storage for reuse.
  void Clear() {
    Used = 0;
    RoomLeft = 0;
    Writes = 0;
    Mirror.clear();
  }
  void Reserve(size_t Size);

 private:
  std::vector<char, TDefaultInitAllocator<char>> Bytes;  // its size is the storage
  size_t Used = 0;
  size_t RoomLeft = 0;  // of the room last given, until the next call
  size_t Writes = 0;
  mutable std::string Mirror;  // Text(): the bytes so far, extended on demand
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
