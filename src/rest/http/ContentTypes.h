#pragma once

#include <filesystem>
#include <string>

// Content type of a static file, by its extension.
class ContentTypes
{
public:
    static std::string forFile(const std::filesystem::path &file);
};
