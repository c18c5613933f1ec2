#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <memory>

struct evp_md_ctx_st;

// A running SHA-256 over bytes given in pieces, for files and upload bodies: OpenSSL's digest uses the
// processor's SHA instructions where it has them, several times the speed of QCryptographicHash. Small
// hashes (tokens, ids) do not need it. One thread at a time.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void add(QByteArrayView bytes);
    // Reads `device` to its end and adds what it gave; false when a read failed.
    bool add(QIODevice& device);
    // The digest of everything added, as 64 lower-case hexadecimal characters; the stream then starts
    // over, empty.
    QString finishHex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

// The SHA-256 of `bytes` in one go, as 64 lower-case hexadecimal characters.
QString sha256Hex(QByteArrayView bytes);
