#pragma once

#include "rest/http/BodyStore.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>

// A request body as a Beast body type: kept in memory up to the store's size per body and
// while the store's total allows, else written to a spool file as it arrives. Without a
// store everything stays in memory (tests, fuzzing).
struct RequestBody
{
    struct value_type
    {
        std::shared_ptr<BodyStore> store;
        std::string memory;                      // the body, unless it went to file
        std::shared_ptr<SpooledFile> file;       // the body, when it went to file
        std::shared_ptr<BodyStore::Lease> lease; // the memory above, counted in the store
        std::uint64_t size() const { return file ? file->size() : memory.size(); }
    };

    static std::uint64_t size(const value_type &body) { return body.size(); }

    class reader
    {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields> &, value_type &body) : m_body(body)
        {
        }

        void init(const boost::optional<std::uint64_t> &length, boost::beast::error_code &error);

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence &buffers, boost::beast::error_code &error)
        {
            std::size_t total = 0;
            for (auto it = boost::asio::buffer_sequence_begin(buffers);
                 it != boost::asio::buffer_sequence_end(buffers); ++it) {
                const boost::asio::const_buffer piece(*it);
                if (!append(static_cast<const char *>(piece.data()), piece.size(), error))
                    return total;
                total += piece.size();
            }
            return total;
        }

        void finish(boost::beast::error_code &error) { error = {}; }

    private:
        bool append(const char *data, std::size_t size, boost::beast::error_code &error);
        bool toFile(boost::beast::error_code &error);

        value_type &m_body;
    };
};
