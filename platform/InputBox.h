// A modal input box on the calling thread: a caption, a prompt, an edit field
// with a proposed text, OK and Cancel. Built from an in-memory dialog
// template, so the DLL carries no resource of its own.
#pragma once
#include <string>

namespace platform {

enum class InputBoxResult {
  Ok,           // Text holds what the edit field held when OK was pressed
  Cancelled,    // Text holds the proposed text
  Unavailable,  // the box could not be shown (no desktop); Text unchanged
};

InputBoxResult InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Proposed,
                        std::string& Text);

}  // namespace platform
