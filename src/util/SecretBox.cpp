/*
 * Encrypts settings values with AES-256-GCM under a random key kept in a file of the user's own.
 * protect() loads the key, creating it on first use, seals the text and returns the prefix
 * followed by base64; unprotect() reverses this and turns a failure into an empty string plus a
 * report. The key is read from its file again for each operation. g_mutex guards the key path, key
 * loading and the reporter state; it is not recursive, so code holding it must not call the public
 * functions that lock it.
 */
#include "util/SecretBox.h"

#include <QByteArray>
#include <QSet>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

std::mutex g_mutex; // key path, key creation, reporter and the set of reported values
QString g_testKeyPath;
SecretBox::Reporter g_reporter;
QSet<QString> g_reported;

using Key = std::array<unsigned char, kKeySize>;

// Wipes the key from memory however the operation ends.
struct KeyGuard
{
    Key key{};
    ~KeyGuard() { OPENSSL_cleanse(key.data(), key.size()); }
};

[[noreturn]] void fail(const QString &what)
{
    throw SecretBox::Error(what.toStdString());
}

// Reads errno, so it has to run before another call can overwrite it.
QString systemError(const QString &what, const QString &path)
{
    return what + ' ' + path + ": " + QString::fromLocal8Bit(std::strerror(errno));
}

QString homeFolder()
{
    if (const char *home = std::getenv("HOME"); home && *home == '/')
        return QString::fromLocal8Bit(home);
    // A relative or unset HOME falls back to the account entry of the effective user.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_dir)
        return QString::fromLocal8Bit(pw->pw_dir);
    return {};
}

QString defaultKeyPath()
{
    QString base;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = QString::fromLocal8Bit(xdg);
    else if (const QString home = homeFolder(); !home.isEmpty())
        base = home + "/.config";
    else
        fail("no home folder to keep the secret key in");
    return base + "/revivari-zirizavu/secret.key";
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// Creates missing folders private to the user and refuses a key folder others may write to.
void ensurePrivateFolder(const QString &folder)
{
    const QByteArray native = folder.toLocal8Bit();
    // Each '/' and the end of the string close one part: "/a/b" makes "/a", then "/a/b". Folders
    // that exist already are accepted here; the checks below look at the last one.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/')
            continue;
        const QByteArray part = native.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            fail(systemError("cannot create the key folder", QString::fromLocal8Bit(part)));
    }
    struct stat st
    {
    };
    // lstat() does not follow a symbolic link, so a link in place of the folder fails the
    // directory test.
    if (::lstat(native.constData(), &st) != 0)
        fail(systemError("cannot inspect the key folder", folder));
    // 022 covers the write bits of group and others: mode 0755 passes, 0775 is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
        fail("the key folder " + folder + " is not a private folder of this user");
}

// Writes a fresh key under a temporary name and links it into place: the link fails when
// another process got there first, so there is only ever one key and never a partial one.
void createKeyFile(const QString &path)
{
    const QString folder = folderOf(path);
    ensurePrivateFolder(folder);
    KeyGuard fresh;
    if (RAND_bytes(fresh.key.data(), kKeySize) != 1)
        fail("no random numbers for a new secret key");
    // Made in the key's own folder because a hard link cannot cross file systems.
    QByteArray temp = (folder + "/.secret.key.XXXXXX").toLocal8Bit();
    const int fd = ::mkstemp(temp.data()); // O_EXCL, mode 0600
    if (fd < 0)
        fail(systemError("cannot create a key file in", folder));
    const bool written = ::write(fd, fresh.key.data(), kKeySize) == kKeySize && ::fsync(fd) == 0;
    ::close(fd);
    // EEXIST counts as success: another process's key is in place, and loadKey() reads the file
    // back instead of taking the key made here.
    const bool linked = written && (::link(temp.constData(), path.toLocal8Bit().constData()) == 0 ||
                                    errno == EEXIST);
    // Built before unlink(), which may change errno.
    const QString reason = systemError("cannot store the secret key", path);
    ::unlink(temp.constData());
    if (!linked)
        fail(reason);
}

// Reads the key, refusing a file others could read or that belongs to someone else.
bool readKeyFile(const QString &path, Key &key)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file returns false. Other failures throw, so loadKey() does not create a
        // key because of, say, a permission error or a symbolic link refused by O_NOFOLLOW.
        if (errno == ENOENT)
            return false;
        fail(systemError("cannot open the secret key", path));
    }
    struct stat st
    {
    };
    // Collected rather than thrown at once so that fd is closed first. The tests use the open
    // descriptor, so they concern the very file that is read.
    QString problem;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = "is not a regular file";
    else if (st.st_uid != geteuid())
        problem = "belongs to another user";
    else if ((st.st_mode & 077) != 0)
        problem = "can be read by other users (it must have mode 0600)";
    else if (st.st_size != kKeySize || ::read(fd, key.data(), kKeySize) != kKeySize)
        problem = "is damaged";
    ::close(fd);
    if (!problem.isEmpty())
        fail("the secret key " + path + ' ' + problem);
    return true;
}

// The lock keeps threads of this process from creating the key at the same time; the link in
// createKeyFile() settles it between processes. Decryption passes createMissing as false, since a
// new key could not open a value sealed with an earlier one.
void loadKey(Key &key, bool createMissing)
{
    std::lock_guard lock(g_mutex);
    const QString path = g_testKeyPath.isEmpty() ? defaultKeyPath() : g_testKeyPath;
    if (readKeyFile(path, key))
        return;
    if (!createMissing)
        fail("the secret key " + path + " is missing");
    createKeyFile(path);
    if (!readKeyFile(path, key))
        fail("the secret key " + path + " vanished after it was created");
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newContext()
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        fail("out of memory for the cipher");
    return ctx;
}

const QByteArray &associatedData()
{
    // Authenticated along with the ciphertext but not part of the sealed bytes; seal() and
    // unseal() must pass the same data or the tag check fails.
    static const QByteArray aad = SecretBox::kPrefix.toLatin1();
    return aad;
}

QByteArray seal(const Key &key, const QByteArray &plain)
{
    // The layout is nonce, ciphertext, tag. GCM ciphertext is as long as the plaintext, so 8 bytes
    // become 12 + 8 + 16 = 36, or 48 characters in base64.
    QByteArray out(kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    auto *cipher = nonce + kNonceSize;
    const auto &aad = associatedData();
    int len = 0;
    CipherCtx ctx = newContext();
    // The chain stops at the first step that fails. The update without an output buffer feeds the
    // associated data, and the tag can be fetched only after the final step.
    const bool ok =
        RAND_bytes(nonce, kNonceSize) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char *>(aad.constData()),
                          int(aad.size())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), cipher, &len,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) == 1;
    if (!ok)
        fail("the password could not be encrypted");
    return out;
}

QByteArray unseal(const Key &key, const QByteArray &sealed)
{
    if (sealed.size() < kNonceSize + kTagSize)
        fail("the protected value is truncated");
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const auto *cipher = nonce + kNonceSize;
    const int cipherSize = int(sealed.size()) - kNonceSize - kTagSize;
    QByteArray tag = sealed.right(kTagSize);
    QByteArray plain(cipherSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    const auto &aad = associatedData();
    int len = 0;
    CipherCtx ctx = newContext();
    // The tag has to be set before EVP_DecryptFinal_ex(), which compares it. Until that succeeds
    // plain holds unverified bytes, so on failure they are wiped and not returned.
    const bool ok =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char *>(aad.constData()),
                          int(aad.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), out, &len, cipher, cipherSize) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        fail("the protected value does not match this user's secret key (altered, or sealed "
             "with another key)");
    }
    return plain;
}

// Standard error always; the installed reporter too. Once per stored value, so re-reading
// the same setting does not repeat it.
void reportOnce(const QString &stored, const SecretBox::Error &error)
{
    SecretBox::Reporter reporter;
    {
        std::lock_guard lock(g_mutex);
        if (g_reported.contains(stored))
            return;
        g_reported.insert(stored);
        // Copied so that it can run after the lock is released; it may then call back into
        // SecretBox without deadlocking.
        reporter = g_reporter;
    }
    std::fprintf(stderr, "warning: a protected password was treated as empty: %s\n", error.what());
    if (reporter)
        reporter(error);
}
} // namespace

bool SecretBox::isProtected(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

QString SecretBox::protect(const QString &plain)
{
    // An empty text stays empty and needs no key.
    if (plain.isEmpty())
        return {};
    KeyGuard guard;
    loadKey(guard.key, true);
    QByteArray bytes = plain.toUtf8();
    // seal() draws a new nonce every time, so protecting the same text twice gives different
    // results.
    const QByteArray sealed = seal(guard.key, bytes);
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QString SecretBox::unprotect(const QString &stored)
{
    // A value without the prefix is returned as it stands, so settings stored as plain text can
    // still be read.
    if (!isProtected(stored))
        return stored;
    try {
        const auto decoded = QByteArray::fromBase64Encoding(
            stored.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail("the protected value is not valid base64");
        KeyGuard guard;
        loadKey(guard.key, false);
        QByteArray plain = unseal(guard.key, *decoded);
        QString text = QString::fromUtf8(plain);
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return text;
    } catch (const Error &e) {
        // The caller gets an empty string, so the report is what tells a failure from an empty
        // value.
        reportOnce(stored, e);
    } catch (const std::exception &e) {
        reportOnce(stored, Error(e.what()));
    }
    return {};
}

QString SecretBox::keyFilePath()
{
    std::lock_guard lock(g_mutex);
    return g_testKeyPath.isEmpty() ? defaultKeyPath() : g_testKeyPath;
}

QString SecretBox::setKeyFilePathForTesting(const QString &path)
{
    std::lock_guard lock(g_mutex);
    return std::exchange(g_testKeyPath, path);
}

void SecretBox::setFailureReporter(Reporter reporter)
{
    std::lock_guard lock(g_mutex);
    // Values reported earlier are not repeated to a new reporter, as g_reported is kept.
    g_reporter = std::move(reporter);
}
