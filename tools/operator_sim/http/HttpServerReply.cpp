/*
 * Factories for the replies a handler returns, and the reason phrase for a status line. Each
 * factory starts from a default-constructed reply, so any field it leaves alone keeps its default:
 * json keeps the JSON content type, and the two non-answering ones keep status 200 and an empty
 * body.
 */
#include "tools/operator_sim/http/HttpServerReply.h"

namespace operator_sim {

// Status comes second here but first in text, so json(body) alone gives status 200.
HttpServerReply HttpServerReply::json(std::string body, int status) {
    HttpServerReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

HttpServerReply HttpServerReply::text(int status, std::string body, std::string contentType) {
    HttpServerReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

HttpServerReply HttpServerReply::closeWithoutAnswer() {
    HttpServerReply reply;
    reply.action = Action::Close;
    return reply;
}

HttpServerReply HttpServerReply::neverAnswer() {
    HttpServerReply reply;
    reply.action = Action::Hang;
    return reply;
}

// Unlisted codes, valid ones such as 202 included, get "Unknown" rather than an error.
const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

} // namespace operator_sim
