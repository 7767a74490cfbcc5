// The console's intake of page answers: filtering, console log, routing by kind, QR codes,
// and robustness against lines of any shape. No browser: lines come from a recording one.

#include "browser/ConsoleTestSupport.h"
#include "browser/console/TFrmQRCode.h"
#include "model/ConsoleLog.h"
#include "model/TChatList.h"
#include "model/TResponseConsoleMessage.h"
#include "support/QStringPrinter.h"
#include "util/TEngineTexts.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace console_test;

namespace {

// A PNG data URI big enough to count as a drawn QR code; seed makes it distinct.
QString qrDataUri(quint32 seed)
{
    QImage image(200, 200, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.bounded(2) ? 0xffffffu : 0xff000000u);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(png.toBase64());
}

QString qrLine(const QString &name, const QString &uri)
{
    return QString(R"({"name":"%1","result":{"AQrCode":"%2"}})").arg(name, uri);
}

// An answer whose result is the JSON text of {"result": inner}.
QString answer(const QString &name, const QString &innerJson)
{
    QString result = QString(R"({"result":%1})").arg(innerJson);
    result.replace("\\", "\\\\").replace("\"", "\\\"");
    return QString(R"({"name":"%1","result":"%2"})").arg(name, result);
}

class ConsoleIntakeTest : public ::testing::Test
{
protected:
    ConsoleIntakeTest()
    {
        TResultQRCodeClass::ClearLastQrCode();
        const QString folder = logDir.path() + "/";
        ConsoleLog::setSettingsProvider([folder] { return ConsoleLogSettings{folder, true}; });
        auto recording = std::make_unique<RecordingBrowser>();
        browser = recording.get();
        console = new TFrmConsole(nullptr, std::move(recording));
        owner.engine = false;
        owner.attach(*console);
        console->Connect();
        drainEvents();
        owner.notices.clear();
        browser->runs.clear();
    }
    ~ConsoleIntakeTest() override
    {
        delete console.data();
        ConsoleLog::setSettingsProvider({});
    }

    QString log() const
    {
        QString all;
        const QDir dir(logDir.path());
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            all += QString::fromLatin1(f.readAll());
        }
        return all;
    }

    QTemporaryDir logDir;
    OwnerStub owner;
    RecordingBrowser *browser = nullptr;
    QPointer<TFrmConsole> console;
};

} // namespace

TEST_F(ConsoleIntakeTest, LinesThatAreNotAnswersAreOnlyLogged)
{
    browser->line("carregando qrcode...");
    browser->line(R"({"result":[]})");
    browser->line(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})");
    const QString logged = log();
    EXPECT_TRUE(logged.contains("CONSOLE IGNORADO")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("carregando qrcode..."));
    EXPECT_FALSE(logged.contains("getUnreadMessages"));
    EXPECT_FALSE(logged.contains("{\"result\":[]}"));
    EXPECT_TRUE(owner.notices.empty());
}

TEST_F(ConsoleIntakeTest, UnknownAnswerIsLoggedAndLeavesTheQrWindowAlone)
{
    console->StartQrCode(Ft_Desktop, false);
    ASSERT_TRUE(console->FormQrCode()->Visible());
    owner.notices.clear();
    browser->line(R"({"name":"somethingNew","result":"abc"})");
    EXPECT_TRUE(log().contains("somethingNew"));
    EXPECT_TRUE(owner.notices.empty());
    EXPECT_TRUE(console->FormQrCode()->Visible());
    // Any known answer ends the QR presentation.
    browser->line(answer("getMyNumber", R"("5511999@c.us")"));
    EXPECT_FALSE(console->FormQrCode()->Visible());
}

TEST_F(ConsoleIntakeTest, EmptyChatListIsLoggedAgainAndRoutedNowhere)
{
    console->GetAllChats();
    const QString line = answer("getAllChats", "[]");
    browser->line(line);
    EXPECT_EQ(log().count("getAllChats"), 2);
    EXPECT_TRUE(owner.notices.empty());
    EXPECT_TRUE(console->GettingChats());
    EXPECT_EQ(console->ChatList(), nullptr);
}

TEST_F(ConsoleIntakeTest, EachKindReachesTheEngineTheWayItsRowSays)
{
    struct Route
    {
        QString line;
        TTypeHeader kind;
        QString value;        // PValue
        QString payloadClass; // class of PReturnClass, empty for none
    };
    const std::vector<Route> routes{
        {answer("getAllChats", R"([{"id":"55@c.us"}])"), Th_GetAllChats, "", "TChatList"},
        {answer("getUnreadMessages", R"([{"id":"55@c.us"}])"), Th_GetUnreadMessages, "",
         "TChatList"},
        {answer("getUnreadMessagesFromMe", R"([{"id":"55@c.us"}])"), Th_getUnreadMessagesFromMe, "",
         "TChatList"},
        {answer("getBatteryLevel", R"("87")"), Th_GetBatteryLevel, "87", "TResponseBattery"},
        {answer("getMyNumber", R"("5511999@c.us")"), Th_GetMyNumber, "5511999",
         "TResponseMyNumber"},
        {answer("getIsDelivered", R"("5511888@c.us")"), Th_getIsDelivered, "5511888@c.us",
         "TResponseIsDelivered"},
        {answer("GetCheckIsConnected", "true"), Th_GetCheckIsConnected, "",
         "TResponseCheckIsConnected"},
        {answer("getAllGroups", R"([{"id":"77@g.us"}])"), Th_getAllGroups, "", "TRetornoAllGroups"},
        {answer("GetMe", R"({"pushname":"Ana"})"), Th_GetMe, "", "TGetMeClass"},
        {answer("GetIncomingCall", R"("55@c.us")"), Th_GetIncomingCall, "", "TReturnIncomingCall"},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.line.toStdString());
        owner.notices.clear();
        browser->line(route.line);
        ASSERT_EQ(owner.notices.size(), 1u);
        EXPECT_EQ(owner.notices[0].kind, route.kind);
        EXPECT_EQ(owner.notices[0].value, route.value);
        EXPECT_EQ(owner.notices[0].payloadClass, route.payloadClass);
    }
    // The console keeps the last full chat list; unread lists are not kept.
    ASSERT_NE(console->ChatList(), nullptr);
    EXPECT_EQ(console->ChatList()->result.size(), 1u);
}

TEST_F(ConsoleIntakeTest, ContactsAndInviteLinksGoToTheEngineEventsNotTheNotification)
{
    browser->line(answer("getAllContacts", R"([{"id":"55@c.us"},{"id":"66@c.us"}])"));
    browser->line(answer("GetGroupInviteLink", R"("https://chat.whatsapp.com/AbC")"));
    EXPECT_EQ(owner.contactLists, std::vector<int>{2});
    ASSERT_EQ(owner.invites.size(), 1);
    EXPECT_TRUE(owner.invites[0].contains("https://chat.whatsapp.com/AbC"));
    EXPECT_TRUE(owner.notices.empty());
}

TEST_F(ConsoleIntakeTest, LostPhoneConnectionStopsEverythingAndForcesADisconnect)
{
    browser->line(answer("OnChangeConnect", "true"));
    EXPECT_TRUE(owner.notices.empty());
    browser->line(answer("OnChangeConnect", "false"));
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].kind, Th_ForceDisconnect);
    EXPECT_FALSE(console->TimerMonitoring()->isActive());
    EXPECT_FALSE(console->TimerConnect()->isActive());
    // The browser's events are detached: later answers and titles are not processed.
    browser->line(answer("getMyNumber", R"("5511999@c.us")"));
    browser->title("t");
    EXPECT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(console->PaginaId(), 0);
}

TEST_F(ConsoleIntakeTest, EachNewQrImageIsReportedOnceAndBothNamesNotifyTheWebKind)
{
    console->StartQrCode(Ft_Desktop, false);
    owner.notices.clear();
    const QString first = qrDataUri(1);
    browser->line(qrLine("getQrCode", first));
    browser->line(qrLine("getQrCodeWEB", first)); // same image: nothing new
    browser->line(qrLine("getQrCodeWEB", qrDataUri(2)));
    EXPECT_EQ(owner.qrCodes.size(), 2);
    EXPECT_EQ(owner.qrDecoded, 2);
    EXPECT_EQ(owner.qrCodes[0], first);
    EXPECT_EQ(owner.count(Th_GetQrCodeWEB), 3);
    EXPECT_EQ(owner.notices.size(), 3u);
    EXPECT_FALSE(console->FormQrCode()->Timg_QrCode.Picture.isNull());
    EXPECT_EQ(console->FormQrCode()->Caption(), EngineText(TXT_POINT_PHONE));

    // A capture pointing at an address instead of a picture only ends the QR window.
    browser->line(qrLine("getQrCode", "https://example/qr.png"));
    EXPECT_EQ(owner.qrCodes.size(), 2);
    EXPECT_FALSE(console->FormQrCode()->Visible());
}

TEST_F(ConsoleIntakeTest, LinesOfAnyShapeNeverEscapeTheIntake)
{
    const QString deep = QString("[").repeated(100000) + QString("]").repeated(100000);
    const QString huge = QString(R"({"name":"getAllChats","result":")") +
                         QString("x").repeated(8 * 1024 * 1024) + "\"}";
    const QStringList lines{
        "",
        "{\"",
        R"({"name":})",
        R"({"name":"getAllChats"})",
        R"({"name":"getAllChats","result":null})",
        R"({"name":"getAllChats","result":42})",
        R"({"name":"getAllChats","result":"{\"result\":{\"a\":1}}"})",
        R"({"name":"getAllChats","result":"{\"result\":[1,\"x\",null,[]]}"})",
        R"({"name":["x"],"result":"y"})",
        R"({"name":"GetMe","result":"x"})",
        R"({"name":"getQrCode","result":{"AQrCode":"data:image/png;base64,!!!"}})",
        R"({"name":"getQrCode","result":{"AQrCode":42}})",
        R"({"name":"OnChangeConnect","result":"{\"result\":\"talvez\"}"})",
        "{\"name\":\"getAllChats\",\"result\":\"" + deep + "\"}",
        "{\"" + deep,
        "{\"name\":\"getAllChats\",\"result\":" + deep + "}",
        huge,
        QString::fromUtf8("{\"name\":\"getMyNumber\",\"result\":\"\xff\xfe\x00\x01\"}"),
    };
    for (const QString &line : lines)
        EXPECT_NO_THROW(browser->line(line)) << line.left(80).toStdString();
    EXPECT_TRUE(console); // still here and working
    console->GetMyNumber();
    drainEvents();
    EXPECT_EQ(browser->scripts(), QStringList{"getMyNumber();"});
}

TEST_F(ConsoleIntakeTest, DispatchSkipsEnvelopesWithoutAKnownKind)
{
    TResponseConsoleMessage unknown(R"({"name":"nadaDisso","result":"{\"result\":[1]}"})");
    console->DispatchConsoleMessage(&unknown);
    TResponseConsoleMessage empty;
    console->DispatchConsoleMessage(&empty);
    console->DispatchConsoleMessage(nullptr);
    EXPECT_TRUE(owner.notices.empty());
}

TEST_F(ConsoleIntakeTest, PhoneBookTextBecomesAContactList)
{
    console->ProcessPhoneBook(R"({"result":[{"id":"55@c.us"}]})");
    console->ProcessPhoneBook("not json");
    EXPECT_EQ(owner.contactLists, (std::vector<int>{1, 0}));
}
