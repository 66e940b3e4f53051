// The search part of bench-server (search_bench.cpp).
#pragma once

int run_search_bench();
