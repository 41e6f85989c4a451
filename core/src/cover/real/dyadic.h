// Dyadic: an exact rational m * 2^e, m an integer of any size, for the exact
// fallback of predicates on binary64 coordinates. Every finite double and
// every 64-bit integer is one, and sums, differences and products of them
// stay one, so a polynomial of doubles has an exact value and an exact sign.
//
// Layout. A sign, the magnitude |m| as 32-bit limbs, least significant
// first, and the binary exponent e as an int64_t.
//
// Invariants, held by every value made: zero has no limbs, a positive sign
// and exponent 0; any other value has a nonzero top limb and an odd |m| (the
// trailing zero bits moved into e). So each number has exactly one
// representation, and equality compares the fields.
//
// Cost. Sums align the operand of the larger exponent by shifting it left:
// O(n + d / 32) for magnitudes of n limbs and exponents d bits apart, which
// is a few thousand bits at most among products of doubles (2^-1074 ..
// 2^1024). Products are schoolbook, O(n1 * n2). Results allocate;
// Sign() and == do not. An exponent outside int64_t throws
// std::overflow_error.
//
// Example, the orientation of three points with no rounding:
//
//   const Dyadic det = (Dyadic(qx) - Dyadic(px)) * (Dyadic(ry) - Dyadic(py)) -
//                      (Dyadic(qy) - Dyadic(py)) * (Dyadic(rx) - Dyadic(px));
//   if (det.Sign() > 0) ...  // r lies left of the line p -> q
#ifndef TESSARY_CORE_DYADIC_H_
#define TESSARY_CORE_DYADIC_H_

#include <cstdint>
#include <vector>

namespace tessary::real_internal {

class Dyadic {
 public:
  // Zero.
  Dyadic() = default;

  // The exact value of a finite double; -0.0 is zero. Throws
  // std::invalid_argument for an infinity or a NaN.
  explicit Dyadic(double finite);

  // The exact value of any 64-bit integer, INT64_MIN included.
  explicit Dyadic(int64_t value);

  Dyadic operator-() const;

  // Exact sum, difference and product.
  friend Dyadic operator+(const Dyadic& a, const Dyadic& b);
  friend Dyadic operator-(const Dyadic& a, const Dyadic& b);
  friend Dyadic operator*(const Dyadic& a, const Dyadic& b);

  // -1, 0 or 1.
  int Sign() const { return magnitude_.empty() ? 0 : negative_ ? -1 : 1; }

  // The sign of a - b: -1, 0 or 1.
  friend int Compare(const Dyadic& a, const Dyadic& b);

  // Equal values have equal fields (one representation each).
  friend bool operator==(const Dyadic& a, const Dyadic& b) = default;

 private:
  // (-1)^negative * magnitude * 2^exponent, brought to the invariants.
  Dyadic(bool negative, std::vector<uint32_t> magnitude, int64_t exponent);

  std::vector<uint32_t> magnitude_;
  bool negative_ = false;
  int64_t exponent_ = 0;
};

}  // namespace tessary::real_internal

#endif  // TESSARY_CORE_DYADIC_H_
