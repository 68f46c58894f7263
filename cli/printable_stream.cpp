/*
 * Collects written text until a line ends, then sends the complete lines through PrintableText to
 * the target stream; a flush also sends the unfinished rest.
 */
#include "cli/printable_stream.h"

#include "fileio/printable.h"

PrintableStreamBuf::int_type PrintableStreamBuf::overflow(int_type c) {
    // An eof argument carries no character to store; not_eof gives a value that means success.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    pending_ += traits_type::to_char_type(c);
    if (c == '\n') {
        PassLines();
    }
    return c;
}

std::streamsize PrintableStreamBuf::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<size_t>(count));
    if (pending_.find('\n') != std::string::npos) {
        PassLines();
    }
    return count;
}

void PrintableStreamBuf::PassLines() {
    // Searching from the back takes all complete lines at once: of "ab\ncd\nef", only "ef" stays
    // pending.
    const size_t end = pending_.rfind('\n');
    if (end == std::string::npos) {
        return;
    }
    target_ << PrintableText(std::string_view(pending_).substr(0, end + 1));
    pending_.erase(0, end + 1);
}

int PrintableStreamBuf::sync() {
    PassLines();
    if (!pending_.empty()) {
        target_ << PrintableText(pending_);
        pending_.clear();
    }
    target_.flush();
    return target_ ? 0 : -1;
}
