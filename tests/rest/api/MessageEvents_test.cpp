// send and sendBase64 on a running server: every refusal in order, the calls the engine gets,
// uploads in folders of their own and their deletion.
#include "rest/ApiTestServer.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <future>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

const std::string kForm = "Content-Type: application/x-www-form-urlencoded\r\n";
const std::string kJson = "Content-Type: application/json\r\n";
const std::string kBoundary = "----limite7";

struct Part
{
    std::string name;
    std::string value;
    std::string fileName; // a file part when set
    bool isFile = false;
};

std::string multipart(const std::vector<Part> &parts)
{
    std::string body;
    for (const Part &p : parts) {
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
        if (p.isFile)
            body += "; filename=\"" + p.fileName + "\"\r\nContent-Type: application/octet-stream";
        body += "\r\n\r\n" + p.value + "\r\n";
    }
    return body + "--" + kBoundary + "--\r\n";
}

std::string multipartHeader()
{
    return "Content-Type: multipart/form-data; boundary=" + kBoundary + "\r\n";
}

Part file(const std::string &name, const std::string &content)
{
    return Part{"arquivo", content, name, true};
}

const std::string kNotLoggedPrefix =
    "Autenticação com o whatsapp não foi feita, faça a "
    "autenticação para que possa enviar mensagens: http://127.0.0.1:";

struct SendRow
{
    const char *name;
    std::string form; // url-encoded body
    int status;
    std::string message; // 200: empty; the engine call follows
    std::string engine;  // expected call ("" for none)
};

class SendRefusals : public ApiTestServer, public ::testing::WithParamInterface<SendRow>
{
};

} // namespace

TEST_P(SendRefusals, CheckedInOrder)
{
    const SendRow &row = GetParam();
    link->state = Inject_Initialized;
    const auto reply = authed("POST", "/send", row.form, kForm);
    EXPECT_EQ(reply.result_int(), row.status);
    EXPECT_EQ(reply.body(),
              row.status == 200 ? content("Mensagem processada") : error(row.status, row.message));
    const std::vector<std::string> expected =
        row.engine.empty() ? std::vector<std::string>() : std::vector<std::string>{row.engine};
    EXPECT_EQ(link->calls(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Send, SendRefusals,
    ::testing::Values(
        SendRow{"Plain", "destinatario=%20%2011912345678%20&mensagem=Ol%C3%A1", 200, "",
                "send 5511912345678@c.us|Olá"},
        SendRow{"Group",
                "tipo_destinatario=2&ddi=55&destinatario=11912345678-1500000000&mensagem=x", 200,
                "", "send 5511912345678-1500000000@g.us|x"},
        SendRow{"Broadcast", "tipo_destinatario=%203%20&ddi=1&destinatario=15712345678&mensagem=x",
                200, "", "send 115712345678@broadcast|x"},
        SendRow{"OtherKindIsAContact", "tipo_destinatario=7&destinatario=11912345678&mensagem=x",
                200, "", "send 5511912345678@c.us|x"},
        SendRow{"MessageUntrimmedAndExact",
                "destinatario=11912345678&mensagem=%20a%0Ab%20%E2%9C%93%F0%9F%98%80", 200, "",
                "send 5511912345678@c.us| a\nb ✓😀"},
        SendRow{"KindNotANumber", "tipo_destinatario=abc&destinatario=11912345678&mensagem=x", 400,
                "tipo_destinatario inválido", ""},
        SendRow{"KindZero", "tipo_destinatario=0&destinatario=11912345678&mensagem=x", 400,
                "tipo_destinatario inválido", ""},
        SendRow{"KindBeforeEverything", "tipo_destinatario=-1", 400, "tipo_destinatario inválido",
                ""},
        SendRow{"KindHuge",
                "tipo_destinatario=99999999999999999999&destinatario=11912345678&mensagem=x", 400,
                "tipo_destinatario inválido", ""},
        SendRow{"DdiEmpty", "ddi=&destinatario=11912345678&mensagem=x", 400, "ddi inválido", ""},
        SendRow{"DdiBeforeRecipient", "ddi=x", 400, "ddi inválido", ""},
        SendRow{"NoRecipient", "mensagem=x", 400, "Destinatario não informado", ""},
        SendRow{"BlankRecipient", "destinatario=%20%09&mensagem=x", 400, "Destinatario inválido",
                ""},
        SendRow{"BlankMessage", "destinatario=11912345678&mensagem=%20%20%20", 400,
                "mensagem não pode ser vazia se informada", ""},
        SendRow{"NothingToSend", "destinatario=11912345678", 400,
                "Precisa informar ou uma mensagem ou um arquivo para ser enviado ao destinatário",
                ""},
        SendRow{"ArquivoAsPlainFieldHasNoName", "destinatario=11912345678&arquivo=abc", 400,
                "Nome de arquivo inválido", ""}),
    [](const auto &info) { return info.param.name; });

TEST_F(ApiTestServer, SendRefusesOtherMethodsAndAnswersNotLoggedInWithThePort)
{
    for (const char *method : {"GET", "PUT", "PATCH", "DELETE"}) {
        for (const char *event : {"/send", "/sendBase64"}) {
            const auto reply = authed(method, event, "destinatario=11912345678&mensagem=x", kForm);
            EXPECT_EQ(reply.result_int(), 405) << method << event;
            EXPECT_EQ(reply.body(), error(405, "Este recurso só aceita method [POST]"));
        }
    }
    for (const char *event : {"/send", "/sendBase64"}) {
        const auto options = call("OPTIONS", event);
        EXPECT_EQ(options.result_int(), 200);
        EXPECT_EQ(options.body(), "");
    }
    link->state = Server_Connected;
    const std::string refusal = error(403, kNotLoggedPrefix + std::to_string(server.port()));
    EXPECT_EQ(authed("POST", "/send", "destinatario=11912345678&mensagem=x", kForm).body(),
              refusal);
    EXPECT_EQ(authed("POST", "/sendBase64", R"({"destinatario":"11912345678"})", kJson).body(),
              refusal);
    const auto upload =
        authed("POST", "/send", multipart({{"destinatario", "11912345678"}, file("a.txt", "x")}),
               multipartHeader());
    EXPECT_EQ(upload.result_int(), 403);
    EXPECT_TRUE(link->calls().empty());
}

// The keep time goes into the server at set-up, so fixtures that read stored uploads set it first.
template <int KeepMs> class UploadsKeptFor : public ApiTestServer
{
protected:
    void SetUp() override
    {
        keepMs = KeepMs;
        ApiTestServer::SetUp();
    }
};
using UploadsKeptBriefly = UploadsKeptFor<3000>; // long enough to read, short enough to watch go
using UploadsKeptLong = UploadsKeptFor<60000>;

TEST_F(UploadsKeptBriefly, SendStoresEachUploadInAFolderOfItsOwnAndDeletesItLater)
{
    link->state = Inject_Initialized;
    const std::string content = std::string("PNG\0\r\n--", 8) + std::string(100000, 'z');
    const auto reply = authed("POST", "/send",
                              multipart({{"destinatario", "11912345678"},
                                         file("C:\\Users\\ana\\..\\foto final.png", content)}),
                              multipartHeader());
    ASSERT_EQ(reply.result_int(), 200) << reply.body();
    EXPECT_EQ(reply.body(), this->content("Mensagem processada"));
    const auto calls = link->calls();
    ASSERT_EQ(calls.size(), 1u);
    // "sendFile chat|path|caption" with an empty caption.
    const std::string prefix = "sendFile 5511912345678@c.us|";
    ASSERT_EQ(calls[0].rfind(prefix, 0), 0u) << calls[0];
    const std::string path = calls[0].substr(prefix.size(), calls[0].size() - prefix.size() - 1);
    EXPECT_EQ(calls[0].back(), '|');
    const QFileInfo stored(QString::fromStdString(path));
    EXPECT_EQ(stored.fileName(), "foto final.png");
    EXPECT_EQ(stored.dir().absolutePath(),
              QDir(folder.file("RAdivovAnexos")).absoluteFilePath(stored.dir().dirName()));
    EXPECT_EQ(
        folder.read("RAdivovAnexos/" + stored.dir().dirName() + "/foto final.png").toStdString(),
        content);
    // Gone with its folder after the keep time.
    for (int i = 0; i < 100 && stored.dir().exists(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stored.dir().exists());
    EXPECT_FALSE(QFileInfo::exists(stored.filePath()));
}

TEST_F(UploadsKeptLong, SameNameUploadsAtOnceNeverSendEachOthersFile)
{
    link->state = Inject_Initialized;
    constexpr int kRequests = 12;
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    std::vector<std::future<int>> replies;
    for (int i = 0; i < kRequests; ++i) {
        replies.push_back(std::async(std::launch::async, [&, i]() -> int {
            const std::string mine =
                "conteudo-" + std::to_string(i) + std::string(200000 + i, 'a' + i % 26);
            return call("POST", "/send",
                        multipart({{"destinatario", std::to_string(1000 + i) + "1234567"},
                                   {"mensagem", "m"},
                                   file("mesmo.pdf", mine)}),
                        multipartHeader() + bearer)
                .result_int();
        }));
    }
    for (auto &r : replies)
        EXPECT_EQ(r.get(), 200);
    const auto calls = link->calls();
    ASSERT_EQ(calls.size(), static_cast<size_t>(kRequests));
    std::set<std::string> paths;
    for (const std::string &call : calls) {
        // "sendFile 55<1000+i>1234567@c.us|<path>|m": the file at path is request i's own.
        const int i = std::stoi(call.substr(11, 4)) - 1000;
        const size_t bar = call.find('|');
        const std::string path = call.substr(bar + 1, call.rfind('|') - bar - 1);
        paths.insert(path);
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        EXPECT_EQ(f.readAll().toStdString(),
                  "conteudo-" + std::to_string(i) + std::string(200000 + i, 'a' + i % 26));
    }
    EXPECT_EQ(paths.size(), static_cast<size_t>(kRequests));
}

TEST_F(ApiTestServer, SendRefusesBadFileNamesAndKeepsNothing)
{
    link->state = Inject_Initialized;
    for (const std::string name : {"", ".", "..", "pasta/", "a\\..", "/"}) {
        const auto reply =
            authed("POST", "/send",
                   multipart({{"destinatario", "11912345678"}, {"mensagem", "x"}, file(name, "x")}),
                   multipartHeader());
        EXPECT_EQ(reply.result_int(), 400) << name;
        EXPECT_EQ(reply.body(), error(400, "Nome de arquivo inválido")) << name;
    }
    // "mensagem" blank is refused even with a file, before the file is stored.
    const auto blank =
        authed("POST", "/send",
               multipart({{"destinatario", "11912345678"}, {"mensagem", " "}, file("a", "x")}),
               multipartHeader());
    EXPECT_EQ(blank.body(), error(400, "mensagem não pode ser vazia se informada"));
    EXPECT_EQ(QDir(folder.file("RAdivovAnexos")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(link->calls().empty());
    // A broken multipart body is a 400, never a crash.
    const auto broken =
        authed("POST", "/send", "--" + kBoundary + "\r\nContent-Disp", multipartHeader());
    EXPECT_EQ(broken.result_int(), 400);
}

TEST_F(ApiTestServer, SendRefusesFileNamesTheFileSystemCannotHold)
{
    link->state = Inject_Initialized;
    const std::string e = "\xc3\xa9"; // "é", two bytes
    auto times = [](const std::string &part, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += part;
        return out;
    };
    struct NameRow
    {
        std::string name;
        bool taken; // else 400 "Nome de arquivo inválido"
    };
    const NameRow rows[] = {
        {std::string(255, 'a'), true},
        {std::string(251, 'a') + ".pdf", true},
        {"C:\\pasta\\" + std::string(255, 'b'), true}, // the folder part is dropped first
        {times(e, 127) + "a", true},                   // 255 bytes in 128 characters
        {std::string(256, 'a'), false},
        {std::string(296, 'a') + ".pdf", false},
        {times(e, 128), false}, // 256 bytes in 128 characters
        {std::string(5000, 'c'), false},
    };
    for (const NameRow &row : rows) {
        SCOPED_TRACE(std::to_string(row.name.size()) + " bytes");
        link->clearCalls();
        const auto reply = authed("POST", "/send",
                                  multipart({{"destinatario", "11912345678"}, file(row.name, "x")}),
                                  multipartHeader());
        EXPECT_EQ(reply.body().find(folder.path().toStdString()), std::string::npos);
        if (!row.taken) {
            EXPECT_EQ(reply.result_int(), 400);
            EXPECT_EQ(reply.body(), error(400, "Nome de arquivo inválido"));
            EXPECT_TRUE(link->calls().empty());
            continue;
        }
        EXPECT_EQ(reply.result_int(), 200) << reply.body();
        const auto calls = link->calls();
        ASSERT_EQ(calls.size(), 1u);
        const std::string base = row.name.substr(row.name.find_last_of('\\') + 1);
        EXPECT_NE(calls[0].find("/" + base + "|"), std::string::npos) << calls[0];
    }
}

// Where the error log is told what the client is not.
class UploadFailures : public ApiTestServer
{
protected:
    void SetUp() override
    {
        ApiTestServer::SetUp();
        server.router().setErrorReporter([this](const std::string &, const TErrorInfo &error) {
            std::lock_guard lock(mutex);
            logged += error.message.toStdString() + "\n";
        });
        link->state = Inject_Initialized;
    }
    std::string log()
    {
        std::lock_guard lock(mutex);
        return logged;
    }
    std::mutex mutex;
    std::string logged;
};

TEST_F(UploadFailures, AFolderThatCannotBeMadeIsA500WithoutTheServerPath)
{
    QDir(folder.file("RAdivovAnexos")).removeRecursively();
    const auto reply =
        authed("POST", "/send", multipart({{"destinatario", "11912345678"}, file("a.txt", "x")}),
               multipartHeader());
    EXPECT_EQ(reply.result_int(), 500);
    EXPECT_EQ(reply.body(), error(500, "não foi possível criar a pasta do anexo: No such file "
                                       "or directory"));
    EXPECT_NE(log().find(folder.file("RAdivovAnexos/envio-").toStdString()), std::string::npos)
        << log();
    EXPECT_TRUE(link->calls().empty());
}

TEST_F(UploadFailures, AFileThatCannotBeWrittenIsA500WithoutTheServerPath)
{
    // Files of this process may not grow past one byte: the upload's write fails (EFBIG).
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = before;
    tiny.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const auto reply = call("POST", "/send",
                            multipart({{"destinatario", "11912345678"}, file("grande.txt", "xyz")}),
                            multipartHeader() + bearer);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(reply.result_int(), 500);
    EXPECT_EQ(reply.body(), error(500, "não foi possível gravar o anexo: File too large"));
    EXPECT_NE(log().find(folder.file("RAdivovAnexos/envio-").toStdString()), std::string::npos)
        << log();
    EXPECT_NE(log().find("grande.txt"), std::string::npos) << log();
    // The failed upload leaves no folder behind.
    EXPECT_EQ(QDir(folder.file("RAdivovAnexos")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(link->calls().empty());
}

TEST_F(ApiTestServer, OldUploadFoldersAreRemovedAtStart)
{
    const QString anexos = folder.file("RAdivovAnexos/");
    folder.write("RAdivovAnexos/envio-velho/a.txt", "x");
    folder.write("RAdivovAnexos/envio-novo/b.txt", "x");
    folder.write("RAdivovAnexos/instalado.txt", "x");
    const std::filesystem::path old = (anexos + "envio-velho").toStdString();
    std::filesystem::last_write_time(old, std::filesystem::file_time_type::clock::now() -
                                              std::chrono::minutes(16));
    const AttachmentStore store(anexos.toStdString(), AttachmentStore::kKeep);
    EXPECT_EQ(store.removeLeftovers(), 1);
    EXPECT_FALSE(QFileInfo::exists(anexos + "envio-velho"));
    EXPECT_TRUE(QFileInfo::exists(anexos + "envio-novo/b.txt"));
    EXPECT_TRUE(QFileInfo::exists(anexos + "instalado.txt"));
}

struct Base64Row
{
    const char *name;
    std::string body;
    TStatusType state;
    int status;
    std::string reply; // whole body expected
    std::string engine;
};

class SendBase64Rows : public ApiTestServer, public ::testing::WithParamInterface<Base64Row>
{
};

TEST_P(SendBase64Rows, AnswerAndEngineCall)
{
    const Base64Row &row = GetParam();
    link->state = row.state;
    const auto reply = authed("POST", "/sendBase64", row.body, kJson);
    EXPECT_EQ(reply.result_int(), row.status);
    std::string body = row.reply;
    if (body == "403")
        body = error(403, kNotLoggedPrefix + std::to_string(server.port()));
    EXPECT_EQ(reply.body(), body);
    const std::vector<std::string> expected =
        row.engine.empty() ? std::vector<std::string>() : std::vector<std::string>{row.engine};
    EXPECT_EQ(link->calls(), expected);
}

namespace {
const std::string kOk = EnvelopeConteudo(200, MensagemJson("Mensagem processada"));
const std::string kInvalid = EnvelopeErro(400, MensagemJson("body informado não é válido"));
} // namespace

INSTANTIATE_TEST_SUITE_P(
    SendBase64, SendBase64Rows,
    ::testing::Values(
        Base64Row{"NoBody", "", Inject_Initialized, 400,
                  EnvelopeErro(400, MensagemJson("body não informado!")), ""},
        Base64Row{"EmptyObject", "{}", Inject_Initialized, 400, kInvalid, ""},
        Base64Row{"Blanks", "   ", Inject_Initialized, 400, kInvalid, ""},
        Base64Row{"BrokenJson", R"({"destinatario":)", Inject_Initialized, 400, kInvalid, ""},
        Base64Row{"Array", R"([{"destinatario":"11912345678"}])", Inject_Initialized, 400, kInvalid,
                  ""},
        Base64Row{"String", R"("x")", Inject_Initialized, 400, kInvalid, ""},
        Base64Row{"KindNotANumber", R"({"tipo_destinatario":"x","destinatario":"11912345678"})",
                  Inject_Initialized, 400,
                  EnvelopeErro(400, MensagemJson("tipo_destinatario inválido")), ""},
        Base64Row{"DdiNotANumber", R"({"ddi":true,"destinatario":"11912345678"})",
                  Inject_Initialized, 400, EnvelopeErro(400, MensagemJson("ddi inválido")), ""},
        Base64Row{"NoRecipient", R"({"mensagem":"x"})", Inject_Initialized, 400,
                  EnvelopeConteudo(400, MensagemJson("Destinatário não informado")), ""},
        Base64Row{"BlankRecipient", R"({"destinatario":"  ","mensagem":"x"})", Inject_Initialized,
                  400, EnvelopeConteudo(400, MensagemJson("Destinatário inválido")), ""},
        Base64Row{"NothingToSend", R"({"destinatario":"11912345678"})", Inject_Initialized, 400,
                  EnvelopeErro(400, MensagemJson("Nenhuma mensagem informada")), ""},
        Base64Row{"NotLoggedInComesFirst", R"({"destinatario":"11912345678"})", Server_Disconnected,
                  403, "403", ""},
        Base64Row{"File", R"({"destinatario":11912345678,"base64":"data:image/png;base64,AAAA"})",
                  Inject_Initialized, 200, kOk,
                  "sendBase64 5511912345678@c.us|arquivo||data:image/png;base64,AAAA"},
        Base64Row{
            "FileWithCaptionToGroup",
            R"({"tipo_destinatario":"2","ddi":1,"destinatario":"1912345678-1500000000","mensagem":"olá","base64":"B"})",
            Inject_Initialized, 200, kOk, "sendBase64 11912345678-1500000000@g.us|arquivo|olá|B"},
        Base64Row{"TextAloneIsAPlainMessage",
                  R"({"destinatario":" 11912345678 ","mensagem":"só texto"})", Inject_Initialized,
                  200, kOk, "send 5511912345678@c.us|só texto"},
        Base64Row{"KindBelowOneIsAContact",
                  R"({"tipo_destinatario":-5,"destinatario":"11912345678","mensagem":"x"})",
                  Inject_Initialized, 200, kOk, "send 5511912345678@c.us|x"}),
    [](const auto &info) { return info.param.name; });

// Texts that are blank once trimmed as the engine trims (Unicode blanks, line separators,
// control characters): refused with the event's text, never taken with 200 and then dropped by
// the engine. A text with content between such characters still reaches the engine untrimmed.
struct BlankRow
{
    const char *name;
    const char *event; // "/send" (url-encoded form) or "/sendBase64" (JSON)
    std::string body;
    int status;
    std::string reply; // whole body expected
    std::string engine;
};

void PrintTo(const BlankRow &row, std::ostream *out)
{
    *out << row.name;
}

class BlankAfterTrimming : public ApiTestServer, public ::testing::WithParamInterface<BlankRow>
{
};

TEST_P(BlankAfterTrimming, RefusedAsTheEngineWould)
{
    const BlankRow &row = GetParam();
    link->state = Inject_Initialized;
    const bool json = std::string(row.event) == "/sendBase64";
    const auto reply = authed("POST", row.event, row.body, json ? kJson : kForm);
    EXPECT_EQ(reply.result_int(), row.status);
    EXPECT_EQ(reply.body(), row.reply);
    const std::vector<std::string> expected =
        row.engine.empty() ? std::vector<std::string>() : std::vector<std::string>{row.engine};
    EXPECT_EQ(link->calls(), expected);
}

namespace {
const std::string kBlankMessage =
    EnvelopeErro(400, MensagemJson("mensagem não pode ser vazia se informada"));
const std::string kNothing = EnvelopeErro(400, MensagemJson("Nenhuma mensagem informada"));
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Blank, BlankAfterTrimming,
    ::testing::Values(
        // send: %E2%80%A8 is U+2028, %C2%A0 NBSP, %E3%80%80 the ideographic space.
        BlankRow{"SendLineSeparator", "/send", "destinatario=11912345678&mensagem=%E2%80%A8", 400,
                 kBlankMessage, ""},
        BlankRow{"SendControl", "/send", "destinatario=11912345678&mensagem=%01", 400,
                 kBlankMessage, ""},
        BlankRow{"SendNbsp", "/send", "destinatario=11912345678&mensagem=%C2%A0", 400,
                 kBlankMessage, ""},
        BlankRow{"SendTabCrLfMix", "/send",
                 "destinatario=11912345678&mensagem=%09%0D%0A%20%0B%0C%E3%80%80", 400,
                 kBlankMessage, ""},
        BlankRow{"SendBlankWithAFile", "/send",
                 "destinatario=11912345678&mensagem=%C2%A0%E2%80%A8&arquivo=x", 400, kBlankMessage,
                 ""},
        BlankRow{"SendRecipientNbsp", "/send", "destinatario=%C2%A0%01&mensagem=x", 400,
                 EnvelopeErro(400, MensagemJson("Destinatario inválido")), ""},
        BlankRow{"SendContentBetweenBlanks", "/send",
                 "destinatario=%C2%A011912345678%E2%80%A8&mensagem=%01%C2%A0ol%C3%A1%09%E2%80%A8",
                 200, kOk, "send 5511912345678@c.us|\x01\u00a0olá\t\u2028"},
        // sendBase64
        BlankRow{"Base64Blanks", "/sendBase64",
                 R"({"destinatario":"11912345678","mensagem":"   "})", 400, kNothing, ""},
        BlankRow{"Base64LineSeparator", "/sendBase64",
                 R"({"destinatario":"11912345678","mensagem":"\u2028"})", 400, kNothing, ""},
        BlankRow{"Base64Control", "/sendBase64",
                 R"({"destinatario":"11912345678","mensagem":"\u0001"})", 400, kNothing, ""},
        BlankRow{"Base64NbspAndBlankFile", "/sendBase64",
                 R"({"destinatario":"11912345678","mensagem":"\u00a0\r\n","base64":" \t\u2029"})",
                 400, kNothing, ""},
        BlankRow{"Base64BlankFileIsNone", "/sendBase64",
                 R"({"destinatario":"11912345678","mensagem":"oi","base64":"\u00a0"})", 200, kOk,
                 "send 5511912345678@c.us|oi"},
        BlankRow{"Base64RecipientLineSeparator", "/sendBase64",
                 R"({"destinatario":"\u2028\u0001","mensagem":"x"})", 400,
                 EnvelopeConteudo(400, MensagemJson("Destinatário inválido")), ""},
        BlankRow{"Base64ContentBetweenBlanks", "/sendBase64",
                 R"({"destinatario":"11912345678","mensagem":"\t ol\u00e1 \u00a0"})", 200, kOk,
                 "send 5511912345678@c.us|\t olá \u00a0"}),
    [](const auto &info) { return info.param.name; });
