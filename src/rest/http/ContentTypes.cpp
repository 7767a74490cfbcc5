/*
 * Looks up a file's extension, in any ASCII letter case, in a fixed table and falls back to a
 * plain byte stream.
 */
#include "rest/http/ContentTypes.h"

#include <array>
#include <utility>

std::string ContentTypes::forFile(const std::filesystem::path &file)
{
    // The array size must equal the number of rows; a larger one would end in null pointers, which
    // the comparison below cannot take.
    static constexpr std::array<std::pair<const char *, const char *>, 22> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".map", "application/json; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".xml", "application/xml; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".pdf", "application/pdf"},
        {".wasm", "application/wasm"},
    }};
    // Only the last extension counts, dot included: "a.min.JS" gives ".js". A name without one, or
    // a dot file such as ".html", gives an empty string and so the fallback.
    std::string extension = file.extension().string();
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const auto &[ext, type] : kTypes)
        if (extension == ext)
            return type;
    return "application/octet-stream";
}
