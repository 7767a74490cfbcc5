#pragma once

#include "rest/http/HttpTypes.h"
#include "rest/http/SpooledFile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The HTTP methods a handler can be asked with, in the order handlers know them.
enum class TRequestType { rtGet, rtPost, rtPut, rtPatch, rtDelete, rtOption };

// One request parameter: from the query string, a form field or an uploaded file.
struct RestParam
{
    std::string name;
    std::string value; // the file content for an uploaded file the host kept in memory
    bool isFile = false;
    // Where the host keeps a larger upload instead of value (removed with the request).
    std::shared_ptr<SpooledFile> spooled;
    std::string fileName;    // as the client sent it (may hold a folder part)
    std::string contentType; // of an uploaded file, when given

    // The content of an uploaded file, wherever the host keeps it.
    std::string content() const;
    // Writes the content of an uploaded file to dest (replacing it): a file the host kept on
    // disk is moved there when it can be, else copied. Throws std::runtime_error with the
    // reason when it cannot.
    void saveTo(const std::filesystem::path &dest) const;
};

// Who sent a request, as its connection saw it.
struct ClientInfo
{
    std::string address; // the peer's IP address as text; empty for requests built by hand
    bool loopback = false;
    bool secure = false; // arrived over TLS
};

// What a handler sees of a request. Texts are the bytes the client sent (UTF-8 as a rule).
class RestRequest
{
public:
    // Turns a parsed request into a RestRequest and decodes its parameters: query string,
    // then "application/x-www-form-urlencoded" or "multipart/form-data" bodies. Throws
    // ApiError(400) for a malformed form or a method this server does not route (405).
    static RestRequest fromHttp(HttpRequest &&request);
    // The same for a request read by a connection: a body on disk is parsed from there, and
    // uploaded files in it stay on disk (RestParam::spooled).
    static RestRequest fromHttp(SpooledHttpRequest &&request);
    static std::optional<TRequestType> requestTypeOf(std::string_view method);

    TRequestType method() const { return m_method; }
    const std::string &path() const { return m_path; }     // percent-decoded, without the query
    const std::string &target() const { return m_target; } // as sent
    // The raw body; one the host kept on disk is read into memory on this first call.
    const std::string &body() const;
    std::uint64_t bodySize() const;
    const std::vector<RestParam> &params() const { return m_params; }
    const std::vector<std::pair<std::string, std::string>> &headers() const { return m_headers; }

    // The first parameter of that name (names match exactly), or null.
    const RestParam *param(std::string_view name) const;
    // Every name later asked of param() is appended to names (the API document's check finds
    // out which parameters a handler reads this way).
    void recordParamLookups(std::shared_ptr<std::vector<std::string>> names)
    {
        m_paramLookups = std::move(names);
    }
    // Value of the first header of that name (names match in any letter case), or empty.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;

    const ClientInfo &client() const { return m_client; }
    void setClient(ClientInfo client) { m_client = std::move(client); }

    // For handler tests: a request built by hand.
    RestRequest(TRequestType method, std::string path, std::vector<RestParam> params = {},
                std::string body = {},
                std::vector<std::pair<std::string, std::string>> headers = {});

private:
    RestRequest() = default;
    static RestRequest fromHeader(const boost::beast::http::request_header<> &request);
    void decodeForm(std::string_view body, const std::shared_ptr<BodyStore> &store);

    TRequestType m_method = TRequestType::rtGet;
    std::string m_path;
    std::string m_target;
    mutable std::string m_body;
    std::shared_ptr<SpooledFile> m_bodyFile;
    std::shared_ptr<void> m_bodyLease; // the memory of m_body, while it counts for the host
    std::vector<RestParam> m_params;
    std::vector<std::pair<std::string, std::string>> m_headers;
    ClientInfo m_client;
    std::shared_ptr<std::vector<std::string>> m_paramLookups;
};
