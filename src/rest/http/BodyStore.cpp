/*
 * Counts the memory held by request bodies against one cap and opens spool files in a folder
 * prepared on first use.
 */
#include "rest/http/BodyStore.h"

#include "util/PrivateFiles.h"

namespace fs = std::filesystem;

bool BodyStore::Lease::grow(std::uint64_t bytes)
{
    // Adding first and testing afterwards needs no lock: with a cap of 100 and 90 taken, grow(20)
    // finds 110 and gives its 20 back.
    const std::uint64_t before = m_store->m_inMemory.fetch_add(bytes);
    if (before + bytes > m_store->m_memoryTotal) {
        m_store->m_inMemory -= bytes;
        return false;
    }
    m_bytes += bytes;
    return true;
}

BodyStore::BodyStore(fs::path folder, std::uint64_t memoryPerBody, std::uint64_t memoryTotal)
    : m_folder(std::move(folder)), m_memoryPerBody(memoryPerBody), m_memoryTotal(memoryTotal)
{
}

std::shared_ptr<SpooledFile> BodyStore::spool()
{
    if (!m_folderReady.load()) {
        // Only this user may look at what clients upload.
        PrivateFiles::makeFolder(QString::fromStdString(m_folder.string()));
        SpooledFile::removeLeftovers(m_folder);
        m_folderReady = true;
    }
    return SpooledFile::create(m_folder);
}
