#include "rest/api/AttachmentStore.h"

#include "app/TControllerTasks.h"
#include "rest/http/ApiError.h"

#include <cerrno>
#include <cstring>
#include <openssl/rand.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Upload folders carry this prefix, so cleaning up never touches anything else there.
constexpr std::string_view kPrefix = "envio-";

std::string randomSuffix()
{
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random numbers for the upload folder");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// The longest file name the file system takes (NAME_MAX on Linux), in bytes.
constexpr size_t kMaxNameBytes = 255;

// A folder of our own: created here, now, by this call.
fs::path makeUniqueFolder(const fs::path &parent)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        fs::path candidate = parent / (std::string(kPrefix) + randomSuffix());
        if (::mkdir(candidate.c_str(), 0700) == 0)
            return candidate;
        if (errno != EEXIST)
            throw fs::filesystem_error("mkdir", candidate,
                                       std::error_code(errno, std::generic_category()));
    }
    throw fs::filesystem_error("mkdir", parent, std::make_error_code(std::errc::file_exists));
}

// The refusal for a failed step: the client reads what went wrong without any server path
// (an OS error's own text names one); the whole text goes to the error log.
ApiError storeFailure(const std::string &step, const std::exception &error)
{
    const auto *system = dynamic_cast<const std::system_error *>(&error);
    const std::string reason = system ? ": " + system->code().message() : std::string();
    return ApiError(500, step + reason).logging(step + ": " + error.what());
}

} // namespace

AttachmentStore::AttachmentStore(fs::path folder, std::chrono::milliseconds keep,
                                 DeletionScheduler scheduler)
    : m_folder(std::move(folder)), m_keep(keep), m_scheduler(std::move(scheduler))
{
}

std::string AttachmentStore::storedName(const std::string &clientName)
{
    // Windows clients send "C:\\pasta\\foto.jpg": both separators end a folder part.
    const size_t slash = clientName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? clientName : clientName.substr(slash + 1);
    // A name the file system cannot hold is refused like any other bad name; shortening it
    // would change the name the recipient sees.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos ||
        name.size() > kMaxNameBytes)
        throw ApiError(400, "Nome de arquivo inválido");
    return name;
}

fs::path AttachmentStore::store(const RestParam &upload) const
{
    const std::string name = storedName(upload.fileName);
    fs::path folder;
    try {
        folder = makeUniqueFolder(m_folder);
    } catch (const std::exception &error) {
        throw storeFailure("não foi possível criar a pasta do anexo", error);
    }
    try {
        const fs::path file = folder / name;
        upload.saveTo(file);
        return file;
    } catch (const std::exception &error) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw storeFailure("não foi possível gravar o anexo", error);
    }
}

void AttachmentStore::scheduleDeletion(const fs::path &stored) const
{
    const fs::path folder = stored.parent_path();
    const auto keep = m_keep;
    if (m_scheduler)
        return m_scheduler(folder, keep);
    // No thread waits meanwhile; when the tasks are ended first, the folder is left for the
    // next start to clean.
    TControllerTasks::ScheduleDeletion(QString::fromStdString(folder.string()), keep);
}

int AttachmentStore::removeLeftovers() const
{
    int removed = 0;
    std::error_code error;
    const auto limit = fs::file_time_type::clock::now() - m_keep;
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path path = it->path();
        if (!path.filename().string().starts_with(kPrefix))
            continue;
        std::error_code ignored;
        if (!it->is_directory(ignored) || it->is_symlink(ignored))
            continue;
        const auto written = fs::last_write_time(path, ignored);
        if (ignored || written > limit)
            continue;
        if (fs::remove_all(path, ignored) > 0 && !ignored)
            ++removed;
    }
    return removed;
}
