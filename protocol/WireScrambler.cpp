/*
 * Advances a linear congruential state two steps per draw and packs the low 16 bits of each result
 * into one word. Seed refills the whole shuffle table from a new state. Next picks a table slot
 * with the fresh word, returns the old slot value and stores the fresh word in its place.
 */
#include "protocol/WireScrambler.h"

namespace kestrune {

uint32_t WireScrambler::NextPair() {
  const uint32_t t1 = Step(state_);
  const uint32_t t2 = Step(t1);
  state_ = t2;
  // t1 fills the high half and t2 the low half; each keeps only its low 16 bits.
  return (t1 << 16) | (t2 & 0xFFFFu);
}

uint32_t WireScrambler::Seed(uint32_t value) {
  const uint32_t previous = state_;
  state_ = value % kModulus;
  for (uint32_t& entry : table_) entry = NextPair();
  return previous;
}

uint32_t WireScrambler::Next() {
  const uint32_t w = NextPair();
  const size_t i = w % kTableSize;
  const uint32_t result = table_[i];
  table_[i] = w;
  return result;
}

void WireScrambler::Apply(void* destination, const void* source, size_t n) {
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint32_t w = Next();
    for (int k = 0; k < 4; ++k) out[i + k] = static_cast<uint8_t>(in[i + k] ^ (w >> (8 * k)));
  }
  const uint32_t w = Next();
  for (int k = 0; i < n; ++i, ++k) out[i] = static_cast<uint8_t>(in[i] ^ (w >> (8 * k)));
}

}  // namespace kestrune
