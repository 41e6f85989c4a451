/*
 * Checks Dyadic's arithmetic, signs and ordering by running the same expressions on Dyadics and on
 * GMP's exact rationals. An Input carries one number in both types; EvaluateBoth splits a list of
 * them, runs the Evaluate template on each half and pairs the two results again. ExpectAgrees
 * turns the rational back into a Dyadic through FromModel and compares value, sign and order. One
 * test feeds this from a fixed table with hand-written signs, one from seeded random inputs, and
 * the last checks which exceptions are thrown.
 */
#include "cover/real/dyadic.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessary::real_internal {
namespace {

constexpr double kTiny = std::numeric_limits<double>::denorm_min();  // 4.9e-324
constexpr double kHuge = DBL_MAX;
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// One number as a Dyadic and as GMP's exact rational, the model.
struct Input {
  Dyadic dyadic;
  mpq_class model;
};

// A finite double is an integer times a power of two, so GMP converts it without rounding and both
// halves hold the same number.
Input Of(double x) { return {Dyadic(x), mpq_class(x)}; }
// The detour through decimal text does not depend on int64_t being a type that GMP's C++
// constructors accept.
Input Of(int64_t x) { return {Dyadic(x), mpq_class(mpz_class(std::to_string(x)))}; }

enum class Form {
  kInput,
  kSum,
  kDifference,
  kProduct,
  kNegation,
  kSumLess,
  kCancellation,
  kDeterminant,
  kOrientation,
  kProductOfFour,
};
// The random test loops over this list, so a new Form needs an entry here as well as a case in
// Evaluate.
constexpr Form kForms[] = {Form::kInput,        Form::kSum,         Form::kDifference,
                           Form::kProduct,      Form::kNegation,    Form::kSumLess,
                           Form::kCancellation, Form::kDeterminant, Form::kOrientation,
                           Form::kProductOfFour};

// The same expression in either number type, of x[0] .. x[7] at most.
template <typename T>
T Evaluate(Form form, const std::vector<T>& x) {
  // The cases index x without a bounds check, so the caller must pass as many elements as the form
  // reads: one for kInput, eight for kOrientation.
  switch (form) {
    case Form::kInput:
      break;
    case Form::kSum:
      return x[0] + x[1];
    case Form::kDifference:
      return x[0] - x[1];
    case Form::kProduct:
      return x[0] * x[1];
    case Form::kNegation:
      return -x[0];
    case Form::kSumLess:
      return x[0] + x[1] - x[2];
    case Form::kCancellation:
      // Evaluated left to right as ((x + y) - x) - y, which is zero for any inputs only if no step
      // rounds.
      return x[0] + x[1] - x[0] - x[1];
    case Form::kDeterminant:
      return x[0] * x[1] - x[2] * x[3];
    case Form::kOrientation:
      return (x[0] - x[1]) * (x[2] - x[3]) - (x[4] - x[5]) * (x[6] - x[7]);
    case Form::kProductOfFour:
      return x[0] * x[1] * x[2] * x[3];
  }
  return x[0];
}

// 2^e for any e, as a product of doubles' powers of two.
Dyadic PowerOfTwo(int64_t e) {
  // 2^1000 and 2^-1000 are both normal doubles, so each factor is exact. For e = -2148 the second
  // loop multiplies twice by 2^-1000 and leaves e = -148 for the last factor.
  constexpr int kStep = 1000;
  Dyadic power(1.0);
  for (; e > kStep; e -= kStep) power = power * Dyadic(std::ldexp(1.0, kStep));
  for (; e < -kStep; e += kStep) power = power * Dyadic(std::ldexp(1.0, -kStep));
  return power * Dyadic(std::ldexp(1.0, static_cast<int>(e)));
}

// The Dyadic of the model's value (a numerator over 2^k), put together from
// the numerator's 31-bit pieces: sums whose terms share no bits, a path apart
// from the carries and borrows under test.
Dyadic FromModel(const mpq_class& q) {
  // A piece is at most 2^31 - 1, so get_si returns it unchanged even where long has 32 bits.
  constexpr int kPieceBits = 31;
  const mpz_class piece_end = mpz_class(1) << kPieceBits;
  mpz_class rest = abs(q.get_num());
  Dyadic value;
  // The lowest set bit of a denominator 2^k is bit k, so the numerator's bit 0 weighs 2^-k. For
  // 3/8 this gives position -3 and a single piece, 3 * 2^-3.
  int64_t position = -static_cast<int64_t>(mpz_scan1(q.get_den_mpz_t(), 0));
  // A zero numerator skips the loop, so the result is then a default-constructed Dyadic, which has
  // to equal zero.
  for (; rest != 0; rest >>= kPieceBits, position += kPieceBits) {
    const mpz_class piece = rest % piece_end;
    value = value + Dyadic(static_cast<int64_t>(piece.get_si())) * PowerOfTwo(position);
  }
  return sgn(q) < 0 ? -value : value;
}

// The expression's value in both number types.
Input EvaluateBoth(Form form, const std::vector<Input>& inputs) {
  std::vector<Dyadic> dyadics;
  std::vector<mpq_class> models;
  for (const Input& input : inputs) {
    dyadics.push_back(input.dyadic);
    models.push_back(input.model);
  }
  return {Evaluate(form, dyadics), Evaluate(form, models)};
}

// The value, its sign and its order against `others` agree with the model's.
void ExpectAgrees(const Input& value, const std::vector<Input>& others) {
  SCOPED_TRACE("model " + value.model.get_str());
  // Equality is tested between Dyadics, not by converting to double, which could round the
  // difference away.
  EXPECT_TRUE(value.dyadic == FromModel(value.model));
  EXPECT_EQ(value.dyadic.Sign(), sgn(value.model));
  for (const Input& other : others) {
    SCOPED_TRACE("against " + other.model.get_str());
    // GMP's sgn returns -1, 0 or 1, so Compare must return exactly these. Both argument orders are
    // tried, so a Compare that is right in one direction only still fails.
    EXPECT_EQ(Compare(value.dyadic, other.dyadic), sgn(value.model - other.model));
    EXPECT_EQ(Compare(other.dyadic, value.dyadic), sgn(other.model - value.model));
    EXPECT_EQ(value.dyadic == other.dyadic, value.model == other.model);
  }
}

struct FixedCase {
  const char* name;
  Form form;
  std::vector<Input> inputs;
  int sign;  // of the expression's exact value
};

TEST(Dyadic, FixedCasesAgreeWithModel) {
  // The near misses have signs that can be worked out by hand: (1 + e)(1 - e) - 1 is -e^2 with e =
  // DBL_EPSILON, and the orientation case is 11.5 * (24 + 2^-48 - 0.5) - 11.5 * 23.5 = 11.5 *
  // 2^-48, just above zero.
  const std::vector<FixedCase> cases = {
      {"zero", Form::kInput, {Of(0.0)}, 0},
      {"negative zero is zero", Form::kInput, {Of(-0.0)}, 0},
      {"zero less negative zero", Form::kDifference, {Of(0.0), Of(-0.0)}, 0},
      {"negated negative zero", Form::kNegation, {Of(-0.0)}, 0},
      {"smallest subnormal", Form::kInput, {Of(-kTiny)}, -1},
      {"largest double", Form::kInput, {Of(kHuge)}, 1},
      {"INT64_MIN", Form::kInput, {Of(kMin64)}, -1},
      {"INT64_MAX", Form::kInput, {Of(kMax64)}, 1},
      {"INT64_MIN negated", Form::kNegation, {Of(kMin64)}, 1},
      {"INT64_MIN squared", Form::kProduct, {Of(kMin64), Of(kMin64)}, 1},
      {"INT64_MIN less INT64_MAX", Form::kDifference, {Of(kMin64), Of(kMax64)}, -1},
      {"INT64_MAX + 1 is 2^63", Form::kSumLess, {Of(kMax64), Of(int64_t{1}), Of(0x1p63)}, 0},
      {"INT64_MIN is -2^63", Form::kDifference, {Of(kMin64), Of(-0x1p63)}, 0},
      {"0.1 + 0.2 is above 0.3", Form::kSumLess, {Of(0.1), Of(0.2), Of(0.3)}, 1},
      {"(x + y) - x - y of 0.1 and 0.2", Form::kCancellation, {Of(0.1), Of(0.2)}, 0},
      {"(x + y) - x - y of far exponents", Form::kCancellation, {Of(kHuge), Of(-kTiny)}, 0},
      {"largest plus smallest less largest", Form::kSumLess, {Of(kHuge), Of(kTiny), Of(kHuge)}, 1},
      {"powers of two that cancel",
       Form::kSumLess,
       {Of(0x1p-1074), Of(0x1p-1074), Of(0x1p-1073)},
       0},
      {"carry through all bits", Form::kSum, {Of(0x1p53 - 1), Of(1.0)}, 1},
      {"DBL_MAX squared", Form::kProduct, {Of(kHuge), Of(kHuge)}, 1},
      {"smallest subnormal squared", Form::kProduct, {Of(kTiny), Of(kTiny)}, 1},
      {"DBL_MAX times a subnormal", Form::kProduct, {Of(kHuge), Of(-kTiny)}, -1},
      {"four DBL_MAX", Form::kProductOfFour, {Of(kHuge), Of(kHuge), Of(kHuge), Of(-kHuge)}, -1},
      {"four subnormals",
       Form::kProductOfFour,
       {Of(kTiny), Of(-kTiny), Of(0x1p-1030), Of(-kTiny)},
       1},
      {"powers of two",
       Form::kProductOfFour,
       {Of(0x1p1023), Of(0x1p-1074), Of(0x1p-1022), Of(0x1p52)},
       1},
      {"determinant of huge and tiny that cancels",
       Form::kDeterminant,
       {Of(kHuge), Of(kTiny), Of(kTiny), Of(kHuge)},
       0},
      {"singular determinant of 0.1 and 0.3",
       Form::kDeterminant,
       {Of(0.1), Of(0.3), Of(0.3), Of(0.1)},
       0},
      {"determinant an ulp from singular",
       Form::kDeterminant,
       {Of(1 + DBL_EPSILON), Of(1 - DBL_EPSILON), Of(1.0), Of(1.0)},
       -1},
      // (q - p) x (r - p) of p = (0.5, 0.5), q = (12, 12), r = (24, 24 + 2^-48).
      {"orientation of nearly collinear points",
       Form::kOrientation,
       {Of(12.0), Of(0.5), Of(24 + 0x1p-48), Of(0.5), Of(12.0), Of(0.5), Of(24.0), Of(0.5)},
       1},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Input value = EvaluateBoth(c.form, c.inputs);
    // Tests the model itself against the table before it serves as the reference.
    EXPECT_EQ(sgn(value.model), c.sign);
    ExpectAgrees(value, c.inputs);
  }
}

// Eight inputs: doubles of any exponent, the extremes, doubles near one,
// earlier inputs, their negations and neighbours (so that sums cancel), and
// 64-bit integers.
std::vector<Input> RandomInputs(std::mt19937_64& random) {
  constexpr double kSpecial[] = {0.0, -0.0, kTiny, -kTiny, DBL_MIN, kHuge, -kHuge, 1.0, 0.1};
  std::vector<Input> inputs;
  std::vector<double> doubles;
  // Some passes add nothing or add their input early and continue, so the loop runs on the size
  // reached and not on a count of passes.
  while (inputs.size() < 8) {
    const double sign = random() % 2 == 0 ? 1.0 : -1.0;
    const double significand = sign * static_cast<double>(random() >> 11);  // 53 bits
    double x;
    switch (random() % 5) {
      case 0:
        x = kSpecial[random() % std::size(kSpecial)];
        break;
      case 1:  // below 2^-1074 .. DBL_MAX
        // The exponent runs from -1126 to 971. The largest result is (2^53 - 1) * 2^971 = DBL_MAX,
        // so x stays finite; at the low end ldexp may round to a subnormal or zero, before either
        // number type sees x.
        x = std::ldexp(significand, static_cast<int>(random() % 2098) - 1126);
        break;
      case 2:  // below 8, exponents close enough for sums to carry and cancel
        x = std::ldexp(significand, -50 - static_cast<int>(random() % 4));
        break;
      case 3: {
        if (doubles.empty()) continue;
        const double y = doubles[random() % doubles.size()];
        // Stepping towards kHuge or -kHuge, not infinity, keeps the neighbour of an extreme
        // finite: nextafter(kHuge, kHuge) is kHuge.
        const double near[] = {y, -y, std::nextafter(y, kHuge), std::nextafter(y, -kHuge)};
        x = near[random() % std::size(near)];
        break;
      }
      default: {
        const int64_t integers[] = {kMin64, kMax64, static_cast<int64_t>(random())};
        inputs.push_back(Of(integers[random() % std::size(integers)]));
        // Skips the code after the switch, where x would be read without having been set; integers
        // also stay out of the pool that case 3 draws from.
        continue;
      }
    }
    doubles.push_back(x);
    inputs.push_back(Of(x));
  }
  return inputs;
}

TEST(Dyadic, RandomExpressionsAgreeWithModel) {
  std::mt19937_64 random(20240611);
  for (int n = 0; n < 1000; ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    const std::vector<Input> inputs = RandomInputs(random);
    // Each form's value, each compared with all.
    std::vector<Input> values;
    for (Form form : kForms) values.push_back(EvaluateBoth(form, inputs));
    for (const Input& value : values) ExpectAgrees(value, values);
    // Stops at the first failing case, whose number and the fixed seed are enough to reproduce it.
    if (testing::Test::HasFailure()) break;
  }
}

TEST(Dyadic, RefusesNonFiniteDoublesAndExponentOverflow) {
  for (double x :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    // The cast makes this an expression; a bare Dyadic(x); would declare a new variable named x.
    EXPECT_THROW(static_cast<void>(Dyadic(x)), std::invalid_argument);
  }
  // Squaring 2^-1074 doubles the exponent: past int64_t within 64 steps.
  Dyadic power(kTiny);
  // After k squarings the exponent is -1074 * 2^k, which passes -2^63 at k = 53. The whole loop
  // sits inside the macro because the test does not fix the step that throws.
  EXPECT_THROW(for (int k = 0; k < 64; ++k) power = power * power, std::overflow_error);
}

}  // namespace
}  // namespace tessary::real_internal
