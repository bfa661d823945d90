#include "core/base/types.hpp"

#include <random>

namespace vantrel {
namespace {

std::uint64_t draw_seed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

std::uint64_t process_hash_seed() noexcept {
  // Drawn on first use, so containers built during static initialisation
  // hash with the same seed as everything after.
  static const std::uint64_t seed = draw_seed();
  return seed;
}

}  // namespace vantrel
