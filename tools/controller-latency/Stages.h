#pragma once
// Where a knob move's time goes: the stage stamps the server and the test client keep
// when QUORVEL_STAGE_TRACE names a folder (platform/core/StageTrace.h), cut into the
// stretches between them for each move, and the typical moves (the middle fifth) set
// beside the slowest ones (the slowest twentieth and hundredth), ranked by the time each
// took over the one hop; then each stretch's own percentiles over all moves.
#include <cstdint>
#include <string>
#include <vector>

namespace Bench {

struct Move {
    std::uint64_t sent = 0;  // the controller's bytes handed to JACK
    std::uint64_t hop = 0;   // the same bytes at the benchmark's own JACK client (0: not seen)
    std::uint64_t done = 0;  // the client applied it (its "set" line's stamp)
};

// Prints the stretches of the moves from the stamps in the folder.
void ReportStages(const std::vector<Move>& moves, const std::string& folder);

} // namespace Bench
