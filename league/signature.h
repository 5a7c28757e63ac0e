// A BBS's signature on its board: Ed25519 (the prehashed form, so that a board is signed and
// checked a line at a time), by libsodium. The secret key lives in LEAGUE.KEY in the door's
// folder; each member's public key is a base64 line of every member's LEAGUE.CFG. The
// signature travels as a kludge line before the board, where a reader that knows nothing
// of signatures passes over it.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace craps {

inline constexpr std::string_view kLeagueKeyFile = "LEAGUE.KEY";
inline constexpr std::string_view kSignatureKludge =
    "\x01"
    "CRAPSSIG: ";
// The signature over the board with the BBS's name line (board.h) after its header, which
// older doors pass over as a kludge they do not know; boards carry both, so that those
// doors still verify the first.
inline constexpr std::string_view kNamedSignatureKludge =
    "\x01"
    "CRAPSSIG2: ";
inline constexpr std::size_t kPublicKeySize = 32, kSecretKeySize = 64, kSignatureSize = 64;
inline constexpr std::size_t kKeySeedSize = 32;

struct PublicKey {
  std::array<unsigned char, kPublicKeySize> bytes{};
  friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

struct Signature {
  std::array<unsigned char, kSignatureSize> bytes{};
};

// The secret half, as LEAGUE.KEY holds it: the seed and the public key after it. Wiped
// when it goes.
class SecretKey {
 public:
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  SecretKey(SecretKey&& other) noexcept;
  ~SecretKey();
  std::span<const unsigned char, kSecretKeySize> bytes() const { return bytes_; }
  PublicKey public_key() const;

  // A key pair from 32 random bytes.
  static SecretKey from_seed(std::span<const unsigned char, kKeySeedSize> seed);
  // LEAGUE.KEY's bytes: nullopt unless 64 bytes whose public half is the seed's.
  static std::optional<SecretKey> from_file_bytes(std::string_view bytes);

 private:
  std::array<unsigned char, kSecretKeySize> bytes_{};
};

// A public key as LEAGUE.CFG writes it: base64 of its 32 bytes. nullopt for anything else,
// a point that is no key included.
std::optional<PublicKey> parse_public_key(std::string_view text);
std::string public_key_text(const PublicKey& key);

// The signature of a board's signature line (of either kludge); nullopt when the line is
// cut, holds anything but base64, or gives other than 64 bytes.
std::optional<Signature> parse_signature_line(std::string_view line,
                                              std::string_view kludge = kSignatureKludge);
std::string signature_line(const Signature& signature, std::string_view kludge = kSignatureKludge);

// The text a signature covers: the board's header line and every player line, exactly as
// sent, each with its CR.
class SignedText {
 public:
  SignedText();
  SignedText(SignedText&&) noexcept;
  ~SignedText();
  void add_line(std::string_view line);
  // Each ends the text; call one of them once.
  Signature sign(const SecretKey& key);
  bool verify(const Signature& signature, const PublicKey& key);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace craps
