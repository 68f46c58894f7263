// Writes BYTES bytes to OUT through one FileReplacer, in pieces of one mebibyte (as dd bs=1M
// does), for fileio/bench/run.sh to time against dd.
#include "fileio/file_replacer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_replace OUT BYTES\n");
        return 2;
    }
    const unsigned long long total = std::strtoull(argv[2], nullptr, 10);
    std::string piece(1 << 20, '\0');
    for (size_t i = 0; i < piece.size(); ++i) {
        piece[i] = static_cast<char>('a' + i % 26);
    }
    FileReplacer replacer(argv[1]);
    std::optional<std::string> error = replacer.Open();
    for (unsigned long long done = 0; !error && done < total; done += piece.size()) {
        const unsigned long long left = total - done;
        error = replacer.Write(left < piece.size() ? std::string_view(piece).substr(0, left)
                                                   : std::string_view(piece));
    }
    if (!error) {
        error = replacer.Commit();
    }
    if (error) {
        std::fprintf(stderr, "bench_replace: %s\n", error->c_str());
        return 1;
    }
    return 0;
}
