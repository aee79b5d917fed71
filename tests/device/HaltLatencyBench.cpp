// Benchmark (run by scripts/bench.sh under wine, not a test): the time from
// the simulated tool's call of the halt callback, on its own thread, to the
// return of the device's RunAndWait on the waiting thread. The simulator
// takes the performance counter just before it calls the callback.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/simulator/SimControl.hpp"
#include "tooldriver/DeviceClasses.h"

namespace {

// The ICD 3 device without a tool settings file: the benchmark measures the
// wait, not the file.
class TBenchDevice : public Ticd3Device {
 public:
  TBenchDevice() { SettingsClass = &NoSettings; }

 private:
  static std::unique_ptr<TdeviceSettings> NoSettings(const std::string&, const std::string&) { return nullptr; }
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  try {
    toolsim::SimControl sim(toolsim::SimulatorPath("full", "ICD3API.dll"));
    sim.Reset();
    auto device = std::make_unique<TBenchDevice>();
    if (!device->Connect("PIC18F452") || !device->SetBreakpoint(0x100)) {
      std::fprintf(stderr, "no session with the simulated tool\n");
      return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      THaltReason reason = hrOther;
      if (!device->RunAndWait(reason)) {
        std::fprintf(stderr, "run %d refused\n", i);
        return 1;
      }
      LARGE_INTEGER returned;
      QueryPerformanceCounter(&returned);
      int64_t called = 0;
      if (!sim.WaitIdle() || !sim.LastCallbackCounter(called)) {
        std::fprintf(stderr, "run %d: no halt callback\n", i);
        return 1;
      }
      ms.push_back(1000.0 * static_cast<double>(returned.QuadPart - called) / static_cast<double>(frequency.QuadPart));
    }
    device->Disconnect();
    device.reset();
    std::printf("halt callback to RunAndWait's return over %d runs: median %.3f ms, 90th percentile %.3f ms, "
                "max %.3f ms (goal: median under 2 ms)\n",
                runs, Percentile(ms, 0.5), Percentile(ms, 0.9), *std::max_element(ms.begin(), ms.end()));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
