/*
 * Turns a parsed HTTP message into the request a handler sees, and looks up its parameters,
 * headers and body. Both fromHttp overloads first run fromHeader, which checks the method, splits
 * the target and copies the headers; decodeForm then needs those headers to find the Content-Type,
 * and decodes into the same m_params as the query. A body on disk is parsed through a mapping and
 * copied into m_body only when body() asks for it.
 */
#include "rest/http/RestRequest.h"

#include "rest/http/ApiError.h"
#include "rest/http/FormDecoder.h"
#include "util/PrivateFiles.h"

#include <boost/beast/core/string.hpp>
#include <cerrno>
#include <stdexcept>

namespace {

// The path part of a request target; an absolute-form target ("http://host/x") keeps its path.
std::string_view pathOfTarget(std::string_view target)
{
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() > scheme.size() &&
            boost::beast::iequals(target.substr(0, scheme.size()), scheme)) {
            const size_t slash = target.find('/', scheme.size());
            return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        }
    }
    if (target.empty() || target.front() != '/')
        throw ApiError(400, "Endereço da requisição inválido");
    return target;
}

} // namespace

// The match is exact, letter case included: "get" or "HEAD" gives nullopt, which fromHeader turns
// into a 405.
std::optional<TRequestType> RestRequest::requestTypeOf(std::string_view method)
{
    static constexpr std::pair<std::string_view, TRequestType> kMethods[] = {
        {"GET", TRequestType::rtGet},       {"POST", TRequestType::rtPost},
        {"PUT", TRequestType::rtPut},       {"PATCH", TRequestType::rtPatch},
        {"DELETE", TRequestType::rtDelete}, {"OPTIONS", TRequestType::rtOption},
    };
    for (const auto &[name, type] : kMethods)
        if (method == name)
            return type;
    return std::nullopt;
}

RestRequest RestRequest::fromHeader(const boost::beast::http::request_header<> &request)
{
    RestRequest out;
    const auto method = requestTypeOf(request.method_string());
    if (!method)
        throw ApiError(405, "Método HTTP não suportado");
    out.m_method = *method;
    out.m_target = std::string(request.target());

    // A view into out.m_target, so that copy has to be made first. For "/a?b=1" question is 2: the
    // path is "/a" and "b=1" is parsed. Splitting before decoding keeps an encoded %3F in the
    // path.
    const std::string_view target = pathOfTarget(out.m_target);
    const size_t question = target.find('?');
    out.m_path = FormDecoder::percentDecode(target.substr(0, question), false);
    if (question != std::string_view::npos)
        FormDecoder::parseUrlEncoded(target.substr(question + 1), out.m_params);

    for (const auto &field : request)
        out.m_headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return out;
}

void RestRequest::decodeForm(std::string_view body, const std::shared_ptr<BodyStore> &store)
{
    const std::string contentType = header("Content-Type");
    const std::string media = FormDecoder::mediaType(contentType);
    if (media == "application/x-www-form-urlencoded") {
        FormDecoder::parseUrlEncoded(body, m_params);
    } else if (media == "multipart/form-data") {
        const auto boundary = FormDecoder::headerParameter(contentType, "boundary");
        FormDecoder::FileSink keepOnDisk;
        // Without a store the sink stays empty; with one, each content passed to it gets a spool
        // file of its own.
        if (store)
            keepOnDisk = [&store](std::string_view content) {
                auto file = store->spool();
                file->append(content);
                return file;
            };
        FormDecoder::parseMultipart(body, boundary.value_or(""), m_params, keepOnDisk);
    }
}

RestRequest RestRequest::fromHttp(HttpRequest &&request)
{
    RestRequest out = fromHeader(request.base());
    out.m_body = std::move(request.body());
    out.decodeForm(out.m_body, nullptr);
    return out;
}

RestRequest RestRequest::fromHttp(SpooledHttpRequest &&request)
{
    RestRequest out = fromHeader(request.base());
    auto &body = request.body();
    if (!body.file) {
        out.m_body = std::move(body.memory);
        // The lease goes with the memory it counts, so the two are held together.
        out.m_bodyLease = std::move(body.lease);
        out.decodeForm(out.m_body, nullptr);
        return out;
    }
    out.m_bodyFile = std::move(body.file);
    // Read through a mapping: the pages come from the file, not from the heap.
    const auto mapping = out.m_bodyFile->map();
    // The mapping must live until decodeForm returns, since the body is passed as a view into it.
    out.decodeForm(mapping->view(), body.store);
    return out;
}

const std::string &RestRequest::body() const
{
    if (m_bodyFile && m_body.empty())
        m_body = m_bodyFile->readAll();
    return m_body;
}

std::uint64_t RestRequest::bodySize() const
{
    // The file is asked first because m_body stays empty until body() is called.
    return m_bodyFile ? m_bodyFile->size() : m_body.size();
}

std::string RestParam::content() const
{
    return spooled ? spooled->readAll() : value;
}

void RestParam::saveTo(const std::filesystem::path &dest) const
{
    if (spooled)
        return spooled->moveTo(dest);
    // An upload is the owner's only, like the spool file it might have been.
    errno = 0;
    if (!PrivateFiles::replace(QString::fromStdString(dest.string()),
                               QByteArray::fromRawData(value.data(), qsizetype(value.size())))) {
        // errno was cleared before the call, so an older code is not reported here; a failure that
        // sets none becomes EIO.
        const int code = errno ? errno : EIO;
        throw std::filesystem::filesystem_error("cannot write", dest,
                                                std::error_code(code, std::generic_category()));
    }
}

RestRequest::RestRequest(TRequestType method, std::string path, std::vector<RestParam> params,
                         std::string body, std::vector<std::pair<std::string, std::string>> headers)
    : m_method(method), m_path(std::move(path)), m_target(m_path), m_body(std::move(body)),
      m_params(std::move(params)), m_headers(std::move(headers))
{
}

const RestParam *RestRequest::param(std::string_view name) const
{
    // Recorded before the search, so names the request lacks are noted too.
    if (m_paramLookups)
        m_paramLookups->emplace_back(name);
    for (const auto &p : m_params)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::string RestRequest::header(std::string_view name) const
{
    for (const auto &[key, value] : m_headers)
        if (boost::beast::iequals(key, name))
            return value;
    return {};
}

// Tells a header sent with an empty value from a missing one; header() returns an empty string for
// both.
bool RestRequest::hasHeader(std::string_view name) const
{
    for (const auto &entry : m_headers)
        if (boost::beast::iequals(entry.first, name))
            return true;
    return false;
}
