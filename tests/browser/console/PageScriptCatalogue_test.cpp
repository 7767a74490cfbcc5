// Every function the command catalogue's script texts call exists in the shipped page script.
#include "support/PageSimulator.h"
#include "support/QStringPrinter.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The catalogue's header, wherever the source tree keeps it.
QString catalogueHeader()
{
    QDirIterator it(QStringLiteral(RZ_SOURCE_DIR "/src"), {QStringLiteral("WapiCatalogue.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// The script text of every Command: its adjacent string literals after the name, unescaped.
QStringList templates(const QString &source)
{
    static const QRegularExpression command(
        R"re(Command\s+\w+\s*\{\s*"[^"]*"\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+),)re");
    static const QRegularExpression literal(R"re("((?:[^"\\]|\\.)*)")re");
    QStringList out;
    for (auto m = command.globalMatch(source); m.hasNext();) {
        QString text;
        for (auto l = literal.globalMatch(m.next().captured(1)); l.hasNext();)
            text += l.next().captured(1);
        text.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace("\\\\", "\\");
        out << text;
    }
    return out;
}

struct Called
{
    QSet<QString> wapi;    // WAPI.<name>(
    QSet<QString> globals; // <name>( not after a dot
};

Called calledIn(const QStringList &texts)
{
    static const QRegularExpression member(R"(\bWAPI\.(\w+)\s*\()");
    static const QRegularExpression bare(R"((?<![\w.$])([A-Za-z_$][\w$]*)\s*\()");
    // What the texts call of the language and the page itself.
    static const QSet<QString> builtins = {"function", "catch", "setTimeout"};
    Called called;
    for (const QString &text : texts) {
        for (auto m = member.globalMatch(text); m.hasNext();)
            called.wapi.insert(m.next().captured(1));
        for (auto m = bare.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            if (!builtins.contains(name))
                called.globals.insert(name);
        }
    }
    return called;
}

QSet<QString> setOf(const QJsonValue &array)
{
    QSet<QString> out;
    for (const QJsonValue &v : array.toArray())
        out.insert(v.toString());
    return out;
}

} // namespace

TEST(PageScriptCatalogue, EveryCatalogueFunctionIsInstalledByTheShippedScript)
{
    QFile header(catalogueHeader());
    ASSERT_TRUE(header.open(QIODevice::ReadOnly)) << "no WapiCatalogue.h under src";
    const QStringList texts = templates(QString::fromUtf8(header.readAll()));
    ASSERT_GE(texts.size(), 40) << "the catalogue was not read";
    const Called called = calledIn(texts);
    ASSERT_GE(called.wapi.size(), 35);
    EXPECT_EQ(called.globals,
              QSet<QString>({"getMyNumber", "startMonitor", "stopMonitor", "SetConsoleMessage"}));

    QProcess node;
    node.start(QStringLiteral(RZ_NODE),
               {QStringLiteral(RZ_PAGE_SCRIPT_TESTING "/list-installed.mjs"),
                PageSimulator::pageScriptPath()});
    ASSERT_TRUE(node.waitForFinished(60000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    const QJsonObject installed = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    const QSet<QString> wapi = setOf(installed["wapi"]);
    const QSet<QString> globals = setOf(installed["globals"]);
    for (const QString &name : called.wapi)
        EXPECT_TRUE(wapi.contains(name)) << "WAPI." << name.toStdString() << " is not installed";
    for (const QString &name : called.globals)
        EXPECT_TRUE(globals.contains(name)) << name.toStdString() << "() is not installed";
    EXPECT_TRUE(wapi.contains("isLoggedIn"));
    EXPECT_TRUE(wapi.contains("selfCheck"));
    EXPECT_TRUE(wapi.contains("requestPairingCode"));
    // Injected into a complete page, it reports itself and finds every binding.
    const QJsonArray lines = installed["lines"].toArray();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].toString().startsWith(R"({"name":"SelfCheck","result":"{\"result\":{)"))
        << lines[0].toString().toStdString();
    EXPECT_TRUE(lines[0].toString().contains(R"(\"missing\":[])"))
        << lines[0].toString().toStdString();
}
