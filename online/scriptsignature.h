#pragma once

// Verification of downloaded parse scripts: a detached Ed25519 signature over the exact bytes
// of the download.

#include <QByteArray>

// publicKey: the raw 32-byte key. signature: the raw 64 bytes, or their base64 text.
bool VerifyScriptSignature(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature);
