/*
 * Keeps one OpenSSL digest context alive between calls, so that a SHA-256 can be fed in pieces and
 * read out as hexadecimal text. The constructor leaves the context initialised, both add overloads
 * feed it, and finishHex closes the digest and initialises it again for the next message. The
 * results of the digest calls go through check, which turns a failure into an exception.
 */
#include "core/hash/Sha256Stream.h"

#include <QByteArray>
#include <openssl/evp.h>
#include <stdexcept>

namespace {

constexpr qint64 readChunkBytes = 65536;

// Only a failed allocation inside OpenSSL makes these fail.
void check(int result, const char* what) {
    if (result != 1)
        throw std::runtime_error(std::string("SHA-256 failed: ") + what);
}

} // namespace

void Sha256Stream::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256Stream::Sha256Stream()
    : context_(EVP_MD_CTX_new()) {
    if (!context_)
        throw std::runtime_error("SHA-256 failed: no context");
    check(EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr), "init");
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(QByteArrayView bytes) {
    check(EVP_DigestUpdate(context_.get(), bytes.data(), size_t(bytes.size())), "update");
}

bool Sha256Stream::add(QIODevice& device) {
    QByteArray chunk(readChunkBytes, Qt::Uninitialized);
    while (true) {
        const qint64 read = device.read(chunk.data(), readChunkBytes);
        // The chunks before a failed read are already in the digest, so after false the stream
        // holds part of a message.
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        add(QByteArrayView(chunk.constData(), read));
    }
}

QString Sha256Stream::finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(context_.get(), digest, &length), "final");
    // A finalised context takes no more data until it is initialised again.
    check(EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr), "init");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString sha256Hex(QByteArrayView bytes) {
    Sha256Stream stream;
    stream.add(bytes);
    return stream.finishHex();
}
