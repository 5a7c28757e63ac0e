// SHA-256 from the system's libsodium: a digest is no place for code of our own.
#include "common/sha256.h"

#include <sodium.h>

namespace craps {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  static_assert(crypto_hash_sha256_BYTES == 32);
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return digest;
}

std::string sha256_hex(std::string_view bytes) {
  return hex_text(sha256(bytes));
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.size() * 2 + 1, '\0');  // and sodium_bin2hex's ending NUL
  sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
  text.pop_back();
  return text;
}

}  // namespace craps
