#include "platform/InputBox.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

// Controls of the box; OK and Cancel carry the standard identifiers, so that
// Enter and Escape reach them through the dialog manager.
constexpr WORD kPromptId = 100;
constexpr WORD kEditId = 101;
// The predefined window classes by their atoms.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

// Layout in dialog units.
constexpr short kWidth = 180;
constexpr short kMargin = 7;
constexpr short kPromptHeight = 16;  // two lines, for a prompt that wraps
constexpr short kEditHeight = 12;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kGap = 4;
constexpr short kEditTop = kMargin + kPromptHeight + 2;
constexpr short kButtonTop = kEditTop + kEditHeight + 2 * kGap;
constexpr short kHeight = kButtonTop + kButtonHeight + kMargin;

// An in-memory dialog template (DLGTEMPLATE and its items), built word by
// word. Every text in a template is UTF-16 whatever the A/W form of the call.
class DialogTemplate {
 public:
  DialogTemplate(const std::string& caption, WORD items) {
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER |
                        DS_SETFOREGROUND;
    Dword(style);
    Dword(0);  // extended style
    Word(items);
    Coordinates(0, 0, kWidth, kHeight);
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Text(caption);
    Word(8);  // point size of the font
    Text("MS Shell Dlg");
  }

  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD windowClass, const std::string& text) {
    if (words_.size() % 2) Word(0);  // every item starts on a DWORD boundary
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Coordinates(x, y, cx, cy);
    Word(id);
    Word(0xFFFF);  // the class by its atom
    Word(windowClass);
    Text(text);
    Word(0);  // no creation data
  }

  const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  // A WORD, or a short coordinate in its two's complement.
  void Word(int w) { words_.push_back(static_cast<uint16_t>(w)); }
  void Coordinates(short x, short y, short cx, short cy) {
    Word(x);
    Word(y);
    Word(cx);
    Word(cy);
  }
  void Dword(DWORD d) {
    Word(static_cast<int>(d & 0xFFFF));
    Word(static_cast<int>(d >> 16));
  }
  // The ANSI text in the system's code page, as a NUL-terminated UTF-16 string.
  void Text(const std::string& text) {
    if (!text.empty()) {
      const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
      std::vector<wchar_t> wide(n > 0 ? n : 0);
      if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
      for (wchar_t c : wide) Word(c);
    }
    Word(0);
  }

  std::vector<uint16_t> words_;
};

struct BoxState {
  const std::string* proposed;
  std::string answer;
};

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthA(window);
  if (length <= 0) return std::string();
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  const int copied = GetWindowTextA(window, buffer.data(), length + 1);
  return std::string(buffer.data(), copied > 0 ? copied : 0);
}

INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<BoxState*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      SetDlgItemTextA(dialog, kEditId, state->proposed->c_str());
      return TRUE;  // the dialog manager focuses the edit field and selects its text
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrA(dialog, DWLP_USER));
          try {
            state->answer = WindowText(GetDlgItem(dialog, kEditId));
          } catch (...) {
            // No memory for the answer: it counts as cancelled.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:  // the Cancel button, Escape and the close box
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

std::atomic<StationVisibleQuery> StationVisible{&ProcessWindowStationIsVisible};

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&BoxProc), &module);
  return module;
}

}  // namespace

InputBoxResult InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Proposed,
                        std::string& Text) {
  if (!StationVisible.load()()) return InputBoxResult::Unavailable;
  DialogTemplate dialog(Caption, 4);
  const short inner = kWidth - 2 * kMargin;
  dialog.Item(SS_LEFT | SS_NOPREFIX, kMargin, kMargin, inner, kPromptHeight, kPromptId, kStaticClass, Prompt);
  dialog.Item(ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kMargin, kEditTop, inner, kEditHeight, kEditId,
              kEditClass, "");
  const short cancelLeft = kWidth - kMargin - kButtonWidth;
  const short okLeft = cancelLeft - kGap - kButtonWidth;
  dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, okLeft, kButtonTop, kButtonWidth, kButtonHeight, IDOK, kButtonClass,
              "OK");
  dialog.Item(BS_PUSHBUTTON | WS_TABSTOP, cancelLeft, kButtonTop, kButtonWidth, kButtonHeight, IDCANCEL,
              kButtonClass, "Cancel");

  BoxState state{&Proposed, std::string()};
  // Owned by the calling thread's active window (the IDE's), which stays
  // disabled while the box is up; none when the thread has no window.
  const INT_PTR result = DialogBoxIndirectParamA(ThisModule(), dialog.Data(), GetActiveWindow(), &BoxProc,
                                                 reinterpret_cast<LPARAM>(&state));
  switch (result) {
    case IDOK:
      Text = std::move(state.answer);
      return InputBoxResult::Ok;
    case IDCANCEL:
      Text = Proposed;
      return InputBoxResult::Cancelled;
    default:  // -1: no window could be made (no desktop); 0: no usable owner
      return InputBoxResult::Unavailable;
  }
}

bool ProcessWindowStationIsVisible() {
  HWINSTA station = GetProcessWindowStation();
  if (!station) return true;
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

StationVisibleQuery SetStationVisibleQuery(StationVisibleQuery Query) { return StationVisible.exchange(Query); }

}  // namespace platform
