#include "hexoutput/OutputStream.h"

#include <limits>
#include <ostream>

#include "support/Exception.h"

void TMemoryOutputStream::write(const void* Data, size_t Size) {
  if (Size != 0) Buffer.append(static_cast<const char*>(Data), Size);
  ++Writes;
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
