#pragma once
// AES-128 in ECB mode through OpenSSL's EVP interface, and the Base64 text form used on the wire.
// For: the redeem server exchange, whose bodies are AES-128-ECB/PKCS#7 cipher text in Base64.
// Depends on: OpenSSL libcrypto, platform/log. Must never: read or write outside the given buffers
// for a key of the wrong length (that is a logged failure), log key material or plain text.
//
// ECB leaks equal blocks and has no integrity check; it is kept only because the wire format of
// the redeem server requires it. Do not use it for anything new.

#include <optional>
#include <string>
#include <string_view>

namespace platform::crypto {

/// Key length of AES-128 in bytes.
inline constexpr size_t kAes128KeyBytes = 16;
/// AES block length in bytes.
inline constexpr size_t kAesBlockBytes = 16;

/// How the last block is completed.
enum class AesPadding {
    Pkcs7,  ///< PKCS#7: 1 to 16 bytes of padding, always present (the wire format's choice)
    None,   ///< no padding: input length must be a multiple of 16 (test vectors, raw blocks)
};

/// Encrypts `bytes` with AES-128-ECB under `key` (exactly 16 bytes). Returns the cipher bytes, or
/// nothing (logged) for a key of another length or, without padding, a partial last block.
std::optional<std::string> aes128_ecb_encrypt(std::string_view bytes, std::string_view key,
                                              AesPadding padding = AesPadding::Pkcs7);

/// Decrypts AES-128-ECB `cipher` under `key` (exactly 16 bytes). Returns the plain bytes, or nothing
/// (logged) for a wrong key length, a length that is not whole blocks, or bad PKCS#7 padding (which
/// is how a wrong key shows, about 255 times in 256).
std::optional<std::string> aes128_ecb_decrypt(std::string_view cipher, std::string_view key,
                                              AesPadding padding = AesPadding::Pkcs7);

/// The wire form: AES-128-ECB/PKCS#7 of the UTF-8 `text`, as standard Base64. Nothing on failure.
std::optional<std::string> aes_encrypt_base64(std::string_view text, std::string_view key);

/// Inverse of `aes_encrypt_base64`: strict Base64 decode, then decrypt. Nothing (logged) when the
/// text is not Base64, the key has the wrong length or the padding does not check out.
std::optional<std::string> aes_decrypt_base64(std::string_view base64, std::string_view key);

}  // namespace platform::crypto
