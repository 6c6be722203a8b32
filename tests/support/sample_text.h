// Texts of a given length for the write-path tests: many short lines, or one
// long line of words.
#pragma once

#include <cstddef>

#include "snippet/snippet.h"

namespace lettrimo::testing {

inline Text Repeated(std::u16string_view piece, std::size_t n) {
  Text text;
  text.reserve(n + piece.size());
  while (text.size() < n) text += piece;
  text.resize(n);
  return text;
}

// Lines of 68 characters, CR LF included.
inline Text Lines(std::size_t n) {
  return Repeated(u"The quick brown fox jumps over the lazy dog, \"quoted\" 0123456789.\r\n", n);
}

inline Text OneLine(std::size_t n) {
  return Repeated(u"The quick brown fox jumps over the lazy dog, \"quoted\" 0123456789. ", n);
}

}  // namespace lettrimo::testing
