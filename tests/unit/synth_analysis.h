// Measuring rendered sound in tests: spectrum, alias margin, crossings and pitch.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ansiscope::testing {

// In-place radix-2 FFT; the size must be a power of two.
inline void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> w_len(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= w_len;
      }
    }
  }
}

inline double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 500 && term > sum * 1e-18; ++k) {
    double q = x / (2 * k);
    term *= q * q;
    sum += term;
  }
  return sum;
}

// Power per bin (0 to n/2) of samples under a Kaiser window of beta 24, whose side lobes
// lie far below the 80 dB that is measured; its main lobe is about 16 bins wide.
inline std::vector<double> PowerSpectrum(const int16_t* samples, size_t n) {
  std::vector<std::complex<double>> a(n);
  const double norm = BesselI0(24.0);
  for (size_t i = 0; i < n; ++i) {
    double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
    a[i] = samples[i] * BesselI0(24.0 * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
  }
  Fft(a);
  std::vector<double> power(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(a[k]);
  return power;
}

struct AliasReport {
  double margin_db;  // fundamental over the strongest line away from the harmonics
  double worst_hz;   // where that line lies
  double fundamental_hz;
};

// A steady tone of fundamental f0_hz: how far below the fundamental the strongest line
// lies that is no harmonic of it (harmonics k * f0 below half the sample rate are skipped
// with the window's main lobe around them).
inline AliasReport MeasureAliasMargin(const int16_t* samples, size_t n, double f0_hz,
                                      double rate_hz) {
  const std::vector<double> power = PowerSpectrum(samples, n);
  const double bin_hz = rate_hz / static_cast<double>(n);
  const double guard_bins = 12;
  std::vector<bool> skip(power.size(), false);
  double fundamental = 0, fundamental_hz = 0;
  for (double f = f0_hz; f < rate_hz / 2 + guard_bins * bin_hz; f += f0_hz) {
    long centre = std::lround(f / bin_hz);
    for (long k = centre - guard_bins; k <= centre + guard_bins; ++k) {
      if (k < 0 || k >= static_cast<long>(power.size())) continue;
      skip[static_cast<size_t>(k)] = true;
      if (f == f0_hz && power[static_cast<size_t>(k)] > fundamental) {
        fundamental = power[static_cast<size_t>(k)];
        fundamental_hz = static_cast<double>(k) * bin_hz;
      }
    }
  }
  double worst = 1e-300, worst_hz = 0;
  for (size_t k = 0; k < power.size(); ++k) {
    if (!skip[k] && power[k] > worst) {
      worst = power[k];
      worst_hz = static_cast<double>(k) * bin_hz;
    }
  }
  return {10 * std::log10(fundamental / worst), worst_hz, fundamental_hz};
}

// Times (in samples, interpolated) at which the signal rises through level.
inline std::vector<double> RisingCrossings(const int16_t* samples, size_t n, double level) {
  std::vector<double> times;
  for (size_t i = 1; i < n; ++i) {
    double a = samples[i - 1] - level, b = samples[i] - level;
    if (a < 0 && b >= 0) times.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  return times;
}

// First sample at or above level, or n.
inline size_t FirstAtOrAbove(const int16_t* samples, size_t n, int level) {
  for (size_t i = 0; i < n; ++i)
    if (samples[i] >= level) return i;
  return n;
}

// Pitch from the rising zero crossings of a steady stretch.
inline double MeasurePitchHz(const int16_t* samples, size_t n, double rate_hz) {
  std::vector<double> up = RisingCrossings(samples, n, 0.0);
  if (up.size() < 2) return 0;
  return static_cast<double>(up.size() - 1) * rate_hz / (up.back() - up.front());
}

}  // namespace ansiscope::testing
