#include "hexoutput/OutputStream.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "support/Exception.h"

char* TOutputStream::Room(size_t) { return nullptr; }

void TOutputStream::Commit(size_t Size) {
  if (Size != 0) throw std::logic_error("Commit on a stream that gives no room");
}

void TMemoryOutputStream::write(const void* Data, size_t Size) {
  if (Size != 0) {
    std::memcpy(Room(Size), Data, Size);
    Used += Size;
  }
  RoomLeft = 0;
  ++Writes;
}

char* TMemoryOutputStream::Room(size_t Size) {
  if (Bytes.size() - Used < Size) {
    if (Size > Bytes.max_size() - Used) throw std::bad_alloc();
    // At least twofold, so that a long series of writes copies each byte a
    // bounded number of times.
    const size_t need = Used + Size;
    const size_t twice = Bytes.size() > Bytes.max_size() / 2 ? Bytes.max_size() : 2 * Bytes.size();
    Reserve(need > twice ? need : twice);
  }
  RoomLeft = Size;
  return Bytes.data() + Used;
}

void TMemoryOutputStream::Commit(size_t Size) {
  if (Size > RoomLeft) throw std::logic_error("Commit of more than the room given");
  RoomLeft = 0;
  Used += Size;
  if (Size != 0) ++Writes;
}

const std::string& TMemoryOutputStream::Text() const {
  // Bytes are only ever appended: the mirror takes the new ones.
  if (Mirror.size() < Used) Mirror.append(Bytes.data() + Mirror.size(), Used - Mirror.size());
  return Mirror;
}

void TMemoryOutputStream::Reserve(size_t Size) {
  if (Size <= Bytes.size()) return;
  std::vector<char, TDefaultInitAllocator<char>> grown(Size);
  if (Used != 0) std::memcpy(grown.data(), Bytes.data(), Used);
  Bytes.swap(grown);
}

void TStdOutputStream::write(const void* Data, size_t Size) {
  const char* p = static_cast<const char*>(Data);
  // std::streamsize may be narrower than size_t: write in pieces it can count.
  constexpr size_t kMaxPiece = static_cast<size_t>(std::numeric_limits<std::streamsize>::max());
  while (Size != 0) {
    const size_t piece = Size < kMaxPiece ? Size : kMaxPiece;
    Out.write(p, static_cast<std::streamsize>(piece));
    if (!Out) throw Exception("Writing the output file failed");
    p += piece;
    Size -= piece;
  }
}
