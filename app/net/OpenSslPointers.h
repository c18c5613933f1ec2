/*
 * Ties each OpenSSL type to its free function at compile time, so ownership shows in the type and
 * early returns release the object. BioPtr frees the whole chain, not just its first BIO.
 */
#pragma once

#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

// OpenSSL objects owned by a unique_ptr that frees them with OpenSSL's own function.
template <typename T, void (*Free)(T*)> struct OpenSslFreer {
    // unique_ptr calls this only for a non-null pointer.
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFreer<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFreer<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFreer<X509, X509_free>>;
using NamePtr = std::unique_ptr<X509_NAME, OpenSslFreer<X509_NAME, X509_NAME_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFreer<BIGNUM, BN_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslFreer<BIO, BIO_free_all>>;
using SslContextPtr = std::unique_ptr<SSL_CTX, OpenSslFreer<SSL_CTX, SSL_CTX_free>>;
