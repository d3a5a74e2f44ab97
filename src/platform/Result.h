#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace kinora {

// The error side of a Result, spelled at the failing return: `return Err(MyError::tooBig);`.
template <typename E>
struct Err
{
    E error;
};
template <typename E>
Err(E) -> Err<E>;

// A value or an error, returned across library boundaries instead of throwing.
// E defaults to a message; subsystems use their own error enums or structs.
template <typename T, typename E = QString>
class [[nodiscard]] Result
{
public:
    Result(const T &value) : m_data(std::in_place_index<0>, value) {}
    Result(T &&value) : m_data(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
    Result(Err<F> err) : m_data(std::in_place_index<1>, std::move(err.error)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_data); }
    const T &value() const & { return std::get<0>(m_data); }
    T &&value() && { return std::get<0>(std::move(m_data)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const E &error() const { return std::get<1>(m_data); }

    template <typename U>
    T valueOr(U &&fallback) const
    {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> m_data;
};

// For operations that produce nothing but can fail.
struct Done
{
    friend bool operator==(Done, Done) { return true; }
};
template <typename E = QString>
using Status = Result<Done, E>;

} // namespace kinora
