#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

// The request as the connection reads it, before the router turns it into a RestRequest.
using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
