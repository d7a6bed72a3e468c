// The keystream generator that scrambles field values on the wire: a linear congruential
// generator behind a shuffle table. One generator per direction of a connection, plus a
// temporary one for the handshake. Its constants are shared with every server.
// Never fails. Not thread-safe: each generator belongs to one direction, whose writers are
// serialised by the connection's write lock and whose reader is the connection thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrune {

class WireScrambler {
 public:
  static constexpr uint32_t kMultiplier = 1103515245u;
  static constexpr uint32_t kIncrement = 12345u;
  static constexpr uint32_t kModulus = 0x7FFFFFFFu;
  static constexpr size_t kTableSize = 55;
  static constexpr uint32_t kConstructionSeed = 0x4B455354u;

  WireScrambler() { Seed(kConstructionSeed); }

  // Restarts the generator from `value`; returns the previous state.
  uint32_t Seed(uint32_t value);
  // The next keystream word.
  uint32_t Next();
  // XORs `n` bytes of `source` with the keystream into `destination` (may be the same
  // buffer): one word per whole group of four bytes, then always one more word for the rest,
  // so n bytes use n / 4 + 1 words.
  void Apply(void* destination, const void* source, size_t n);

  uint32_t State() const { return state_; }

 private:
  static uint32_t Step(uint32_t v) { return (kMultiplier * v + kIncrement) % kModulus; }
  uint32_t NextPair();

  uint32_t state_ = 0;
  std::array<uint32_t, kTableSize> table_{};
};

}  // namespace kestrune
