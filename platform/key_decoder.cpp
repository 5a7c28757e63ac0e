#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/cp437.h"
#include "common/text.h"

namespace craps {

namespace {

constexpr Key kKeyEscape{kEscape, 0};
constexpr Key kKeyBackspace{8, 0};
constexpr Key kKeyCtrlAt{0, 3};  // what a PC gives for NUL
constexpr Key kKeyShiftTab{0, 0x0F};

// No key sequence a terminal sends is longer; anything longer is garbage and is dropped.
constexpr std::size_t kMaxSequence = 32;

// The PC scan codes of a named key, plain and under Shift, Ctrl and Alt.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

enum Named : int {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kPageUp,
  kPageDown,
  kF1,
  kF11 = kF1 + 10,
  kF12,
  kNamedCount,
  kNotAKey = -1,
};

constexpr std::array<ScanCodes, kNamedCount> kScanCodes = [] {
  std::array<ScanCodes, kNamedCount> codes{};
  codes[kUp] = {0x48, 0x48, 0x8D, 0x98};
  codes[kDown] = {0x50, 0x50, 0x91, 0xA0};
  codes[kRight] = {0x4D, 0x4D, 0x74, 0x9D};
  codes[kLeft] = {0x4B, 0x4B, 0x73, 0x9B};
  codes[kHome] = {0x47, 0x47, 0x77, 0x97};
  codes[kEnd] = {0x4F, 0x4F, 0x75, 0x9F};
  codes[kInsert] = {0x52, 0x52, 0x92, 0xA2};
  codes[kDelete] = {0x53, 0x53, 0x93, 0xA3};
  codes[kPageUp] = {0x49, 0x49, 0x84, 0x99};
  codes[kPageDown] = {0x51, 0x51, 0x76, 0xA1};
  for (int i = 0; i < 10; ++i) {
    const auto n = static_cast<std::uint8_t>(i);
    codes[kF1 + i] = {static_cast<std::uint8_t>(0x3B + n), static_cast<std::uint8_t>(0x54 + n),
                      static_cast<std::uint8_t>(0x5E + n), static_cast<std::uint8_t>(0x68 + n)};
  }
  codes[kF11] = {0x85, 0x87, 0x89, 0x8B};
  codes[kF12] = {0x86, 0x88, 0x8A, 0x8C};
  return codes;
}();

// Modifier bits as xterm counts them in its "1 + bits" parameter.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

// Ctrl wins over Alt over Shift, as on a PC keyboard, so that no modified F7 or F10 ever
// reads as the plain key.
Key named_key(int named, int modifiers) {
  const ScanCodes& codes = kScanCodes[named];
  if (modifiers & kCtrl) return {0, codes.ctrl};
  if (modifiers & (kAlt | kMeta)) return {0, codes.alt};
  if (modifiers & kShift) return {0, codes.shift};
  return {0, codes.plain};
}

// The key of a VT "ESC [ n ~" sequence.
int tilde_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      break;
  }
  if (number >= 11 && number <= 15) return kF1 + number - 11;
  if (number >= 17 && number <= 21) return kF1 + 5 + number - 17;
  return kNotAKey;
}

// The key of a sequence ending in a letter; rxvt's lower-case forms carry Shift (CSI) or
// Ctrl (SS3) in the letter itself.
int letter_key(char final, bool csi, int& modifiers) {
  if (final >= 'a' && final <= 'd') {
    modifiers |= csi ? kShift : kCtrl;
    final = static_cast<char>(final - 'a' + 'A');
  }
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kF1 + final - 'P';
    default:
      return kNotAKey;
  }
}

// Reads "n" or "n;m" into at most two numbers; anything else (private markers,
// intermediates, more numbers) is not a key.
bool read_parameters(std::string_view text, std::array<int, 2>& numbers, int& count) {
  count = 0;
  numbers = {0, 0};
  if (text.empty()) return true;
  count = 1;
  for (const char c : text) {
    if (c == ';') {
      if (++count > 2) return false;
    } else if (c >= '0' && c <= '9') {
      int& number = numbers[count - 1];
      number = std::min(number * 10 + (c - '0'), 1000);
    } else {
      return false;
    }
  }
  return true;
}

std::optional<Key> sequence_key(bool csi, std::string_view parameters, char final) {
  std::array<int, 2> numbers{};
  int count = 0;
  if (!read_parameters(parameters, numbers, count)) return std::nullopt;
  if (final == 'Z' && csi && count == 0) return kKeyShiftTab;
  // xterm puts the modifier second ("1;5A"); old SS3 forms put it alone ("O5P").
  const int modifier_parameter = count == 2 ? numbers[1] : (!csi && count == 1 ? numbers[0] : 1);
  int modifiers = std::max(modifier_parameter, 1) - 1;
  int named = kNotAKey;
  if (csi && (final == '~' || final == '$' || final == '^' || final == '@')) {
    if (count == 0) return std::nullopt;
    named = tilde_key(numbers[0]);
    if (final == '$') modifiers |= kShift;
    if (final == '^') modifiers |= kCtrl;
    if (final == '@') modifiers |= kCtrl | kShift;
  } else {
    named = letter_key(final, csi, modifiers);
  }
  if (named == kNotAKey) return std::nullopt;
  return named_key(named, modifiers);
}

// The PC scan code of Alt with a letter, digit, '-' or '='.
std::optional<std::uint8_t> alt_scan(unsigned char c) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t kRowStarts[] = {0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (int row = 0; row < 3; ++row) {
    const std::size_t at = kRows[row].find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(kRowStarts[row] + at);
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
  if (c == '0') return 0x81;
  if (c == '-') return 0x82;
  if (c == '=') return 0x83;
  return std::nullopt;
}

// A terminfo string is used only when it looks like a key sequence at all.
std::string usable(std::string text) {
  if (text.size() < 2 || text.size() > kMaxSequence || text[0] != kEscape) return {};
  return text;
}

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderSetup setup) : setup_(std::move(setup)) {
  setup_.f7 = usable(std::move(setup_.f7));
  setup_.f10 = usable(std::move(setup_.f10));
}

void KeyDecoder::feed(std::string_view bytes, std::chrono::milliseconds now) {
  if (bytes.empty()) return;
  last_byte_at_ = now;
  for (const char byte : bytes) {
    pending_ += byte;
    decode(false);
  }
}

std::optional<Key> KeyDecoder::next(std::chrono::milliseconds now) {
  if (keys_.empty() && now - last_byte_at_ >= kEscapeDelay) {
    skipping_ = false;
    if (!pending_.empty()) decode(true);
  }
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<std::chrono::milliseconds> KeyDecoder::time_to_resolve(
    std::chrono::milliseconds now) const {
  if (pending_.empty()) return std::nullopt;
  return std::max(last_byte_at_ + kEscapeDelay - now, std::chrono::milliseconds(0));
}

void KeyDecoder::decode(bool timed_out) {
  while (!pending_.empty()) {
    const Step done = step(pending_, timed_out);
    if (done.used == 0) return;
    if (done.key) keys_.push_back(*done.key);
    pending_.erase(0, done.used);
  }
}

KeyDecoder::Step KeyDecoder::step(std::string_view in, bool timed_out) {
  const auto byte = static_cast<unsigned char>(in[0]);
  if (skipping_) {
    if (byte >= 0x20 && byte <= 0x3F) return {1, std::nullopt};
    skipping_ = false;
    if (byte >= 0x40 && byte <= 0x7E) return {1, std::nullopt};
  }
  if (byte == kEscape) return escape(in, timed_out);
  if (byte == 0) return {1, kKeyCtrlAt};
  if (byte == 8 || byte == 0x7F) return {1, kKeyBackspace};
  if (byte < 0x80) return {1, Key{byte, 0}};
  return setup_.utf8 ? utf8_character(in, timed_out) : high_byte(byte);
}

KeyDecoder::Step KeyDecoder::escape(std::string_view in, bool timed_out) {
  const std::pair<const std::string&, Key> from_terminfo[] = {{setup_.f7, kKeyF7},
                                                              {setup_.f10, kKeyF10}};
  for (const auto& [text, key] : from_terminfo) {
    if (!text.empty() && in.starts_with(text)) return {text.size(), key};
  }
  if (!timed_out) {
    for (const auto& [text, key] : from_terminfo) {
      if (text.size() > in.size() && std::string_view(text).starts_with(in)) return {};
    }
  }
  if (in.size() == 1) return timed_out ? Step{1, kKeyEscape} : Step{};
  const auto second = static_cast<unsigned char>(in[1]);
  if (second == '[' || second == 'O') return sequence(in, timed_out);
  if (second == 'd' || second == 'D') return {2, kKeyAltD};
  if (const auto scan = alt_scan(second)) return {2, Key{0, *scan}};
  // ESC before any other key is the ESC key, then that key by itself.
  return {1, kKeyEscape};
}

KeyDecoder::Step KeyDecoder::sequence(std::string_view in, bool timed_out) {
  const bool csi = in[1] == '[';
  auto unfinished = [&]() -> Step {
    if (in.size() >= kMaxSequence) {
      skipping_ = true;
      return {in.size(), std::nullopt};
    }
    return timed_out ? Step{in.size(), std::nullopt} : Step{};
  };
  // The Linux console's F1..F5: ESC [ [ A..E.
  if (csi && in.size() > 2 && in[2] == '[') {
    if (in.size() < 4) return unfinished();
    const char final = in[3];
    if (final >= 'A' && final <= 'E') return {4, named_key(kF1 + final - 'A', 0)};
    return {final >= 0x40 && final <= 0x7E ? 4u : 3u, std::nullopt};
  }
  for (std::size_t at = 2; at < in.size(); ++at) {
    const char c = in[at];
    // rxvt ends Shift-modified keys with '$', which ECMA-48 counts as an intermediate.
    if ((c >= 0x40 && c <= 0x7E) || (csi && c == '$')) {
      return {at + 1, sequence_key(csi, in.substr(2, at - 2), c)};
    }
    // A byte that cannot be inside a sequence cuts it short: drop what came before.
    if (c < 0x20 || c > 0x3F) return {at, std::nullopt};
  }
  return unfinished();
}

KeyDecoder::Step KeyDecoder::utf8_character(std::string_view in, bool timed_out) const {
  const auto lead = static_cast<unsigned char>(in[0]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0) return {1, std::nullopt};
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t at = 1; at < std::min(length, in.size()); ++at) {
    const auto byte = static_cast<unsigned char>(in[at]);
    if ((byte & 0xC0) != 0x80) return {at, std::nullopt};
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  if (in.size() < length) return timed_out ? Step{in.size(), std::nullopt} : Step{};
  const bool well_formed =
      length == 2 ||
      (length == 3 && code_point >= 0x800 && (code_point < 0xD800 || code_point > 0xDFFF)) ||
      (length == 4 && code_point >= 0x10000 && code_point <= 0x10FFFF);
  const auto byte = well_formed ? cp437::byte_for(code_point) : std::nullopt;
  // A glyph that CP437 keeps in a control position (☺, ⌂) must not type a control.
  if (!byte || *byte < 0x20 || *byte == 0x7F) return {length, std::nullopt};
  return {length, Key{*byte, 0}};
}

KeyDecoder::Step KeyDecoder::high_byte(unsigned char byte) const {
  // A terminal that sends Alt as the eighth bit: meta-d and meta-D are Alt-D.
  if (byte == 0xE4 || byte == 0xC4) return {1, kKeyAltD};
  if (const auto scan = alt_scan(byte & 0x7F)) return {1, Key{0, *scan}};
  return {1, std::nullopt};
}

}  // namespace craps
