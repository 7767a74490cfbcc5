#include "rest/http/StaticFiles.h"

#include "rest/http/ApiError.h"
#include "rest/http/ContentTypes.h"
#include "rest/http/ErrorReply.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The request path as a path below the root, or nullopt when it climbs above it.
std::optional<fs::path> relativeInside(std::string_view requestPath)
{
    fs::path relative;
    int depth = 0;
    size_t start = 0;
    while (start <= requestPath.size()) {
        // Backslashes separate too: a Windows client may send them.
        size_t end = requestPath.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = requestPath.size();
        const std::string_view segment = requestPath.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (--depth < 0)
                return std::nullopt;
            relative = relative.parent_path();
            continue;
        }
        ++depth;
        relative /= std::string(segment);
    }
    return relative;
}

// Names starting with a dot (".htpasswd", ".git") are never served.
bool isHidden(const fs::path &relative)
{
    for (const auto &part : relative)
        if (part.native().starts_with('.'))
            return true;
    return false;
}

bool isWithin(const fs::path &root, const fs::path &file)
{
    auto r = root.begin(), f = file.begin();
    for (; r != root.end(); ++r, ++f)
        if (f == file.end() || *r != *f)
            return false;
    return f != file.end();
}

// Reads exactly size bytes from the start; false when the file is not that size any more.
bool readWhole(int fd, off_t size, std::string &out)
{
    out.resize(static_cast<size_t>(size) + 1); // one byte more shows a file that grew
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return got == static_cast<size_t>(size);
}

} // namespace

void StaticFiles::setRoot(const fs::path &root)
{
    std::lock_guard lock(m_mutex);
    m_root = root;
    m_folder.reset();
}

// Held open so that a lookup is one call, not three (open the folder, open beneath it, close
// the folder); opened again every second, so a folder replaced meanwhile is soon picked up.
std::shared_ptr<const StaticFiles::RootFolder> StaticFiles::rootFolder() const
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    if (m_folder && now - m_folder->opened < std::chrono::seconds(1))
        return m_folder;
    std::error_code error;
    fs::path path = fs::canonical(m_root, error);
    if (error)
        return m_folder = nullptr; // not there (yet): asked again next time
    const int dir = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return m_folder = nullptr;
    m_folder = std::make_shared<const RootFolder>(std::move(path), dir, now);
    return m_folder;
}

namespace {
const char *const kOutside = "Acesso negado: o caminho sai da pasta de arquivos públicos";

// Unknown paths are the common case of a scan: answered without unwinding, from one reply.
RestResponse notFound()
{
    static const RestResponse reply = ErrorReply(404, "Recurso não encontrado");
    return reply;
}

// What the folder keeps of the files read from it.
constexpr size_t kCachedFilesMax = 256;
constexpr size_t kCachedBytesMax = 4 * 1024 * 1024;
} // namespace

std::shared_ptr<const StaticFiles::RootFolder::File>
StaticFiles::RootFolder::cached(const std::string &relative) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(relative);
    return it == m_files.end() ? nullptr : it->second;
}

void StaticFiles::RootFolder::remember(const std::string &relative, const RestResponse &read) const
{
    std::lock_guard lock(m_mutex);
    if (m_files.size() >= kCachedFilesMax || m_bytes + read.body.size() > kCachedBytesMax)
        return;
    if (m_files.emplace(relative, std::make_shared<const File>(File{read.body, read.contentType}))
            .second)
        m_bytes += read.body.size();
}

RestResponse StaticFiles::answer(const RestRequest &request) const
{
    if (request.path().find('\0') != std::string::npos)
        return notFound();
    {
        std::lock_guard lock(m_mutex);
        if (m_root.empty())
            return notFound();
    }
    const auto relative = relativeInside(request.path());
    if (!relative)
        throw ApiError(403, kOutside);
    if (relative->empty() || isHidden(*relative))
        return notFound();
    const auto folder = rootFolder();
    if (!folder)
        return notFound();
    if (const auto file = folder->cached(relative->native())) {
        RestResponse response;
        response.body = file->body;
        response.contentType = file->contentType;
        return response;
    }
    RestResponse response = readFile(*folder, *relative);
    if (response.statusCode == 200 && response.file.empty())
        folder->remember(relative->native(), response);
    return response;
}

RestResponse StaticFiles::readFile(const RootFolder &folder, const fs::path &relative) const
{
    const fs::path &root = folder.path;
    // The kernel resolves the path and refuses any step (a symbolic link too) that leaves
    // the root: one call instead of reading every link on the way.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY; // a FIFO must not block us
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(
        ::syscall(SYS_openat2, folder.dir.get(), relative.c_str(), &how, sizeof how));
    const int openError = errno;
    auto handle = std::make_shared<FileHandle>(fd);
    if (fd < 0 && openError == ENOSYS) {
        // An older kernel: resolve every link ourselves.
        std::error_code error;
        const fs::path file = fs::canonical(root / relative, error);
        if (error)
            return notFound();
        if (!isWithin(root, file))
            throw ApiError(403, kOutside);
        handle = std::make_shared<FileHandle>(
            ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    } else if (fd < 0) {
        if (openError == EXDEV)
            throw ApiError(403, kOutside);
        return notFound();
    }
    struct stat info
    {
    };
    if (handle->get() < 0 || ::fstat(handle->get(), &info) != 0 || !S_ISREG(info.st_mode))
        return notFound();
    RestResponse response;
    fs::path file = root / relative;
    response.contentType = ContentTypes::forFile(file);
    // A small file (most of a web page) is read here, in one call, and answered from memory;
    // a larger one is streamed from the open file.
    if (info.st_size <= kInlineFileBytes && readWhole(handle->get(), info.st_size, response.body))
        return response;
    response.body.clear();
    ::lseek(handle->get(), 0, SEEK_SET);
    response.file = std::move(file);
    response.openedFile = std::move(handle);
    return response;
}
