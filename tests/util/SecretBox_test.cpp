/*
 * Checks that SecretBox seals passwords with a key kept in a file, opens them again, and turns
 * down damaged values and badly kept keys. The key path and the failure reporter are set through
 * static calls, so the fixture points them at a temporary folder and a list before each test and
 * resets them afterwards. Tests switch the path midway to act as another user or as one whose key
 * is gone. Sealing throws on a bad key, whereas opening gives an empty string and a report.
 */
#include "util/SecretBox.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
class SecretBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = SecretBox::setKeyFilePathForTesting(keyPath());
        // The reporter captures this fixture, so TearDown must clear it before the fixture is
        // destroyed.
        SecretBox::setFailureReporter([this](const SecretBox::Error &e) { m_reports << e.what(); });
    }
    void TearDown() override
    {
        SecretBox::setFailureReporter(nullptr);
        SecretBox::setKeyFilePathForTesting(m_previous);
    }

    QString keyPath(const QString &name = "secret.key") const { return m_dir.path() + '/' + name; }

    // Keeps the permission bits together with setuid, setgid and sticky; a failed stat gives 0,
    // which matches none of the modes expected here.
    static mode_t modeOf(const QString &path)
    {
        struct stat st
        {
        };
        return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    QTemporaryDir m_dir;
    QString m_previous;
    QStringList m_reports;
};

// Flips one bit of the sealed bytes at the given offset from the start (negative: from the end).
QString tampered(const QString &stored, int offset)
{
    // The flip is made in the decoded bytes, so the result is still good Base64 of the same length
    // and opening has to fail on the contents. Offset -1 in 40 bytes is index 39.
    QByteArray raw = QByteArray::fromBase64(stored.mid(SecretBox::kPrefix.size()).toLatin1());
    raw[offset < 0 ? raw.size() + offset : offset] ^= 0x01;
    return SecretBox::kPrefix + QString::fromLatin1(raw.toBase64());
}

// Failures are reported once per value for the whole process; fresh values keep the count
// right when tests repeat.
QString unique()
{
    return QString::number(QRandomGenerator::global()->generate(), 16);
}
} // namespace

TEST_F(SecretBoxTest, RoundTripHidesThePasswordAndCreatesAPrivateKey)
{
    // Neither a nor b exists yet; the first protect call has to create both folders along with the
    // key.
    const QString nested = m_dir.path() + "/a/b/secret.key";
    SecretBox::setKeyFilePathForTesting(nested);
    const QString password = QString::fromUtf8("sênha €  com espaços ");
    const QString first = SecretBox::protect(password);
    const QString second = SecretBox::protect(password);

    EXPECT_TRUE(first.startsWith("enc:v1:"));
    EXPECT_TRUE(SecretBox::isProtected(first));
    // Looked for in the sealed bytes, not the Base64 text, where three letters turn up by chance.
    const QByteArray sealed =
        QByteArray::fromBase64(first.mid(SecretBox::kPrefix.size()).toLatin1());
    // The first six UTF-8 bytes are the whole word "sênha", as ê takes two.
    EXPECT_FALSE(sealed.contains(password.toUtf8().left(6)));
    EXPECT_NE(first, second) << "each sealing uses a fresh nonce";
    EXPECT_EQ(SecretBox::unprotect(first), password);
    EXPECT_EQ(SecretBox::unprotect(second), password);
    EXPECT_EQ(SecretBox::protect(""), "");
    EXPECT_EQ(SecretBox::unprotect(""), "");

    EXPECT_EQ(modeOf(nested), mode_t(0600));
    EXPECT_EQ(QFile(nested).size(), 32);
    EXPECT_EQ(modeOf(m_dir.path() + "/a"), mode_t(0700));
    EXPECT_EQ(modeOf(m_dir.path() + "/a/b"), mode_t(0700));
    // Hidden files are counted as well, so a leftover with a leading dot would show.
    EXPECT_EQ(QDir(m_dir.path() + "/a/b").entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file is left behind";
    EXPECT_TRUE(m_reports.isEmpty());
}

TEST_F(SecretBoxTest, PlainValueIsThePasswordItself)
{
    EXPECT_EQ(SecretBox::unprotect("minha senha"), "minha senha");
    EXPECT_FALSE(SecretBox::isProtected("minha senha"));
    EXPECT_FALSE(QFile::exists(keyPath())) << "reading a plain value needs no key";
    EXPECT_TRUE(m_reports.isEmpty());
}

TEST_F(SecretBoxTest, UnopenableValuesCountAsEmptyAndAreReportedOnce)
{
    const QString stored = SecretBox::protect("segredo");
    const QString other = SecretBox::protect("outro segredo");
    // Both values are sealed under the first key before the path moves; sealing "x" then creates
    // other.key, which cannot open them.
    SecretBox::setKeyFilePathForTesting(keyPath("other.key"));
    SecretBox::protect("x"); // a second, unrelated key

    struct Case
    {
        const char *name;
        QString value;
        QString keyFile;
    };
    const QString missingKey = m_dir.path() + "/missing/secret.key";
    // The last case uses the second sealed value because the one before it has already used up the
    // single report for the first. The truncated value decodes well but has at most eight bytes,
    // and "@" is outside the Base64 alphabet.
    const Case cases[] = {
        {"altered ciphertext", tampered(stored, 12), keyPath()},
        {"altered tag", tampered(stored, -1), keyPath()},
        {"altered nonce", tampered(stored, 0), keyPath()},
        {"truncated", SecretBox::kPrefix + unique().toLatin1().toBase64(), keyPath()},
        {"not base64", SecretBox::kPrefix + "@@" + unique(), keyPath()},
        {"another user's key", stored, keyPath("other.key")},
        {"key file missing", other, missingKey},
    };
    int expectedReports = 0;
    for (const auto &c : cases) {
        SecretBox::setKeyFilePathForTesting(c.keyFile);
        EXPECT_EQ(SecretBox::unprotect(c.value), "") << c.name;
        EXPECT_EQ(SecretBox::unprotect(c.value), "") << c.name;
        // Two openings add one report, so the count rises by one per case.
        EXPECT_EQ(m_reports.size(), ++expectedReports) << c.name;
    }
    EXPECT_FALSE(QFile::exists(missingKey)) << "opening a value never creates a key";
    for (const QString &report : m_reports)
        EXPECT_FALSE(report.contains("segredo"));

    // The same value failed under other.key above, so a failure must not be remembered against the
    // value itself.
    SecretBox::setKeyFilePathForTesting(keyPath());
    EXPECT_EQ(SecretBox::unprotect(stored), "segredo") << "the right key still opens it";
}

TEST_F(SecretBoxTest, FailureGoesToStandardErrorWithoutTheValue)
{
    // A fresh sealing gives a value not yet reported in this process. The fixture's reporter stays
    // installed, so the line on standard error comes in addition to it.
    const QString stored = tampered(SecretBox::protect("segredo"), 20);
    ::testing::internal::CaptureStderr();
    SecretBox::unprotect(stored);
    SecretBox::unprotect(stored);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("treated as empty"), std::string::npos) << err;
    // First and last match at the same position means there is exactly one.
    EXPECT_EQ(err.find("treated as empty"), err.rfind("treated as empty")) << "reported once";
    EXPECT_EQ(err.find(stored.toStdString()), std::string::npos);
}

TEST_F(SecretBoxTest, RefusesAKeyOthersCouldReadOrSwap)
{
    const QString stored = SecretBox::protect("segredo");
    ASSERT_EQ(::chmod(keyPath().toLocal8Bit().constData(), 0644), 0);
    EXPECT_THROW(SecretBox::protect("novo"), SecretBox::Error);
    EXPECT_EQ(SecretBox::unprotect(stored), "");
    // One report, from unprotect; the exception thrown by protect adds none.
    EXPECT_EQ(m_reports.size(), 1);
    EXPECT_TRUE(m_reports.value(0).contains("mode 0600")) << m_reports.value(0).toStdString();

    // A link in place of the key is not followed.
    ASSERT_EQ(::chmod(keyPath().toLocal8Bit().constData(), 0600), 0);
    // The target is a good key with its mode restored, which leaves the link as the reason to
    // refuse.
    ASSERT_TRUE(QFile::link(keyPath(), keyPath("link.key")));
    SecretBox::setKeyFilePathForTesting(keyPath("link.key"));
    EXPECT_THROW(SecretBox::protect("novo"), SecretBox::Error);

    // A damaged key is not used.
    QFile shortKey(keyPath("short.key"));
    ASSERT_TRUE(shortKey.open(QIODevice::WriteOnly));
    shortKey.write("0123456789");
    shortKey.close();
    // With the mode correct, the length is what is wrong: 10 bytes, not 32.
    ASSERT_EQ(::chmod(keyPath("short.key").toLocal8Bit().constData(), 0600), 0);
    SecretBox::setKeyFilePathForTesting(keyPath("short.key"));
    EXPECT_THROW(SecretBox::protect("novo"), SecretBox::Error);

    // No key is created in a folder others may write to.
    const QString shared = m_dir.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    // Set with chmod because the umask may take bits away from a folder as it is created.
    ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 0777), 0);
    SecretBox::setKeyFilePathForTesting(shared + "/secret.key");
    EXPECT_THROW(SecretBox::protect("novo"), SecretBox::Error);
    EXPECT_FALSE(QFile::exists(shared + "/secret.key"));
}
