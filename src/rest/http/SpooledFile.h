#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// A private temporary file (mode 0600) that holds request data on disk instead of in memory.
// It is removed when the last owner lets go of it, unless moveTo() handed it over to its
// destination first.
class SpooledFile
{
public:
    // Creates an empty file in folder; throws std::runtime_error when it cannot.
    static std::shared_ptr<SpooledFile> create(const std::filesystem::path &folder);
    ~SpooledFile();

    SpooledFile(const SpooledFile &) = delete;
    SpooledFile &operator=(const SpooledFile &) = delete;

    // Appends; throws std::runtime_error when the disk refuses (full, quota).
    void append(std::string_view bytes);
    std::uint64_t size() const { return m_size; }
    std::filesystem::path path() const;

    // The whole content, read back into memory.
    std::string readAll() const;
    // Puts the content at dest (replacing it): a rename when dest is on the same file system,
    // which also hands the file over (it is no longer removed), else a copy.
    void moveTo(const std::filesystem::path &dest) const;

    // The content mapped read-only into memory; stays valid while the returned pointer lives.
    // Empty files map to an empty view.
    struct Mapping
    {
        ~Mapping();
        const char *data = nullptr;
        std::size_t size = 0;
        std::string_view view() const { return {data, size}; }
    };
    std::shared_ptr<const Mapping> map() const;

    // Removes files a crashed process left in folder (regular files of this user, of the names
    // this class creates, never through a link); answers how many.
    static int removeLeftovers(const std::filesystem::path &folder);

private:
    SpooledFile() = default;

    int m_fd = -1;
    std::uint64_t m_size = 0;
    mutable std::mutex m_mutex; // path and ownership change on moveTo
    std::filesystem::path m_path;
    mutable bool m_owned = true;
};
