#include "app/TVexException.h"
#include "browser/console/RAdivovJS.h"
#include "browser/console/TCEFConfig.h"
#include "browser/console/TUrlIndy.h"
#include "support/Ed25519TestKey.h"
#include "support/FakeBrowser.h"
#include "support/RecordingPrompt.h"
#include "support/TestFolder.h"
#include "support/TestHttpsServer.h"
#include "util/Cp1252.h"
#include "util/IniStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QObject>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
namespace loja {
// The log must name this type loja.PedidoInvalido: the scope marks turn into dots and the
// enclosing anonymous namespace is left out.
struct PedidoInvalido : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
} // namespace loja

// The "Unit" class info is where the expected unit name comes from; a plain QObject, which has
// none, is expected under "Qt" instead.
class TDmServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("Unit", "RevivariZirizavu.DataModule.DmServer")
};

// The name carries the fixed clock's time, day first: 5 March 2024, 07:08:09. Changing the clock
// in SetUp means changing this and the date line in kBody.
const QString kFile = "LogsErro/LogErro_05-03-2024-07-08-09.logErro";

class ErrorLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        TVexException::setClockForTesting(
            [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); });
    }
    void TearDown() override
    {
        // A null function takes the fixed clock out; left in place, it would stamp the records of
        // later tests in the same process.
        TVexException::setClockForTesting(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    // Expected text, written as UTF-8 here, compared in the log's code page.
    static std::string lines(const QStringList &text)
    {
        // Every line gets a CRLF, the last one too, so a closing empty entry becomes a blank line:
        // {"a", ""} gives "a\r\n\r\n".
        return Cp1252::encode(text.join("\r\n") + "\r\n").toStdString();
    }

    // The fullest sender: an active form with a focused control. Tests copy it and take away or
    // change one property at a time.
    static TSenderInfo activeForm()
    {
        TSenderInfo s;
        s.kind = TSenderInfo::Kind::Form;
        s.unitName = "RevivariZirizavu.View.FrmConfigSSL";
        s.className = "TFrmConfigSSL";
        s.formName = "FrmConfigSSL";
        s.formCaption = "Configuração do Certificado SSL";
        s.formIsActive = true;
        s.activeControl = TSenderInfo::ActiveControl{"edt_porta", "QLineEdit", "pnlCorpo"};
        return s;
    }

    TestFolder m_folder;
};

// Eight entries, counting the closing blank line. The section offsets and line counts used further
// down depend on this number.
const QStringList kBody = {
    "DATA/HORA................: 05/03/2024 07:08:09",
    "Unit Erro................: RevivariZirizavu.View.FrmConfigSSL",
    "Nome Classe Principal....: TFrmConfigSSL",
    "QualifiedClassName.......: RevivariZirizavu.View.FrmConfigSSL.TFrmConfigSSL",
    "Classe Erro..............: PedidoInvalido",
    "QualifiedClassName Error.: loja.PedidoInvalido",
    "Descrição Erro...........: pedido sem itens",
    ""};
} // namespace

TEST_F(ErrorLogTest, FirstRecordOfASecondHasTheBannerTheNextOneASeparator)
{
    // Must be written before the first LogException call, because the contact appears in the
    // banner at the head of the file.
    m_folder.write("Config.ini",
                   "[Configuracao Log]\nContato=Fone (11) 5555-0000 - suporte@exemplo.com.br\n");
    const loja::PedidoInvalido error("pedido sem itens");
    LogException(activeForm(), error);
    // Same second and same file as the record before, so this one must start with the separator
    // rather than a second banner.
    TSenderInfo owned = activeForm();
    owned.kind = TSenderInfo::Kind::OwnedComponent;
    owned.formName = "FrmMain";
    owned.formCaption = "Principal";
    LogException(owned, error);

    QStringList expected = {"Vex Divareva",
                            "Fone (11) 5555-0000 - suporte@exemplo.com.br",
                            "",
                            "********************",
                            "Dados do Erro:",
                            ""};
    // The labels differ between the two sender kinds: "classe" and "Patent" here, "Classe" and
    // "Patente" for an owned component. The comparison is exact, so they can't be shared.
    expected << kBody
             << QStringList{"Formulário Nome..........: FrmConfigSSL",
                            "Título Formulário........: Configuração do Certificado SSL",
                            "",
                            "Controle Visual Nome.....: edt_porta",
                            "Controle Visual classe...: QLineEdit",
                            "Controle Visual Patent...: pnlCorpo",
                            ""};
    // The record before already ended with a blank line, so this empty entry makes two blank lines
    // in a row ahead of the asterisks.
    expected << ""
             << "********************"
             << "Dados do Erro:"
             << "";
    expected << kBody
             << QStringList{"Formulário...............: FrmMain",
                            "Título Formulário........: Principal",
                            "",
                            "Controle Visual Nome.....: edt_porta",
                            "Controle Visual Classe...: QLineEdit",
                            "Controle Visual Patente..: pnlCorpo",
                            ""};
    EXPECT_EQ(m_folder.read(kFile).toStdString(), lines(expected));
}

TEST_F(ErrorLogTest, EachSenderKindHasItsSection)
{
    TSenderInfo inactiveForm = activeForm();
    inactiveForm.formIsActive = false;
    TSenderInfo noControl = activeForm();
    // A form that is active but has no focused control must give the same section as an inactive
    // one, without empty control lines.
    noControl.activeControl.reset();
    TSenderInfo ownedInactive = inactiveForm;
    ownedInactive.kind = TSenderInfo::Kind::OwnedComponent;
    TDmServer dm;
    dm.setObjectName("DmServer");
    struct Case
    {
        const char *name;
        TSenderInfo sender;
        QStringList section;
    };
    const Case cases[] = {
        {"form not active",
         inactiveForm,
         {"Formulário Nome..........: FrmConfigSSL",
          "Título Formulário........: Configuração do Certificado SSL", ""}},
        {"active form without control",
         noControl,
         {"Formulário Nome..........: FrmConfigSSL",
          "Título Formulário........: Configuração do Certificado SSL", ""}},
        {"owned by an inactive form",
         ownedInactive,
         {"Formulário...............: FrmConfigSSL",
          "Título Formulário........: Configuração do Certificado SSL", ""}},
        {"component",
         TSenderInfo::component("QTimer", "Qt", "Timer1"),
         {"Componente...............: Timer1", ""}},
        {"QObject", TSenderInfo::fromObject(&dm), {"Componente...............: DmServer", ""}},
        {"plain object",
         TSenderInfo::plainObject("TRestTokenAuth", "RevivariZirizavu.Auth"),
         {"Objeto...............: TRestTokenAuth", ""}},
        {"plain object with text",
         TSenderInfo::plainObject("TRestTokenAuth", {}, "token login"),
         {"Objeto...............: token login", ""}},
        {"no sender", TSenderInfo::fromObject(nullptr), {"Objeto...............: (nenhum)", ""}},
    };
    const TErrorInfo error = TErrorInfo::from(std::runtime_error("x"));
    for (const auto &c : cases) {
        // With false as the first argument the record opens with the separator, which is why
        // neither banner text nor contact is needed.
        const QStringList record = TVexException::recordLines(false, {}, {}, c.sender, error);
        // Four separator lines and the eight of the body come before the section, hence 12.
        // Joining with a bar keeps the closing blank line in the comparison: the timer case reads
        // "Componente...............: Timer1|".
        EXPECT_EQ(record.mid(12).join('|').toStdString(), c.section.join('|').toStdString())
            << c.name;
    }
    const QStringList dmRecord =
        TVexException::recordLines(false, {}, {}, TSenderInfo::fromObject(&dm), error);
    // Index 5 is the body's second line, after four separator lines and the date; index 7 is the
    // qualified class name.
    EXPECT_EQ(dmRecord.value(5).toStdString(),
              "Unit Erro................: RevivariZirizavu.DataModule.DmServer");
    EXPECT_EQ(dmRecord.value(7).toStdString(),
              "QualifiedClassName.......: RevivariZirizavu.DataModule.DmServer.TDmServer");
    QObject plain;
    EXPECT_EQ(TSenderInfo::fromObject(&plain).qualifiedClassName().toStdString(), "Qt.QObject");
}

TEST_F(ErrorLogTest, WritesTheEightBitCodePageAndOneLinePerValue)
{
    TSenderInfo sender = TSenderInfo::plainObject("TObjeto");
    // The message holds a line break followed by text that looks like a record's first line. The
    // CRLF pair must come out as one space, so a message can't start a line of its own.
    LogException(sender,
                 std::runtime_error("Ação inválida: 5 €\r\nDATA/HORA................: falsa"));
    const QByteArray file = m_folder.read(kFile);
    // This test writes no Config.ini, so the banner shows the hint on how to configure the
    // contact.
    EXPECT_TRUE(file.startsWith("Vex Divareva\r\nContato: configure [Configuracao Log] Contato no "
                                "Config.ini\r\n\r\n"));
    EXPECT_TRUE(file.contains("Descri\xe7\xe3o Erro...........: A\xe7\xe3o inv\xe1lida: 5 \x80 "
                              "DATA/HORA................: falsa\r\n"));
    EXPECT_TRUE(file.contains("Classe Erro..............: runtime_error\r\n"
                              "QualifiedClassName Error.: std.runtime_error\r\n"));
    // In UTF-8 the letters ç, ã and á all begin with byte C3, so finding that byte would mean the
    // text was not converted.
    EXPECT_FALSE(file.contains("\xc3")) << "no UTF-8";
}

TEST_F(ErrorLogTest, NamesExceptionsFromTheirType)
{
    try {
        throw loja::PedidoInvalido("m");
    } catch (...) {
        // Reads the exception being handled, so it has to be called inside the catch block.
        const TErrorInfo info = TErrorInfo::current();
        EXPECT_EQ(info.className.toStdString(), "PedidoInvalido");
        EXPECT_EQ(info.qualifiedClassName.toStdString(), "loja.PedidoInvalido");
        EXPECT_EQ(info.message.toStdString(), "m");
    }
    try {
        // An int has no message and is no std::exception, so the placeholder class name is
        // expected.
        throw 42;
    } catch (...) {
        EXPECT_EQ(TErrorInfo::current().className.toStdString(), "(desconhecida)");
    }
    QString module, name;
    // The split is at the last scope mark outside the template arguments; cutting at the very last
    // one would leave "Y>" as the name.
    TErrorInfo::splitQualifiedName("a::b::C<x::Y>", &module, &name);
    EXPECT_EQ(module.toStdString(), "a.b");
    EXPECT_EQ(name.toStdString(), "C<x::Y>");
}

TEST_F(ErrorLogTest, UncreatableFolderLosesTheRecordQuietly)
{
    // A plain file takes the folder's name, so the folder can't be created. The caller must see no
    // exception, and the file must stay as it was.
    m_folder.write("LogsErro", "a file where the folder should be");
    EXPECT_NO_THROW(LogException(TSenderInfo::plainObject("T"), std::runtime_error("x")));
    EXPECT_EQ(m_folder.read("LogsErro"), "a file where the folder should be");
}

TEST_F(ErrorLogTest, ConcurrentRecordsNeverInterleave)
{
    constexpr int kThreads = 6, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                LogException(TSenderInfo::component("TDmServer", "M", QString("dm%1").arg(t)),
                             std::runtime_error(QString("t%1-%2").arg(t).arg(i).toStdString()));
        });
    for (auto &th : threads)
        th.join();

    const QString text = Cp1252::decode(m_folder.read(kFile));
    const QString separator = "\r\n\r\n********************\r\nDados do Erro:\r\n\r\n";
    QStringList records = text.split(separator);
    ASSERT_EQ(records.size(), kThreads * kEach + 1);
    EXPECT_TRUE(records.takeFirst().startsWith("Vex Divareva\r\n"));
    QSet<QString> seen;
    for (QString record : records) {
        while (record.endsWith("\r\n"))
            record.chop(2); // the separator took the record's own last line ends
        const QStringList l = record.split("\r\n");
        ASSERT_EQ(l.size(), 9) << record.toStdString();
        EXPECT_TRUE(l[0].startsWith("DATA/HORA"));
        const QString message = l[6].section(": ", 1);
        EXPECT_EQ(l[7], "");
        EXPECT_EQ(l[8], "Componente...............: dm" + message.mid(1).section('-', 0, 0));
        seen.insert(message);
    }
    EXPECT_EQ(seen.size(), kThreads * kEach);
}

// A page script download refused for its signature reaches the error log ("LogsErro").
namespace {
QByteArray refusedScript()
{
    QStringList out = {"//Version_JS;Version_RAdivovMin;Version_CEF4Min", "//5.0.0;4.0.4.0;78.3.0",
                       "if (!window.Store) {}", "window.WAPI = {};", "window.Store.Chat.find();"};
    while (out.size() < 1400)
        out << "// linha";
    return out.join('\n').toUtf8() + '\n';
}

QString errorLogText(const TestFolder &folder)
{
    QString text;
    const QDir logs(folder.file("LogsErro"));
    for (const QString &name : logs.entryList({"*.logErro"})) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += Cp1252::decode(file.readAll());
    }
    return text;
}

TEST(PageScriptRefusalLogTest, UnsignedDownloadIsRecorded)
{
    TestFolder folder;
    TVexException::instance(); // the error log takes the loader's refusals from now on
    TUrlIndy::setExtraCaCertificatesForTesting(TestHttpsServer::testCa());
    const Ed25519TestKey key;
    TestHttpsServer server;
    server.answer("/js.abr", TestHttpsServer::Answer{200, refusedScript()});
    IniStore::writeString("Path Defines", "FrameWork", installFakeBrowser(folder));
    IniStore::writeString("Configuracao Navegador", "URL Script", server.url("/js.abr"));
    IniStore::writeString("Configuracao Navegador", "Chave Script", key.rawBase64());
    TCEFConfig config;
    ASSERT_TRUE(config.StartMainProcess()) << config.startError().toStdString();
    RecordingPrompt prompt;
    const RAdivovJS js(nullptr, &config); // no local copy: the download is tried at once
    TUrlIndy::setExtraCaCertificatesForTesting({});

    EXPECT_FALSE(js.Ready());
    EXPECT_EQ(server.hits("/js.abr.sig"), 1);
    const QString log = errorLogText(folder);
    EXPECT_TRUE(log.contains("Script recusado (js.abr): assinatura não obtida de " +
                             server.url("/js.abr.sig")))
        << log.toStdString();
    EXPECT_TRUE(log.contains("EScriptRefused"));
    EXPECT_FALSE(QFile::exists(folder.file("js.abr")));
}
} // namespace

namespace {
// The log with a clock the test moves.
class ErrorLogRepeatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        TVexException::setClockForTesting([this] {
            std::lock_guard lock(m_mutex);
            return m_now;
        });
    }
    void TearDown() override
    {
        TVexException::setClockForTesting(nullptr);
        QLocale::setDefault(QLocale::c());
    }
    void at(int second)
    {
        std::lock_guard lock(m_mutex);
        m_now = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 0)).addSecs(second);
    }
    QString fileAt(int second) const
    {
        const QDateTime t = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 0)).addSecs(second);
        return "LogsErro/LogErro_" + t.toString("dd-MM-yyyy-HH-mm-ss") + ".logErro";
    }
    QString textAt(int second) const { return Cp1252::decode(m_folder.read(fileAt(second))); }
    int logFiles() const
    {
        return int(QDir(m_folder.file("LogsErro")).entryList(QDir::Files).size());
    }
    static void fail(const char *message)
    {
        LogException(
            TSenderInfo::component("TDmServer", "RevivariZirizavu.DataModule.DmServer", "DmServer"),
            std::runtime_error(message));
    }

    TestFolder m_folder;
    std::mutex m_mutex;
    QDateTime m_now;
};

const QString kCountOf = "Repetições...............: %1 vez(es) mais entre %2 e %3, sem registro "
                         "próprio: std.runtime_error: %4 "
                         "(RevivariZirizavu.DataModule.DmServer.TDmServer)\r\n";
} // namespace

TEST_F(ErrorLogRepeatsTest, RepeatsAreCountedAndTheCountWrittenWhenAnotherErrorComes)
{
    at(9);
    for (int i = 0; i < 3; ++i)
        fail("Erro não catalogado");
    at(11);
    fail("Erro não catalogado");
    fail("Erro não catalogado");
    at(12);
    fail("outro erro");
    EXPECT_EQ(textAt(9).count("Dados do Erro:"), 1) << "the first occurrence alone is written";
    EXPECT_TRUE(textAt(9).contains("Descrição Erro...........: Erro não catalogado\r\n"));
    EXPECT_FALSE(QFile::exists(m_folder.file(fileAt(11))));
    const QString next = textAt(12);
    EXPECT_TRUE(next.startsWith("Vex Divareva\r\n")) << next.toStdString();
    const qsizetype count = next.indexOf(
        kCountOf.arg(4).arg("05/03/2024 07:08:09", "05/03/2024 07:08:11", "Erro não catalogado"));
    const qsizetype other = next.indexOf("Descrição Erro...........: outro erro\r\n");
    EXPECT_GE(count, 0) << next.toStdString();
    EXPECT_GT(other, count) << "the count comes before the next error";
    EXPECT_EQ(logFiles(), 2);
}

TEST_F(ErrorLogRepeatsTest, AtTheWindowsEndTheCountIsWrittenAndTheNextOneInFull)
{
    at(0);
    fail("Destinatario inválido");
    at(1);
    fail("Destinatario inválido");
    fail("Destinatario inválido");
    at(5);
    TVexException::instance().flushRepeats();
    EXPECT_EQ(logFiles(), 1) << "the window is still open";
    at(10);
    TVexException::instance().flushRepeats();
    EXPECT_TRUE(textAt(10).contains(
        kCountOf.arg(2).arg("05/03/2024 07:08:00", "05/03/2024 07:08:01", "Destinatario inválido")))
        << textAt(10).toStdString();
    at(11);
    fail("Destinatario inválido");
    EXPECT_TRUE(textAt(11).contains("Descrição Erro...........: Destinatario inválido\r\n"));
    // Once alone, an error is no repeat: nothing to count at the end of its window.
    at(30);
    TVexException::instance().flushRepeats();
    EXPECT_EQ(logFiles(), 3);
}

TEST_F(ErrorLogRepeatsTest, AFloodFromManyThreadsWritesOneRecordAndOneCount)
{
    at(0);
    constexpr int kThreads = 6, kEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i)
                fail("JSON inválido");
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(textAt(0).count("Dados do Erro:"), 1);
    // Nobody calls: the log's own thread writes the count once the window has passed.
    at(20);
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(m_folder.file(fileAt(20))) && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(textAt(20).contains(
        kCountOf.arg(kThreads * kEach - 1)
            .arg("05/03/2024 07:08:00", "05/03/2024 07:08:00", "JSON inválido")))
        << textAt(20).toStdString();
}

TEST_F(ErrorLogRepeatsTest, TheSameErrorInAnotherApplicationFolderIsWritten)
{
    at(0);
    fail("repetido");
    TestFolder other;
    fail("repetido");
    EXPECT_EQ(Cp1252::decode(other.read(fileAt(0))).count("Dados do Erro:"), 1);
}

TEST_F(ErrorLogRepeatsTest, LogFilesAndFolderAreTheOwnersOnly)
{
    for (const mode_t mask : {mode_t(022), mode_t(000)}) {
        TestFolder folder;
        const mode_t old = ::umask(mask);
        at(int(mask));
        fail(mask ? "com umask 022" : "com umask 000");
        ::umask(old);
        struct stat file, dir;
        ASSERT_EQ(::stat(QFile::encodeName(folder.file(fileAt(int(mask)))).constData(), &file), 0);
        ASSERT_EQ(::stat(QFile::encodeName(folder.file("LogsErro")).constData(), &dir), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u) << mask;
        EXPECT_EQ(dir.st_mode & 0777, 0700u) << mask;
    }
}

#include "TVexException_test.moc"
