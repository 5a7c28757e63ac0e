// The telnet side of a caller's connection: the commands, option negotiation and
// sub-negotiation the far side mixes into the caller's keys are taken out, and the door's
// bytes go out with 0xFF doubled. The door asks for binary both ways, echo and no go-ahead,
// so that code page 437 passes byte for byte, and refuses everything else. Pure: bytes in,
// bytes out; the socket itself belongs to the platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace craps {

namespace telnet {
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSuppressGoAhead = 3;

// A sub-negotiation longer than this is none the door could want: it is dropped and what
// follows is read as the caller's keys again, so a far side that never ends one cannot
// swallow the caller's input for good.
inline constexpr std::size_t kMaxSubnegotiation = 1024;
}  // namespace telnet

class TelnetSession {
 public:
  // The door's offer as the connection starts; nothing for options already settled.
  std::string opening();

  // Decodes bytes from the connection. The caller's own bytes are appended to `data` (CR
  // NUL and CR LF folded to CR), the answers owed to the far side to `answers`. A command
  // cut off at the end of `bytes` is finished by the next call.
  void receive(std::string_view bytes, std::string& data, std::string& answers);

  // The door's bytes as they go on the wire.
  static std::string encode(std::string_view bytes);

  bool we_do(std::uint8_t option) const { return ours_[option] == Option::kYes; }
  bool they_do(std::uint8_t option) const { return theirs_[option] == Option::kYes; }

 private:
  enum class State : std::uint8_t { kData, kCommand, kOption, kSub, kSubCommand };
  // One side of one option; the door never asks to switch one off, so no "want no".
  enum class Option : std::uint8_t { kNo, kYes, kWantYes };

  void command(std::uint8_t byte);
  void negotiate(std::uint8_t verb, std::uint8_t option, std::string& answers);

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  std::size_t sub_length_ = 0;
  bool after_cr_ = false;
  std::array<Option, 256> ours_{};
  std::array<Option, 256> theirs_{};
  // A refusal is said once per option and side: a far side that keeps asking gets no
  // further answer, so two programs can never talk each other into a loop.
  std::array<bool, 256> refused_ours_{};
  std::array<bool, 256> refused_theirs_{};
};

}  // namespace craps
