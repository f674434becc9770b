#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

// The discrete Fourier transform, for the short-source shift's loop search and the
// tests' spectra. Header only.
namespace corvane::fft
{
// An in-place radix-2 FFT (the size a power of two); `inverse` turns the exponent's
// sign, unscaled. Any thread.
inline void transform (std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t half = 1; half < n; half <<= 1)
    {
        const double angle = (inverse ? 1.0 : -1.0) * std::numbers::pi / (double) half;
        for (size_t k = 0; k < half; ++k)
        {
            const std::complex<double> w (std::cos (angle * (double) k), std::sin (angle * (double) k));
            for (size_t i = k; i < n; i += 2 * half)
            {
                const auto u = a[i], v = a[i + half] * w;
                a[i] = u + v;
                a[i + half] = u - v;
            }
        }
    }
}
} // namespace corvane::fft
