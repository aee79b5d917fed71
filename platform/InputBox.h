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

// Before it makes its window the box asks whether the process's window
// station is visible: on one that is not (a service's, a task's run without
// a user) the dialog would be made all the same, stay unseen and wait for
// ever, so the box answers Unavailable instead.
InputBoxResult InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Proposed,
                        std::string& Text);

// Whether a window made by this process can be seen by a user: its window
// station has the visible flag. A station that cannot be asked counts as
// visible, and the dialog's own creation then decides.
bool ProcessWindowStationIsVisible();

// The question InputBox asks; tests put their own in its place, since no
// invisible station can be had where they run. Answers the one it replaces.
using StationVisibleQuery = bool (*)();
StationVisibleQuery SetStationVisibleQuery(StationVisibleQuery Query);

}  // namespace platform
