/*
 * Checks that files and folders made or tightened by PrivateFiles, and the Config.ini written by
 * IniStore, end up as 0600 and 0700, and that symbolic links are never followed out of the folder.
 * The parametrised tests run once for each umask in the list, with UmaskScope setting it for the
 * test body; the plain tests set up links to a second temporary folder and check that nothing
 * there has changed.
 */
#include "support/TestFolder.h"
#include "util/IniStore.h"
#include "util/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Uses lstat, so a link is reported as itself and not as its target. A path that cannot be read
// gives 01000, which equals none of the expected modes, so a missing file fails the comparison.
// The mask 07777 also keeps the setuid, setgid and sticky bits, making the match exact.
unsigned modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 01000;
}

// The process umask for one test, restored afterwards.
class UmaskScope
{
public:
    // umask() sets the new mask and returns the previous one, which the destructor puts back even
    // when an ASSERT leaves the test early. The mask belongs to the whole process, not to one
    // thread.
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

class PrivateFilesTest : public ::testing::TestWithParam<mode_t>
{
protected:
    TestFolder m_folder;
};
} // namespace

// With 022 a file created as 0666 ends up 0644, and with 000 it stays 0666. Getting 0600 under
// both shows that the mode does not depend on the umask.
INSTANTIATE_TEST_SUITE_P(Umasks, PrivateFilesTest, ::testing::Values(mode_t(022), mode_t(000)));

TEST_P(PrivateFilesTest, CreatesFilesAndFoldersForTheOwnerOnly)
{
    UmaskScope umask(GetParam());
    // Neither level exists yet, so the parent created on the way has to be private too.
    const QString logs = m_folder.file("LogsErro/sub");
    ASSERT_TRUE(PrivateFiles::makeFolder(logs));
    EXPECT_EQ(modeOf(m_folder.file("LogsErro")), 0700u);
    EXPECT_EQ(modeOf(logs), 0700u);
    ASSERT_TRUE(PrivateFiles::append(logs + "/a.log", "one\n"));
    ASSERT_TRUE(PrivateFiles::append(logs + "/a.log", "two\n"));
    EXPECT_EQ(m_folder.read("LogsErro/sub/a.log"), "one\ntwo\n");
    EXPECT_EQ(modeOf(logs + "/a.log"), 0600u);
    ASSERT_TRUE(PrivateFiles::ensureFile(m_folder.file("Webhook.db")));
    EXPECT_EQ(modeOf(m_folder.file("Webhook.db")), 0600u);
}

TEST_P(PrivateFilesTest, ConfigIniIsWrittenForTheOwnerOnly)
{
    UmaskScope umask(GetParam());
    IniStore::writeString("Configuracao Server", "Server Port", "2023");
    EXPECT_EQ(modeOf(m_folder.file("Config.ini")), 0600u);
    // A file someone made readable for all is narrowed at the next change.
    ::chmod(QFile::encodeName(m_folder.file("Config.ini")).constData(), 0666);
    // The value has to differ from the stored one, since writing an identical value leaves the
    // file untouched and its mode would stay 0666.
    IniStore::writeString("Configuracao Server", "Server Port", "2024");
    EXPECT_EQ(modeOf(m_folder.file("Config.ini")), 0600u);
}

TEST(PrivateFiles, TightensATreeWithoutFollowingLinks)
{
    TestFolder folder;
    QTemporaryDir outside;
    const QString foreign = outside.filePath("foreign.txt");
    // Opening for writing creates the empty file; the temporary QFile closes it at the end of the
    // statement.
    QFile(foreign).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(foreign).constData(), 0644);
    ::chmod(QFile::encodeName(outside.path()).constData(), 0755);
    folder.write("Anexos/x/file.jpg", "jpg");
    const QString anexos = folder.file("Anexos");
    ::chmod(QFile::encodeName(anexos).constData(), 0755);
    ::chmod(QFile::encodeName(anexos + "/x").constData(), 0775);
    ::chmod(QFile::encodeName(anexos + "/x/file.jpg").constData(), 0664);
    // chmod follows links, so a walk that treated this entry as a file would turn the foreign 0644
    // into 0600.
    ASSERT_EQ(::symlink(QFile::encodeName(foreign).constData(),
                        QFile::encodeName(anexos + "/link.txt").constData()),
              0);
    // The folder link sits one level down, which also tests the recursive part of the walk.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(anexos + "/x/dirlink").constData()),
              0);
    PrivateFiles::tightenTree(anexos);
    EXPECT_EQ(modeOf(anexos), 0700u);
    EXPECT_EQ(modeOf(anexos + "/x"), 0700u);
    EXPECT_EQ(modeOf(anexos + "/x/file.jpg"), 0600u);
    EXPECT_EQ(modeOf(foreign), 0644u) << "a link was followed";
    EXPECT_EQ(modeOf(outside.path()), 0755u) << "a folder link was followed";
}

TEST(PrivateFiles, AppendRefusesALinkInPlaceOfTheFile)
{
    TestFolder folder;
    QTemporaryDir outside;
    const QString target = outside.filePath("victim");
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(PrivateFiles::makeFolder(folder.file("LogsErro")));
    const QString log = folder.file("LogsErro/x.logErro");
    // The link stands where the log file would be; an ordinary open for appending would go through
    // it and put the record into the target.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(log).constData()),
              0);
    EXPECT_FALSE(PrivateFiles::append(log, "record"));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "");
}

TEST(PrivateFiles, RemovesOnlyOwnFilesOfTheGivenNames)
{
    TestFolder folder;
    QTemporaryDir outside;
    const QString kept = outside.filePath("upload-keep01");
    QFile(kept).open(QIODevice::WriteOnly);
    folder.write("TempUploads/upload-abc123", "partial");
    folder.write("TempUploads/upload-def456", "partial");
    folder.write("TempUploads/notes.txt", "not ours");
    // The folder and the link below both carry a matching name, so only their type can spare them;
    // notes.txt is spared by its name. That leaves two files to remove.
    QDir().mkpath(folder.file("TempUploads/upload-dir999"));
    const QString spool = folder.file("TempUploads");
    ASSERT_EQ(::symlink(QFile::encodeName(kept).constData(),
                        QFile::encodeName(spool + "/upload-lnk777").constData()),
              0);
    const auto isUpload = [](const QString &name) { return name.startsWith("upload-"); };
    EXPECT_EQ(PrivateFiles::removeFiles(spool, isUpload), 2);
    // QDir::System makes the listing include broken links, so the link would still show up if its
    // target had been deleted.
    EXPECT_EQ(QDir(spool).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList({"notes.txt", "upload-dir999", "upload-lnk777"}));
    EXPECT_TRUE(QFile::exists(kept));

    // A spool folder that is itself a link is not entered.
    QTemporaryDir elsewhere;
    QFile(elsewhere.filePath("upload-zzz000")).open(QIODevice::WriteOnly);
    const QString linked = folder.file("Linked");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                        QFile::encodeName(linked).constData()),
              0);
    EXPECT_EQ(PrivateFiles::removeFiles(linked, isUpload), 0);
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("upload-zzz000")));
}
