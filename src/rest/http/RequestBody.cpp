/*
 * Stores a request body piece by piece as the parser delivers it, in memory or in a spool file.
 * The switch to file happens in init for a large announced length, or in append once a limit is
 * hit. From then on a set m_body.file sends later pieces to disk.
 */
#include "rest/http/RequestBody.h"

#include <boost/system/errc.hpp>

namespace errc = boost::system::errc;

void RequestBody::reader::init(const boost::optional<std::uint64_t> &length,
                               boost::beast::error_code &error)
{
    error = {};
    if (!m_body.store)
        return;
    // A body announced as large goes to disk from its first byte.
    if (length && *length > m_body.store->memoryPerBody())
        toFile(error);
}

bool RequestBody::reader::append(const char *data, std::size_t size,
                                 boost::beast::error_code &error)
{
    if (m_body.store && !m_body.file) {
        if (!m_body.lease)
            m_body.lease = m_body.store->lease();
        // With a limit of 100 and 60 bytes held, a piece of 50 makes 110: the 60 move to file and
        // the 50 follow below; exactly 100 may stay.
        if (m_body.memory.size() + size > m_body.store->memoryPerBody() ||
            !m_body.lease->grow(size))
            if (!toFile(error))
                return false;
    }
    if (!m_body.file) {
        m_body.memory.append(data, size);
        return true;
    }
    try {
        m_body.file->append({data, size});
    } catch (const std::exception &) {
        error = errc::make_error_code(errc::no_space_on_device);
        return false;
    }
    return true;
}

bool RequestBody::reader::toFile(boost::beast::error_code &error)
{
    try {
        m_body.file = m_body.store->spool();
        m_body.file->append(m_body.memory);
    } catch (const std::exception &) {
        m_body.file.reset();
        error = errc::make_error_code(errc::no_space_on_device);
        return false;
    }
    m_body.memory = std::string(); // gives the memory back, not just the size
    m_body.lease.reset();
    return true;
}
