// The built program and the files it keeps: passwords typed in plain text, modes, the upload
// spool of a killed run, an unreadable settings file.
#include "support/ReportedPort.h"
#include "support/TestConstants.h"
#include "util/IniFile.h"
#include "util/SecretBox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Limit in milliseconds for each stage of a run: the launch, becoming ready, and the exit after
// SIGTERM.
constexpr int kSecretsStartMs = 60000;

// lstat reports on a link itself, not its target. The mask drops the file type and keeps the
// permission bits with setuid, setgid and sticky. A path that cannot be examined gives 01000,
// which no check here expects, so a missing file fails its comparison.
unsigned secretsMode(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 01000;
}

// Creates the parent folders too. The mode is set by chmod because the umask would cut bits from
// one given at creation; the default 0644 is wider than the 0600 the program must leave. A failed
// ASSERT returns from this helper only, and the test goes on.
void secretsWrite(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray secretsRead(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SecretsAtStartTest : public ::testing::Test
{
protected:
    // Without a name this is the application folder itself, with a trailing slash. It comes into
    // being with the first secretsWrite() below it.
    QString app(const QString &name = {}) const { return m_dir.filePath("app/" + name); }

    // One headless run until its server listens (or, with listen false, until start-up is
    // done), then SIGTERM. The output of the run.
    QString runOnce(bool listen = true, mode_t umask = 022)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        const mode_t old = ::umask(umask); // the child inherits it at the fork
        process.start(kProgram, {"--headless", "--no-terminal-qr", "--app-dir", app()});
        ::umask(old);
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. A failure is
        // recorded and the run still goes on to its end.
        EXPECT_TRUE(process.waitForStarted(kSecretsStartMs));
        QByteArray output;
        QDeadlineTimer deadline(kSecretsStartMs);
        bool ready = false;
        // Leaves the loop early if the program exits by itself, so a failed start does not use up
        // the whole deadline.
        while (!ready && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            output += process.readAll();
            // A named port is not enough: a connection to it must succeed. Without listen, the
            // word "Servidor" in the output is enough.
            ready = listen ? listening(ReportedPort::in(output)) : output.contains("Servidor");
        }
        EXPECT_TRUE(ready) << output.toStdString();
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(kSecretsStartMs));
        // Picks up what was written during shutdown, so the checks for leaked passwords cover the
        // exit as well.
        output += process.readAll();
        return QString::fromLocal8Bit(output);
    }

    // port: the one the program named (0 while it has not).
    static bool listening(int port)
    {
        if (port == 0)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        return socket.waitForConnected(200);
    }

    // Ends in a newline so that callers can append further sections directly.
    QByteArray portLine() const
    {
        // 0: the program binds any free port and names it (no probe another test could race).
        return "[Configuracao Server]\nServer Port=0\n";
    }

    QTemporaryDir m_dir;
};

// The plain values all differ, so one found in the file or the output points to a single key.
struct SecretKey
{
    const char *section;
    const char *key;
    const char *plain;
};

// Every key that holds a password or a key, typed in plain text (one in another letter case).
const SecretKey kSecretKeys[] = {
    {"Configuracao SSL", "SSLPrivateKeyPassword", "ssl-senha-1"},
    {"Configuracao Token", "senha", "token-senha-2"},
    {"Configuracao Token", "ChaveAssinatura", "chave-de-assinatura-3"},
    {"Config NetWork", "ProxyPassword", "proxy-senha-4"},
    {"Configuracao Bot", "SenhaADM", "bot-senha-5"},
    {"Configuracao Webhook", "Segredo", "webhook-segredo-6"},
    {"Configuracao Webhook 2", "Segredo", "webhook-segredo-7"},
};
} // namespace

TEST_F(SecretsAtStartTest, PlainPasswordsAreStoredProtectedAtStartAndStaySo)
{
    // Each key gets a section header of its own, so "[Configuracao Token]" stands twice in the
    // file and both of its keys must still be found.
    QByteArray ini = portLine();
    for (const SecretKey &k : kSecretKeys)
        ini += QByteArray("[") + k.section + "]\n" + k.key + " = " + k.plain + "\n";
    secretsWrite(app("Config.ini"), ini);

    QByteArray afterFirst;
    // The first run meets plain text, the second the values the first one stored. Protecting those
    // again would show as changed bytes.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const QString output = runOnce();
        const QByteArray bytes = secretsRead(app("Config.ini"));
        const IniFile file = IniFile::fromBytes(bytes);
        for (const SecretKey &k : kSecretKeys) {
            const QString stored = file.value(k.section, k.key).value_or(QString());
            EXPECT_TRUE(SecretBox::isProtected(stored)) << k.section << " " << k.key;
            EXPECT_EQ(SecretBox::unprotect(stored).toStdString(), k.plain) << k.section;
            EXPECT_FALSE(bytes.contains(k.plain)) << k.plain << " is still in the file";
            EXPECT_FALSE(output.contains(k.plain)) << k.plain << " was written out";
        }
        // The key was typed as "senha". Counting without regard to case shows that no second
        // spelling was added beside it.
        EXPECT_EQ(file.keys("Configuracao Token").filter("senha", Qt::CaseInsensitive).size(), 1);
        EXPECT_EQ(secretsMode(app("Config.ini")), 0600u);
        if (run == 1)
            afterFirst = bytes;
        else
            EXPECT_EQ(bytes, afterFirst) << "protected values are kept as they are";
    }
}

TEST_F(SecretsAtStartTest, UploadsOfAKilledRunAreClearedAndOldFilesNarrowedAtStart)
{
    // A separate temporary folder, so the link's target lies outside the application folder.
    QTemporaryDir outside;
    const QString victim = outside.filePath("upload-victim");
    secretsWrite(victim, "not the gateway's");
    // The error log keeps every file here ("Dias Log=0"), so the old one stays to be narrowed.
    secretsWrite(app("Config.ini"), portLine() + "[Path Defines]\nLog Console=Log/\n"
                                                 "[Configuracao Log]\nDias Log=0\n");
    secretsWrite(app("TempUploads/upload-abc123"), "a partial upload");
    secretsWrite(app("TempUploads/notes.txt"), "not an upload");
    // The link carries the same "upload-" prefix as the partial upload that is cleared. It must be
    // neither removed nor followed.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(),
                        QFile::encodeName(app("TempUploads/upload-lnk777")).constData()),
              0);
    secretsWrite(app("LogsErro/LogErro_01-01-2024-00-00-00.logErro"), "old record");
    secretsWrite(app("Webhook.db"), ""); // an empty database: SQLite starts it afresh
    secretsWrite(app("Webhook.db-wal"), "");
    secretsWrite(app("Log/ConsoleMessage240101_00.log"), "console");
    secretsWrite(app("RAdivovAnexos/rz-1/foto.jpg"), "jpg");
    secretsWrite(app("Anexos/recebido.pdf"), "pdf");
    // Sets a known wide mode whatever the umask gave at creation. The empty name is the
    // application folder itself, which must still be 0755 after the run.
    for (const char *folder :
         {"", "TempUploads", "LogsErro", "Log", "RAdivovAnexos", "RAdivovAnexos/rz-1", "Anexos"})
        ::chmod(QFile::encodeName(app(folder)).constData(), 0755);

    runOnce();
    EXPECT_FALSE(QFileInfo::exists(app("TempUploads/upload-abc123")));
    EXPECT_TRUE(QFileInfo(app("TempUploads/upload-lnk777")).isSymLink());
    EXPECT_EQ(secretsRead(victim), "not the gateway's");
    // chmod follows links, so narrowing through the link would have turned the target's 0644 into
    // 0600.
    EXPECT_EQ(secretsMode(victim), 0644u) << "a link was followed";
    EXPECT_EQ(secretsRead(app("TempUploads/notes.txt")), "not an upload");
    // Paths relative to the application folder. Each file here started at 0644 and each folder at
    // 0755, so the modes below can only come from the run.
    const struct
    {
        const char *path;
        unsigned mode;
    } modes[] = {{"Config.ini", 0600},
                 {"TempUploads", 0700},
                 {"LogsErro", 0700},
                 {"LogsErro/LogErro_01-01-2024-00-00-00.logErro", 0600},
                 {"Webhook.db", 0600},
                 {"Log", 0700},
                 {"Log/ConsoleMessage240101_00.log", 0600},
                 {"RAdivovAnexos", 0700},
                 {"RAdivovAnexos/rz-1", 0700},
                 {"RAdivovAnexos/rz-1/foto.jpg", 0600},
                 {"Anexos", 0700},
                 {"Anexos/recebido.pdf", 0600}};
    for (const auto &m : modes)
        EXPECT_EQ(secretsMode(app(m.path)), m.mode) << m.path;
    EXPECT_EQ(secretsMode(app()), 0755u) << "the application folder is the owner's to choose";
    // SQLite removes its journal at a clean end; while it is there it is the owner's only.
    if (QFileInfo::exists(app("Webhook.db-wal")))
        EXPECT_EQ(secretsMode(app("Webhook.db-wal")), 0600u);
}

// Adds the umask parameter to the existing fixture, so app(), portLine() and runOnce() work
// unchanged.
class SecretsAtStartUmaskTest : public SecretsAtStartTest,
                                public ::testing::WithParamInterface<mode_t>
{
};

// Files and folders created with the usual 0666 and 0777 would end up 0644 and 0755 under 022, and
// 0666 and 0777 under 000. Finding 0600 and 0700 under both shows that the result does not hang on
// the umask.
INSTANTIATE_TEST_SUITE_P(Umasks, SecretsAtStartUmaskTest,
                         ::testing::Values(mode_t(022), mode_t(000)));

TEST_P(SecretsAtStartUmaskTest, WhatTheProgramCreatesIsTheOwnersOnly)
{
    // A password that cannot be opened puts a record into the error log at start.
    secretsWrite(app("Config.ini"),
                 portLine() +
                     "[Configuracao "
                     "SSL]\nSSLPrivateKeyPassword=enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
                     "[Path Defines]\nLog Console Active=1\n");
    runOnce(true, GetParam());
    const QStringList logs = QDir(app("LogsErro")).entryList(QDir::Files);
    // Stops the test here, because logs[0] is read below.
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_EQ(secretsMode(app("LogsErro")), 0700u);
    EXPECT_EQ(secretsMode(app("LogsErro/" + logs[0])), 0600u);
    // This file existed before the run with mode 0644, so it was narrowed; the error log, the
    // database and the folders checked here are made by the run itself.
    EXPECT_EQ(secretsMode(app("Config.ini")), 0600u);
    EXPECT_EQ(secretsMode(app("Webhook.db")), 0600u);
    for (const char *folder : {"RAdivovAnexos", "Anexos", "Log"})
        EXPECT_EQ(secretsMode(app(folder)), 0700u) << folder;
}

TEST_F(SecretsAtStartTest, AnUnreadableConfigIsKeptAsideAndTheProgramStartsWithDefaults)
{
    // 64 KiB from a generator with a fixed seed, so the bytes are the same on every run. The
    // unsigned state wraps at 2^32 and its top byte is used, as the low bits repeat sooner. The
    // first state is 99 * 1664525 + 1013904223 = 1178692198, whose top byte is 70.
    QByteArray junk(65536, '\0');
    quint32 state = 99;
    for (char &b : junk)
        b = char((state = state * 1664525u + 1013904223u) >> 24);
    // UTF-16 little-endian text: the byte order mark FF FE, then each ASCII character followed by
    // a zero byte, so '[' becomes 5B 00.
    QByteArray utf16("\xFF\xFE");
    for (const char c : QByteArray("[Configuracao Server]\r\nServer Port=2023\r\n"))
        utf16.append(c).append('\0');
    for (const QByteArray &bytes : {junk, utf16}) {
        // The size tells the cases apart in a failure message: 65536 for the junk, 84 for the
        // UTF-16 text (2 + 41 * 2).
        SCOPED_TRACE(bytes.size());
        QTemporaryDir again;
        // Gives each case an empty folder of its own. The previous one passes to "again" and is
        // deleted at the end of the iteration.
        m_dir.swap(again);
        secretsWrite(app("Config.ini"), bytes);
        // This file offers no readable "Server Port=0", so the run waits for the start-up output
        // instead of a connection.
        const QString output = runOnce(false);
        const QStringList aside = QDir(app()).entryList({"Config.ini.ilegivel-*"});
        ASSERT_EQ(aside.size(), 1) << output.toStdString();
        EXPECT_EQ(secretsRead(app(aside[0])), bytes);
        EXPECT_EQ(secretsMode(app(aside[0])), 0600u);
        EXPECT_TRUE(output.contains("Config.ini is unreadable")) << output.toStdString();
        EXPECT_TRUE(output.contains(aside[0])) << output.toStdString();
        const QByteArray fresh = secretsRead(app("Config.ini"));
        // Tells only for the 65536 junk bytes; the UTF-16 text is below the limit anyway, and for
        // it the next check counts.
        EXPECT_LT(fresh.size(), 4096) << "the junk was rewritten";
        EXPECT_TRUE(IniFile::unreadableReason(fresh).isEmpty());
        // One log file naming the copy that was set aside is enough.
        bool logged = false;
        for (const QString &log : QDir(app("LogsErro")).entryList(QDir::Files))
            logged = logged || secretsRead(app("LogsErro/" + log)).contains(aside[0].toLatin1());
        EXPECT_TRUE(logged) << "no record in the error log";
    }
}
