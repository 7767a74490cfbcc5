#pragma once

#include "rest/http/RequestBody.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

// A request with its body in memory (built by hand, or parsed in tests and fuzzing).
using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
// The request as a connection reads it: a large body is already on disk.
using SpooledHttpRequest = boost::beast::http::request<RequestBody>;
