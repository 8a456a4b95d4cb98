#pragma once

#include <cstdint>

namespace enclave::batch {

// t(0.975, DegreesOfFreedom): the 97.5 % quantile of Student's t distribution, from a table
// up to 30 degrees of freedom and its Cornish-Fisher expansion beyond (within 3e-8 there).
// Throws std::domain_error below one degree of freedom.
long double StudentT975(std::int64_t DegreesOfFreedom);

}  // namespace enclave::batch
