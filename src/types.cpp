/*
 * Draws one random seed during static initialization and returns that same value thereafter.
 */
#include "types.hpp"

#include <random>

namespace vantrel {
namespace {

std::uint64_t draw_seed() {
  std::random_device device;
  // Widening first keeps the high draw's bits through the shift.
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

const std::uint64_t seed_of_this_process = draw_seed();

}  // namespace

std::uint64_t process_hash_seed() noexcept { return seed_of_this_process; }

}  // namespace vantrel
