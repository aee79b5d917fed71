// The progress thread of a long export: about once a second it calls the
// IDE's progress callback with a status text and a growing row of dots. The
// status text is the default message unless a text has been pushed on the
// message stack (the tool interface pushes "Connecting" while it opens the
// tool session). The export that makes the handler frees it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The IDE's progress procedure: a code address called with the register
// convention (EAX = 255, EDX = 0, ECX = address of a short-string status text).
using TProgressCallback = uint32_t;

class TCallbackHandler {
 public:
  // Starts the thread at the end of construction. A Callback of 0 is never called.
  TCallbackHandler(TProgressCallback Callback, const std::string& DefaultMessage);
  // Asks the thread to stop, waits until its body has returned (a running
  // callback is awaited), then frees the message stack.
  ~TCallbackHandler();
  TCallbackHandler(const TCallbackHandler&) = delete;
  TCallbackHandler& operator=(const TCallbackHandler&) = delete;

  // The text becomes the top of the message stack.
  void PushMessage(const std::string& Text);
  // Deletes the top of the message stack; nothing on an empty stack.
  void PopMessage();

 private:
  struct State;
  std::unique_ptr<State> Impl;
};
