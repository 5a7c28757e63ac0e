// Telnet decoding, encoding and option negotiation for the caller's connection.
#include "platform/telnet.h"

namespace craps {

namespace {

using namespace telnet;

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kNul = 0;

// What the door takes on itself, and what it lets the far side do.
bool we_accept(std::uint8_t option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}
bool they_may(std::uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead;
}

void say(std::string& answers, std::uint8_t verb, std::uint8_t option) {
  answers += static_cast<char>(kIac);
  answers += static_cast<char>(verb);
  answers += static_cast<char>(option);
}

}  // namespace

std::string TelnetSession::opening() {
  std::string offer;
  for (const std::uint8_t option : {kBinary, kEcho, kSuppressGoAhead}) {
    if (ours_[option] != Option::kNo) continue;
    ours_[option] = Option::kWantYes;
    say(offer, kWill, option);
  }
  if (theirs_[kBinary] == Option::kNo) {
    theirs_[kBinary] = Option::kWantYes;
    say(offer, kDo, kBinary);
  }
  return offer;
}

void TelnetSession::receive(std::string_view bytes, std::string& data, std::string& answers) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kCommand;
        } else if (after_cr_ && (byte == kLf || byte == kNul)) {
          after_cr_ = false;
        } else {
          data += c;
          after_cr_ = byte == kCr;
        }
        break;
      case State::kCommand:
        if (byte == kIac) {
          data += c;
          after_cr_ = false;
          state_ = State::kData;
        } else {
          command(byte);
        }
        break;
      case State::kOption:
        negotiate(verb_, byte, answers);
        state_ = State::kData;
        break;
      case State::kSub:
        if (byte == kIac) {
          state_ = State::kSubCommand;
        } else if (++sub_length_ > kMaxSubnegotiation) {
          state_ = State::kData;
        }
        break;
      case State::kSubCommand:
        if (byte == kSe) {
          state_ = State::kData;
        } else if (byte == kIac) {  // a doubled 0xFF inside the sub-negotiation
          state_ = ++sub_length_ > kMaxSubnegotiation ? State::kData : State::kSub;
        } else {
          command(byte);  // an unterminated sub-negotiation ends at the next command
        }
        break;
    }
  }
}

// The byte after IAC (other than a second IAC).
void TelnetSession::command(std::uint8_t byte) {
  if (byte >= kWill) {
    verb_ = byte;
    state_ = State::kOption;
  } else if (byte == kSb) {
    sub_length_ = 0;
    state_ = State::kSub;
  } else {
    state_ = State::kData;  // NOP, go-ahead, break and the rest mean nothing to the door
  }
}

// One request or answer from the far side. An answer is sent only when the request
// changes an option's state, never to confirm what already holds.
void TelnetSession::negotiate(std::uint8_t verb, std::uint8_t option, std::string& answers) {
  const bool about_us = verb == kDo || verb == kDont;
  const bool enable = verb == kDo || verb == kWill;
  Option& state = about_us ? ours_[option] : theirs_[option];
  bool& refused = about_us ? refused_ours_[option] : refused_theirs_[option];
  const bool acceptable = about_us ? we_accept(option) : they_may(option);

  if (enable) {
    if (state == Option::kYes) return;
    if (state == Option::kWantYes) {
      state = Option::kYes;  // the answer to our own offer
      return;
    }
    if (acceptable) {
      state = Option::kYes;
      say(answers, about_us ? kWill : kDo, option);
    } else if (!refused) {
      refused = true;
      say(answers, about_us ? kWont : kDont, option);
    }
    return;
  }
  if (state == Option::kNo) return;
  const bool was_on = state == Option::kYes;
  state = Option::kNo;
  if (was_on) say(answers, about_us ? kWont : kDont, option);
}

std::string TelnetSession::encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (const char c : bytes) {
    out += c;
    if (static_cast<std::uint8_t>(c) == kIac) out += c;
  }
  return out;
}

}  // namespace craps
