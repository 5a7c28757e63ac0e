// Bytes a caller's terminal may send, of any shape and cut into reads anywhere: the UTF-8
// decoder and the cursor-report filter must neither crash nor hold more than a few bytes,
// must give the same keys however the reads were cut, and the decoder must never turn a
// character into a control. Every CP437 text sent as UTF-8 must come back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/charset.h"

namespace {

// The keys the caller's bytes give, read in pieces of `piece` bytes with a flush of the
// report filter after each read, as the door does when no further byte waits.
std::string keys_of(std::string_view input, std::size_t piece, bool flush_between) {
  craps::CursorReports reports;
  craps::Utf8Decoder decoder;
  std::string keys, decoded;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    for (const char c : input.substr(at, piece)) {
      reports.feed(static_cast<std::uint8_t>(c), keys);
      if (reports.holding() && keys.size() > input.size()) std::abort();
    }
    if (flush_between) reports.flush(keys);
  }
  reports.flush(keys);
  for (const char c : keys) decoder.feed(static_cast<std::uint8_t>(c), decoded);
  decoder.feed('.', decoded);  // ends a sequence left open
  if (decoded.size() > keys.size() + 1) std::abort();
  // A control reaches a prompt only as the ASCII byte the caller sent.
  for (const char c : decoded) {
    if (static_cast<unsigned char>(c) < 32 && keys.find(c) == std::string::npos) std::abort();
  }
  return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (keys_of(input, input.size() + 1, false) != keys_of(input, piece, false)) std::abort();
  keys_of(input, piece, true);

  // The other way: any CP437 text without ESC goes out as UTF-8 and reads back unchanged.
  std::string text;
  for (const char c : input) {
    if (c != 27) text += c;
  }
  craps::LineEncoder encoder(craps::Charset::kUtf8);
  std::string sent, back;
  encoder.encode(text, sent);
  craps::Utf8Decoder decoder;
  for (const char c : sent) decoder.feed(static_cast<std::uint8_t>(c), back);
  if (back != text) std::abort();
  return 0;
}
