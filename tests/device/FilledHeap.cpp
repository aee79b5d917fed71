// Every block that operator new hands out in this program comes filled with
// a byte that is not zero, and with some filled bytes beyond its end. Code
// that passes a string to the tool with too few zero bytes behind it then
// shows that in the simulator's journal (which records the NULs that follow
// a string), whatever the heap held there before.
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr unsigned char kFill = 0xA5;
constexpr std::size_t kBeyond = 16;

void* FilledBlock(std::size_t size) {
  void* block = std::malloc(size + kBeyond);
  if (!block) throw std::bad_alloc();
  std::memset(block, kFill, size + kBeyond);
  return block;
}
}  // namespace

void* operator new(std::size_t size) { return FilledBlock(size); }
void* operator new[](std::size_t size) { return FilledBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return FilledBlock(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
