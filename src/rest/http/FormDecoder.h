#pragma once

#include "rest/http/RestRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Decoding of query strings and form bodies into request parameters.
class FormDecoder
{
public:
    // %XX sequences decoded (a broken one is kept as it is); '+' becomes a blank when asked.
    static std::string percentDecode(std::string_view text, bool plusIsBlank);
    // "a=1&b=2" appended to params in order; a field without '=' has an empty value.
    static void parseUrlEncoded(std::string_view text, std::vector<RestParam> &params);
    // Keeps the content of an uploaded file somewhere other than memory.
    using FileSink = std::function<std::shared_ptr<SpooledFile>(std::string_view content)>;
    // A "multipart/form-data" body appended to params; throws ApiError(400) when the body
    // does not follow the boundary layout. With a sink, uploaded files go there
    // (RestParam::spooled) instead of into RestParam::value.
    static void parseMultipart(std::string_view body, std::string_view boundary,
                               std::vector<RestParam> &params, const FileSink &keepFile = {});
    // Media type of a Content-Type value, lower-cased, without parameters.
    static std::string mediaType(std::string_view contentType);
    // A parameter of a header value ("boundary", "name", ...), unquoted.
    static std::optional<std::string> headerParameter(std::string_view headerValue,
                                                      std::string_view name);
};
