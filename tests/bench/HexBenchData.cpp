// Writes the hex writer benchmark's 16 MiB input, or the HEX file that the
// writer makes of it, so that scripts/bench.sh can hand srec_cat the same
// bytes and check both outputs.
//   hex_writer_bench_data input <path> | hex <path>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/bench/HexBenchInput.h"

int main(int argc, char** argv) {
  const std::string what = argc == 3 ? argv[1] : "";
  if (what != "input" && what != "hex") {
    std::cerr << "usage: hex_writer_bench_data input|hex <path>\n";
    return 2;
  }
  const std::vector<uint8_t>& bytes = hexbench::InputBytes();
  std::ofstream f(argv[2], std::ios::binary);
  if (what == "input") {
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  } else {
    TStdOutputStream out(f);
    hexbench::WriteUpload(out, bytes, bytes.size());
  }
  f.close();
  if (!f) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
