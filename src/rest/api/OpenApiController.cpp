#include "rest/api/OpenApiController.h"

#include "rest/api/Router.h"
#include "rest/http/ApiError.h"
#include "util/AppFolder.h"

#include <QFile>
#include <stdexcept>

namespace {

const char *const kNotAllowed = "Método não permitido";

void requireGet(const RestRequest &request)
{
    if (request.method() != TRequestType::rtGet)
        throw ApiError(405, kNotAllowed);
}

std::string readDocument()
{
    QFile file(QStringLiteral(":/openapi/openapi.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("the API document is not built into the program");
    return file.readAll().toStdString();
}

} // namespace

void OpenApiController::install(Router &router)
{
    // The document is in memory: answered where the request was read. The page is a file.
    RouteOptions inMemory{.needsToken = false, .ignoreCase = false, .blocking = false};
    inMemory.preflight = RouteOptions::refusedPreflight(kNotAllowed);
    router.addRoute("/openapi.json", &OpenApiController::openapi, inMemory);
    RouteOptions page;
    page.preflight = inMemory.preflight;
    router.addRoute("/docs", &OpenApiController::docs, page);
}

const std::string &OpenApiController::document()
{
    static const std::string text = readDocument();
    return text;
}

void OpenApiController::openapi(const RestRequest &request, RestResponse &response)
{
    requireGet(request);
    response.statusCode = 200;
    response.body = document();
    response.headers.emplace_back("Cache-Control", "no-cache");
}

void OpenApiController::docs(const RestRequest &request, RestResponse &response)
{
    requireGet(request);
    QFile page(AppFolder::filePath(QString::fromLatin1(kDocsPage)));
    if (!page.open(QIODevice::ReadOnly))
        throw ApiError(404, "Página de referência da API não instalada (www/docs/index.html)");
    response.statusCode = 200;
    response.contentType = "text/html; charset=utf-8";
    response.body = page.readAll().toStdString();
    response.headers.emplace_back("Content-Security-Policy", kDocsPolicy);
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
}
