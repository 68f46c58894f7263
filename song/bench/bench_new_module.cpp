// Times NewModule on a growing song: each row is the cost of the calls that
// took the song from the previous size to this one. Linear numbering shows
// as a per-call time that grows with the song size, quadratic numbering as
// one that grows with its square.
#include "song/song.h"

#include <chrono>
#include <cstdio>

int main() {
    Song song;
    int made = 1;
    std::printf("%10s %12s %14s\n", "modules", "calls", "ns per call");
    for (int target : {2500, 5000, 10000, 20000}) {
        const int calls = target - made;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) {
            song.NewModule();
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        made = target;
        const double ns = std::chrono::duration<double, std::nano>(elapsed).count();
        std::printf("%10d %12d %14.0f\n", target, calls, ns / calls);
    }
    // The figure the goal names: 10,000 calls on a song that grows from 1.
    Song fresh;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i) {
        fresh.NewModule();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("10000 NewModule calls from a new song: %.1f ms\n", ms);
    return 0;
}
