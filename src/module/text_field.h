// Text fields of the records the host passes: the text, then zero bytes to the field's end.
#pragma once

#include <cstddef>
#include <cstring>

namespace quorv {

template <std::size_t N>
void copyTextField(char (&field)[N], const char* text) {
    // Bounded, and always leaves room for the terminating zero.
    const std::size_t length = strnlen(text, N - 1);
    std::memcpy(field, text, length);
    std::memset(field + length, 0, N - length);
}

}  // namespace quorv
