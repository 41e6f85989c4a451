/*
 * Does exact arithmetic on numbers held as sign, limbs and binary exponent. The helpers work on
 * bare limb vectors, lowest limb first, and know nothing of signs or exponents. The operators
 * choose the sign and exponent, call the helpers, and hand the raw result to the private
 * constructor, which trims it to the one canonical form. Helpers may therefore return untrimmed
 * limbs, while operands read from a Dyadic are already trimmed.
 */
#include "cover/real/dyadic.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace tessary::real_internal {
namespace {

using Limbs = std::vector<uint32_t>;
constexpr int kLimbBits = 32;

// Gives two limbs whatever the value, so 1 becomes {1, 0}; the private constructor drops the zero
// top limb.
Limbs LimbsOf(uint64_t value) {
  return {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> kLimbBits)};
}

int64_t AddExponents(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) throw std::overflow_error("Dyadic: exponent overflow");
  return sum;
}

// sign(a - b) of two magnitudes without zero top limbs.
int CompareMagnitudes(const Limbs& a, const Limbs& b) {
  // More limbs means larger only because the top limbs are nonzero: {5, 0} would wrongly beat {7}.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Limbs AddMagnitudes(const Limbs& a, const Limbs& b) {
  const Limbs& longer = a.size() >= b.size() ? a : b;
  const Limbs& shorter = a.size() >= b.size() ? b : a;
  Limbs sum;
  sum.reserve(longer.size() + 1);
  uint64_t carry = 0;
  for (size_t i = 0; i < longer.size(); ++i) {
    // The carry coming in is at most 1, so the total stays within 2^33 - 1.
    carry += uint64_t{longer[i]} + (i < shorter.size() ? shorter[i] : 0);
    sum.push_back(static_cast<uint32_t>(carry));
    carry >>= kLimbBits;
  }
  if (carry != 0) sum.push_back(static_cast<uint32_t>(carry));
  return sum;
}

// a - b for a >= b; the top limbs of the result may be zero.
Limbs SubtractMagnitudes(const Limbs& a, const Limbs& b) {
  Limbs difference;
  difference.reserve(a.size());
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int64_t limb = int64_t{a[i]} - (i < b.size() ? b[i] : 0) - borrow;
    borrow = limb < 0 ? 1 : 0;
    // The cast wraps a negative limb modulo 2^32, which adds the borrowed 2^32: 0 - 1 is stored as
    // 0xFFFFFFFF with a borrow of 1.
    difference.push_back(static_cast<uint32_t>(limb));
  }
  return difference;
}

Limbs MultiplyMagnitudes(const Limbs& a, const Limbs& b) {
  Limbs product(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      // At most (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1.
      carry += uint64_t{a[i]} * b[j] + product[i + j];
      product[i + j] = static_cast<uint32_t>(carry);
      carry >>= kLimbBits;
    }
    // Earlier rows reached only index i + b.size() - 1, so this limb is still zero and can be
    // assigned.
    product[i + b.size()] = static_cast<uint32_t>(carry);
  }
  return product;
}

// magnitude * 2^shift, without a zero top limb.
Limbs ShiftLeft(const Limbs& magnitude, uint64_t shift) {
  const size_t whole = shift / kLimbBits;
  const int bits = static_cast<int>(shift % kLimbBits);
  Limbs shifted(whole + magnitude.size() + 1, 0);
  for (size_t i = 0; i < magnitude.size(); ++i) {
    const uint64_t wide = uint64_t{magnitude[i]} << bits;
    // OR keeps the bits spilled from the limb below; they fill just the low bits that the shift
    // left empty.
    shifted[whole + i] |= static_cast<uint32_t>(wide);
    shifted[whole + i + 1] = static_cast<uint32_t>(wide >> kLimbBits);
  }
  if (shifted.back() == 0) shifted.pop_back();
  return shifted;
}

// Removes the trailing zero bits of a nonzero magnitude; returns how many.
int64_t StripTrailingZeros(Limbs& magnitude) {
  size_t whole = 0;
  while (magnitude[whole] == 0) ++whole;
  const int bits = std::countr_zero(magnitude[whole]);
  magnitude.erase(magnitude.begin(), magnitude.begin() + static_cast<std::ptrdiff_t>(whole));
  // With bits == 0 the shift by kLimbBits - bits would be by the full width, which is undefined.
  if (bits != 0) {
    // Runs upward so that magnitude[i + 1] is still unshifted when its low bits are taken. For {0,
    // 12} the zero limb goes, 12 becomes 3, and 34 is returned.
    for (size_t i = 0; i < magnitude.size(); ++i) {
      const uint32_t above = i + 1 < magnitude.size() ? magnitude[i + 1] << (kLimbBits - bits) : 0;
      magnitude[i] = magnitude[i] >> bits | above;
    }
    if (magnitude.back() == 0) magnitude.pop_back();
  }
  return static_cast<int64_t>(whole) * kLimbBits + bits;
}

}  // namespace

Dyadic::Dyadic(bool negative, Limbs magnitude, int64_t exponent) {
  while (!magnitude.empty() && magnitude.back() == 0) magnitude.pop_back();
  // Leaves the default fields, so zero comes out positive with exponent 0 whatever sign and
  // exponent were passed.
  if (magnitude.empty()) return;
  exponent_ = AddExponents(exponent, StripTrailingZeros(magnitude));
  magnitude_ = std::move(magnitude);
  negative_ = negative;
}

Dyadic::Dyadic(double finite) {
  if (!std::isfinite(finite)) throw std::invalid_argument("Dyadic: the double is not finite");
  constexpr int kFractionBits = 52;
  // The significand is read as an integer, not as 1.f, which lowers the exponent by 52 more. For
  // 1.0, 2^52 * 2^(1023 - 1075) is then stripped to 1 * 2^0.
  constexpr int64_t kBias = 1023 + kFractionBits;
  const uint64_t bits = std::bit_cast<uint64_t>(finite);
  const uint64_t fraction = bits & ((uint64_t{1} << kFractionBits) - 1);
  const int64_t biased = static_cast<int64_t>(bits >> kFractionBits & 0x7FF);
  // Subnormals (biased 0) have no hidden bit and the exponent of biased 1.
  const uint64_t significand = biased == 0 ? fraction : fraction | uint64_t{1} << kFractionBits;
  *this = Dyadic(bits >> 63 != 0, LimbsOf(significand), (biased == 0 ? 1 : biased) - kBias);
}

// Negates in unsigned arithmetic, since -INT64_MIN overflows int64_t; its magnitude comes out as
// 2^63.
Dyadic::Dyadic(int64_t value)
    : Dyadic(value < 0,
             LimbsOf(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value)),
             0) {}

Dyadic Dyadic::operator-() const {
  Dyadic negated = *this;
  // Zero must stay positive, or the defaulted equality would tell two zeros apart.
  negated.negative_ = !negative_ && Sign() != 0;
  return negated;
}

Dyadic operator+(const Dyadic& a, const Dyadic& b) {
  // Zeros leave early because ShiftLeft needs a nonzero top limb to return a trimmed result.
  if (a.Sign() == 0) return b;
  if (b.Sign() == 0) return a;
  // Shifting the operand of the larger exponent keeps both magnitudes whole: 3 * 2^2 + 1 * 2^0
  // becomes 12 + 1 at exponent 0.
  const bool a_high = a.exponent_ >= b.exponent_;
  const Dyadic& high = a_high ? a : b;
  const Dyadic& low = a_high ? b : a;
  // The exponents' difference fits in uint64_t even where it overflows int64_t.
  const Limbs aligned = ShiftLeft(high.magnitude_, static_cast<uint64_t>(high.exponent_) -
                                                       static_cast<uint64_t>(low.exponent_));
  if (high.negative_ == low.negative_) {
    return Dyadic(low.negative_, AddMagnitudes(aligned, low.magnitude_), low.exponent_);
  }
  // SubtractMagnitudes needs the larger magnitude first, and the result takes that operand's sign.
  const int order = CompareMagnitudes(aligned, low.magnitude_);
  if (order == 0) return Dyadic();
  return order > 0
             ? Dyadic(high.negative_, SubtractMagnitudes(aligned, low.magnitude_), low.exponent_)
             : Dyadic(low.negative_, SubtractMagnitudes(low.magnitude_, aligned), low.exponent_);
}

Dyadic operator-(const Dyadic& a, const Dyadic& b) { return a + -b; }

Dyadic operator*(const Dyadic& a, const Dyadic& b) {
  if (a.Sign() == 0 || b.Sign() == 0) return Dyadic();
  // Odd times odd is odd, so the constructor finds no trailing zero bits here, at most a zero top
  // limb.
  return Dyadic(a.negative_ != b.negative_, MultiplyMagnitudes(a.magnitude_, b.magnitude_),
                AddExponents(a.exponent_, b.exponent_));
}

int Compare(const Dyadic& a, const Dyadic& b) {
  // Differing signs settle the order without the allocating subtraction.
  if (a.Sign() != b.Sign()) return a.Sign() < b.Sign() ? -1 : 1;
  return (a - b).Sign();
}

}  // namespace tessary::real_internal
