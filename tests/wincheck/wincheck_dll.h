#pragma once

#ifdef HXWINCHECK_BUILD
#define HXWINCHECK_API extern "C" __declspec(dllexport)
#else
#define HXWINCHECK_API extern "C" __declspec(dllimport)
#endif

// Sums 1..n over `threads` threads that share one mutex-guarded total.
HXWINCHECK_API long long hxwincheck_sum(int n, int threads);
