// What the capture's clock does to the ROM's samples, told from what no bit map changes:
// how often each bit toggles. Capture sample i shows ROM sample start + floor(i * s),
// for a step s that is 1 where the two clocks are one, a whole r where the capture takes
// one ROM sample in every r (r from 2 to 16), or 1/r where each ROM sample arrives r
// times. A bit carried by the data path, inverted or not, toggles as often as its ROM
// bit does r samples apart, or r times less often; a stuck bit never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace romcheck {

// s = every / repeats: 1/1, r/1 or 1/r.
struct clock_step {
    std::int32_t every = 1;
    std::int32_t repeats = 1;
    bool clear = false;  // the rates fit it clearly better than a step of 1, not only as well
    bool operator==(const clock_step&) const = default;
};

inline constexpr std::int32_t most_step = 16;

// The steps other than 1 whose toggle rates fit the capture's changing bits at least as
// well as a step of 1 does, within what chance leaves, the best first; at most
// steps.size() of them. Clear where the fit is better by more than that (a bit toggling
// half as often, as each sample twice makes it): a ramp taken every other sample fits a
// step of 2 only as well as the ramp one bit on, at a step of 1.
std::size_t likely_steps(std::span<const std::uint16_t> rom, std::span<const std::uint16_t> capture,
                         std::int32_t width, std::span<clock_step> steps);

}  // namespace romcheck
