// Turns the bytes a terminal sends for its keys into PC keys: characters, and 0 with a
// scan code for function, cursor and Alt keys. Pure: bytes and the time they arrived come
// in as arguments, so the escape delay is tested without waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace craps {

struct KeyDecoderSetup {
  bool utf8 = true;  // the terminal sends UTF-8; otherwise a high byte is a meta key
  // What the terminal's terminfo entry says F7 and F10 send, when it says anything.
  std::string f7;
  std::string f10;
};

class KeyDecoder {
 public:
  // A lone ESC is the ESC key once no further byte came for this long.
  static constexpr std::chrono::milliseconds kEscapeDelay{20};

  explicit KeyDecoder(KeyDecoderSetup setup);

  // Bytes from the keyboard, read at `now` (any steady clock).
  void feed(std::string_view bytes, std::chrono::milliseconds now);
  // The next key decoded by `now`; an unfinished sequence resolves once the delay is over.
  std::optional<Key> next(std::chrono::milliseconds now);
  // How long until an unfinished sequence resolves, so a wait can wake up for it.
  std::optional<std::chrono::milliseconds> time_to_resolve(std::chrono::milliseconds now) const;
  bool has_key() const { return !keys_.empty(); }
  // Bytes held for an unfinished sequence (bounded whatever arrives).
  std::size_t pending_size() const { return pending_.size(); }

 private:
  // Bytes a decoding step took from the front of the pending ones; 0 waits for more.
  struct Step {
    std::size_t used = 0;
    std::optional<Key> key;
  };

  void decode(bool timed_out);
  Step step(std::string_view in, bool timed_out);
  Step escape(std::string_view in, bool timed_out);
  Step sequence(std::string_view in, bool timed_out);
  Step utf8_character(std::string_view in, bool timed_out) const;
  Step high_byte(unsigned char byte) const;

  KeyDecoderSetup setup_;
  std::string pending_;
  std::deque<Key> keys_;
  std::chrono::milliseconds last_byte_at_{0};
  bool skipping_ = false;  // inside an overlong sequence, dropped up to its final byte
};

}  // namespace craps
