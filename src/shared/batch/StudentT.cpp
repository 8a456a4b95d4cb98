/*
 * Looks the quantile up for few degrees of freedom and computes it from a series in 1/Nu for more,
 * so no iteration or numeric integration is needed.
 */
#include "StudentT.h"

#include <array>
#include <stdexcept>

namespace enclave::batch {

namespace {

// t(0.975, k) for k = 1 .. 30 degrees of freedom.
constexpr std::array<long double, 30> kT975 = {
    12.7062047362L, 4.3026527297L, 3.1824463053L, 2.7764451052L, 2.5705818356L, 2.4469118511L,
    2.3646242516L,  2.3060041352L, 2.2621571628L, 2.2281388520L, 2.2009851601L, 2.1788128297L,
    2.1603686565L,  2.1447866879L, 2.1314495456L, 2.1199052992L, 2.1098155778L, 2.1009220402L,
    2.0930240544L,  2.0859634473L, 2.0796138447L, 2.0738730679L, 2.0686576104L, 2.0638985616L,
    2.0595385528L,  2.0555294386L, 2.0518305165L, 2.0484071418L, 2.0452296421L, 2.0422724563L,
};

}  // namespace

long double StudentT975(std::int64_t DegreesOfFreedom) {
  if (DegreesOfFreedom < 1) throw std::domain_error("no degrees of freedom");
  if (DegreesOfFreedom <= static_cast<std::int64_t>(kT975.size())) {
    // The table starts at one degree of freedom: 1 reads entry 0 and 30 reads entry 29, the last.
    return kT975[static_cast<std::size_t>(DegreesOfFreedom - 1)];
  }
  // Abramowitz and Stegun 26.7.5 around the normal quantile.
  const long double Z = 1.959963984540054235524594430520551527955L;
  const long double Z2 = Z * Z;
  const long double Nu = static_cast<long double>(DegreesOfFreedom);
  const long double G1 = (Z2 + 1) * Z / 4;
  const long double G2 = ((5 * Z2 + 16) * Z2 + 3) * Z / 96;
  const long double G3 = (((3 * Z2 + 19) * Z2 + 17) * Z2 - 15) * Z / 384;
  const long double G4 = ((((79 * Z2 + 776) * Z2 + 1482) * Z2 - 1920) * Z2 - 945) * Z / 92160;
  // Nested form of Z + G1/Nu + G2/Nu^2 + G3/Nu^3 + G4/Nu^4. The added terms shrink as Nu grows, so
  // the result falls towards Z; 31 is the first value to get here.
  return Z + (G1 + (G2 + (G3 + G4 / Nu) / Nu) / Nu) / Nu;
}

}  // namespace enclave::batch
