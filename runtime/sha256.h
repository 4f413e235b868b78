// SHA-256 (FIPS 180-4) over bytes in memory, for digests that stand in a file in place of the
// identifiers they are made of.
#pragma once

#include <array>
#include <string_view>

namespace tolvane {

using Sha256Digest = std::array<unsigned char, 32>;

Sha256Digest Sha256(std::string_view bytes);

}  // namespace tolvane
