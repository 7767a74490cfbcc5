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

namespace {
// A whole page script of version v (1400 lines, header and markers).
QByteArray shippedScript(const QString &version, const QString &filler = "// linha")
{
    QStringList out = {"//Version_JS;Version_RAdivovMin;Version_CEF4Min",
                       "//" + version + ";4.0.4.0;78.3.0", "if (!window.Store) {}",
                       "window.WAPI = {};", "window.Store.Chat.find();"};
    while (out.size() < 1400)
        out << filler;
    return out.join('\n').toUtf8() + '\n';
}

TEST(InstallContentTest, ShippedPageScriptReplacesOnlyAnOlderOne)
{
    struct Case
    {
        const char *name;
        QByteArray shipped;
        QByteArray present; // empty: the folder has none
        bool replaced;
        QString kept; // the file the older copy is kept as, when replaced
    };
    const QByteArray v120 = shippedScript("1.2.0");
    const Case cases[] = {
        {"none in the folder", v120, {}, true, {}},
        {"older in the folder", v120, shippedScript("1.1.9"), true, "js.abr.1.1.9"},
        // The loader's comparison: each part is padded to three digits, so 1.10 reads as 1.100,
        // below 1.2 (1.200).
        {"1.10 is not newer than 1.2", shippedScript("1.10"), shippedScript("1.2"), false, {}},
        {"1.2 is older than 1.3", shippedScript("1.3"), shippedScript("1.2"), true, "js.abr.1.2"},
        {"equal in the folder", v120, shippedScript("1.2.0", "// editada"), false, {}},
        {"newer in the folder", v120, shippedScript("1.3.0"), false, {}},
        {"unreadable in the folder", v120, "garbage", true, "js.abr.anterior"},
        {"version with a path in it", v120, shippedScript("../x"), true, "js.abr.anterior"},
        {"shipped not UTF-8",
         shippedScript("2.0.0").replace("// linha\n", "// ol\xe1\n"),
         shippedScript("1.0.0"),
         false,
         {}},
        {"shipped truncated", shippedScript("2.0.0").left(4000), shippedScript("1.0.0"), false, {}},
        {"shipped header broken",
         QByteArray(shippedScript("2.0.0")).replace("Version_JS;", "V;"),
         shippedScript("1.0.0"),
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir program, app;
        put(program.path() + "/js.abr", c.shipped);
        if (!c.present.isEmpty())
            put(app.path() + "/js.abr", c.present);
        const QString said = InstallContent::updatePageScript(program.path(), app.path());
        EXPECT_EQ(get(app.path() + "/js.abr"),
                  c.replaced ? c.shipped : (c.present.isEmpty() ? "<missing>" : c.present));
        const QStringList files = QDir(app.path()).entryList(QDir::Files);
        if (!c.kept.isEmpty()) {
            EXPECT_EQ(get(app.path() + "/" + c.kept), c.present);
            EXPECT_TRUE(said.contains(c.kept)) << said.toStdString();
        }
        EXPECT_EQ(files.size(), c.kept.isEmpty() ? (c.present.isEmpty() && !c.replaced ? 0 : 1) : 2)
            << files.join(' ').toStdString();
        const bool shippedWhole = !QString(c.name).startsWith("shipped");
        EXPECT_EQ(said.isEmpty(), !c.replaced && shippedWhole) << said.toStdString();
    }
}

TEST(InstallContentTest, ShippedPageScriptInTheProgramFolderItselfIsLeftAlone)
{
    QTemporaryDir program;
    put(program.path() + "/js.abr", shippedScript("1.2.0"));
    EXPECT_TRUE(InstallContent::updatePageScript(program.path(), program.path() + "/.").isEmpty());
    EXPECT_EQ(QDir(program.path()).entryList(QDir::Files), QStringList{"js.abr"});

    // Nothing shipped: nothing changes in the application folder.
    QTemporaryDir empty, app;
    put(app.path() + "/js.abr", shippedScript("0.1"));
    EXPECT_TRUE(InstallContent::updatePageScript(empty.path(), app.path()).isEmpty());
    EXPECT_EQ(get(app.path() + "/js.abr"), shippedScript("0.1"));
}

TEST(InstallContentTest, ReplacingTwiceKeepsTheLastOlderCopy)
{
    QTemporaryDir program, app;
    put(app.path() + "/js.abr", shippedScript("1.0.0"));
    put(app.path() + "/js.abr.1.0.0", "an older keep");
    put(program.path() + "/js.abr", shippedScript("1.1.0"));
    InstallContent::updatePageScript(program.path(), app.path());
    EXPECT_EQ(get(app.path() + "/js.abr.1.0.0"), shippedScript("1.0.0"));
    EXPECT_EQ(get(app.path() + "/js.abr"), shippedScript("1.1.0"));
    // The next start finds the same version and changes nothing.
    EXPECT_TRUE(InstallContent::updatePageScript(program.path(), app.path()).isEmpty());
}
} // namespace
