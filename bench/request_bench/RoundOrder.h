#pragma once
// The order in which a benchmark's phases run from round to round: a balanced Latin
// square (Williams design) over n phases, so that over a full cycle of rounds each phase
// comes first equally often and directly follows each other phase equally often. A phase
// that leaves the server in a slow (or fast) state then weighs on every other phase alike.
// The cycle has n rounds for an even n and 2n for an odd n.
#include <cstddef>
#include <vector>

inline std::vector<std::vector<int>> balancedRoundOrders(int n)
{
    if (n <= 1)
        return { { 0 } };
    // The first row runs 0, 1, n-1, 2, n-2, ...; each further row adds one (mod n).
    std::vector<int> first { 0 };
    for (int j = 1; j < n; ++j)
        first.push_back(j % 2 == 1 ? (j + 1) / 2 : n - j / 2);
    std::vector<std::vector<int>> rows;
    for (int shift = 0; shift < n; ++shift) {
        std::vector<int> row;
        for (const int phase : first)
            row.push_back((phase + shift) % n);
        rows.push_back(row);
    }
    // For an odd n the rows reversed restore the balance of who follows whom.
    if (n % 2 == 1) {
        for (int i = 0; i < n; ++i) {
            const std::vector<int> forward = rows[std::size_t(i)];
            rows.emplace_back(forward.rbegin(), forward.rend());
        }
    }
    return rows;
}
