// The decoded samples of a track: one row per frame, one column per channel.
//
// Samples are kept interleaved (row-major) in the precision the decoder
// produced: single precision for 8- and 16-bit sources, double precision for
// 32-bit ones. `SampleMatrix` holds either kind; code that needs the raw
// values visits it, code that only reads a few values uses `at`.
#pragma once

#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "common/huge_page_allocator.h"

namespace redudedid {

template <typename T>
using SampleVector = std::vector<T, common::HugePageAllocator<T>>;

template <typename T>
struct Matrix {
    SampleVector<T> data;  // rows * cols values, row after row
    std::size_t rows = 0;
    std::size_t cols = 0;

    Matrix() = default;
    Matrix(std::size_t r, std::size_t c) : data(r * c), rows(r), cols(c) {}

    T& operator()(std::size_t r, std::size_t c) { return data[r * cols + c]; }
    const T& operator()(std::size_t r, std::size_t c) const { return data[r * cols + c]; }
};

// A read-only window on consecutive rows of a matrix (or on any interleaved buffer).
template <typename T>
struct MatrixView {
    const T* data = nullptr;
    std::size_t rows = 0;
    std::size_t cols = 0;

    MatrixView() = default;
    MatrixView(const T* d, std::size_t r, std::size_t c) : data(d), rows(r), cols(c) {}
    MatrixView(const Matrix<T>& m) : data(m.data.data()), rows(m.rows), cols(m.cols) {}  // NOLINT: implicit on purpose

    const T& operator()(std::size_t r, std::size_t c) const { return data[r * cols + c]; }
    // Rows [first, first + count), clipped to the view.
    MatrixView slice(std::size_t first, std::size_t count) const {
        if (first > rows) first = rows;
        if (count > rows - first) count = rows - first;
        return MatrixView(data + first * cols, count, cols);
    }
};

class SampleMatrix {
public:
    using Variant = std::variant<Matrix<float>, Matrix<double>>;

    SampleMatrix() = default;
    explicit SampleMatrix(Matrix<float> m) : m_(std::move(m)) {}
    explicit SampleMatrix(Matrix<double> m) : m_(std::move(m)) {}

    std::size_t rows() const { return std::visit([](const auto& m) { return m.rows; }, m_); }
    std::size_t cols() const { return std::visit([](const auto& m) { return m.cols; }, m_); }
    bool empty() const { return rows() == 0; }
    bool is_double() const { return std::holds_alternative<Matrix<double>>(m_); }

    double at(std::size_t r, std::size_t c) const {
        return std::visit([&](const auto& m) { return static_cast<double>(m(r, c)); }, m_);
    }
    // One channel as double values (a copy).
    std::vector<double> column(std::size_t c) const {
        return std::visit(
            [&](const auto& m) {
                std::vector<double> out(m.rows);
                for (std::size_t r = 0; r < m.rows; ++r) out[r] = static_cast<double>(m(r, c));
                return out;
            },
            m_);
    }

    // Calls f with the Matrix<float> or Matrix<double> held.
    template <typename F>
    decltype(auto) visit(F&& f) const { return std::visit(std::forward<F>(f), m_); }
    template <typename F>
    decltype(auto) visit(F&& f) { return std::visit(std::forward<F>(f), m_); }

    const Variant& variant() const { return m_; }
    void clear() { m_ = Matrix<float>{}; }

private:
    Variant m_;
};

}  // namespace redudedid
