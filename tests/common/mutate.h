// Random edits of a reader's input for the property tests.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace testutil {

// One random edit of text: a few bytes cut, one bit flipped, or one of
// pieces (or a random byte) put in.
inline void MutateOnce(std::string& text, std::mt19937& rng,
                       const std::vector<std::string>& pieces) {
  const size_t at = rng() % (text.size() + 1);
  switch (rng() % 4) {
    case 0:
      text.erase(at, 1 + rng() % 6);
      break;
    case 1:
      if (!text.empty()) text[rng() % text.size()] ^= static_cast<char>(1 << (rng() % 8));
      break;
    case 2:
      if (!pieces.empty()) text.insert(at, pieces[rng() % pieces.size()]);
      break;
    default:
      text.insert(at, 1, static_cast<char>(rng()));
      break;
  }
}

}  // namespace testutil
