/*
 * Checks a detached Ed25519 signature with OpenSSL's one-shot EVP_DigestVerify, which hashes the
 * message itself, so the whole download is passed unhashed and no digest type is named.
 */
#include "scriptsignature.h"

#include <openssl/evp.h>

#include <memory>

bool VerifyScriptSignature(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature)
{
    // A signature that is not exactly 64 bytes is read as base64 text. A decoding error gives an
    // empty array, which the size check below then refuses.
    QByteArray raw = signature;
    if (raw.size() != 64)
        raw = QByteArray::fromBase64(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Any key that is not 32 raw bytes fails here, before OpenSSL sees it.
    if (publicKey.size() != 32 || raw.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so both the digest and the engine arguments stay null.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a result of exactly 1 counts as valid. Zero and negative error codes both give false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size()),
               reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()))
        == 1;
}
