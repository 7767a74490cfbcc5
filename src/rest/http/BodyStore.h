#pragma once

#include "rest/http/SpooledFile.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

// Where request bodies are kept while they arrive: a small body in memory, a larger one (or
// any body once the memory all connections may hold for bodies is taken) in a private file
// of the spool folder.
class BodyStore : public std::enable_shared_from_this<BodyStore>
{
public:
    // Memory that bodies of all connections hold at once, returned when the lease ends.
    class Lease
    {
    public:
        explicit Lease(std::shared_ptr<BodyStore> store) : m_store(std::move(store)) {}
        ~Lease() { m_store->m_inMemory -= m_bytes; }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        // False (and nothing taken) when the total would pass the cap.
        bool grow(std::uint64_t bytes);

    private:
        std::shared_ptr<BodyStore> m_store;
        std::uint64_t m_bytes = 0;
    };

    // folder is created (0700) on first need; leftovers of a crashed run are removed.
    BodyStore(std::filesystem::path folder, std::uint64_t memoryPerBody, std::uint64_t memoryTotal);

    std::uint64_t memoryPerBody() const { return m_memoryPerBody; }
    std::uint64_t inMemory() const { return m_inMemory.load(); }
    std::shared_ptr<Lease> lease() { return std::make_shared<Lease>(shared_from_this()); }
    // A new spool file; throws std::runtime_error when the folder or file cannot be made.
    std::shared_ptr<SpooledFile> spool();

private:
    std::filesystem::path m_folder;
    std::uint64_t m_memoryPerBody;
    std::uint64_t m_memoryTotal;
    std::atomic<std::uint64_t> m_inMemory{0};
    std::atomic<bool> m_folderReady{false};
};
