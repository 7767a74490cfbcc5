/*
 * Builds the server's TLS context step by step; a step that fails throws, so the caller gets a
 * fully configured context or an exception. Protocol, ciphers and groups are set first, then the
 * certificate, then the key, since OpenSSL compares a key with the certificate already loaded.
 * Error texts come from OpenSSL's per-thread error queue, which is emptied before the first step.
 */
#include "rest/http/TlsContext.h"

#include <filesystem>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdexcept>

namespace ssl = boost::asio::ssl;

namespace {

// Takes the oldest queued error and discards the rest, so a later message can't pick up leftovers.
// An empty queue gives a fixed text.
std::string lastOpenSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "erro desconhecido";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

void requireFile(const std::string &path, const char *what)
{
    // The error_code overload turns a failed lookup, such as a folder without access, into false,
    // so it is reported like a missing file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw std::runtime_error(std::string(what) + " não encontrado: " + path);
}

} // namespace

std::unique_ptr<ssl::context> TlsContext::create(const std::string &certFile,
                                                 const std::string &keyFile,
                                                 const std::string &keyPassword)
{
    requireFile(certFile, "arquivo de certificado");
    requireFile(keyFile, "arquivo de chave privada");
    ERR_clear_error();

    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    SSL_CTX *native = context->native_handle();
    // tls_server negotiates a range of versions, so both ends are pinned. With TLS 1.3 out, the
    // cipher list below governs what can be negotiated; it has no effect on 1.3 suites.
    if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(native, TLS1_2_VERSION) != 1)
        throw std::runtime_error("TLS 1.2 não disponível: " + lastOpenSslError());
    context->set_options(ssl::context::default_workarounds | ssl::context::no_compression |
                         ssl::context::single_dh_use | SSL_OP_NO_RENEGOTIATION |
                         SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Forward secrecy and authenticated encryption only: ECDHE key exchange with AES-GCM or
    // ChaCha20-Poly1305, on X25519 or P-256. Our order wins (strongest first).
    if (SSL_CTX_set_cipher_list(native, kCipherList) != 1)
        throw std::runtime_error("cifras TLS indisponíveis: " + lastOpenSslError());
    if (SSL_CTX_set1_groups_list(native, kGroups) != 1)
        throw std::runtime_error("curvas TLS indisponíveis: " + lastOpenSslError());
    context->set_verify_mode(ssl::verify_none);
    // The password only ever reaches OpenSSL through its password request, never a prompt.
    context->set_password_callback(
        [keyPassword](std::size_t, ssl::context::password_purpose) { return keyPassword; });

    if (SSL_CTX_use_certificate_chain_file(native, certFile.c_str()) != 1)
        throw std::runtime_error("certificado inválido em " + certFile + ": " + lastOpenSslError());
    if (SSL_CTX_use_PrivateKey_file(native, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        // Peeked, not taken: the entry must stay queued for lastOpenSslError() below. A mismatch
        // gets its own message, apart from a wrong password.
        const unsigned long code = ERR_peek_last_error();
        if (ERR_GET_LIB(code) == ERR_LIB_X509 && ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH)
            throw std::runtime_error("a chave privada não corresponde ao certificado: " + keyFile);
        throw std::runtime_error("chave privada não pôde ser aberta (senha incorreta ou arquivo "
                                 "inválido) em " +
                                 keyFile + ": " + lastOpenSslError());
    }
    // The key is loaded: the context need not keep a copy of its password.
    context->set_password_callback(
        [](std::size_t, ssl::context::password_purpose) { return std::string(); });
    // Catches what the load above lets through: a key of another type than the certificate, say EC
    // against RSA, is stored without being compared.
    if (SSL_CTX_check_private_key(native) != 1)
        throw std::runtime_error("a chave privada não corresponde ao certificado: " +
                                 lastOpenSslError());
    return context;
}
