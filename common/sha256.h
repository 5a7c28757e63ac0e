// SHA-256, for storing a value that must be matched again but never read back.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace craps {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// The digest as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// Bytes as lower-case hex digits, two a byte.
std::string hex_text(std::span<const std::uint8_t> bytes);

}  // namespace craps
