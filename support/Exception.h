// The base of the library's own exceptions: an error with a readable message.
// Every failure that the library raises derives from it; the exported boundary
// turns it into an error text or a structured exception for the IDE.
#pragma once
#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Memory that could not be had, in the platform's words ("Out of memory"),
// with what it was wanted for.
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};
