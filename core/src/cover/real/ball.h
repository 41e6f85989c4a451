// Balls: an interval of the reals held as a midpoint and a radius, both
// binary64, with arithmetic that keeps the exact result inside. They are the
// fast filter of the predicates on real coordinates: a ball that excludes
// zero decides a sign with certainty, and one of radius zero is the exact
// value itself; any other sends the predicate to its exact fallback
// (dyadic.h).
//
// Why the radius is safe. The exact result of an operation on the exact
// operands lies within the operands' radii, carried by the triangle
// inequality, of the exact result on the midpoints; that one differs from
// the rounded midpoint by the rounding error, which is found exactly (the
// two-sum of a sum, fma(a, b, -ab) of a product) while the product is far
// from underflow, and else bounded by 2u |midpoint| + 2^-1074 (u = 2^-53).
// An operation on exact balls whose rounding error is zero gives an exact
// ball. A radius that is a rounded sum of several non-negative terms may
// come out low by a factor (1 - u)^4 at most, so it is widened by (1 + 16u)
// and by 2^-1070 against underflow in its own products. A midpoint or
// radius that overflows becomes infinite or NaN; every test then answers
// "uncertain" (comparisons with NaN are false), so the caller takes the
// exact path.
#ifndef TESSARY_CORE_REAL_BALL_H_
#define TESSARY_CORE_REAL_BALL_H_

#include <cmath>
#include <limits>
#include <optional>

namespace tessary::real_internal {

struct Ball {
  double mid = 0;
  double rad = 0;  // the exact value lies in [mid - rad, mid + rad]

  static constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;  // u = 2^-53
  static constexpr double kTiny = 0x1p-1070;
  // Products at least this large have a representable rounding error.
  static constexpr double kErrorExact = 0x1p-960;

  // The sign of every value in the ball (0 only for the exact zero), or
  // nothing when the ball holds values of different signs or is not finite.
  std::optional<int> CertainSign() const {
    if (rad == 0 && std::isfinite(mid)) return (mid > 0) - (mid < 0);
    if (mid > rad) return 1;
    if (-mid > rad) return -1;
    return std::nullopt;
  }

  friend Ball operator-(const Ball& a) { return {-a.mid, a.rad}; }
  friend Ball operator+(const Ball& a, const Ball& b) {
    const double mid = a.mid + b.mid;
    const double b_part = mid - a.mid;  // two-sum: mid + error == a.mid + b.mid exactly
    const double error = (a.mid - (mid - b_part)) + (b.mid - b_part);
    return Made(mid, a.rad + b.rad, std::isfinite(mid) ? std::fabs(error) : mid);
  }
  friend Ball operator-(const Ball& a, const Ball& b) { return a + (-b); }
  // a / b; uncertain (an infinite radius) when b holds zero.
  friend Ball operator/(const Ball& a, const Ball& b) {
    const double mid = a.mid / b.mid;
    // Rounded down on purpose: a smaller bound on the divisor only widens.
    const double least = (std::fabs(b.mid) - b.rad) * (1 - 4 * kUnit);
    if (!(least > 0) || !std::isfinite(mid)) {
      return {mid, std::numeric_limits<double>::infinity()};
    }
    // a.mid - mid * b.mid is exactly representable away from underflow, so
    // a.mid / b.mid == mid + residual / b.mid.
    const bool residual_exact = std::fabs(mid) >= kErrorExact && std::fabs(a.mid) >= kErrorExact;
    const double error = residual_exact ? std::fabs(std::fma(-mid, b.mid, a.mid)) / std::fabs(b.mid)
                                        : 2 * kUnit * std::fabs(mid) + 2 * kTiny;
    const double carried = (a.rad + (std::fabs(mid) + error) * b.rad) / least;
    return Made(mid, carried, error);
  }
  friend Ball operator*(const Ball& a, const Ball& b) {
    const double mid = a.mid * b.mid;
    const double error = std::fabs(mid) >= kErrorExact ? std::fabs(std::fma(a.mid, b.mid, -mid))
                                                       : 2 * kUnit * std::fabs(mid) + 2 * kTiny;
    const double carried = std::fabs(a.mid) * b.rad + a.rad * std::fabs(b.mid) + a.rad * b.rad;
    return Made(mid, carried, error);
  }

 private:
  // The ball of a rounded midpoint, the radius carried from the operands
  // and the midpoint's own rounding error.
  static Ball Made(double mid, double carried, double error) {
    if (carried == 0 && error == 0) return {mid, 0};
    return {mid, (carried + error) * (1 + 16 * kUnit) + kTiny};
  }
};

}  // namespace tessary::real_internal

#endif  // TESSARY_CORE_REAL_BALL_H_
