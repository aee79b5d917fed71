// Times FindDevice on a database of 2000 records against one read of the
// whole file in the same process: a name that no record holds, the name in
// the last record, and the remembered name. Prints one line per figure, each
// the best and the median of the repetitions, and the ratios to the whole
// file read, as key=value pairs that scripts/bench.sh reads.
//   device_database_bench [repetitions]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "idefiles/DeviceDatabase.h"
#include "platform/FileStream.h"
#include "platform/Files.h"

namespace {

constexpr int kRecords = 2000;

struct Figure {
  double Best;
  double Median;
};

// Runs Prepare (untimed) and then Call (timed) Repetitions times.
Figure Time(int Repetitions, const std::function<void()>& Prepare, const std::function<void()>& Call) {
  std::vector<double> ms;
  for (int i = 0; i < Repetitions; ++i) {
    Prepare();
    const auto t0 = std::chrono::steady_clock::now();
    Call();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2]};
}

void Print(const char* Name, const Figure& F) { std::printf("%s_ms=%.4f %s_median_ms=%.4f\n", Name, F.Best, Name, F.Median); }

[[noreturn]] void Fail(const std::string& What) {
  std::fprintf(stderr, "device_database_bench: %s\n", What.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string path = std::string(temp) + "tb_database_bench_" + std::to_string(GetCurrentProcessId()) + ".dat";

  // Device records named PART0000 to PART1999, each with two name variants.
  std::string bytes;
  for (int n = 0; n < kRecords; ++n) {
    TChipRecord rec;
    for (size_t i = 0; i < TChipRecord::kSize; ++i) rec.Bytes[i] = static_cast<uint8_t>(i * 31 + n);
    char name[16];
    std::snprintf(name, sizeof name, "PART%04d", n);
    rec.SetName(name);
    rec.SetKind('C');
    for (int v = 1; v <= TChipRecord::kVariantCount; ++v) rec.SetVariant(v, 0, 0, 0);
    rec.SetVariant(1, 1, 1, 1);  // PARTnnnn-ICD
    rec.SetVariant(2, 2, 2, 2);  // "L" put in
    bytes.append(reinterpret_cast<const char*>(rec.Bytes.data()), TChipRecord::kSize);
  }
  if (platform::WriteWholeFile(path, bytes.data(), bytes.size()) != platform::WriteResult::Ok)
    Fail("cannot write " + path);

  // One read of the whole file: open, size, one read into storage made
  // beforehand, close.
  std::vector<char> whole(bytes.size());
  const Figure read = Time(
      repetitions, [] {},
      [&] {
        std::unique_ptr<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path);
        uint32_t done = 0;
        if (!file || !file->Size() || !file->Read(whole.data(), static_cast<uint32_t>(whole.size()), done) ||
            done != whole.size())
          Fail("cannot read " + path);
      });

  // A fresh database state before each search, so that nothing is remembered.
  auto reset = [&] {
    device_database::FinalizeDeviceDatabase();
    device_database::SetDatabaseFile(path);
  };
  TChipRecord rec;
  const Figure absent = Time(repetitions, reset, [&] {
    if (device_database::FindDevice("ABSENT", rec)) Fail("an absent name was found");
  });
  const Figure last = Time(repetitions, reset, [&] {
    if (!device_database::FindDevice("PART1999", rec) || rec.Name() != "PART1999") Fail("the last record was not found");
  });
  const Figure remembered = Time(repetitions, [] {}, [&] {
    if (!device_database::FindDevice("PART1999", rec)) Fail("the remembered name was not found");
  });
  platform::DeleteFileAt(path);

  std::printf("records=%d repetitions=%d\n", kRecords, repetitions);
  Print("whole_read", read);
  Print("absent", absent);
  Print("last", last);
  Print("remembered", remembered);
  std::printf("absent_ratio=%.2f absent_median_ratio=%.2f last_ratio=%.2f last_median_ratio=%.2f\n",
              absent.Best / read.Best, absent.Median / read.Median, last.Best / read.Best, last.Median / read.Median);
  return 0;
}
