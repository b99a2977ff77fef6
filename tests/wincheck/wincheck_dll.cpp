/*
 * Sums 1..n with thread t adding t+1, t+1+threads and so on, so each number is added once; n=10
 * over 4 threads gives thread 0 the numbers 1, 5 and 9.
 */
#include "wincheck_dll.h"

#include <mutex>
#include <thread>
#include <vector>

long long hxwincheck_sum(int n, int threads)
{
    long long total = 0;
    std::mutex m;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 1 + t; i <= n; i += threads) {
                std::lock_guard lock(m);
                total += i;
            }
        });
    for (auto& th : pool)
        th.join();
    return total;
}
