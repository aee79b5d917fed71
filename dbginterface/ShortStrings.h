// Short strings as they cross the exported interface: a length byte (0 to
// 255) followed by that many ANSI characters, no terminating NUL. Pure: no
// Windows calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kShortStringMaxLength = 255;

// The error-text rule (ErrMsg and every other open short-string argument):
// the text is cut to 255 characters, then to the capacity, of which only the
// low 8 bits count; then the length byte and the characters are written and
// the bytes after them are left alone. A null buffer is not written at all.
void CopyToErrMsg(const std::string& text, uint8_t* buffer, uint32_t capacity) noexcept;

// A short-string result buffer (256 bytes): the text, cut to 255 characters.
void WriteShortStringResult(uint8_t* result, const std::string& text) noexcept;

// The text of a short-string value argument; a null address reads as empty.
std::string ReadShortString(const uint8_t* value);
