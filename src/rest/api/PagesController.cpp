#include "rest/api/PagesController.h"

#include "rest/api/PageFiles.h"
#include "rest/api/StatusTexts.h"
#include "rest/auth/RequestOrigin.h"
#include "util/UiThread.h"

#include <stdexcept>

namespace {

const char *const kHtml = "text/html; charset=utf-8";

const QString kMaster = QStringLiteral(".\\assets\\pages\\master.html");
const QString kMainBody = QStringLiteral(".\\assets\\pages\\main\\main.html");
const QString kMainScript = QStringLiteral(".\\Assets\\js\\main\\Func_main.js");
const QString kMainMenu = QStringLiteral(".\\assets\\pages\\main\\main_menu.html");
const QString kAutenticaBody =
    QStringLiteral(".\\assets\\pages\\AutenticaWhatsapp\\AutenticaWhatsapp.html");
const QString kAutenticaScript =
    QStringLiteral(".\\Assets\\js\\AutenticaWhatsapp\\Func_AutenticaWhatsap.js");
const QString kAutenticaMenu =
    QStringLiteral(".\\assets\\pages\\AutenticaWhatsapp\\AutenticaWhatsapp_menu.html");

// A speech bubble with a handset, drawn for the 448 x 512 view box.
const char *const kWhatsappIconPath =
    " d=\"M224 72C122 72 40 154 40 256c0 34 9 66 26 94L40 440l94-25c27 15 58 23 90 23 102 0 "
    "184-82 184-182S326 72 224 72zm0 40c80 0 144 64 144 144s-64 142-144 142c-28 0-55-8-78-22"
    "l-7-4-55 15 15-53-5-7c-15-23-24-50-24-79 0-80 64-136 154-136zm-56 78c-6 0-16 3-20 13"
    "-5 11-9 27 2 51 10 22 38 58 78 74 33 13 47 12 58 8 11-4 24-16 26-28 2-11 1-16-3-18"
    "l-34-17c-5-2-8-1-11 3l-14 18c-3 3-6 4-11 2-11-5-34-17-51-47-3-5 0-8 3-11l10-12"
    "c3-4 4-7 2-11l-15-36c-3-7-8-8-15-8z\"/>";

const QString kCrLf = QStringLiteral("\r\n");

QString line2()
{
    return QStringLiteral("     <meta http-equiv=\"refresh\" content=\"2; URL='./'\" /> ");
}

QString line7()
{
    return QStringLiteral(
        "               <img src=\"./assets/imgs/png/logo500px.png\" alt=\"QrCode "
        "Autenticação WhatsApp\" style=\"max-height: 600px; width: auto;\">");
}

QString heading(const QString &text, const QString &tail = QStringLiteral(" "))
{
    return QStringLiteral("                 <h2 class=\"text-primary\">") + text +
           QStringLiteral("</h2>") + tail;
}

const QString kRow = QStringLiteral("         <div class=\"row\"> ");
const QString kCol =
    QStringLiteral("             <div class=\"col-12\" style=\"text-align: center;\"> ");
const QString kColEnd = QStringLiteral("             </div> ");
const QString kRowEnd = QStringLiteral("         </div> ");
const QString kBlank2 = QStringLiteral("  ");

// The opening of the fragments that send the browser back to the home page after two seconds.
QStringList refreshOpening()
{
    return {QStringLiteral(" <head> "), line2(), QStringLiteral(" </head> "), kRow, kCol};
}

QString statusText(TStatusType status)
{
    return QString::fromStdString(TextoStatusWhatsapp(status));
}

bool showsLogout(TStatusType status)
{
    return status == Inject_Initialized || status == Inject_Initializing ||
           status == Server_Connected || status == Server_ConnectedDown;
}

} // namespace

PagesController::PagesController(std::shared_ptr<DashboardEngine> engine,
                                 std::shared_ptr<DashboardAccess> access)
    : m_engine(std::move(engine)), m_access(std::move(access))
{
    if (!m_engine || !m_access)
        throw std::invalid_argument("PagesController needs an engine and an access rule");
}

void PagesController::install(Router &router, std::shared_ptr<PagesController> controller)
{
    using Page = QString (PagesController::*)();
    struct Entry
    {
        const char *path;
        Page page;
        bool sameOriginOnly; // changes state or shows the QR code
    };
    const Entry pages[] = {
        {"/main", &PagesController::main, false},
        {"/autenticar", &PagesController::autenticar, true},
        {"/whatsapp_qrcode", &PagesController::whatsapp_qrcode, true},
        {"/whatsapp_logof", &PagesController::whatsapp_logof, true},
    };
    for (const Entry &entry : pages) {
        RouteOptions options;
        options.preflight = std::make_shared<const RestHandler>(
            [controller, entry](const RestRequest &request, RestResponse &response) {
                if (!controller->admit(request, entry.sameOriginOnly, response))
                    return;
                response.contentType = kHtml;
            });
        router.addRoute(
            entry.path,
            [controller, entry](const RestRequest &request, RestResponse &response) {
                if (!controller->admit(request, entry.sameOriginOnly, response))
                    return;
                response.contentType = kHtml;
                response.body = ((*controller).*entry.page)().toStdString();
            },
            options);
    }
}

bool PagesController::admit(const RestRequest &request, bool sameOriginOnly,
                            RestResponse &response) const
{
    // No other origin may read a page, nor show one in a frame of its own.
    response.cors = false;
    response.headers = {{"X-Frame-Options", "DENY"},
                        {"Content-Security-Policy", "frame-ancestors 'none'"}};
    std::optional<RestResponse> refusal;
    if (sameOriginOnly && RequestOrigin::foreign(request))
        refusal = RequestOrigin::refusal();
    else
        refusal = m_access->check(request);
    if (!refusal)
        return true;
    refusal->cors = false;
    refusal->headers.insert(refusal->headers.end(), response.headers.begin(),
                            response.headers.end());
    response = std::move(*refusal);
    return false;
}

QString PagesController::masterPage()
{
    return requiredFile(kMaster);
}

QString PagesController::requiredFile(const QString &file)
{
    if (auto text = PageFiles::read(file))
        return *text;
    throw std::runtime_error("arquivo de página não encontrado: " + file.toStdString());
}

QString PagesController::scriptBlock(const QString &file)
{
    const auto script = PageFiles::read(file);
    return script ? QStringLiteral("<script>") + *script + QStringLiteral("</script>") : QString();
}

QString PagesController::fileOrDefault(const QString &file, const QString &objectName)
{
    return PageFiles::read(file).value_or(PageComposer::defaultElement(objectName));
}

QString PagesController::menuWhatsLogof()
{
    return QStringLiteral("<li class=\"nav-item menu-open\">"
                          "    <a href=\"./whatsapp_logof\" class=\"nav-link\">"
                          "        <svg class=\"nav-icon\" height=\"2em\" viewBox=\"0 0 448 512\">"
                          "            <path") +
           QString::fromLatin1(kWhatsappIconPath) +
           QStringLiteral("        </svg>"
                          "        <p>Whatsapp logout</p>"
                          "    </a>"
                          "</li>");
}

std::vector<PageComposer::Item> PagesController::mainItems(TStatusType status) const
{
    return {
        {QStringLiteral("{%LabelMenu%}"),
         fileOrDefault(kMainMenu, QStringLiteral("main_LabelMenu"))},
        {QStringLiteral("{%formname%}"), QStringLiteral("Home")},
        {QStringLiteral("{%main_corWhatsOn%}"),
         status == Inject_Initialized ? QStringLiteral(" style=\"fill: #00d138;\" ") : QString()},
        {QStringLiteral("{%main_WhatsTitleMenu%}"), statusText(status)},
        {QStringLiteral("{%main_menuwhatsLogof%}"),
         showsLogout(status) ? menuWhatsLogof() : QString()},
    };
}

std::vector<PageComposer::Item> PagesController::autenticarItems()
{
    return {
        {QStringLiteral("{%dwsidemenu%}"),
         fileOrDefault(kAutenticaMenu, QStringLiteral("dwsidemenu_AutenticaWhatsapp"))},
        {QStringLiteral("{%LabelMenu%}"),
         fileOrDefault(kAutenticaMenu, QStringLiteral("AutenticaWhatsapp_LabelMenu"))},
        {QStringLiteral("{%formname%}"), QStringLiteral("Autenticar no WhatsApp")},
        {QStringLiteral("{%meuloginname%}"),
         PageComposer::defaultElement(QStringLiteral("AutenticaWhatsapp_meuloginname"),
                                      QStringLiteral("Usuário"))},
        {QStringLiteral("{%imgUserLogado%}"),
         PageComposer::defaultElement(QStringLiteral("AutenticaWhatsapp_imgUserLogado"),
                                      QStringLiteral("dwcontextrule5"))},
    };
}

QString PagesController::main()
{
    const QString base = masterPage();
    const QString scripts = scriptBlock(kMainScript);
    const QString body = requiredFile(kMainBody);
    return PageComposer::compose(base, body, scripts, mainItems(m_engine->Status()));
}

QString PagesController::autenticar()
{
    const QString base = masterPage();
    const QString scripts = scriptBlock(kAutenticaScript);
    UiThread::run([this] { m_engine->AutenticarWhatsapp(); });
    const QString body = requiredFile(kAutenticaBody);
    return PageComposer::compose(base, body, scripts, autenticarItems());
}

QString PagesController::whatsapp_qrcode()
{
    masterPage();
    const TStatusType status = m_engine->Status();
    const QString text = statusText(status);
    if (status == Inject_Initialized)
        return (refreshOpening() << heading(text) << line7() << kColEnd << kRowEnd << kBlank2
                                 << kBlank2)
            .join(kCrLf);
    const QStringList qrcode = m_engine->qrcodeAut();
    if (qrcode.isEmpty())
        return QStringList{kRow, kCol, heading(text), line7(), kColEnd, kRowEnd, kBlank2}.join(
            kCrLf);
    // The code comes from the page in the browser: escaped, it can only ever be an attribute.
    QString qrText;
    for (const QString &qrLine : qrcode)
        qrText += qrLine + kCrLf;
    return QStringList{kRow,
                       kCol,
                       heading(text, QStringLiteral("  ")),
                       QStringLiteral("               <div class=\"card\"> <img "
                                      "class=\"card-img-top\" src=\"") +
                           qrText.toHtmlEscaped() +
                           QStringLiteral("\" alt=\"QrCode Autenticação WhatsApp\" > </div>"),
                       kColEnd,
                       kRowEnd,
                       kBlank2}
        .join(kCrLf);
}

QString PagesController::whatsapp_logof()
{
    masterPage();
    UiThread::run([this] {
        m_engine->Logtout();
        m_engine->Disconnect();
    });
    return (refreshOpening() << heading(QStringLiteral("Aguarde desconectando o whatsapp"))
                             << kColEnd << kRowEnd << kRow << kCol << line7() << kColEnd << kRowEnd
                             << kBlank2 << kBlank2)
        .join(kCrLf);
}
