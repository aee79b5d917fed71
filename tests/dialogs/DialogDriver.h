// Drives a modal dialog of this process from a helper thread, as a user
// would: finds the dialog by its caption, reads what it shows, types into
// its edit field and presses its buttons or keys. For the tests of every box
// that the library shows (header only).
//
//   dialog_test::DialogDriver driver("Enter Device", dialog_test::TypeAndPressOk("PIC18F452"));
//   ... the code under test shows the box and runs its modal loop ...
//   dialog_test::SeenDialog seen = driver.Seen();
//
// Dialogs need a display: each test that shows one starts with
// TB_SKIP_WITHOUT_DISPLAY().
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/InputBox.h"

namespace dialog_test {

// Empty when windows can be shown here; otherwise why not (no DISPLAY for
// wine's X11 driver, or no window can be made).
inline std::string NoDisplayReason() {
  char display[256];
  const DWORD n = GetEnvironmentVariableA("DISPLAY", display, sizeof display);
  if (n == 0 || n >= sizeof display) return "no display: DISPLAY is not set (scripts/test.sh runs these under Xvfb)";
  HWND probe = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!probe) return std::string("no display: no window can be made on DISPLAY=") + display;
  DestroyWindow(probe);
  return std::string();
}

// True when the run promises a display (scripts/test.sh sets
// TB_REQUIRE_DISPLAY once its Xvfb runs): a missing one is then a failure.
inline bool DisplayRequired() { return GetEnvironmentVariableA("TB_REQUIRE_DISPLAY", nullptr, 0) != 0; }

// Skips the running test, with the reason, when no window can be shown; fails
// it instead when the run promised a display.
#define TB_SKIP_WITHOUT_DISPLAY()                                                  \
  do {                                                                             \
    if (const std::string why = dialog_test::NoDisplayReason(); !why.empty()) {    \
      if (dialog_test::DisplayRequired()) FAIL() << why << " (TB_REQUIRE_DISPLAY)"; \
      GTEST_SKIP() << why;                                                         \
    }                                                                              \
  } while (0)

inline std::string WindowText(HWND window) {
  char buffer[1024];
  const int n = GetWindowTextA(window, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? n : 0);
}

// The index-th child of the class ("Edit", "Static", "Button"), or nullptr.
inline HWND FindChild(HWND dialog, const char* className, int index = 0) {
  HWND child = nullptr;
  while ((child = FindWindowExA(dialog, child, className, nullptr)) != nullptr) {
    if (index-- == 0) return child;
  }
  return nullptr;
}

struct DialogSearch {
  const std::string* caption;  // nullptr: any caption
  std::vector<HWND> found;
};

inline BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<DialogSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[64];
  if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
      GetClassNameA(window, className, sizeof className) && std::string(className) == "#32770" &&
      (!search->caption || WindowText(window) == *search->caption)) {
    search->found.push_back(window);
  }
  return TRUE;
}

// The visible dialogs (window class "#32770") of this process with the
// caption. Other processes (tests running beside this one) are left alone.
inline std::vector<HWND> DialogsOfThisProcess(const std::string* caption) {
  DialogSearch search{caption, {}};
  EnumWindows(&CollectDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// What the dialog showed when the driver found it.
struct SeenDialog {
  bool found = false;
  std::string caption;
  std::string prompt;  // the first static text
  std::string edit;    // the edit field's text before the action
  std::string typed;   // the edit field's text just before a button or key was pressed
  DWORD threadId = 0;  // the thread that owns the dialog (runs its modal loop)
};

using Action = std::function<void(HWND dialog, SeenDialog& seen)>;

// Replaces the edit field's text by typing: selects all, then one WM_CHAR
// a character (a backspace when text is empty), as the keyboard would.
inline void TypeIntoEdit(HWND dialog, const std::string& text) {
  HWND edit = FindChild(dialog, "Edit");
  SendMessageA(edit, EM_SETSEL, 0, -1);
  if (text.empty()) {
    SendMessageA(edit, WM_CHAR, VK_BACK, 1);
  }
  for (char c : text) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
}

inline void ClickButton(HWND dialog, int id, SeenDialog& seen) {
  seen.typed = WindowText(FindChild(dialog, "Edit"));
  SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// A key pressed in the edit field; the dialog's modal loop handles it.
inline void PressKey(HWND dialog, WPARAM key, SeenDialog& seen) {
  HWND edit = FindChild(dialog, "Edit");
  seen.typed = WindowText(edit);
  PostMessageA(edit, WM_KEYDOWN, key, 1);
  PostMessageA(edit, WM_KEYUP, key, 0xC0000001);
}

inline Action TypeAndPressOk(std::string text) {
  return [text](HWND dialog, SeenDialog& seen) {
    TypeIntoEdit(dialog, text);
    ClickButton(dialog, IDOK, seen);
  };
}
inline Action TypeAndPressEnter(std::string text) {
  return [text](HWND dialog, SeenDialog& seen) {
    TypeIntoEdit(dialog, text);
    PressKey(dialog, VK_RETURN, seen);
  };
}
inline Action EmptyAndPressOk() { return TypeAndPressOk(std::string()); }
inline Action TypeAndPressCancel(std::string text) {
  return [text](HWND dialog, SeenDialog& seen) {
    TypeIntoEdit(dialog, text);
    ClickButton(dialog, IDCANCEL, seen);
  };
}
inline Action PressCancel() {
  return [](HWND dialog, SeenDialog& seen) { ClickButton(dialog, IDCANCEL, seen); };
}
inline Action PressEscape() {
  return [](HWND dialog, SeenDialog& seen) { PressKey(dialog, VK_ESCAPE, seen); };
}
// The close box of the caption.
inline Action CloseBox() {
  return [](HWND dialog, SeenDialog& seen) {
    seen.typed = WindowText(FindChild(dialog, "Edit"));
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  };
}

// A message-only window of the creating thread, as the IDE has windows: it
// counts the WM_APP messages that reach it, to show that a wait or a modal
// loop on that thread dispatches its messages.
class CountingWindow {
 public:
  CountingWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &Proc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClass;
    RegisterClassA(&windowClass);  // fails harmlessly when already registered
    window_ = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), this);
  }
  ~CountingWindow() {
    if (window_) DestroyWindow(window_);
  }
  CountingWindow(const CountingWindow&) = delete;
  CountingWindow& operator=(const CountingWindow&) = delete;

  HWND Handle() const { return window_; }
  // Posts one WM_APP (from any thread).
  void Post() const { PostMessageA(window_, WM_APP, 0, 0); }
  int Dispatched() const { return dispatched_; }

 private:
  static constexpr const char* kClass = "TbCountingWindow";
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      SetWindowLongPtrA(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    } else if (message == WM_APP) {
      ++reinterpret_cast<CountingWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA))->dispatched_;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  HWND window_ = nullptr;
  std::atomic<int> dispatched_{0};
};

// One helper thread that waits for a dialog of this process with the
// caption and acts on it. Should no such dialog appear in time, it closes
// every dialog of this process, so that a failing test ends instead of
// waiting in a modal loop for ever.
class DialogDriver {
 public:
  DialogDriver(std::string caption, Action action, std::chrono::milliseconds timeout = std::chrono::seconds(20))
      : caption_(std::move(caption)), action_(std::move(action)), thread_([this, timeout] { Run(timeout); }) {}
  ~DialogDriver() {
    if (thread_.joinable()) thread_.join();
  }
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // Ends the search at once when no dialog has been found yet (for a test
  // that expects none).
  void StopSearching() { stop_ = true; }

  // Waits for the helper thread; what it saw.
  SeenDialog Seen() {
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  void Run(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      const std::vector<HWND> dialogs = DialogsOfThisProcess(&caption_);
      if (!dialogs.empty()) {
        HWND dialog = dialogs.front();
        seen_.found = true;
        seen_.caption = WindowText(dialog);
        seen_.threadId = GetWindowThreadProcessId(dialog, nullptr);
        seen_.prompt = WindowText(FindChild(dialog, "Static"));
        seen_.edit = WindowText(FindChild(dialog, "Edit"));
        action_(dialog, seen_);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (stop_) return;
    for (HWND dialog : DialogsOfThisProcess(nullptr)) PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  }

  std::string caption_;
  Action action_;
  SeenDialog seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// While it lives, the input box takes the process's window station for one
// that no user can see (a service's): wine gives no such station, so the
// question the box asks is answered here.
class InvisibleStation {
 public:
  InvisibleStation() : before_(platform::SetStationVisibleQuery(&Invisible)) { asked() = 0; }
  ~InvisibleStation() { platform::SetStationVisibleQuery(before_); }
  InvisibleStation(const InvisibleStation&) = delete;
  InvisibleStation& operator=(const InvisibleStation&) = delete;
  // How often the box asked since this object was made.
  static int& asked() {
    static int count = 0;
    return count;
  }

 private:
  static bool Invisible() {
    ++asked();
    return false;
  }
  platform::StationVisibleQuery before_;
};

}  // namespace dialog_test
