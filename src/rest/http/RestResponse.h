#pragma once

#include "rest/http/FileHandle.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a handler answers: status, body and content type; the server adds the CORS headers.
struct RestResponse
{
    static constexpr const char *kJson = "application/json; charset=utf-8";

    int statusCode = 200;
    std::string body;
    std::string contentType = kJson;
    std::vector<std::pair<std::string, std::string>> headers; // extra headers
    // The CORS headers that let any origin read the reply; off for the dashboard pages.
    bool cors = true;
    // Set for a static file: its content is the body, streamed from disk.
    std::filesystem::path file;
    // The static file, already opened where it was checked (otherwise file is opened).
    std::shared_ptr<FileHandle> openedFile;
};
