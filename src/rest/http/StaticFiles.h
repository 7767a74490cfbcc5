#pragma once

#include "rest/http/FileHandle.h"
#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unordered_map>

// The static root: a GET of a path no route claims is looked up beneath this folder. Nothing
// outside it is ever served (the kernel resolves each path beneath the open folder), nor a
// name starting with a dot.
class StaticFiles
{
public:
    // Files up to this size are answered from memory, larger ones streamed.
    static constexpr off_t kInlineFileBytes = 64 * 1024;

    // Empty serves none.
    void setRoot(const std::filesystem::path &root);
    // The file's reply, or 404 (and ApiError 403 for a path that climbs out of the folder).
    RestResponse answer(const RestRequest &request) const;

private:
    using Clock = std::chrono::steady_clock;

    // The static root as found, the folder held open for lookups beneath it, and the small
    // files read from it since it was opened: a file is read from disk at most once per opening
    // of the folder (once a second), like the folder itself.
    struct RootFolder
    {
        RootFolder(std::filesystem::path p, int fd, Clock::time_point at)
            : path(std::move(p)), dir(fd), opened(at)
        {
        }
        struct File
        {
            std::string body;
            std::string contentType;
        };
        std::shared_ptr<const File> cached(const std::string &relative) const;
        void remember(const std::string &relative, const RestResponse &read) const;

        std::filesystem::path path;
        FileHandle dir;
        Clock::time_point opened;

    private:
        mutable std::mutex m_mutex;
        mutable std::unordered_map<std::string, std::shared_ptr<const File>> m_files;
        mutable size_t m_bytes = 0;
    };
    std::shared_ptr<const RootFolder> rootFolder() const;
    RestResponse readFile(const RootFolder &folder, const std::filesystem::path &relative) const;

    mutable std::mutex m_mutex;
    std::filesystem::path m_root;
    mutable std::shared_ptr<const RootFolder> m_folder; // of m_root, once it exists
};
