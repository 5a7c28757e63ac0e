/*
 * Wraps libsodium's Ed25519 calls in types for keys, signatures and the signed text, and turns
 * keys and signatures into base64 and back. A SignedText is fed line by line and then ended by one
 * sign or verify. Code that may be the first to use the library calls need_sodium beforehand.
 */
#include "league/signature.h"

#include <sodium.h>

#include <cstdlib>

namespace craps {

namespace {

// libsodium must be set up once before its first use; doing it twice is harmless.
void need_sodium() {
  // sodium_init gives 0 the first time, 1 when already set up and -1 on failure. The static runs
  // it once, even with several threads.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();  // no random source and no CPU features: nothing can be signed
}

// The bytes of base64 text when it decodes whole to exactly `size` bytes.
template <std::size_t Size>
std::optional<std::array<unsigned char, Size>> from_base64(std::string_view text) {
  need_sodium();
  std::array<unsigned char, Size> bytes{};
  // One byte of room past the size, so that a longer text is caught as longer.
  std::array<unsigned char, Size + 1> room{};
  std::size_t length = 0;
  const char* end = nullptr;
  // The macro's length includes the NUL, hence the 1 less: 44 characters for 32 bytes, 88 for 64.
  // No characters are ignored, so a blank inside fails. 44 characters without padding decode to 33
  // bytes, which the length test refuses.
  if (text.size() != sodium_base64_ENCODED_LEN(Size, sodium_base64_VARIANT_ORIGINAL) - 1 ||
      sodium_base642bin(room.data(), room.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != Size) {
    return std::nullopt;
  }
  std::copy(room.begin(), room.begin() + Size, bytes.begin());
  return bytes;
}

template <std::size_t Size>
std::string to_base64(const std::array<unsigned char, Size>& bytes) {
  need_sodium();
  std::string text(sodium_base64_ENCODED_LEN(Size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the NUL
  return text;
}

}  // namespace

// An array has no cheaper move than a copy, so the source is wiped to leave one copy of the
// secret.
SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) {
  sodium_memzero(other.bytes_.data(), other.bytes_.size());
}

SecretKey::~SecretKey() {
  // Unlike a plain memset, sodium_memzero is not optimised away before the object goes.
  sodium_memzero(bytes_.data(), bytes_.size());
}

PublicKey SecretKey::public_key() const {
  PublicKey key;
  crypto_sign_ed25519_sk_to_pk(key.bytes.data(), bytes_.data());
  return key;
}

SecretKey SecretKey::from_seed(std::span<const unsigned char, kKeySeedSize> seed) {
  need_sodium();
  SecretKey key;
  PublicKey unused;
  // The same seed gives the same pair, which from_file_bytes relies on. The secret key already
  // carries the public half, so the separate one is dropped.
  crypto_sign_seed_keypair(unused.bytes.data(), key.bytes_.data(), seed.data());
  return key;
}

std::optional<SecretKey> SecretKey::from_file_bytes(std::string_view bytes) {
  if (bytes.size() != kSecretKeySize) return std::nullopt;
  std::array<unsigned char, kKeySeedSize> seed{};
  std::copy(bytes.begin(), bytes.begin() + kKeySeedSize, seed.begin());
  SecretKey key = from_seed(seed);
  // Wiped before the comparison, so that both ways out leave no seed behind.
  sodium_memzero(seed.data(), seed.size());
  // A damaged file would sign boards that every member drops as forged.
  if (sodium_memcmp(key.bytes_.data(), bytes.data(), kSecretKeySize) != 0) return std::nullopt;
  return key;
}

std::optional<PublicKey> parse_public_key(std::string_view text) {
  const auto bytes = from_base64<kPublicKeySize>(text);
  // 32 bytes can decode well and still be no usable point of the curve.
  if (!bytes || crypto_core_ed25519_is_valid_point(bytes->data()) != 1) return std::nullopt;
  return PublicKey{*bytes};
}

std::string public_key_text(const PublicKey& key) {
  return to_base64(key.bytes);
}

std::optional<Signature> parse_signature_line(std::string_view line, std::string_view kludge) {
  // The two kludges differ before the colon, so a line of one kind never parses as the other.
  if (!line.starts_with(kludge)) return std::nullopt;
  const auto bytes = from_base64<kSignatureSize>(line.substr(kludge.size()));
  if (!bytes) return std::nullopt;
  return Signature{*bytes};
}

std::string signature_line(const Signature& signature, std::string_view kludge) {
  return std::string(kludge) + to_base64(signature.bytes);
}

struct SignedText::State {
  crypto_sign_state sign;
};

SignedText::SignedText() : state_(std::make_unique<State>()) {
  need_sodium();
  crypto_sign_init(&state_->sign);
}

// Defaulted here, where State is complete, as unique_ptr needs that to delete it.
SignedText::SignedText(SignedText&&) noexcept = default;
SignedText::~SignedText() = default;

void SignedText::add_line(std::string_view line) {
  crypto_sign_update(&state_->sign, reinterpret_cast<const unsigned char*>(line.data()),
                     line.size());
  // The CR keeps line boundaries in the signature: "ab", "c" and "a", "bc" sign differently.
  crypto_sign_update(&state_->sign, reinterpret_cast<const unsigned char*>("\r"), 1);
}

Signature SignedText::sign(const SecretKey& key) {
  Signature signature;
  crypto_sign_final_create(&state_->sign, signature.bytes.data(), nullptr, key.bytes().data());
  return signature;
}

bool SignedText::verify(const Signature& signature, const PublicKey& key) {
  return crypto_sign_final_verify(&state_->sign, signature.bytes.data(), key.bytes.data()) == 0;
}

}  // namespace craps
