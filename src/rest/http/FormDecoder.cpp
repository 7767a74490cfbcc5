/*
 * Turns form bodies into RestParam entries. parseUrlEncoded splits the text at its separators and
 * then percent-decodes the pieces; parseMultipart walks from delimiter to delimiter, reads the
 * part headers through headerParameter and hands file contents to the caller's sink. Both append
 * to the caller's vector. Broken multipart framing ends in an ApiError with status 400, whereas
 * odd percent sequences are kept as text.
 */
#include "rest/http/FormDecoder.h"

#include "rest/http/ApiError.h"

#include <boost/beast/core/string.hpp>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Being noreturn, it lets the callers go on after a failed test as if the test had passed.
[[noreturn]] void malformed()
{
    throw ApiError(400, "Formulário multipart malformado");
}

// Reads the header lines of one part (up to the blank line) into the parameter.
void parsePartHeaders(std::string_view headers, RestParam &param)
{
    while (!headers.empty()) {
        const size_t end = headers.find("\r\n");
        const std::string_view line = headers.substr(0, end);
        // The last header line comes without its line end, so a missing CRLF means "take the rest"
        // and ends the loop.
        headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            malformed();
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (boost::beast::iequals(name, "Content-Disposition")) {
            param.name = FormDecoder::headerParameter(value, "name").value_or("");
            // The presence of "filename" alone makes the part a file, even when the name is empty.
            if (auto fileName = FormDecoder::headerParameter(value, "filename")) {
                param.isFile = true;
                param.fileName = std::move(*fileName);
            }
        } else if (boost::beast::iequals(name, "Content-Type")) {
            param.contentType = std::string(value);
        }
    }
}

} // namespace

std::string FormDecoder::percentDecode(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Two characters must follow the percent sign: "%41" gives 4 * 16 + 1 = 65, "A", while
        // "%4" and "%zz" stay as written. A decoded "%2B" skips the plus rule below and remains a
        // plus sign.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += (c == '+' && plusIsBlank) ? ' ' : c;
    }
    return out;
}

// Splitting comes before decoding, so "%26" and "%3D" stay data and never separate fields.
// "a=1&&b" gives a with "1" and b with an empty value; the empty field between is dropped.
void FormDecoder::parseUrlEncoded(std::string_view text, std::vector<RestParam> &params)
{
    while (!text.empty()) {
        const size_t end = text.find('&');
        const std::string_view field = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (field.empty())
            continue;
        const size_t equals = field.find('=');
        RestParam param;
        param.name = percentDecode(field.substr(0, equals), true);
        if (equals != std::string_view::npos)
            param.value = percentDecode(field.substr(equals + 1), true);
        params.push_back(std::move(param));
    }
}

// An error can come after earlier parts were appended, so on an exception params may hold part of
// the form.
void FormDecoder::parseMultipart(std::string_view body, std::string_view boundary,
                                 std::vector<RestParam> &params, const FileSink &keepFile)
{
    if (boundary.empty() || boundary.size() > 200)
        malformed();
    const std::string delimiter = "--" + std::string(boundary);
    // The line break before a delimiter belongs to the delimiter, which keeps it out of the part's
    // content.
    const std::string nextDelimiter = "\r\n" + delimiter;
    // The first delimiter starts the body or follows a preamble line.
    size_t pos;
    if (body.starts_with(delimiter)) {
        pos = delimiter.size();
    } else {
        pos = body.find(nextDelimiter);
        if (pos == std::string_view::npos)
            malformed();
        pos += nextDelimiter.size();
    }
    for (;;) {
        // pos stands right after a delimiter here and is at most body.size(); compare would throw
        // std::out_of_range beyond that.
        if (body.compare(pos, 2, "--") == 0)
            return; // closing delimiter; the epilogue is ignored
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos; // transport padding
        if (body.compare(pos, 2, "\r\n") != 0)
            malformed();
        pos += 2;
        const size_t headersEnd = body.find("\r\n\r\n", pos);
        // A part without headers has its blank line right away.
        const bool noHeaders = body.compare(pos, 2, "\r\n") == 0;
        if (!noHeaders && headersEnd == std::string_view::npos)
            malformed();
        RestParam param;
        if (!noHeaders)
            parsePartHeaders(body.substr(pos, headersEnd - pos), param);
        // Steps over the blank line: two bytes when there are no headers, four when the last
        // header's own line end comes first.
        pos = noHeaders ? pos + 2 : headersEnd + 4;
        const size_t contentEnd = body.find(nextDelimiter, pos);
        if (contentEnd == std::string_view::npos)
            malformed();
        // A part without a name is passed over without an error.
        if (!param.name.empty()) {
            const std::string_view content = body.substr(pos, contentEnd - pos);
            // With a sink the file's bytes go there and value stays empty; without one they are
            // copied into value like a normal field. The view handed to the sink points into body.
            if (param.isFile && keepFile)
                param.spooled = keepFile(content);
            else
                param.value = std::string(content);
            params.push_back(std::move(param));
        }
        pos = contentEnd + nextDelimiter.size();
    }
}

// Drops the parameters and the letter case: "Text/HTML; charset=utf-8" gives "text/html".
std::string FormDecoder::mediaType(std::string_view contentType)
{
    return lowerCase(trimmed(contentType.substr(0, contentType.find(';'))));
}

// Compares whole keys in any letter case, so "name" is not found inside "filename". Gives nullopt
// when the parameter is absent, and an empty string when it is present without a value.
std::optional<std::string> FormDecoder::headerParameter(std::string_view headerValue,
                                                        std::string_view name)
{
    // Walks "type; a=1; b="x;y"" keeping track of quotes so a ';' inside one does not split.
    size_t pos = headerValue.find(';');
    while (pos != std::string_view::npos && pos < headerValue.size()) {
        ++pos;
        while (pos < headerValue.size() && (headerValue[pos] == ' ' || headerValue[pos] == '\t'))
            ++pos;
        const size_t equals = headerValue.find('=', pos);
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = trimmed(headerValue.substr(pos, equals - pos));
        std::string value;
        size_t i = equals + 1;
        if (i < headerValue.size() && headerValue[i] == '"') {
            // No backslash escapes: browsers send file names (even "C:\\x\\y") as they are.
            for (++i; i < headerValue.size() && headerValue[i] != '"'; ++i)
                value += headerValue[i];
            // The search for the next ';' starts at the closing quote, past any inside the value.
            // With no closing quote the value runs to the end and the walk stops.
            pos = headerValue.find(';', i);
        } else {
            pos = headerValue.find(';', i);
            // When no ';' follows, pos is npos and the length pos - i is huge; substr cuts it to
            // the rest of the text.
            value = std::string(trimmed(headerValue.substr(i, pos - i)));
        }
        if (boost::beast::iequals(key, name))
            return value;
    }
    return std::nullopt;
}
