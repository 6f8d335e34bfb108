// A read-only view of a frames × channels sample matrix, whatever its element
// precision (single or double) and layout (strides counted in elements).
// The analysis code takes this view so that it works on a decoded track
// without copying it, and on plain arrays in the tests.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <variant>

#include "redudedid/measuring/sample_matrix.h"

namespace redudedid {

template <class T>
struct TypedSamples {
    const T* data = nullptr;
    std::size_t frames = 0;
    std::size_t channels = 0;
    std::ptrdiff_t frame_stride = 0;
    std::ptrdiff_t channel_stride = 1;

    T operator()(std::size_t frame, std::size_t channel) const {
        return data[static_cast<std::ptrdiff_t>(frame) * frame_stride +
                    static_cast<std::ptrdiff_t>(channel) * channel_stride];
    }
};

class SampleView {
public:
    SampleView() = default;
    // Interleaved (row-major) frames × channels.
    SampleView(std::span<const float> interleaved, std::size_t channels)
        : samples_(TypedSamples<float>{interleaved.data(), channels ? interleaved.size() / channels : 0, channels,
                                       static_cast<std::ptrdiff_t>(channels), 1}) {}
    SampleView(std::span<const double> interleaved, std::size_t channels)
        : samples_(TypedSamples<double>{interleaved.data(), channels ? interleaved.size() / channels : 0, channels,
                                        static_cast<std::ptrdiff_t>(channels), 1}) {}
    explicit SampleView(TypedSamples<float> s) : samples_(s) {}
    explicit SampleView(TypedSamples<double> s) : samples_(s) {}

    std::size_t frames() const {
        return std::visit([](const auto& s) { return s.frames; }, samples_);
    }
    std::size_t channels() const {
        return std::visit([](const auto& s) { return s.channels; }, samples_);
    }
    double operator()(std::size_t frame, std::size_t channel) const {
        return std::visit([&](const auto& s) { return static_cast<double>(s(frame, channel)); }, samples_);
    }

    // Calls `f` with the typed samples, so that hot loops are compiled per precision.
    template <class F>
    decltype(auto) visit(F&& f) const {
        return std::visit(std::forward<F>(f), samples_);
    }

    // The whole decoded matrix (interleaved rows).
    explicit SampleView(const SampleMatrix& m)
        : samples_(m.visit([](const auto& mat) -> std::variant<TypedSamples<float>, TypedSamples<double>> {
              using T = std::decay_t<decltype(mat.data[0])>;
              return TypedSamples<T>{mat.data.data(), mat.rows, mat.cols, static_cast<std::ptrdiff_t>(mat.cols), 1};
          })) {}

private:
    std::variant<TypedSamples<float>, TypedSamples<double>> samples_{TypedSamples<float>{}};
};

}  // namespace redudedid
