/*
 * Strips credential values from trace text and passes each traced line to a replaceable sink.
 * scrub_credentials walks the text line by line and keeps each line's own ending, and
 * Tracer::trace runs every line through it before the sink sees it. The sink is a shared pointer
 * swapped under the mutex, so a call already running keeps the sink it started with while setSink
 * installs another.
 */
#include "voip/signalling/ua/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace ua {

namespace {

// The name matches case-insensitively and may be followed by spaces or tabs before the colon, so
// "authorization :" matches but "Authorization-Info:" does not, because '-' is neither a blank nor
// a colon.
bool starts_with_header(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    if (strncasecmp(line.data(), name.data(), name.size()) != 0) return false;
    std::size_t i = name.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i < line.size() && line[i] == ':';
}

bool is_credential_header(std::string_view line) {
    return starts_with_header(line, "Authorization") ||
           starts_with_header(line, "Proxy-Authorization");
}

} // namespace

std::string scrub_credentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inCredential = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, next - pos);
        std::string_view body = line;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
        const std::string_view ending = line.substr(body.size());

        // A line that starts with a blank counts as folded only after a credential line.
        // inCredential stays set across dropped lines, so several folded lines in a row are all
        // removed, and an empty line ends the state.
        const bool continuation = inCredential && !body.empty() && (body[0] == ' ' || body[0] == '\t');
        if (is_credential_header(body)) {
            // The name is kept up to and including the colon: "Authorization: Digest
            // x\r\n\tresponse=y\r\n" becomes "Authorization: ***\r\n".
            out.append(body.substr(0, body.find(':') + 1));
            out.append(" ***");
            inCredential = true;
        } else if (continuation) {
            pos = next;  // folded continuation of a credential value: dropped with its line end
            continue;
        } else {
            out.append(body);
            inCredential = false;
        }
        out.append(ending);
        pos = next;
    }
    return out;
}

void Tracer::setSink(TraceSink sink) {
    std::shared_ptr<const TraceSink> next;
    if (sink) next = std::make_shared<const TraceSink>(std::move(sink));
    std::lock_guard<std::mutex> guard(mutex_);
    sink_ = std::move(next);
}

bool Tracer::enabled() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return sink_ != nullptr;
}

void Tracer::trace(int level, std::string_view line) const {
    std::shared_ptr<const TraceSink> sink;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Only the pointer copy happens under the lock. The sink runs unlocked, so it may itself
        // call setSink without deadlock.
        sink = sink_;
    }
    if (!sink) return;
    (*sink)(level, scrub_credentials(line));
}

void Tracer::tracef(int level, const char* format, ...) const {
    if (!enabled()) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf only measures the length and uses up its va_list, so it works on a copy
    // and args stays usable for the real write.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        va_end(args);
        return;
    }
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    trace(level, std::string_view(buffer.data(), static_cast<std::size_t>(needed)));
}

} // namespace ua
