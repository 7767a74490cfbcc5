/*
 * Builds small shipped and target folders in temporary directories, runs
 * InstallContent::copyMissing() on them and compares the files afterwards. The cases cover a
 * partly filled target, a repeated run, a source that is its own target and a target that cannot
 * be created.
 */
#include "app/InstallContent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Stays void because ASSERT_TRUE returns from the function it stands in; a failure here ends
// put(), not the calling test.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The marker keeps a file that is absent apart from one that exists but is empty.
QByteArray get(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(InstallContentTest, CopiesWhatIsMissingAndNeverOverwrites)
{
    QTemporaryDir shipped, temp;
    const QString s = shipped.path(), t = temp.path() + "/new/app";
    put(s + "/Imags/ativo.png", "shipped ativo");
    put(s + "/Imags/erro.png", "shipped erro");
    put(s + "/www/css/site.css", "shipped css");
    put(s + "/RAdivovAnexos/.keep", "");
    put(s + "/Config.ini", "shipped settings"); // not installation content
    put(t + "/Imags/ativo.png", "user's own picture");

    InstallContent::copyMissing(s, t);

    EXPECT_EQ(get(t + "/Imags/ativo.png"), "user's own picture");
    EXPECT_EQ(get(t + "/Imags/erro.png"), "shipped erro");
    EXPECT_EQ(get(t + "/www/css/site.css"), "shipped css");
    EXPECT_TRUE(QFileInfo(t + "/RAdivovAnexos").isDir());
    EXPECT_FALSE(QFileInfo::exists(t + "/Config.ini"));
    EXPECT_FALSE(QFileInfo::exists(t + "/assets")); // nothing shipped, nothing made

    // A second run (the next start) changes nothing.
    put(t + "/www/css/site.css", "edited");
    InstallContent::copyMissing(s, t);
    EXPECT_EQ(get(t + "/www/css/site.css"), "edited");
}

TEST(InstallContentTest, SameFolderIsLeftAlone)
{
    QTemporaryDir shipped;
    put(shipped.path() + "/Imags/ativo.png", "x");
    // The added "/." names the same folder with a different string, so a plain comparison of the
    // two paths would not notice it.
    EXPECT_NO_THROW(InstallContent::copyMissing(shipped.path(), shipped.path() + "/."));
    EXPECT_EQ(get(shipped.path() + "/Imags/ativo.png"), "x");
}

TEST(InstallContentTest, UnwritableTargetIsAClearError)
{
    QTemporaryDir shipped, temp;
    put(shipped.path() + "/Imags/ativo.png", "x");
    // A regular file as parent makes creating the folder fail whatever rights the test runs with,
    // even as root.
    put(temp.path() + "/file", "a file where a folder should be");
    try {
        InstallContent::copyMissing(shipped.path(), temp.path() + "/file/app");
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("cannot create folder"), std::string::npos)
            << e.what();
    }
}
} // namespace
