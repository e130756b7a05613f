#include "platform/crypto/aes128.hpp"

#include <climits>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "platform/crypto/base64.hpp"
#include "platform/log/log.hpp"

namespace platform::crypto {
namespace {

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// OpenSSL's thread-local error queue would otherwise keep the failure around for the next caller.
std::string take_openssl_error() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown OpenSSL error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

std::optional<std::string> run(bool encrypt, std::string_view input, std::string_view key, AesPadding padding) {
    const char* what = encrypt ? "encrypt" : "decrypt";
    if (key.size() != kAes128KeyBytes) {
        log_warnf("crypto: aes {} refused: key is {} bytes, AES-128 needs {}", what, key.size(), kAes128KeyBytes);
        return std::nullopt;
    }
    if (input.size() > size_t(INT_MAX) - kAesBlockBytes) {
        log_warnf("crypto: aes {} refused: input of {} bytes is too large", what, input.size());
        return std::nullopt;
    }
    const bool whole_blocks = input.size() % kAesBlockBytes == 0;
    if ((!encrypt || padding == AesPadding::None) && !whole_blocks) {
        log_warnf("crypto: aes {} refused: {} bytes is not a whole number of {}-byte blocks", what, input.size(),
                  kAesBlockBytes);
        return std::nullopt;
    }

    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        log_warnf("crypto: aes {} failed: {}", what, take_openssl_error());
        return std::nullopt;
    }
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padding == AesPadding::Pkcs7 ? 1 : 0) != 1) {
        log_warnf("crypto: aes {} failed to initialise: {}", what, take_openssl_error());
        return std::nullopt;
    }

    std::string out(input.size() + kAesBlockBytes, '\0');
    int written = 0;
    int final_len = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         int(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + written, &final_len) != 1) {
        // On decryption this is the padding check: a wrong key or altered cipher text.
        log_warnf("crypto: aes {} failed (wrong key or corrupted data): {}", what, take_openssl_error());
        return std::nullopt;
    }
    out.resize(size_t(written) + size_t(final_len));
    return out;
}

}  // namespace

std::optional<std::string> aes128_ecb_encrypt(std::string_view bytes, std::string_view key, AesPadding padding) {
    return run(true, bytes, key, padding);
}

std::optional<std::string> aes128_ecb_decrypt(std::string_view cipher, std::string_view key, AesPadding padding) {
    return run(false, cipher, key, padding);
}

std::optional<std::string> aes_encrypt_base64(std::string_view text, std::string_view key) {
    auto cipher = aes128_ecb_encrypt(text, key);
    if (!cipher) return std::nullopt;
    return base64_encode(*cipher);
}

std::optional<std::string> aes_decrypt_base64(std::string_view base64, std::string_view key) {
    auto cipher = base64_decode(base64);
    if (!cipher) {
        log_warnf("crypto: aes decrypt refused: input of {} characters is not strict Base64", base64.size());
        return std::nullopt;
    }
    return aes128_ecb_decrypt(*cipher, key);
}

}  // namespace platform::crypto
