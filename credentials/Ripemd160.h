// RIPEMD-160, the 160-bit hash behind the login digest and the scrambler keys.
//
// Incremental: Init (or construction), any number of Update calls, then Final. Final completes
// the message and leaves the object initialised again, so one object can hash several messages
// in turn. Nothing here fails. Not thread-safe; each user keeps its own object (all callers run
// on the window thread, the CLI on its only thread).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

class Ripemd160 {
 public:
  static constexpr std::size_t kDigestBytes = 20;
  static constexpr std::size_t kBlockBytes = 64;

  // The five chaining words h0..h4 of a finished hash.
  using Words = std::array<std::uint32_t, 5>;
  // The digest as bytes: h0..h4, each little-endian (the usual byte order of RIPEMD-160).
  using Bytes = std::array<std::uint8_t, kDigestBytes>;

  Ripemd160() { Init(); }

  void Init();
  void Update(const void* data, std::size_t size);
  void Update(std::string_view text) { Update(text.data(), text.size()); }

  // Completes the message and returns h0..h4; the object starts a new message afterwards.
  Words FinalWords();
  // Same, as the 20 digest bytes.
  Bytes Final();

  // One-shot conveniences.
  static Bytes Hash(std::string_view data);
  static Words HashWords(std::string_view data);
  // 40 lower-case hex digits of a digest.
  static std::string ToHex(const Bytes& digest);
  static Bytes ToBytes(const Words& words);

 private:
  void Compress(const std::uint8_t* block);

  Words h_{};
  std::array<std::uint8_t, kBlockBytes> block_{};
  std::size_t fill_ = 0;          // bytes waiting in block_
  std::uint64_t totalBytes_ = 0;  // message length so far
};

}  // namespace kestrune
