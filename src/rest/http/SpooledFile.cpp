/*
 * Keeps bytes in an exclusively created temporary file, behind one descriptor that stays open for
 * the object's life. Appending and mapping go through that descriptor, so both keep working after
 * the file is renamed. The mutex guards the path and the ownership flag, which decide what the
 * destructor deletes.
 */
#include "rest/http/SpooledFile.h"

#include "util/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *kPrefix = "upload-";

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

std::shared_ptr<SpooledFile> SpooledFile::create(const fs::path &folder)
{
    std::string name = (folder / (std::string(kPrefix) + "XXXXXX")).string();
    // mkostemp creates the file exclusively with mode 0600.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        fail("cannot create a temporary file in " + folder.string());
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<SpooledFile> file(new SpooledFile);
    file->m_fd = fd;
    file->m_path = name;
    return file;
}

SpooledFile::~SpooledFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_owned)
        ::unlink(m_path.c_str());
}

void SpooledFile::append(std::string_view bytes)
{
    // write() may take fewer bytes than asked: of 10000 it may accept 6000, and the loop goes on
    // with the last 4000. m_size grows with each piece, so it also counts what was written before
    // a failure.
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write " + m_path.string());
        }
        bytes.remove_prefix(static_cast<size_t>(written));
        m_size += static_cast<std::uint64_t>(written);
    }
}

fs::path SpooledFile::path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

std::string SpooledFile::readAll() const
{
    const auto mapping = map();
    return std::string(mapping->view());
}

void SpooledFile::moveTo(const fs::path &dest) const
{
    std::lock_guard lock(m_mutex);
    if (m_owned && ::rename(m_path.c_str(), dest.c_str()) == 0) {
        auto &self = const_cast<SpooledFile &>(*this);
        self.m_path = dest;
        m_owned = false;
        return;
    }
    // Reached when the rename fails, for example across file systems, or when an earlier call
    // already handed the file over. m_owned stays as it is, so a temporary source is still removed
    // by the destructor.
    std::error_code error;
    fs::copy_file(m_path, dest, fs::copy_options::overwrite_existing, error);
    if (error)
        throw fs::filesystem_error("cannot write", dest, error);
}

SpooledFile::Mapping::~Mapping()
{
    if (data && size)
        ::munmap(const_cast<char *>(data), size);
}

std::shared_ptr<const SpooledFile::Mapping> SpooledFile::map() const
{
    auto mapping = std::make_shared<Mapping>();
    // mmap refuses a length of zero, so an empty file gets the default empty view.
    if (m_size == 0)
        return mapping;
    void *address = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
    if (address == MAP_FAILED)
        fail("cannot read " + path().string());
    mapping->data = static_cast<const char *>(address);
    mapping->size = m_size;
    return mapping;
}

// The length test matches the six characters mkostemp puts in place of the X's: 7 for "upload-"
// plus 6 makes 13.
int SpooledFile::removeLeftovers(const fs::path &folder)
{
    // Regular files of this user with our names only; a link is never followed out.
    return PrivateFiles::removeFiles(QString::fromStdString(folder.string()), [](const QString &n) {
        return n.startsWith(QLatin1String(kPrefix)) &&
               n.size() == qsizetype(std::strlen(kPrefix)) + 6;
    });
}
